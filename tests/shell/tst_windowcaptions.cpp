/*
 * Opens the program's windows against one SQLite fixture and collects the text they show, to prove
 * that the interface language and the shop's own tax labels reach the captions. Windows are
 * created by class name, so registration in initTestCase must come before a test looks one up.
 * Each test sets the language and configuration first, then creates and shows the window, and
 * usually hands it to checkCaptions, which reads it through captionsOf. The fixture is shared by
 * the whole run, while init puts the tax labels and the touch setting back before each data row.
 * Tests that open a record editor close it through a scripted answer, so no message box waits for
 * a user.
 */
#include "../forms/base/formstestkit.h"

#include "core/classregistry.h"
#include "documents/tformgenerararchivos.h"
#include "documents/windowclasses.h"
#include "forms/base/tformgenericquery.h"
#include "forms/windowclasses.h"
#include "platform/data/pagedtablemodel.h"
#include "shell/formmain.h"
#include "support/scripteddialogs.h"
#include "tools/windowclasses.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// Every caption a window shows or may show: its title, labels, check boxes and buttons, group
// boxes, tabs, toolbar commands, search hints and the headers of its grids.
QStringList captionsOf(QWidget *window)
{
    QStringList out{window->windowTitle()};
    // findChildren searches the whole tree and does not ask whether a widget is visible, so
    // captions on unselected tabs and hidden panels are collected too. Labels explicitly set to
    // rich text are left out, because their text is markup rather than a plain caption.
    for (const QLabel *l : window->findChildren<QLabel *>())
        if (l->textFormat() != Qt::RichText)
            out << l->text();
    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>())
        out << b->text();
    for (const QGroupBox *g : window->findChildren<QGroupBox *>())
        out << g->title();
    for (const QTabBar *t : window->findChildren<QTabBar *>())
        for (int i = 0; i < t->count(); ++i)
            out << t->tabText(i);
    // Actions are read from the bar itself as well as through its buttons, so a command that has
    // no button of its own is still covered. A caption found both ways appears twice, which does
    // no harm to the checks.
    for (const QToolBar *bar : window->findChildren<QToolBar *>())
        for (const QAction *a : bar->actions())
            out << a->text();
    for (const QLineEdit *e : window->findChildren<QLineEdit *>())
        out << e->placeholderText();
    for (const QAbstractItemView *v : window->findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *model = v->model();
        // A view may have no model, and the loop condition then stops before the first column. A
        // model that does not define headers answers with Qt's default, the section number, so "1"
        // or "2" may stand among the captions.
        for (int c = 0; model && c < model->columnCount(); ++c)
            out << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // Separators, icon buttons and fields without a hint add empty strings. They go here so that
    // the checks and the failure messages deal with real text only; null and empty strings compare
    // equal in Qt, so both kinds are removed.
    out.removeAll(QString());
    // The order follows the widget tree and duplicates stay, so two calls on an unchanged window
    // give equal lists. configuredAgainFromSpanish relies on this when it compares whole lists.
    return out;
}

// The words the configured labels replace.
const QStringList kTaxWords{u"IVA"_s, u"NIF"_s, u"IRPF"_s, u"Lote"_s};

} // namespace

// Windows configured once complete: every caption in the interface language and the shop's
// own tax labels, on lists (after their own titles, columns and commands), record editors, the
// document editors with their lines and totals, the receipts and multiple-printing windows and
// the bulk product updates.
class tst_WindowCaptions : public QObject
{
    Q_OBJECT
private:
    // Created once in initTestCase and used by every test, so rows written to its database outlast
    // the test that wrote them unless that test deletes them.
    std::unique_ptr<qv::test::FormsFixture> m_f;

    // Sets the language for windows configured from now on. A window that is already open needs
    // SetMainConfig afterwards, as configuredAgainFromSpanish does.
    void useLanguage(const QString &language)
    {
        m_f->dm().SetLocalize(language);
    }
    // Every caption of `window` relabelled; in English, none left in Spanish that the
    // translation table translates.
    void checkCaptions(QWidget *window, const QString &language, const QString &where)
    {
        // A failed QVERIFY2 returns from this helper only, not from the test that called it.
        // Callers with more steps to run must therefore ask QTest::currentTestFailed() before
        // going on.
        for (const QString &text : captionsOf(window)) {
            // The match is a case-sensitive substring: "% IVA" and "Lotes" both fail, and so would
            // a caption in capitals such as "PRIVADO", which contains "IVA". The configured
            // replacements must not contain these words either, or every relabelled caption would
            // fail.
            for (const QString &word : kTaxWords)
                QVERIFY2(!text.contains(word), qPrintable(where + u" shows "_s + text));
            // Translating a finished caption once more must change nothing. An English caption
            // that happens to be a source text with a different translation would fail here as
            // well.
            if (language == u"English"_s)
                QVERIFY2(m_f->dm().qLocalize(text) == text, qPrintable(where + u" left in Spanish: "_s + text));
        }
    }
    // Creates a list by class name without showing it. The result is null when the class is not
    // registered or is not a TQDBFormList.
    std::unique_ptr<TQDBFormList> openList(const QString &className)
    {
        const WindowClass *found = m_f->dm().FindAnyClass(className);
        if (!found)
            return {};
        // For a moment both pointers hold the same object. If the cast succeeds, window must let
        // go, or its destructor would delete the list being returned; if it fails, list is null
        // and window deletes the object on the way out.
        std::unique_ptr<QWidget> window(found->create(nullptr));
        std::unique_ptr<TQDBFormList> list(qobject_cast<TQDBFormList *>(window.get()));
        if (list)
            window.release();
        return list;
    }

    // A registered window, or one of the dialogs the lists open themselves.
    std::unique_ptr<QWidget> createWindow(const QString &className)
    {
        if (className == u"TFormGenerarArchivos"_s)
            return std::make_unique<TFormGenerarArchivos>();
        if (className == u"TFormGenericQuery"_s)
            return std::make_unique<TFormGenericQuery>();
        const WindowClass *found = m_f->dm().FindAnyClass(className);
        return found ? std::unique_ptr<QWidget>(found->create(nullptr)) : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Must come before anything asks for a standard path, so that the run uses Qt's test
        // locations and leaves the user's own settings alone.
        QStandardPaths::setTestModeEnabled(true);
        qv::forms::registerWindowClasses();
        qv::documents::registerWindowClasses();
        qv::tools::registerWindowClasses();
        m_f = std::make_unique<qv::test::FormsFixture>(u"sqlite"_s);
        QString error;
        // Without the translation table the English checks would mean nothing. A failure in
        // initTestCase makes Qt Test skip the test functions.
        QVERIFY2(m_f->dm().OpenTranslations(&error), qPrintable(error));
    }

    // Runs before each data row. It matters after configuredAgainFromSpanish, whose label "NIF
    // fiscal" contains a word that checkCaptions forbids, and after touchRowsGrowWithText, which
    // switches Touch on.
    void init()
    {
        m_f->setConfig({{u"EtiquetaIVA"_s, u"IGIC"_s}, {u"EtiquetaNIF"_s, u"CIF"_s}, {u"EtiquetaIRPF"_s, u"RET"_s},
                        {u"EtiquetaLote"_s, u"Partida"_s}, {u"Touch"_s, false}});
    }

    // The language is set through the fixture, so it has to be restored before the fixture is
    // destroyed.
    void cleanupTestCase()
    {
        useLanguage(u"Español"_s);
        m_f.reset();
    }

    void everyListAndItsEditor_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("language");
        // Qt Test calls this after initTestCase, so the registry is already filled. A newly
        // registered list is covered without touching the test, provided its class name starts
        // with TQDBFormList; each gives two rows, such as "TQDBFormListClientes English".
        for (const QString &name : ClassRegistry::names())
            if (name.startsWith(u"TQDBFormList"_s))
                for (const char *language : {"Español", "English"})
                    QTest::addRow("%s %s", qPrintable(name), language) << name << QString::fromUtf8(language);
    }

    void everyListAndItsEditor()
    {
        QFETCH(QString, className);
        QFETCH(QString, language);
        useLanguage(language);
        std::unique_ptr<TQDBFormList> list = openList(className);
        QVERIFY(list);
        // Read before show(), while the title is still the Spanish one. The English branch below
        // requires it to have changed by then, so the configuration has to take place during
        // show().
        const QString spanishTitle = list->windowTitle();
        list->show();
        // The grid headers are among the captions checked next, so the list's data must be open by
        // now.
        QVERIFY(list->dxServerModeFireDACDataSource1->isOpen());
        checkCaptions(list.get(), language, className);
        if (QTest::currentTestFailed())
            return;
        // The header names the list as its tab does.
        QVERIFY(list->LabelInfo->isVisible());
        QVERIFY(!list->LabelInfo->text().isEmpty());
        if (language == u"English"_s) {
            QVERIFY2(list->windowTitle() != spanishTitle, qPrintable(spanishTitle));
            // Comparing with qLocalize alone would also pass if the table left "Crear"
            // untranslated, both sides then being "Crear". The second check rules that out.
            QCOMPARE(list->DataSetInsert1->text(), m_f->dm().qLocalize(u"Crear"_s));
            QVERIFY(list->DataSetInsert1->text() != u"Crear"_s);
        }

        list->DataSetInsert1->trigger();
        QVERIFY(list->pFormEdit->isVisible());
        checkCaptions(list->pFormEdit, language, className + u" editor"_s);
        if (QTest::currentTestFailed())
            return;
        // An editor without a ButtonAceptar is accepted; the button's text is compared only where
        // it exists and the language is English.
        if (const auto *ok = list->pFormEdit->findChild<QAbstractButton *>(u"ButtonAceptar"_s); ok && language == u"English"_s)
            QCOMPARE(ok->text(), u"OK"_s);
        // The answer has to be queued before Cancelar is pressed, because a question about unsaved
        // changes would otherwise wait for a user. No discards the new record.
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(*list);
    }

    void otherDocumentWindows_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("language");
        // Names are plain ASCII and are read as Latin-1, whereas "Español" needs UTF-8 to keep its
        // ñ.
        for (const char *name : {"TFormRecibos", "TFormImprimir", "TFormActualizarIVA", "TFormActualizarPrecios",
                                 "TFormEnviar", "TFormConfiguracion", "TFormGenerarArchivos", "TFormGenericQuery"})
            for (const char *language : {"Español", "English"})
                QTest::addRow("%s %s", name, language) << QString::fromLatin1(name) << QString::fromUtf8(language);
    }

    void otherDocumentWindows()
    {
        QFETCH(QString, className);
        QFETCH(QString, language);
        useLanguage(language);
        std::unique_ptr<QWidget> window = createWindow(className);
        QVERIFY(window);
        window->show();
        checkCaptions(window.get(), language, className);
        if (QTest::currentTestFailed())
            return;
    }

    // The configuration's own label choices stay what they store: relabelling reaches captions,
    // never the values the user picks from.
    void configurationKeepsLabelChoices()
    {
        useLanguage(u"English"_s);
        std::unique_ptr<QWidget> window = createWindow(u"TFormConfiguracion"_s);
        QVERIFY(window);
        window->show();
        const auto *iva = window->findChild<QComboBox *>(u"cxDBComboBoxIVA"_s);
        QVERIFY(iva);
        // IGIC comes from init, so the box shows the stored label itself, untranslated even though
        // the window is in English.
        QCOMPARE(iva->currentText(), u"IGIC"_s);
        // captionsOf does not read combo box entries, so this window can pass checkCaptions while
        // still offering "IVA". If relabelling touched the entries, the user could no longer
        // choose the original word.
        QVERIFY(iva->findText(u"IVA"_s) >= 0);
        const auto *lote = window->findChild<QComboBox *>(u"ComboEtiquetaLote"_s);
        QVERIFY(lote);
        QVERIFY(lote->findText(u"Lote"_s) >= 0);
        const QStringList captions = captionsOf(window.get());
        // The match is on the whole caption, colon included, and shows that the captions around
        // those untouched choices were translated.
        QVERIFY2(captions.contains(u"General tax:"_s), qPrintable(captions.join(u" | "_s)));
    }

    // The tax labels of a sales invoice's totals and lines, where a shop in the Canary Islands
    // reads IGIC.
    void documentTotalsAndLinesRelabelled()
    {
        useLanguage(u"Español"_s);
        std::unique_ptr<TQDBFormList> list = openList(u"TQDBFormListIngresos"_s);
        QVERIFY(list);
        list->show();
        list->DataSetInsert1->trigger();
        TQDBForm *editor = list->pFormEdit;
        // Spanish is the language here, so only the tax word differs from the built-in caption:
        // IVA becomes IGIC and IRPF becomes RET, with the percent sign and the colon kept.
        QCOMPARE(editor->findChild<QLabel *>(u"LabelPorcentajeIVA"_s)->text(), u"% IGIC"_s);
        QCOMPARE(editor->findChild<QLabel *>(u"LabelIRPF"_s)->text(), u"RET:"_s);
        const auto *lines = editor->findChild<QTableView *>(u"cxGrid1DBTableView1"_s);
        QVERIFY(lines && lines->model());
        QStringList headers;
        for (int c = 0; c < lines->model()->columnCount(); ++c)
            headers << lines->model()->headerData(c, Qt::Horizontal).toString();
        // QStringList::contains compares whole strings, so a header reading "% IGIC" would not
        // satisfy this; one column must be headed exactly "IGIC".
        QVERIFY2(headers.contains(u"IGIC"_s), qPrintable(headers.join(u", "_s)));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(*list);
    }

    // Configured again, a window is neither translated nor relabelled twice; after a language
    // switch it reads in the new language, from its Spanish captions.
    void configuredAgainFromSpanish()
    {
        // The new label contains the word it replaces, which makes a second replacement visible:
        // "NIF" becomes "NIF fiscal", and relabelling that result again would give "NIF fiscal
        // fiscal".
        m_f->setConfig({{u"EtiquetaNIF"_s, u"NIF fiscal"_s}});
        useLanguage(u"English"_s);
        std::unique_ptr<TQDBFormList> list = openList(u"TQDBFormListClientes"_s);
        list->show();
        list->DataSetInsert1->trigger();
        TQDBForm *editor = list->pFormEdit;
        const QStringList listCaptions = captionsOf(list.get());
        const QStringList editorCaptions = captionsOf(editor);
        // Same language and same labels as when the windows opened, so both lists of captions must
        // come back identical, in content and in order.
        m_f->dm().SetMainConfig(list.get(), true);
        m_f->dm().SetMainConfig(editor, true);
        QCOMPARE(captionsOf(list.get()), listCaptions);
        QCOMPARE(captionsOf(editor), editorCaptions);
        QCOMPARE(list->windowTitle(), u"Customers"_s);

        useLanguage(u"Español"_s);
        // The language switch alone does not alter open windows; this call does. Getting
        // "Clientes" back from "Customers" requires the window to work from its Spanish caption
        // and not from the text it currently shows.
        m_f->dm().SetMainConfig(list.get(), true);
        m_f->dm().SetMainConfig(editor, true);
        QCOMPARE(list->windowTitle(), u"Clientes"_s);
        QCOMPARE(list->DataSetInsert1->text(), u"Crear"_s);
        QCOMPARE(editor->findChild<QAbstractButton *>(u"ButtonAceptar"_s)->text(), u"Aceptar"_s);
        const QStringList spanish = captionsOf(editor);
        QVERIFY2(spanish.contains(u"NIF fiscal:"_s) || spanish.contains(u"NIF fiscal"_s), qPrintable(spanish.join(u" | "_s)));
        // The repeat is tested in Spanish too, where no translation happens and relabelling alone
        // could change the text.
        m_f->dm().SetMainConfig(editor, true);
        QCOMPARE(captionsOf(editor), spanish);
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(*list);
    }

    // A record's key column reads "Key", never "Password".
    void keyColumnIsNoPassword()
    {
        useLanguage(u"English"_s);
        std::unique_ptr<TQDBFormList> list = openList(u"TQDBFormListDocumentos"_s);
        list->show();
        const auto *model = list->dxServerModeFireDACDataSource1;
        // "Clave" means both key and password in Spanish, so the column needs the right sense in
        // English. It is found by field name, so the order of columns does not matter.
        QCOMPARE(model->headerData(model->columnOf(u"ID_CLAVE"_s), Qt::Horizontal).toString(), u"Key"_s);
    }

    // The header panel shows the list's title where the configuration puts it.
    void headerTitle_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("customers") << u"TQDBFormListClientes"_s << u"Español"_s << u"Clientes"_s;
        QTest::newRow("customers in English") << u"TQDBFormListClientes"_s << u"English"_s << u"Customers"_s;
        QTest::newRow("countries") << u"TQDBFormListPaises"_s << u"Español"_s << u"Países"_s;
    }

    void headerTitle()
    {
        QFETCH(QString, className);
        QFETCH(QString, language);
        QFETCH(QString, title);
        useLanguage(language);
        // Set before the list is created, because the position and the font size are applied while
        // the window is being configured.
        m_f->setConfig({{u"FuenteCabeceraLeft"_s, 40}, {u"FuenteCabeceraTop"_s, 7}, {u"FuenteCabeceraSize"_s, 14}});
        std::unique_ptr<TQDBFormList> list = openList(className);
        list->resize(900, 600);
        list->show();
        // Sizes and positions are settled only once the window has been laid out and exposed, so
        // the measurements wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QCOMPARE(list->LabelInfo->text(), title);
        QVERIFY(list->LabelInfo->isVisible());
        QCOMPARE(list->LabelInfo->pos(), QPoint(40, 7));
        QCOMPARE(list->LabelInfo->font().pointSize(), 14);
        // Whole inside its panel, not cut by it.
        QVERIFY(list->PanelCabeceras->rect().contains(list->LabelInfo->geometry()));
        // Being inside the panel is not enough, as a label narrower than its text would cut the
        // title itself. The size hint is the width the text needs at 14 points.
        QVERIFY(list->LabelInfo->width() >= list->LabelInfo->sizeHint().width());
    }

    // Touch lists: each row as high as its text; otherwise every row alike.
    void touchRowsGrowWithText_data()
    {
        QTest::addColumn<bool>("touch");
        QTest::newRow("touch") << true;
        QTest::newRow("not touch") << false;
    }

    void touchRowsGrowWithText()
    {
        QFETCH(bool, touch);
        useLanguage(u"Español"_s);
        // The database is shared by the whole run, so customers left by other tests go first. The
        // count of 2 and the row numbers below depend on it.
        m_f->exec(u"DELETE FROM CLIENTES"_s);
        m_f->exec(u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Corto')"_s);
        // The name has four lines against one in the first row, which gives the heights something
        // to differ by.
        m_f->exec(u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0002', :n)"_s,
                  {{u"n"_s, u"Ferretería\nCalle Mayor 1\nLas Palmas\nGran Canaria"_s}});
        m_f->setConfig({{u"Touch"_s, touch}});
        std::unique_ptr<TQDBFormList> list = openList(u"TQDBFormListClientes"_s);
        list->resize(1000, 600);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QTableView *grid = list->cxGrid1ServerModeTableView1;
        QCOMPARE(grid->model()->rowCount(), 2);
        // Lets the event loop run, so that row sizing posted for later is done before the heights
        // are read.
        QTest::qWait(50);
        const int shortRow = grid->rowHeight(0);
        const int tallRow = grid->rowHeight(1);
        // Three times and not four, since padding counts in both rows. With lines of 16 pixels and
        // 8 of padding, the rows would be 24 and 4 × 16 + 8 = 72 high, exactly three times.
        if (touch)
            QVERIFY2(tallRow >= 3 * shortRow, qPrintable(u"%1 %2"_s.arg(shortRow).arg(tallRow)));
        else
            QCOMPARE(tallRow, shortRow);
        m_f->exec(u"DELETE FROM CLIENTES"_s);
    }

    // Tabs of the main window read as their windows do, and a user table's tab is found again
    // by its Spanish caption.
    void tabTitlesFollow()
    {
        TFormMain main;
        main.show();
        // Switched after the main window is already up: the tab must take its title from the list
        // opened next, not from the language the main window started in.
        useLanguage(u"English"_s);
        main.OpenFormByClassName(u"TQDBFormListClientes"_s);
        QMdiSubWindow *tab = main.tabHost()->activeSubWindow();
        QVERIFY(tab);
        QCOMPARE(tab->windowTitle(), u"Customers"_s);

        // Adds a user table whose label carries a tax word, so its tab title differs from the
        // stored label: "Tarifas IVA" is shown as "Tarifas IGIC".
        m_f->exec(u"INSERT INTO COMANDOS (Nombre, Etiqueta, Script, VistaPrevia) VALUES ('Tarifas', 'Tarifas IVA', "
                  "'TARIFAS.qdb', 0)"_s);
        m_f->dm().dxBarLargeButtonScriptClick(u"Tarifas"_s, u"Tarifas"_s);
        // The second click must bring back the existing tab. Looking for "Tarifas IVA" among the
        // visible titles would miss "Tarifas IGIC" and open another, giving three tabs instead of
        // the customers and one Tarifas.
        m_f->dm().dxBarLargeButtonScriptClick(u"Tarifas"_s, u"Tarifas"_s);
        const QList<QMdiSubWindow *> tabs = main.tabHost()->subWindowList();
        QCOMPARE(tabs.size(), 2);
        QCOMPARE(tabs.last()->windowTitle(), u"Tarifas IGIC"_s);
        auto *userList = qobject_cast<TQDBFormList *>(tabs.last()->widget());
        QVERIFY(userList);
        // The generic editor of a user table is configured as every editor is.
        userList->DataSetInsert1->trigger();
        QVERIFY(userList->pFormEdit->isVisible());
        QCOMPARE(userList->pFormEdit->findChild<QAbstractButton *>(u"ButtonAceptar"_s)->text(), u"OK"_s);
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(*userList);
    }
};

QTEST_MAIN(tst_WindowCaptions)
#include "tst_windowcaptions.moc"
