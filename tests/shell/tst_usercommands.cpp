/*
 * Puts rows into COMANDOS, runs them through the data module's click handler and checks what the
 * ending of Script leads to: .qdb opens a table's list in a tab, .fr3 previews a report, .tet
 * raises a notice and .txt does nothing. Each test calls start() before anything else, since the
 * helpers work on the fixture and window it creates. Results are read back from the tabs, the
 * database, the data folder, the alerts and the calls the fixture's data module records.
 */
#include "../forms/base/formstestkit.h"

#include "forms/base/tqdbformlist.h"
#include "platform/data/connection.h"
#include "shell/formmain.h"

#include "support/scripteddialogs.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// Running the user commands of COMANDOS: user tables, reports and tethering windows.
class tst_UserCommands : public QObject
{
    Q_OBJECT
private:
    // Declared before the window, so that on destruction the window goes first and the fixture
    // with its data module outlives it. cleanup() keeps the same order.
    std::unique_ptr<qv::test::FormsFixture> m_f;
    std::unique_ptr<TFormMain> m_main;

    void start(const QString &backend)
    {
        m_f = std::make_unique<qv::test::FormsFixture>(backend);
        m_main = std::make_unique<TFormMain>();
        m_main->show();
    }
    // The values are bound, not pasted into the statement, so a script such as A"; DROP TABLE
    // CAMPOS; --.qdb reaches the row unchanged.
    void addCommand(const QString &nombre, const QString &etiqueta, const QString &script, bool vistaPrevia = true)
    {
        m_f->exec(u"INSERT INTO COMANDOS (Nombre, Etiqueta, Script, VistaPrevia) VALUES (:n, :e, :s, :v)"_s,
                  {{u"n"_s, nombre}, {u"e"_s, etiqueta}, {u"s"_s, script}, {u"v"_s, vistaPrevia}});
    }
    // Passes the name as the caption too. A test that checks the caption calls the handler itself
    // with two different texts.
    void run(const QString &nombre) { m_f->dm().dxBarLargeButtonScriptClick(nombre, nombre); }
    QList<QMdiSubWindow *> tabs() const { return m_main->tabHost()->subWindowList(); }
    // The name may hold folders: for INFORMES/12.fr3 the folder INFORMES is made first, because
    // opening a file for writing does not create its folder.
    void writeFile(const QString &name, const QByteArray &content = "<report/>")
    {
        QDir(m_f->dataFolder()).mkpath(QFileInfo(m_f->dataFolder() + u'/' + name).path());
        QFile file(m_f->dataFolder() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // no window or database is carried over.
    void cleanup()
    {
        m_main.reset();
        m_f.reset();
    }

    void userTableCreatedOnceAndItsTabReused_data()
    {
        qv::test::addBackendColumn();
        for (const QString &backend : qv::test::backends())
            QTest::newRow(qPrintable(backend)) << backend;
    }
    void userTableCreatedOnceAndItsTabReused()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        start(backend);
        addCommand(u"Visitas"_s, u"Visitas comerciales"_s, u"VISITAS.qdb"_s);
        run(u"Visitas"_s);
        QCOMPARE(m_f->value(u"SELECT COUNT(*) FROM VISITAS"_s).toInt(), 0);
        // The new table is described in CAMPOS as well. Its key is named after the table, so
        // VISITAS gets ID_VISITAS.
        QCOMPARE(m_f->value(u"SELECT COUNT(*) FROM CAMPOS WHERE Tabla = 'VISITAS' AND Campo = 'ID_VISITAS' "
                            "AND Tipo = 'Texto' AND Etiqueta = 'Id.'"_s).toInt(), 1);
        QCOMPARE(tabs().size(), 1);
        auto *list = qobject_cast<TQDBFormList *>(tabs().first()->widget());
        QVERIFY(list);
        QCOMPARE(list->objectName(), u"QDBFormListVISITAS"_s);
        QCOMPARE(list->windowTitle(), u"Visitas comerciales"_s);
        QCOMPARE(list->sClave, u"ID_VISITAS"_s);
        QCOMPARE(list->sInformeBase, u"2001.fr3"_s);
        QVERIFY(!list->ActionImprimir->isVisible());
        // The key is a plain text column the generic editor can fill.
        m_f->exec(u"INSERT INTO VISITAS (ID_VISITAS) VALUES ('000001')"_s);

        // The second run has to find what the first one made: still one tab and one CAMPOS row,
        // and the record inserted in between shows that the table was not created anew.
        run(u"Visitas"_s);
        QCOMPARE(tabs().size(), 1);
        QCOMPARE(m_f->value(u"SELECT COUNT(*) FROM CAMPOS WHERE Tabla = 'VISITAS'"_s).toInt(), 1);
        QCOMPARE(m_f->value(u"SELECT COUNT(*) FROM VISITAS"_s).toInt(), 1);
        QCOMPARE(m_f->alertCount(), 0);
    }

    void commandRowLeavesNoReadOpen()
    {
        start(u"sqlite"_s);
        addCommand(u"Tabla"_s, u"Tabla"_s, u"CLIENTES.X.qdb"_s);
        run(u"Tabla"_s);
        QVERIFY(m_f->lastAlert().contains(u"no son válidos"_s));
        // Another user's change is seen here: the command's row was read and let go of.
        m_f->backend().connect()->execSQL(u"INSERT INTO COMANDOS (Nombre) VALUES ('Otro')"_s);
        // Two rows: Tabla from addCommand and Otro from the second connection. With a read still
        // open, SQLite would keep showing the old snapshot in WAL mode, or hold up the other
        // writer in rollback journal mode.
        QCOMPARE(m_f->value(u"SELECT COUNT(*) FROM COMANDOS"_s).toInt(), 2);
    }

    void unsafeNamesAreRefusedBeforeAnyPathOrStatement_data()
    {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("script");
        QTest::newRow("report up a folder") << u"Informe"_s << u"../x.fr3"_s;
        QTest::newRow("report in a folder") << u"Informe"_s << u"sub/x.fr3"_s;
        QTest::newRow("table with a quote") << u"Tabla"_s << u"A\"; DROP TABLE CAMPOS; --.qdb"_s;
        QTest::newRow("table with a dot") << u"Tabla"_s << u"CLIENTES.X.qdb"_s;
        QTest::newRow("tethering up a folder") << u"Tether"_s << u"..\\..\\x.tet"_s;
        // The script is fine here and the name is not. The name matters because it becomes part of
        // a file name, as in 12.Ventas.fr3.
        QTest::newRow("name up a folder") << u"../Informe"_s << u"x.fr3"_s;
    }
    void unsafeNamesAreRefusedBeforeAnyPathOrStatement()
    {
        QFETCH(QString, nombre);
        QFETCH(QString, script);
        start(u"sqlite"_s);
        // With the blank template in place, the alert cannot come from its absence, and a copy
        // would succeed if the name were let through.
        writeFile(u"blank.fr3"_s);
        addCommand(nombre, nombre, script);
        run(nombre);
        QVERIFY(m_f->lastAlert().contains(u"no son válidos"_s));
        // Where ../x.fr3 would land when taken from INFORMES.
        QVERIFY(!QFile::exists(m_f->dataFolder() + u"/x.fr3"_s));
        QVERIFY(!QDir(m_f->dataFolder() + u"/INFORMES"_s).exists());
        QVERIFY(m_f->dm().calls.filter(u"qPreview"_s).isEmpty());
        QVERIFY(tabs().isEmpty());
        QCOMPARE(m_f->value(u"SELECT COUNT(*) FROM CAMPOS"_s).toInt(), 0);
    }

    void reportWithoutTemplateCopiesTheBlankOneTwiceAndPreviewsTheModel()
    {
        start(u"sqlite"_s);
        m_f->setConfig({{u"Idioma"_s, u"Español"_s}});
        writeFile(u"blank.fr3"_s, "<blank/>");
        addCommand(u"Ventas"_s, u"Ventas del mes"_s, u"12.fr3"_s, true);
        run(u"Ventas"_s);
        // The model's folder comes from Idioma and its file name from script and command: 12.fr3
        // and Ventas give 12.Ventas.fr3.
        const QString model = m_f->dataFolder() + u"/INFORMES/Modelos/Español/12.Ventas.fr3"_s;
        QVERIFY(QFile::exists(m_f->dataFolder() + u"/INFORMES/12.fr3"_s));
        QVERIFY(QFile::exists(model));
        // Comparing the whole list also proves that the first run previews once, and from the
        // model, although INFORMES/12.fr3 was made in the same run.
        QCOMPARE(m_f->dm().calls.filter(u"qPreview"_s), QStringList{u"qPreview %1  0 1 1"_s.arg(model)});
        // The template is there now: it is the one that runs.
        run(u"Ventas"_s);
        QCOMPARE(m_f->dm().calls.filter(u"qPreview"_s).last(),
                 u"qPreview %1  0 1 1"_s.arg(m_f->dataFolder() + u"/INFORMES/12.fr3"_s));
    }

    void reportWithParametersAsksForThemInstead()
    {
        start(u"sqlite"_s);
        writeFile(u"INFORMES/12.fr3"_s);
        // The parameters are found by the template's base name, 12.txt beside 12.fr3. The line's
        // Nombre=Tipo becomes the edit named FieldTipo in the dialog.
        writeFile(u"INFORMES/12.txt"_s, "Nombre=Tipo,Tipo=Texto,Etiqueta=Tipo de venta\n");
        addCommand(u"Ventas"_s, u"Ventas del mes"_s, u"12.fr3"_s);
        qv::test::ScriptedDialogs dialogs;
        QString title;
        // Registered before the command runs, because the dialog is modal and the handler would
        // otherwise wait for a user.
        dialogs.answerExec([&](QDialog *dialog) {
            title = dialog->windowTitle();
            auto *tipo = dialog->findChild<QLineEdit *>(u"FieldTipo"_s);
            if (!tipo)
                return int(QDialog::Rejected);
            tipo->setText(u"Mayorista"_s);
            dialog->findChild<QPushButton *>(u"ButtonAceptar"_s)->click();
            return int(QDialog::Accepted);
        });
        m_f->dm().dxBarLargeButtonScriptClick(u"Ventas"_s, u"Ventas del mes"_s);
        // Nothing pending means the scripted answer was used, so the dialog did open.
        QCOMPARE(dialogs.pending(), 0);
        QCOMPARE(title, u"Ventas del mes"_s);
        // The report runs from its template with the configuration row and the parameters given.
        QCOMPARE(m_f->dm().calls.filter(u"qPreview"_s),
                 QStringList{u"qPreview %1  0 1 2"_s.arg(m_f->dataFolder() + u"/INFORMES/12.fr3"_s)});
        QCOMPARE(m_f->dm().previewTypes, QStringList{u"Mayorista"_s});
    }

    void missingBlankTemplateSaysSo()
    {
        start(u"sqlite"_s);
        addCommand(u"Ventas"_s, u"Ventas"_s, u"12.fr3"_s);
        run(u"Ventas"_s);
        QVERIFY(m_f->lastAlert().contains(u"blank.fr3"_s));
        QVERIFY(m_f->dm().calls.filter(u"qPreview"_s).isEmpty());
    }

    void tetheringAndUnknownKinds()
    {
        start(u"sqlite"_s);
        addCommand(u"Enlace"_s, u"Enlace"_s, u"movil.tet"_s);
        addCommand(u"Nada"_s, u"Nada"_s, u"notas.txt"_s);
        run(u"Nada"_s);
        run(u"NoExiste"_s);
        // Counted before the tethering command runs, as that one does raise an alert. Neither an
        // unknown ending nor a name without a row in COMANDOS raises one.
        QCOMPARE(m_f->alertCount(), 0);
        run(u"Enlace"_s);
        QCOMPARE(m_f->lastAlert(), u"Tethering: no disponible en esta versión."_s);
    }
};

QTEST_MAIN(tst_UserCommands)
#include "tst_usercommands.moc"
