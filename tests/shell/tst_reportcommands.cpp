/*
 * Drives a main window on top of a database fixture and checks two things: that a report action
 * opens its parameter dialog before a preview is requested, and that a right stored for a group
 * decides whether a report template can be deleted. Both tests run once for each data row. Dialogs
 * are answered by handlers queued before the call that opens them, and what a handler sees is kept
 * in local variables and compared afterwards.
 */
#include "../forms/base/formstestkit.h"

#include "forms/rightscatalogue.h"
#include "platform/data/query.h"
#include "reports/reportstore.h"
#include "reports/tformpreview.h"
#include "shell/formmain.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

// The main window's report commands and the right that guards the stored report templates.
class tst_ReportCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<qv::test::FormsFixture> m_f;
    // Declared after m_f, so that implicit destruction also takes the window down before the
    // fixture.
    std::unique_ptr<TFormMain> m_main;

private slots:
    // Qt Test calls this before every data row, not just once for each test function, so recorded
    // calls and inserted groups do not carry over from one row to the next.
    void init()
    {
        m_f = std::make_unique<qv::test::FormsFixture>(u"sqlite"_s);
        m_main = std::make_unique<TFormMain>();
    }
    void cleanup()
    {
        // The reverse of init: the window goes while the data module its actions call still
        // exists.
        m_main.reset();
        m_f.reset();
    }

    void commandsAskForTheParametersFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("report");
        QTest::newRow("profit") << u"ActionInformeBeneficio"_s << u"5"_s;
        QTest::newRow("sales book") << u"ActionInformeLibroIngresos"_s << u"6"_s;
        QTest::newRow("customers") << u"ActionInformeClientes"_s << u"7"_s;
        QTest::newRow("products") << u"ActionInformeProductos"_s << u"8"_s;
        QTest::newRow("suppliers") << u"ActionInformeProveedores"_s << u"9"_s;
        QTest::newRow("purchase book") << u"ActionInformeLibroGastos"_s << u"11"_s;
    }
    void commandsAskForTheParametersFirst()
    {
        QFETCH(QString, action);
        QFETCH(QString, report);
        qv::test::ScriptedDialogs dialogs;
        QString shown;
        // Starts at -1, so that a handler that never ran cannot pass for the expected 0.
        int previewsWhileAsking = -1;
        dialogs.answerExec([&](QDialog *d) {
            shown = d->objectName();
            // Counted while the dialog is open, because the list compared after trigger() no
            // longer tells when the preview was requested.
            previewsWhileAsking = int(m_f->dm().calls.filter(u"qPreview"_s).size());
            // The handler returns Rejected, yet one preview is expected, so it has to come from
            // this click and not from the dialog's result.
            d->findChild<QPushButton *>(u"ButtonAceptar"_s)->click();
            return int(QDialog::Rejected);
        });
        m_main->action(action)->trigger();
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(shown, u"QFormInforme"_s);
        QCOMPARE(previewsWhileAsking, 0);
        // "&Ver": the configuration row and the parameters, previewed.
        QCOMPARE(m_f->dm().calls.filter(u"qPreview"_s),
                 QStringList{u"qPreview %1/%2.fr3  0 1 2"_s.arg(m_f->dataFolder(), report)});
    }

    void templateRightIsListedAndFollowed_data()
    {
        QTest::addColumn<bool>("permitir");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void templateRightIsListedAndFollowed()
    {
        QFETCH(bool, permitir);
        const QList<qv::forms::RightItem> items = qv::forms::rightsCatalogue();
        QVERIFY(std::any_of(items.cbegin(), items.cend(), [](const qv::forms::RightItem &i) {
            return i.objeto == u"ActionDisenarInformes"_s && i.texto == u"Diseñar informes"_s && !i.isTab;
        }));
        m_f->exec(u"INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"_s);
        m_f->exec(u"INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES ('02', 'ActionDisenarInformes', "
                  "'Diseñar informes', :p)"_s,
                  {{u"p"_s, permitir}});
        m_f->exec(u"INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS) VALUES ('000002', 'ana', 'x', '02')"_s);
        m_f->login(u"000002"_s);
        m_main->ApplyRights(*m_f->dm().QueryUsuario);
        m_main->show();
        // The second template reuses the content of 16.fr3, so it is a real report; 16.Simple.fr3
        // is the one looked up as "Simple" in the tree.
        const auto base = qv::reports::ReportStore(&m_f->db()).read(u"16.fr3"_s);
        QVERIFY(base);
        qv::reports::ReportStore(&m_f->db()).insert(u"16.Simple.fr3"_s, u"Español"_s, base->content);
        qv::test::ScriptedDialogs dialogs;
        // Starts as the opposite of the expected value: with permitir true it begins as false, so
        // the last comparison fails if the handler never sets it.
        bool mayDelete = !permitir;
        dialogs.answerExec([&mayDelete](QDialog *d) {
            d->findChild<QAction *>(u"ActionInformes"_s)->trigger();
            auto *tree = d->findChild<QTreeWidget *>(u"TreeInformes"_s);
            // value(0) gives a null item when nothing matches, which leaves the tree without a
            // current item instead of reading past an empty list.
            tree->setCurrentItem(tree->findItems(u"Simple"_s, Qt::MatchExactly | Qt::MatchRecursive).value(0));
            mayDelete = d->findChild<QAction *>(u"ActionEliminarInforme"_s)->isEnabled();
            return 0;
        });
        // The data module's own preview, not the recording one.
        QVERIFY(m_f->dm().TDataModuleMain::qPreview(u"16.fr3"_s, false, QString(), QString(), true, {}));
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(mayDelete, permitir);
    }
};

QTEST_MAIN(tst_ReportCommands)
#include "tst_reportcommands.moc"
