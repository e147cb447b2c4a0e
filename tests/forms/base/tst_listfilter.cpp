/*
 * Checks the filter box, the column menu and the context menu of a list window. Conditions are
 * typed into the box or set through gridFilter() and setGridFilter(), and the tests count the rows
 * that come back from the model. The filter has to hold together with paging, searching, the row
 * count, the export, the saved layout and the user's rights. The expected counts follow from the
 * regular pattern that addCustomers() writes, so a change there changes them as well. The tests of
 * paging and of the operators run on each backend, the others on SQLite.
 */
#include "formstestkit.h"

#include "forms/base/listfilterbar.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/ini/inifile.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using qv::forms::FilterCondition;
using qv::forms::FilterOperator;
using qv::forms::ListFilter;
using qv::test::FormsFixture;
using qv::test::TListaClientes;

namespace {

// A multiple of 3, 4 and 50, so the patterns come out even: 500 customers per city, 375 without
// VAT and 30 for each discount.
constexpr int Customers = 1500;

// Customers 100001.. ("Cliente 1".."Cliente 1500"): cities Madrid, CÁDIZ and Sevilla in turn,
// discounts 0 to 61,25 in steps of 1,25, every fourth without VAT; the first ten have a mandate
// date (2026-01-01 10:30 and on, one a day), the first five an e-mail and the sixth an empty one.
void addCustomers(FormsFixture &f)
{
    // The remainder of i by 3 picks the city, by 50 the discount and by 4 the VAT mark. Customer
    // 49 is in Madrid with 61.25.
    f.exec(QStringLiteral(
               "INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Ciudad, Descuento, SinIVA) "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :count) "
               "SELECT CAST(100000 + i AS VARCHAR(10)), 'Cliente ' || CAST(i AS VARCHAR(10)), "
               "CASE i % 3 WHEN 1 THEN 'Madrid' WHEN 2 THEN 'CÁDIZ' ELSE 'Sevilla' END, (i % 50) * 1.25, "
               "(i % 4 = 0) FROM n"),
           {{QStringLiteral("count"), Customers}});
    // The time of 10:30 is there on purpose: a condition on a date must treat the whole day as
    // one, not compare with midnight.
    for (int i = 1; i <= 10; ++i)
        f.exec(QStringLiteral("UPDATE CLIENTES SET SEPAMndDate = :d WHERE ID_CLIENTES = :k"),
               {{QStringLiteral("d"), QDateTime(QDate(2026, 1, i), QTime(10, 30))},
                {QStringLiteral("k"), QString::number(100000 + i)}});
    // A comparison of texts, which works because the keys all have six digits.
    f.exec(QStringLiteral("UPDATE CLIENTES SET Email = 'c@example.com' WHERE ID_CLIENTES <= '100005'"));
    // An empty text beside the NULLs of the customers after it; the filter must count both as
    // empty.
    f.exec(QStringLiteral("UPDATE CLIENTES SET Email = '' WHERE ID_CLIENTES = '100006'"));
}

// Types a condition into the filter box and presses "Filtrar".
void typeCondition(TQDBFormList &list, const QString &field, const QString &op, const QString &value,
                   const QString &upTo = {})
{
    qv::forms::ListFilterBar *bar = list.cxGrid1FilterBox;
    // The column is chosen before the operator because the wording of an operator depends on the
    // column's type: "es posterior a" for a date, "es mayor que" for a number.
    bar->ComboFiltroCampo->setCurrentIndex(bar->ComboFiltroCampo->findData(field));
    bar->ComboFiltroOperador->setCurrentIndex(bar->ComboFiltroOperador->findText(op));
    bar->EditFiltroValor->setText(value);
    bar->EditFiltroHasta->setText(upTo);
    bar->ButtonFiltrar->click();
}

// The header menu of a column, opened as a right click on its caption would.
QMenu *columnMenu(TQDBFormList &list, const QString &field)
{
    QHeaderView *header = list.cxGrid1ServerModeTableView1->horizontalHeader();
    const int logical = list.dxServerModeFireDACDataSource1->columnOf(field);
    // Three pixels in from the section's left edge falls inside this column's caption, so the menu
    // is built for it.
    list.showColumnMenu(QPoint(header->sectionViewportPosition(logical) + 3, 3));
    const QList<QMenu *> menus = list.findChildren<QMenu *>(QStringLiteral("cxGridPopupMenu1"));
    // The newest menu is the last child; null means that none was opened.
    return menus.isEmpty() ? nullptr : menus.last();
}

void closeMenu(QMenu *menu)
{
    menu->close();
    // Carries out a pending deleteLater() now, so that the next columnMenu() doesn't find this
    // menu. The pointer must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Chooses a command of a column's header menu; false when the menu does not offer it enabled.
bool chooseInColumnMenu(TQDBFormList &list, const QString &field, const QString &command)
{
    QMenu *menu = columnMenu(list, field);
    QAction *action = menu ? menu->findChild<QAction *>(command) : nullptr;
    // Looks at the enabled state first, because triggering a disabled action would do nothing and
    // go unnoticed.
    const bool offered = action && action->isEnabled();
    if (offered)
        action->trigger();
    if (menu)
        closeMenu(menu);
    return offered;
}

QString cell(TQDBFormList &list, int row, const QString &field)
{
    // Reads through the model by row and field name, so the row needn't be visible in the grid.
    return list.dxServerModeFireDACDataSource1->value(row, field).toString();
}

} // namespace

class tst_ListFilter : public QObject
{
    Q_OBJECT
private slots:
    // The tests type and expect "57,5" and "05/01/2026", whatever the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); }
    void filterMeetsPagingCountAndExport_data() { qv::test::addBackendRows(); }
    void filterMeetsPagingCountAndExport();
    void operatorsRunOnTheServer_data() { qv::test::addBackendRows(); }
    void operatorsRunOnTheServer();
    void savedLayoutKeepsTheFilter();
    void badValueIsRefusedInWords();
    void rightsHideColumnsFromChooserAndFilter();
    void columnMenuSortsHidesAndFits();
    void contextMenuSharesTheToolbarActions();
};

// Follows one filter through everything that reads the list's rows: pages, search, count message
// and exported file must agree on them.
void tst_ListFilter::filterMeetsPagingCountAndExport()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    QTRY_COMPARE(model->rowCount(), Customers);

    // Case and accents aside, as a Spanish user types it.
    typeCondition(list, QStringLiteral("Ciudad"), QStringLiteral("contiene"), QStringLiteral("cadiz"));
    QCOMPARE(list.cxGrid1FilterBox->LabelFiltro->text(), QStringLiteral("Filtro: Ciudad contiene «cadiz»"));
    QVERIFY(list.cxGrid1FilterBox->ButtonQuitarFiltro->isVisibleTo(&list));
    QTRY_COMPARE(model->rowCount(), Customers / 3);
    // Pages far from the first hold only the filtered rows too.
    QCOMPARE(cell(list, model->rowCount() - 1, QStringLiteral("Ciudad")), QStringLiteral("CÁDIZ"));
    // The largest i up to 1500 that leaves 2 when divided by 3 is 1499.
    QCOMPARE(cell(list, model->rowCount() - 1, QStringLiteral("ID_CLIENTES")), QStringLiteral("101499"));

    // A search keeps the filter.
    list.cxTextEditSearch->setText(QStringLiteral("Cliente 14"));
    // Runs the delayed search straight away.
    list.TimerDelayTimer();
    // That is 1 for number 14, 4 among 140 to 149 and 34 among 1400 to 1499. Were the filter lost,
    // all 111 names would match.
    QTRY_COMPARE(model->recordCount(), 39); // 14, 140-149, 1400-1499 with i % 3 == 2

    // Refreshing drops the search but keeps the filter, as the count of 30 below confirms.
    list.ActionRefrescarExecute();
    // Enter in the value adds the condition; it opens no editor.
    qv::forms::ListFilterBar *bar = list.cxGrid1FilterBox;
    bar->ComboFiltroCampo->setCurrentIndex(bar->ComboFiltroCampo->findData(QStringLiteral("Descuento")));
    bar->ComboFiltroOperador->setCurrentIndex(bar->ComboFiltroOperador->findText(QStringLiteral("es mayor que")));
    bar->EditFiltroValor->setText(QStringLiteral("57,5"));
    list.activateWindow();
    bar->EditFiltroValor->setFocus();
    QTest::keyClick(bar->EditFiltroValor, Qt::Key_Return);
    QVERIFY(!list.pFormEdit || !list.pFormEdit->isVisible());
    QCOMPARE(list.gridFilter().description(), QStringLiteral("Ciudad contiene «cadiz» y Descuento es mayor que 57,5"));
    // 57.5 itself is 46 * 1.25 and doesn't count as greater. The remainders 47 to 49 make 90
    // customers, and a third of them are in CÁDIZ.
    const int expected = 30; // i % 3 == 2 and i % 50 in 47..49
    QCOMPARE(model->recordCount(), expected);
    {
        // The inner block ends this scripted dialog before the next one is set up for the export.
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Ok);
        list.ActionConsultarRegistros->trigger();
        QVERIFY2(dialogs.asked().value(0).endsWith(QStringLiteral("Está visualizando %1 filas.").arg(expected)),
                 qPrintable(dialogs.asked().join(QLatin1Char('|'))));
    }
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("clientes.csv"));
    {
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerFile(file);
        f.dm().TDataModuleMain::ExportGrid(list.cxGrid1ServerModeTableView1);
    }
    QProcess p;
    // Prints the number of rows without the captions and the distinct cities, so one stray row
    // from another city would show.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, sys\n"
                            "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
                            "city = rows[0].index('Ciudad')\n"
                            "print(len(rows) - 1, sorted(set(r[city] for r in rows[1:])))"),
             file});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("%1 ['CÁDIZ']").arg(expected));

    // One click removes both conditions, and the label and the button go with them.
    list.cxGrid1FilterBox->ButtonQuitarFiltro->click();
    QVERIFY(list.gridFilter().isEmpty());
    QVERIFY(list.cxGrid1FilterBox->LabelFiltro->text().isEmpty());
    QVERIFY(!list.cxGrid1FilterBox->ButtonQuitarFiltro->isVisibleTo(&list));
    QCOMPARE(model->recordCount(), Customers);
}

// Sets one condition at a time and compares the number of rows that the database returns with the
// count worked out from the pattern.
void tst_ListFilter::operatorsRunOnTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    TListaClientes list;
    list.show();
    // One condition and the rows it must find. value2 is the upper bound of Between and stays
    // invalid for the rest; Yes, No, Empty and NotEmpty take no value.
    struct Case
    {
        const char *field;
        FilterOperator op;
        QVariant value, value2;
        int rows;
    };
    using Op = FilterOperator;
    // Customer 100003 has this day at 10:30, so Equals must find it, and Less must leave it out
    // and find just the 1st and the 2nd.
    const QDate day(2026, 1, 3);
    // Some counts guard special cases. "cliente 15" finds 15, 150 to 159 and 1500, which makes 12.
    // "100%" finds nothing, so the percent sign is taken literally and not as a wildcard. Between
    // 2.5 and 1.25 works with its bounds swapped and finds two discounts of 30 customers. Greater
    // than 5 January leaves out the 5th at 10:30 and finds the 6th to the 10th.
    const QList<Case> cases{
        {"Ciudad", Op::Contains, QStringLiteral("cádiz"), {}, 500},
        {"Ciudad", Op::StartsWith, QStringLiteral("SEV"), {}, 500},
        {"Ciudad", Op::Equals, QStringLiteral("madrid"), {}, 500},
        {"Ciudad", Op::NotContains, QStringLiteral("mad"), {}, 1000},
        {"Nombre", Op::Contains, QStringLiteral("cliente 15"), {}, 12},
        {"Nombre", Op::Contains, QStringLiteral("100%"), {}, 0},
        {"Descuento", Op::Greater, 60.0, {}, 30},
        {"Descuento", Op::Less, 1.25, {}, 30},
        {"Descuento", Op::Between, 2.5, 1.25, 60},
        {"Descuento", Op::Equals, 57.5, {}, 30},
        {"SinIVA", Op::Yes, {}, {}, 375},
        {"SinIVA", Op::No, {}, {}, 1125},
        {"SEPAMndDate", Op::Equals, day, {}, 1},
        {"SEPAMndDate", Op::Greater, day.addDays(2), {}, 5},
        {"SEPAMndDate", Op::Less, day, {}, 2},
        {"SEPAMndDate", Op::Between, day.addDays(-1), day.addDays(1), 3},
        {"SEPAMndDate", Op::Empty, {}, {}, Customers - 10},
        {"Email", Op::Empty, {}, {}, Customers - 5},
        {"Email", Op::NotEmpty, {}, {}, 5},
    };
    for (const Case &c : cases) {
        // Starts from a copy of the list's filter, which knows the list's columns, and removes the
        // condition of the case before.
        ListFilter filter = list.gridFilter();
        filter.clear();
        QVERIFY2(filter.add({QString::fromLatin1(c.field), c.op, c.value, c.value2}), c.field);
        QVERIFY2(list.setGridFilter(filter), qPrintable(filter.description()));
        QVERIFY2(list.dxServerModeFireDACDataSource1->recordCount() == c.rows,
                 qPrintable(QStringLiteral("%1: %2 rows").arg(filter.description()).arg(list.dxServerModeFireDACDataSource1->recordCount())));
    }
}

// Opens the list three times over one data folder: the first sets a filter and closes, the second
// finds it restored and removes it, the third must come up without it.
void tst_ListFilter::savedLayoutKeepsTheFilter()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addCustomers(f);
    {
        TListaClientes list;
        list.show();
        typeCondition(list, QStringLiteral("SEPAMndDate"), QStringLiteral("es posterior a"), QStringLiteral("05/01/2026"));
        typeCondition(list, QStringLiteral("Nombre"), QStringLiteral("empieza por"), QStringLiteral("cliente 1"));
        QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 1); // of 6..10 only "Cliente 10"
        // Closing saves the layout; the file is read below once the window is gone.
        list.close();
    }
    // The saved text splits conditions by semicolons and their parts by commas, which is why a
    // blank in a value is written as %20. Dates are in ISO form and operators have fixed names, so
    // the text can be read back under another language.
    const QString layout = QDir(f.dataFolder()).filePath(QStringLiteral("layout.ini"));
    // Machine notation, whatever the interface language.
    QCOMPARE(qv::ini::IniFile(layout).readString(QStringLiteral("ListaClientes.cxGrid1ServerModeTableView1"), QStringLiteral("Filter")),
             QStringLiteral("SEPAMndDate,greater,2026-01-05;Nombre,startsWith,cliente%201"));
    {
        TListaClientes list;
        list.show();
        // The description names a column by its caption, so the test takes the caption from the
        // filter itself.
        QCOMPARE(list.gridFilter().description(),
                 QStringLiteral("%1 es posterior a 05/01/2026 y Nombre empieza por «cliente 1»")
                     .arg(list.gridFilter().column(QStringLiteral("SEPAMndDate"))->caption));
        QVERIFY(list.cxGrid1FilterBox->LabelFiltro->text().contains(QStringLiteral("empieza por «cliente 1»")));
        QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 1);
        QCOMPARE(cell(list, 0, QStringLiteral("ID_CLIENTES")), QStringLiteral("100010"));
        // Removing the filter must be saved as well; if closing merely kept the old entry, the
        // third list would show one row.
        list.cxGrid1FilterBox->ButtonQuitarFiltro->click();
        list.close();
    }
    TListaClientes list;
    list.show();
    QVERIFY(list.gridFilter().isEmpty());
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), Customers);
}

void tst_ListFilter::badValueIsRefusedInWords()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addCustomers(f);
    TListaClientes list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    // One answer for each of the two refusals that follow, as each opens its own message.
    dialogs.answerMessage(QMessageBox::Ok);
    dialogs.answerMessage(QMessageBox::Ok);
    // January has no day 32, so this has the form of a date but isn't one.
    typeCondition(list, QStringLiteral("SEPAMndDate"), QStringLiteral("es anterior a"), QStringLiteral("32/01/2026"));
    typeCondition(list, QStringLiteral("Descuento"), QStringLiteral("es igual a"), QStringLiteral("mucho"));
    QCOMPARE(dialogs.asked().size(), 2);
    QVERIFY2(dialogs.asked().at(0).endsWith(QStringLiteral("«32/01/2026» no es una fecha (dd/mm/aaaa).")), qPrintable(dialogs.asked().at(0)));
    QVERIFY2(dialogs.asked().at(1).endsWith(QStringLiteral("«mucho» no es un número.")), qPrintable(dialogs.asked().at(1)));
    // A refused condition isn't added, and the rows stay as they were.
    QVERIFY(list.gridFilter().isEmpty());
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), Customers);
}

void tst_ListFilter::rightsHideColumnsFromChooserAndFilter()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"));
    // The fixture's table doesn't have this column yet; the hidden fields of a group are kept in
    // it.
    f.exec(QStringLiteral("ALTER TABLE GRUPOS_DATOS ADD Invisibles TEXT"));
    // The group may open the customer list but not see one of its fields, which is named as table
    // and field.
    f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir, Invisibles) "
                          "VALUES ('02', 'ActionListClientes', :t, 'CLIENTES.Email')"),
           {{QStringLiteral("t"), true}});
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('U1', 'Ana', '02')"));
    addCustomers(f);
    // A filter kept from before the right was taken away.
    qv::ini::IniFile(QDir(f.dataFolder()).filePath(QStringLiteral("layout.ini")))
        .writeString(QStringLiteral("ListaClientes.cxGrid1ServerModeTableView1"), QStringLiteral("Filter"),
                     QStringLiteral("Email,notEmpty;Ciudad,equals,Madrid"));
    // The login comes after the rights are stored and before the list is built, so the list starts
    // with the columns this user may see.
    f.login(QStringLiteral("U1"));
    TListaClientes list;
    list.show();
    // The condition on the hidden column is dropped and the other one stays. Had both been kept,
    // just customers 1 and 4 would match instead of 500.
    QCOMPARE(list.gridFilter().description(), QStringLiteral("Ciudad es igual a «Madrid»"));
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 500);
    QVERIFY(!list.gridFilter().column(QStringLiteral("Email")));
    // The field can't be chosen for a new condition either, while the next line shows that others
    // still can.
    QCOMPARE(list.cxGrid1FilterBox->ComboFiltroCampo->findData(QStringLiteral("Email")), -1);
    QVERIFY(list.cxGrid1FilterBox->ComboFiltroCampo->findData(QStringLiteral("Nombre")) >= 0);

    QMenu *menu = columnMenu(list, QStringLiteral("Nombre"));
    QVERIFY(menu);
    auto *chooser = menu->findChild<QMenu *>(QStringLiteral("MenuColumnas"));
    QVERIFY(chooser);
    // The chooser names its entries "Columna" plus the field, so a missing entry means that the
    // user can't bring the column back.
    QVERIFY(!chooser->findChild<QAction *>(QStringLiteral("ColumnaEmail")));
    QVERIFY(chooser->findChild<QAction *>(QStringLiteral("ColumnaNombre")));
    closeMenu(menu);
}

void tst_ListFilter::columnMenuSortsHidesAndFits()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addCustomers(f);
    TListaClientes list;
    list.show();
    QTableView *view = list.cxGrid1ServerModeTableView1;
    const int discount = list.dxServerModeFireDACDataSource1->columnOf(QStringLiteral("Descuento"));

    QVERIFY(chooseInColumnMenu(list, QStringLiteral("Descuento"), QStringLiteral("ActionOrdenDescendente")));
    QCOMPARE(cell(list, 0, QStringLiteral("Descuento")).toDouble(), 61.25);
    // Remainder 49 gives the largest discount, and 100049 is the lowest key that has it.
    QCOMPARE(cell(list, 0, QStringLiteral("ID_CLIENTES")), QStringLiteral("100049"));
    QVERIFY(chooseInColumnMenu(list, QStringLiteral("Descuento"), QStringLiteral("ActionQuitarOrden")));
    // Without a sort the rows are back in key order.
    QCOMPARE(cell(list, 0, QStringLiteral("ID_CLIENTES")), QStringLiteral("100001"));
    QVERIFY(chooseInColumnMenu(list, QStringLiteral("Descuento"), QStringLiteral("ActionOcultarColumna")));
    QVERIFY(view->isColumnHidden(discount));
    // The menu is opened from another column because a hidden one has no caption to click on.
    QMenu *menu = columnMenu(list, QStringLiteral("Nombre"));
    QAction *shown = menu->findChild<QMenu *>(QStringLiteral("MenuColumnas"))->findChild<QAction *>(QStringLiteral("ColumnaDescuento"));
    // A hidden column stays in the chooser with its tick off, and triggering the entry shows it
    // again.
    QVERIFY(shown && !shown->isChecked());
    shown->trigger();
    QVERIFY(!view->isColumnHidden(discount));
    menu->findChild<QAction *>(QStringLiteral("ActionFiltrarColumna"))->trigger();
    // The menu's filter command only picks the column in the filter box; the user still types the
    // condition there.
    QCOMPARE(list.cxGrid1FilterBox->ComboFiltroCampo->currentData().toString(), QStringLiteral("Nombre"));
    // Compares pointers: the menu holds the list's own action, not a copy.
    QVERIFY(menu->actions().contains(list.ActionAjustarGrid));
    closeMenu(menu);
}

void tst_ListFilter::contextMenuSharesTheToolbarActions()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addCustomers(f);
    TListaClientes list;
    list.show();
    QMenu *menu = list.dxBarPopupMenu1;
    QVERIFY(menu);
    QStringList names;
    // Separators have no command behind them and are left out, so the check covers which commands
    // there are and their order.
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            names << a->objectName();
    QCOMPARE(names, (QStringList{"DataSetInsert1", "DataSetEdit1", "DataSetDelete1", "ActionBuscar", "ActionRefrescar",
                                 "ActionSeleccionar", "ActionConsultarRegistros", "ActionAjustarGrid", "ActionPrintGrid",
                                 "ActionExcel"}));
    // Being the same object as on the list, the action has one enabled state and one handler for
    // both places.
    QVERIFY(menu->actions().contains(list.DataSetDelete1));

    // A right click on a row makes it the current one and opens the menu there.
    QTableView *view = list.cxGrid1ServerModeTableView1;
    const QRect third = view->visualRect(list.dxServerModeFireDACDataSource1->index(2, 0));
    // Sends the view's signal directly, with a point inside the third row, as a right click there
    // would.
    emit view->customContextMenuRequested(third.center());
    QVERIFY(menu->isVisible());
    QCOMPARE(view->currentIndex().row(), 2);
    // Row 2 counted from zero is the third customer. The commands of the menu work on the current
    // row, so it has to move before the menu opens.
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("100003"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    list.ActionConsultarRegistros->trigger();
    QVERIFY(dialogs.asked().value(0).endsWith(QStringLiteral("Está visualizando %1 filas.").arg(Customers)));
    menu->close();
}

QTEST_MAIN(tst_ListFilter)
#include "tst_listfilter.moc"
