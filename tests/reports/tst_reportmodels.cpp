/*
 * Drives the preview window through its named actions and tree, then compares both the shown
 * report and the stored rows. Before each test a database is prepared and filled with models made
 * from the stored invoice by swapping its title, so the title tells which template was shown or
 * saved. The usual path is preview, which returns a window, then choose, which selects a model and
 * waits for the window to follow, then an action and a look at the store through content. Scripted
 * answers must be queued before the action that opens a dialog.
 */
#include "core/schema/schemaupgrader.h"
#include "databackend.h"
#include "reports/reportstore.h"
#include "reports/templateeditor.h"
#include "reports/tformpreview.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

using namespace qv::reports;

// The report window's models panel on each database backend: the models of a report per
// language, and the commands that show, copy, delete and promote them.
class tst_ReportModels : public QObject
{
    Q_OBJECT

    std::unique_ptr<qv::test::DataBackend> m_backend;
    std::unique_ptr<qv::data::Connection> m_db;
    // The invoice template as the prepared database holds it; models are derived from it and it is
    // the reference for "unchanged".
    QByteArray m_base;
    // Read by the services lambda on each call, so a test may change it. One object serves all
    // tests, hence the reset in init.
    bool m_mayEdit = true;

    QByteArray model(const char *title) const
    {
        // Works on a copy because replace changes the array in place. For "MODERNO", ">FACTURA<"
        // becomes ">MODERNO<"; without that marker the result would equal m_base.
        QByteArray content = m_base;
        return content.replace(QByteArray(">FACTURA<"), QByteArray(QByteArray(">") + title + "<"));
    }

    QByteArray content(const QString &name) const
    {
        const auto row = ReportStore(m_db.get()).read(name);
        // A missing row and an empty one both read as an empty array, which the delete test uses
        // to see that a row is gone.
        return row ? row->content : QByteArray();
    }

    // A preview of the sales invoice, its window left open for the panel after the preview closed.
    std::unique_ptr<TFormPreview> preview(const QString &report = QStringLiteral("2.fr3"))
    {
        auto w = std::make_unique<TFormPreview>();
        w->Initialize(nullptr, QDir::tempPath(), QString());
        PreviewServices services;
        services.connection = m_db.get();
        // Only the language is answered, with "Español"; that is the node the tests expect to find
        // expanded.
        services.configValue = [](const QString &field) {
            return field == u"Idioma" ? QVariant(QStringLiteral("Español")) : QVariant();
        };
        services.mayEditTemplates = [this] { return m_mayEdit; };
        w->setServices(services);
        // The preview runs as a modal dialog, so its answer must be queued before qFRPreview or
        // the call would wait for a user. The script is local and ends here, leaving each test to
        // create its own.
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *) { return 0; });
        w->qFRPreview(report, false, QString(), QString(), true, {}, false);
        return w;
    }

    static QAction *action(TFormPreview &w, const char *name)
    {
        // Gives null when no action has that object name, and callers use the result unchecked, so
        // the names must match those of the form.
        return w.findChild<QAction *>(QLatin1String(name));
    }

    static QTreeWidget *tree(TFormPreview &w) { return w.findChild<QTreeWidget *>(QStringLiteral("TreeInformes")); }

    // One string per language: its name, "+" when expanded, a colon and its models, as in
    // "Español+:Clasico,Moderno".
    static QStringList captions(TFormPreview &w)
    {
        QStringList out;
        for (int i = 0; i < tree(w)->topLevelItemCount(); ++i) {
            QTreeWidgetItem *language = tree(w)->topLevelItem(i);
            QStringList children;
            for (int c = 0; c < language->childCount(); ++c)
                children << language->child(c)->text(0);
            out << language->text(0) + (language->isExpanded() ? QStringLiteral("+") : QString()) + u':'
                       + children.join(u',');
        }
        return out;
    }

    static QTreeWidgetItem *node(TFormPreview &w, const QString &language, const QString &model)
    {
        // The recursive search also meets language nodes and models of the same name under another
        // language; the parent check leaves both out.
        for (QTreeWidgetItem *item : tree(w)->findItems(model, Qt::MatchExactly | Qt::MatchRecursive))
            if (item->parent() && item->parent()->text(0) == language)
                return item;
        return nullptr;
    }

    // Opens the panel and chooses a model the way the user does: the preview follows after a pause.
    static bool choose(TFormPreview &w, const QString &language, const QString &model)
    {
        // The action is a toggle: triggering it while the panel is open would close it.
        if (!action(w, "ActionInformes")->isChecked())
            action(w, "ActionInformes")->trigger();
        QTreeWidgetItem *item = node(w, language, model);
        if (!item)
            return false;
        tree(w)->setCurrentItem(item);
        // The enabled action is the sign that the chosen model has arrived. Without the right to
        // edit it stays disabled, so this returns false after three seconds even though the
        // preview did change.
        return QTest::qWaitFor([&w] { return action(w, "ActionPredeterminar")->isEnabled(); }, 3000);
    }

private slots:
    void initTestCase_data()
    {
        // Rows added in initTestCase_data are global: the whole set of tests runs once per
        // backend, and init fetches the current one.
        qv::test::addBackendColumn();
        for (const QString &backend : qv::test::backends())
            QTest::newRow(qPrintable(backend)) << backend;
    }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        m_backend = std::make_unique<qv::test::DataBackend>(backend);
        m_db = m_backend->connect();
        qv::schema::SchemaUpgrader(*m_db).prepareDatabase();
        // Read after prepareDatabase, which supplies the report templates.
        m_base = content(QStringLiteral("2.fr3"));
        // Without this title model() would return identical templates, and the comparisons could
        // no longer tell them apart.
        QVERIFY(m_base.contains(">FACTURA<"));
        ReportStore store(m_db.get());
        store.insert(QStringLiteral("2.Moderno.fr3"), QStringLiteral("Español"), model("MODERNO"));
        store.insert(QStringLiteral("2.Clasico.fr3"), QStringLiteral("Español"), model("CLASICO"));
        store.insert(QStringLiteral("2.Modern.fr3"), QStringLiteral("English"), model("MODERN"));
        // The last three rows must stay out of report 2's panel: "20.Ticket" merely starts with
        // the same digit, "2_Otro" has no dot after the number, and "2.Base" has no language.
        store.insert(QStringLiteral("20.Ticket.fr3"), QStringLiteral("Español"), model("TICKET"));
        store.insert(QStringLiteral("2_Otro.fr3"), QStringLiteral("Español"), model("OTRO"));
        store.insert(QStringLiteral("2.Base.fr3"), QString(), model("BASE"));
        m_mayEdit = true;
    }

    void cleanup()
    {
        // The connection goes before the backend it came from.
        m_db.reset();
        m_backend.reset();
    }

    void panelListsTheReportsModelsPerLanguage()
    {
        const auto w = preview();
        // isHidden reads the panel's own state, whether or not the window around it is on screen.
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("PanelInformes"))->isHidden());
        QVERIFY(!action(*w, "ActionEditar")->isEnabled());
        action(*w, "ActionInformes")->trigger();
        QVERIFY(!w->findChild<QWidget *>(QStringLiteral("PanelInformes"))->isHidden());
        // Languages and models come sorted: Clasico was inserted after Moderno but is listed
        // first. Only the configured language is expanded.
        QCOMPARE(captions(*w), (QStringList{QStringLiteral("English:Modern"), QStringLiteral("Español+:Clasico,Moderno")}));
        // A language node shows nothing and enables nothing.
        tree(*w)->setCurrentItem(tree(*w)->topLevelItem(0));
        // Nothing should happen, so there is no signal to wait for; a fixed wait gives a delayed
        // preview time to show up wrongly.
        QTest::qWait(700);
        QVERIFY(!action(*w, "ActionEditar")->isEnabled());
        QVERIFY(w->preparedReport().plainText().contains(QStringLiteral("FACTURA")));
        QVERIFY(choose(*w, QStringLiteral("Español"), QStringLiteral("Moderno")));
        QVERIFY(action(*w, "ActionEditar")->isEnabled());
        QVERIFY(w->preparedReport().plainText().contains(QStringLiteral("MODERNO")));
        QCOMPARE(w->templateData(), model("MODERNO"));
        // The second trigger closes the panel, and the edit commands go off with it although a
        // model had been chosen.
        action(*w, "ActionInformes")->trigger();
        QVERIFY(!action(*w, "ActionEditar")->isEnabled());
        QVERIFY(!action(*w, "ActionPredeterminar")->isEnabled());
    }

    void receiptsFilterComesFromTheTemplateName()
    {
        ReportStore(m_db.get()).insert(QStringLiteral("16.Recibo.fr3"), QStringLiteral("Español"), model("RECIBO"));
        const auto w = preview(QStringLiteral("16.fr3"));
        // The filter is the template name without its extension: "16.fr3" gives "16", which finds
        // "16.Recibo.fr3".
        QCOMPARE(w->sFilter, QStringLiteral("16"));
        action(*w, "ActionInformes")->trigger();
        QCOMPARE(captions(*w), QStringList{QStringLiteral("Español+:Recibo")});
    }

    void makeDefaultCopiesTheModelIntoTheReport()
    {
        const auto w = preview();
        QVERIFY(choose(*w, QStringLiteral("Español"), QStringLiteral("Clasico")));
        action(*w, "ActionPredeterminar")->trigger();
        // The report's row takes the model's bytes, while the model itself and the similarly
        // numbered report 20 keep theirs.
        QCOMPARE(content(QStringLiteral("2.fr3")), model("CLASICO"));
        QCOMPARE(content(QStringLiteral("2.Clasico.fr3")), model("CLASICO"));
        QCOMPARE(content(QStringLiteral("20.Ticket.fr3")), model("TICKET"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(QMessageBox::Yes);
        QTest::newRow("no") << int(QMessageBox::No);
    }
    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        const auto w = preview();
        QVERIFY(choose(*w, QStringLiteral("Español"), QStringLiteral("Moderno")));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::StandardButton(answer));
        action(*w, "ActionEliminarInforme")->trigger();
        // No answer left over proves that the question was really asked.
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY(dialogs.asked().join(u'\n').contains(QStringLiteral("Moderno")));
        // Both answers pass through the same checks, with the expected result turned round by this
        // flag.
        const bool deleted = answer == QMessageBox::Yes;
        QCOMPARE(content(QStringLiteral("2.Moderno.fr3")).isEmpty(), deleted);
        QCOMPARE(node(*w, QStringLiteral("Español"), QStringLiteral("Moderno")) == nullptr, deleted);
        // After a deletion no model is chosen, so editing is off; after "no" the choice still
        // stands.
        QCOMPARE(action(*w, "ActionEditar")->isEnabled(), !deleted);
        QCOMPARE(content(QStringLiteral("2.Clasico.fr3")), model("CLASICO"));
        QCOMPARE(content(QStringLiteral("2.fr3")), m_base);
    }

    void copyStoresTheShownTemplateAsASpanishModel()
    {
        const auto w = preview();
        QVERIFY(choose(*w, QStringLiteral("Español"), QStringLiteral("Moderno")));
        qv::test::ScriptedDialogs dialogs;
        // The folder is ignored, and the report number and extension are added: "Nuevo" is stored
        // as "2.Nuevo.fr3".
        dialogs.answerFile(QStringLiteral("/otra/carpeta/Nuevo"));
        action(*w, "ActionCopiarInforme")->trigger();
        QCOMPARE(QFileInfo(dialogs.startedAt().value(0)).fileName(), QStringLiteral("2.Moderno.fr3"));
        QCOMPARE(content(QStringLiteral("2.Nuevo.fr3")), model("MODERNO"));
        QVERIFY(node(*w, QStringLiteral("Español"), QStringLiteral("Nuevo")));
        QCOMPARE(tree(*w)->currentItem()->text(0), QStringLiteral("Nuevo"));
        // The same name again is refused and the first copy kept.
        QVERIFY(choose(*w, QStringLiteral("Español"), QStringLiteral("Clasico")));
        // This time the full row name is given and must lead to the same row. Clasico is on show,
        // so an overwrite would be visible as a changed title.
        dialogs.answerFile(QStringLiteral("2.Nuevo.fr3"));
        dialogs.answerMessage(QMessageBox::Ok);
        action(*w, "ActionCopiarInforme")->trigger();
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(content(QStringLiteral("2.Nuevo.fr3")), model("MODERNO"));
        // The three models listed at the start plus Nuevo; the refused copy added none.
        QCOMPARE(ReportStore(m_db.get()).models(QStringLiteral("2")).size(), 4);
    }

    void firstCopyOfAReportWithoutModels()
    {
        const auto w = preview(QStringLiteral("3.fr3"));
        action(*w, "ActionInformes")->trigger();
        QCOMPARE(captions(*w), QStringList());
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerFile(QStringLiteral("3.Propio.fr3"));
        action(*w, "ActionCopiarInforme")->trigger();
        // With no model chosen, the suggested name is that of the report itself.
        QCOMPARE(QFileInfo(dialogs.startedAt().value(0)).fileName(), QStringLiteral("3.fr3"));
        QCOMPARE(content(QStringLiteral("3.Propio.fr3")), content(QStringLiteral("3.fr3")));
        // The first copy also brings the language node into being, already expanded.
        QCOMPARE(captions(*w), QStringList{QStringLiteral("Español+:Propio")});
    }

    void editingAModelWritesItsRowOnly()
    {
        const auto w = preview();
        QVERIFY(choose(*w, QStringLiteral("English"), QStringLiteral("Modern")));
        qv::test::ScriptedDialogs dialogs;
        // Runs in place of the editor's modal loop. The cast is unchecked, so the dialog opened by
        // this action has to be a TemplateEditor; returning Accepted is what gets the text saved.
        dialogs.answerExec([this](QDialog *d) {
            static_cast<TemplateEditor *>(d)->setSource(QString::fromUtf8(model("EDITADO")));
            return int(QDialog::Accepted);
        });
        action(*w, "ActionEditar")->trigger();
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(content(QStringLiteral("2.Modern.fr3")), model("EDITADO"));
        QCOMPARE(content(QStringLiteral("2.fr3")), m_base);
        QCOMPARE(content(QStringLiteral("2.Moderno.fr3")), model("MODERNO"));
        // The open preview is prepared again from the edited text, with no new choice in the tree.
        QVERIFY(w->preparedReport().plainText().contains(QStringLiteral("EDITADO")));
    }

    void withoutTheRightTemplatesStayAsTheyAre()
    {
        m_mayEdit = false;
        const auto w = preview();
        // False here means only that the make-default action never became enabled; the next line
        // shows that the model was displayed all the same.
        QVERIFY(!choose(*w, QStringLiteral("Español"), QStringLiteral("Moderno")));
        QVERIFY(w->preparedReport().plainText().contains(QStringLiteral("MODERNO")));
        qv::test::ScriptedDialogs dialogs;
        for (const char *name : {"ActionEditar", "ActionPredeterminar", "ActionEliminarInforme"}) {
            QVERIFY2(!action(*w, name)->isEnabled(), name);
            // A disabled action emits nothing when triggered, so this covers only the user's way
            // in.
            action(*w, name)->trigger();
        }
        // Calling the handlers directly skips the disabled actions, so they must check the right
        // themselves, before asking anything.
        w->ActionPredeterminarExecute();
        w->ActionEliminarInformeExecute();
        QCOMPARE(dialogs.asked(), QStringList());
        QCOMPARE(content(QStringLiteral("2.fr3")), m_base);
        QCOMPARE(content(QStringLiteral("2.Moderno.fr3")), model("MODERNO"));
        // Copying makes a new model and changes none: it stays open to everyone.
        QVERIFY(action(*w, "ActionCopiarInforme")->isEnabled());
    }
};

QTEST_MAIN(tst_ReportModels)
#include "tst_reportmodels.moc"
