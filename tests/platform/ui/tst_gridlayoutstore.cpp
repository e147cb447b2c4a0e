/*
 * Stores the column order, widths, hidden columns, sort and filter of table and tree views in an
 * ini file and checks what a fresh view gets back. customers() builds a small model whose columns
 * carry a field name beside the caption, viewOf() puts a view on it and arrange() gives that view
 * a known layout. Typically a test stores one view, restores into a second and reads the result
 * through headerOf() and visualOrder(). Every test has its own temporary directory, so no layout
 * passes from one to another.
 */
#include "platform/ini/inifile.h"
#include "platform/ui/gridlayoutstore.h"

#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using qv::ui::GridLayoutStore;

namespace {

// Captions differ from the field names, as in a translated grid.
std::unique_ptr<QStandardItemModel> customers(const QStringList &fields)
{
    auto model = std::make_unique<QStandardItemModel>(3, int(fields.size()));
    for (int col = 0; col < fields.size(); ++col) {
        // The caption is the display text and the field name goes under a role of its own, so a
        // test can tell the two apart: Nombre shows as "Caption Nombre".
        model->setHeaderData(col, Qt::Horizontal, QString(QStringLiteral("Caption ") + fields.at(col)));
        model->setHeaderData(col, Qt::Horizontal, fields.at(col), GridLayoutStore::ColumnNameRole);
        for (int row = 0; row < 3; ++row)
            model->setItem(row, col, new QStandardItem(QString::number(row)));
    }
    return model;
}

// Any kind but "tree" gives a table. The view does not own the model, so the caller has to keep
// the model alive for as long as the view.
std::unique_ptr<QAbstractItemView> viewOf(const QString &kind, QAbstractItemModel *model)
{
    std::unique_ptr<QAbstractItemView> view;
    if (kind == QLatin1String("tree"))
        view = std::make_unique<QTreeView>();
    else
        view = std::make_unique<QTableView>();
    view->setModel(model);
    return view;
}

QHeaderView *headerOf(QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return static_cast<QTableView *>(view)->horizontalHeader();
}

// Lists field names from left to right by turning each visual position into its logical column.
// Hidden columns are included, because count() counts them too: after arrange() the result is
// Email, ID_CLIENTES, Nombre, NIF although NIF is not shown.
QStringList visualOrder(QAbstractItemView *view)
{
    QStringList names;
    QHeaderView *header = headerOf(view);
    for (int visual = 0; visual < header->count(); ++visual)
        names << view->model()->headerData(header->logicalIndex(visual), Qt::Horizontal, GridLayoutStore::ColumnNameRole).toString();
    return names;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Email first, NIF hidden, widths set, sorted by Nombre descending.
void arrange(QAbstractItemView *view)
{
    QHeaderView *header = headerOf(view);
    // moveSection() takes visual positions, while the section numbers after it are logical
    // columns. Moving position 3 to 0 therefore leaves 1 as Nombre, 2 as NIF and 3 as Email in the
    // lines below.
    header->moveSection(3, 0);
    header->resizeSection(1, 210);
    header->resizeSection(3, 155);
    header->setSectionHidden(2, true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(1, Qt::DescendingOrder);
}

// A field's position here is its logical column, which the numbers in arrange() and in the checks
// depend on.
const QStringList Fields{"ID_CLIENTES", "Nombre", "NIF", "Email"};

} // namespace

class tst_GridLayoutStore : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void columnsAddedOrDroppedSinceStored();
    void writtenOnlyWhenChanged();
    void readOnlyFileFreezesEveryLayout();
    void captionLayoutKeepsDesignedColumns();
    void filterKeptWithTheLayout();
};

void tst_GridLayoutStore::roundTrip_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("table") << "table";
    QTest::newRow("tree") << "tree";
}

void tst_GridLayoutStore::roundTrip()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.ini"));
    auto model = customers(Fields);
    auto view = viewOf(kind, model.get());
    arrange(view.get());

    GridLayoutStore store(path);
    QVERIFY(!store.restore(view.get(), QStringLiteral("FormListClientes"), QStringLiteral("cxGrid1ServerModeTableView1")));
    QVERIFY(store.store(view.get(), QStringLiteral("FormListClientes"), QStringLiteral("cxGrid1ServerModeTableView1")));
    QVERIFY(contents(path).contains("[FormListClientes.cxGrid1ServerModeTableView1]"));

    auto again = viewOf(kind, model.get());
    // The lower-case window name must find the section written as FormListClientes, so the
    // window's name is matched without regard to case.
    QVERIFY(store.restore(again.get(), QStringLiteral("formlistclientes"), QStringLiteral("cxGrid1ServerModeTableView1")));
    QCOMPARE(visualOrder(again.get()), (QStringList{"Email", "ID_CLIENTES", "Nombre", "NIF"}));
    QHeaderView *header = headerOf(again.get());
    QCOMPARE(header->sectionSize(1), 210);
    QCOMPARE(header->sectionSize(3), 155);
    QVERIFY(header->isSectionHidden(2));
    QVERIFY(!header->isSectionHidden(0));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // Another view of the same window keeps its own layout.
    auto other = viewOf(kind, model.get());
    QVERIFY(!store.restore(other.get(), QStringLiteral("FormListClientes"), QStringLiteral("Otra")));
    QCOMPARE(visualOrder(other.get()), Fields);
}

void tst_GridLayoutStore::columnsAddedOrDroppedSinceStored()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.ini"));
    auto before = customers(Fields);
    auto view = viewOf(QStringLiteral("table"), before.get());
    arrange(view.get());
    GridLayoutStore store(path);
    QVERIFY(store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));

    // Only the widths are overwritten; the stored column order stays Email, ID_CLIENTES, Nombre,
    // NIF. Widths pair with that order by position, so x falls to Email, 999999999 to ID_CLIENTES,
    // -5 to Nombre and 7 to the dropped NIF.
    qv::ini::IniFile(path).writeString(QStringLiteral("W.V"), QStringLiteral("Widths"), QStringLiteral("x;999999999;-5;7"));
    auto after = customers({"ID_CLIENTES", "Movil", "Email", "Nombre"}); // NIF gone, Movil new
    auto newer = viewOf(QStringLiteral("table"), after.get());
    QVERIFY(store.restore(newer.get(), QStringLiteral("W"), QStringLiteral("V")));
    // Columns are matched by field name: the three that still exist keep their stored order, NIF
    // is skipped, and Movil, which the file does not know, goes last although it is logical column
    // 1.
    QCOMPARE(visualOrder(newer.get()), (QStringList{"Email", "ID_CLIENTES", "Nombre", "Movil"}));
    QVERIFY(!headerOf(newer.get())->isSectionHidden(1));
    QCOMPARE(headerOf(newer.get())->sectionSize(0), 4000); // a damaged width is kept within bounds
}

void tst_GridLayoutStore::writtenOnlyWhenChanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.ini"));
    auto model = customers(Fields);
    auto view = viewOf(QStringLiteral("table"), model.get());
    GridLayoutStore store(path);
    QVERIFY(store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));
    QVERIFY(QFile::exists(path)); // a missing file is created on the first store

    // Setting the file's time back a day makes a rewrite visible; two stores in quick succession
    // could otherwise carry the same time.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));
    // The second store succeeds without touching the file, because the layout equals what is
    // already there.
    QCOMPARE(QFileInfo(path).lastModified(), old);

    headerOf(view.get())->resizeSection(0, 99);
    QVERIFY(store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));
    QVERIFY(QFileInfo(path).lastModified() > old);
}

void tst_GridLayoutStore::readOnlyFileFreezesEveryLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.ini"));
    auto model = customers(Fields);
    auto view = viewOf(QStringLiteral("table"), model.get());
    arrange(view.get());
    GridLayoutStore store(path);
    QVERIFY(!store.isFrozen());
    QVERIFY(store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));
    // The same store object reports the change of permissions at once, so being frozen follows the
    // file and is not settled in the constructor.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray frozen = contents(path);
    QVERIFY(store.isFrozen());

    // Takes Email from first place to last, so the view differs from the file and store() cannot
    // succeed merely because nothing changed.
    headerOf(view.get())->moveSection(0, 3);
    QVERIFY(!store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));
    // The freeze covers the whole file: a view with no section yet is refused too.
    QVERIFY(!store.store(view.get(), QStringLiteral("W"), QStringLiteral("Nueva")));
    QVERIFY(!store.errorString().isEmpty());
    QCOMPARE(contents(path), frozen);

    auto again = viewOf(QStringLiteral("table"), model.get());
    // Reading still works, and Email is first again because the move above never reached the file.
    QVERIFY(store.restore(again.get(), QStringLiteral("W"), QStringLiteral("V")));
    QCOMPARE(visualOrder(again.get()), (QStringList{"Email", "ID_CLIENTES", "Nombre", "NIF"}));
}

namespace {

// A document's lines: two pairs of columns share a caption, the first of each hidden by design.
const QStringList LineFields{"ID_INGRESOS_DATOS", "ID_PRODUCTOS", "Descripcion", "DescripcionRTF", "Cantidad"};

std::unique_ptr<QStandardItemModel> documentLines()
{
    auto model = customers(LineFields);
    const QStringList captions{"Código", "Código", "Descripción", "Descripción", "Cantidad"};
    for (int col = 0; col < captions.size(); ++col)
        model->setHeaderData(col, Qt::Horizontal, captions.at(col));
    return model;
}

std::unique_ptr<QAbstractItemView> designedLinesView(QAbstractItemModel *model)
{
    auto view = viewOf(QStringLiteral("table"), model);
    // Hides the first Código (column 0) and the second Descripción (column 3). This has to happen
    // before a restore, so that the restore finds the designed state on the view.
    headerOf(view.get())->setSectionHidden(0, true);
    headerOf(view.get())->setSectionHidden(3, true);
    return view;
}

QList<bool> hiddenColumns(QAbstractItemView *view)
{
    QList<bool> hidden;
    for (int col = 0; col < view->model()->columnCount(); ++col)
        hidden << headerOf(view)->isSectionHidden(col);
    return hidden;
}

} // namespace

void tst_GridLayoutStore::captionLayoutKeepsDesignedColumns()
{
    // As the lines grid wrote it before columns were known by field name: captions, the shared
    // ones twice, and the quantity moved first and widened.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[FormIngresos.cxGrid1DBTableView1]\n"
               "Columns=Cantidad;Código;Código;Descripción;Descripción\n"
               "Widths=140;100;100;300;100\n"
               "Hidden=Código;Descripción\n"
               "Sort=\n");
    file.close();

    auto model = documentLines();
    auto view = designedLinesView(model.get());
    // Hidden names Código and Descripción, but each fits two columns, so the caption alone cannot
    // say which one is meant. The expected result keeps the view's design for these four columns
    // and takes Cantidad's place and width from the file.
    QVERIFY(GridLayoutStore(path).restore(view.get(), QStringLiteral("FormIngresos"), QStringLiteral("cxGrid1DBTableView1")));
    // The code and the description stay shown, the line's key and the rich twin hidden.
    QCOMPARE(hiddenColumns(view.get()), (QList<bool>{true, false, false, true, false}));
    // A caption no other column has still names its column.
    QCOMPARE(visualOrder(view.get()).first(), QStringLiteral("Cantidad"));
    // Cantidad is logical column 4 and comes first in Columns, so it gets the first width, 140.
    QCOMPARE(headerOf(view.get())->sectionSize(4), 140);
}

void tst_GridLayoutStore::filterKeptWithTheLayout()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.ini"));
    auto model = customers(Fields);
    auto view = viewOf(QStringLiteral("table"), model.get());
    GridLayoutStore store(path);
    QVERIFY(store.store(view.get(), QStringLiteral("W"), QStringLiteral("V")));
    // Storing an empty filter succeeds but leaves no key behind; further down the same call
    // removes an existing filter.
    QVERIFY(store.storeFilter(QStringLiteral("W"), QStringLiteral("V"), {}));
    QVERIFY(!contents(path).contains("Filter"));

    // The text contains commas, a semicolon and percent escapes, and it has to come back character
    // for character.
    const QString filter = QStringLiteral("Nombre,contains,Pe%C3%B1a;Alta,after,2024-01-31");
    QVERIFY(store.storeFilter(QStringLiteral("W"), QStringLiteral("V"), filter));
    QCOMPARE(GridLayoutStore(path).filter(QStringLiteral("w"), QStringLiteral("V")), filter);
    QVERIFY(GridLayoutStore(path).filter(QStringLiteral("W"), QStringLiteral("Otra")).isEmpty());
    QVERIFY(store.storeFilter(QStringLiteral("W"), QStringLiteral("V"), {}));
    QVERIFY(store.filter(QStringLiteral("W"), QStringLiteral("V")).isEmpty());

    QVERIFY(store.storeFilter(QStringLiteral("W"), QStringLiteral("V"), filter));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // On a read-only file even clearing is refused, and the earlier filter stays.
    QVERIFY(!store.storeFilter(QStringLiteral("W"), QStringLiteral("V"), {}));
    QCOMPARE(store.filter(QStringLiteral("W"), QStringLiteral("V")), filter);
}

QTEST_MAIN(tst_GridLayoutStore)
#include "tst_gridlayoutstore.moc"
