#include "platform/data/connection.h"
#include "shell/startup.h"
#include "support/scripteddialogs.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The built program started for real on a virtual display, its main window grabbed from the
// screen: the ribbon with its tabs and buttons must be drawn.
class tst_RealStart : public QObject
{
    Q_OBJECT
private slots:
    void ribbonIsDrawnOnARealDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(u"xvfb-run"_s);
        if (xvfb.isEmpty()) {
            if (qEnvironmentVariableIsSet("QV_REQUIRE_SERVICES"))
                QFAIL("xvfb-run is missing (scripts/deps/suite.test.apt)");
            QSKIP("xvfb-run is missing");
        }
        QTemporaryDir dir;
        {
            // The first start writes cfg.ini and the database: an existing data folder.
            qv::test::ScriptedDialogs dialogs;
            dialogs.answerMessage(QMessageBox::Ok);
            qv::shell::Startup::Outcome first = qv::shell::Startup::start(dir.path());
            QVERIFY2(first.formMain, qPrintable(first.error));
            first.dataModule->Connection->execSQL(
                u"INSERT INTO COMANDOS (Nombre, Etiqueta, Script, Icono) VALUES ('Visitas', 'Visitas', 'VISITAS.qdb', :i)"_s,
                {{u"i"_s, QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                     "<circle cx='4' cy='4' r='4' fill='blue'/></svg>")}});
        }
        const QString shot = dir.filePath(u"grab.png"_s);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.insert(u"QUORVEL_GRAB_WINDOW"_s, shot);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(xvfb, {u"-a"_s, u"-s"_s, u"-screen 0 1280x1024x24"_s, QStringLiteral(PROGRAMDIR "/quorvel")});
        QVERIFY(program.waitForFinished(120000));
        QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());

        QImage image(shot);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 800 && image.height() >= 400);
        // The ribbon's band at the top: tab captions, group captions and button texts are dark
        // on a light ground; an empty grey band has one colour.
        const QRect band(0, 0, image.width(), 140);
        QHash<QRgb, int> colours;
        int dark = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++colours[c.rgb()];
                if (c.lightness() < 100)
                    ++dark;
            }
        QVERIFY2(colours.size() > 20, qPrintable(u"%1 colours in the ribbon band"_s.arg(colours.size())));
        QVERIFY2(dark > 500, qPrintable(u"%1 dark pixels in the ribbon band"_s.arg(dark)));
    }
};

QTEST_MAIN(tst_RealStart)
#include "tst_realstart.moc"
