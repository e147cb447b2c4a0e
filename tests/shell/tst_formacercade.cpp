/*
 * Checks the About box and the splash screen against a data module whose configuration, folder and
 * language the tests set by hand. The data module and the temporary folder are shared by the whole
 * class, so a test changes them, builds a new box and looks at its labels and tabs; licence files
 * are removed again and the language is put back. Qt Test runs the slots in the order they are
 * declared, and the splash test at the end relies on Spanish being restored before it.
 */
#include "../mail/webenginetest.h"
#include "core/datamodulemain.h"
#include "shell/formacercade.h"
#include "shell/formsplash.h"
#include "core/translationtable.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QWebEngineView>

namespace {
// Answers configuration queries from `row`, which the tests fill in. A field that is not in the
// map gives an invalid QVariant, as if it had not been configured.
class ConfiguredDataModule : public TDataModuleMain
{
public:
    QVariantMap row;
    QVariant ConfigValue(const QString &field) const override { return row.value(field); }
};
} // namespace

class tst_FormAcercaDe : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ConfiguredDataModule m_dm;

private slots:
    void initTestCase()
    {
        // The declarations are served from this machine: a local folder stands for the maker's site.
        qputenv("QUORVEL_MAKER_DECLARATION", (QUrl::fromLocalFile(m_dir.path()).toString() + u'/').toUtf8());
        // Set before the first window is built; the splash test expects to read this same address
        // in Label2.
        qputenv("QUORVEL_MAKER_SITE", "https://maker.example.test/");
        // The box looks for its licence text in this folder, so a test that writes eula.es.txt to
        // m_dir changes what the next box shows.
        m_dm.sPath = m_dir.path();
        m_dm.sIDInstalacion = QStringLiteral("B12345674QVE1736935805");
        QString error;
        QVERIFY2(m_dm.OpenTranslations(&error), qPrintable(error));
    }

    void logoShowsTheWholeName()
    {
        TFormAcercaDe box;
        const auto *logo = box.findChild<QLabel *>(QStringLiteral("ImageLogo"));
        QVERIFY(logo);
        const QImage image = logo->pixmap().toImage();
        // The name ends before the logo's margin instead of running into it cut off.
        int rightmost = -1;
        // Columns are scanned from left to right, so the last one holding a dark pixel (grey below
        // 100 of 255) stays in rightmost.
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 100)
                    rightmost = x;
        // A picture without dark pixels leaves -1 and fails here, so the margin check below cannot
        // pass on an empty logo.
        QVERIFY(rightmost > image.width() / 2);
        // With a logo 300 pixels wide, the last dark column must be below 290.
        QVERIFY2(rightmost < image.width() - 8 - 2, qPrintable(QString::number(rightmost)));
    }

    void builtInNoticeWithoutEula()
    {
        // Earlier tests may have left a row in the shared data module; without RRSIF the
        // declaration tab, index 2, has to stay hidden.
        m_dm.row.clear();
        m_dm.SetLocalize(QStringLiteral("Español"));
        TFormAcercaDe box;
        QCOMPARE(box.windowTitle(), QStringLiteral("Acerca de..."));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("LabelSV"))->text(), QStringLiteral("Versión 2026.1"));
        QCOMPARE(box.findChild<QLineEdit *>(QStringLiteral("EditInstalacion"))->text(), m_dm.sIDInstalacion);
        QVERIFY(box.findChild<QPlainTextEdit *>(QStringLiteral("MemoLicencia"))->toPlainText().contains(QStringLiteral("garantía")));
        QVERIFY(!box.findChild<QTabWidget *>()->isTabVisible(2));
    }

    void eulaReplacesNotice()
    {
        QFile eula(m_dir.filePath(QStringLiteral("eula.es.txt")));
        QVERIFY(eula.open(QIODevice::WriteOnly));
        eula.write("Licencia de prueba ñ");
        eula.close();
        TFormAcercaDe box;
        QCOMPARE(box.findChild<QPlainTextEdit *>(QStringLiteral("MemoLicencia"))->toPlainText(),
                 QStringLiteral("Licencia de prueba ñ"));
        // Removed so that later boxes do not pick up this text from the shared folder.
        eula.remove();
    }

    void eulaInWindowsCodePage()
    {
        QFile eula(m_dir.filePath(QStringLiteral("eula.es.txt")));
        QVERIFY(eula.open(QIODevice::WriteOnly));
        // In Windows-1252 these bytes are ñ, the euro sign and an opening quote. F1 followed by a
        // space is not valid UTF-8, so the box has to fall back to the code page to read them.
        eula.write("Licencia de uso \xF1 \x80 \x93");
        eula.close();
        TFormAcercaDe box;
        QCOMPARE(box.findChild<QPlainTextEdit *>(QStringLiteral("MemoLicencia"))->toPlainText(),
                 QStringLiteral("Licencia de uso \u00F1 \u20AC \u201C"));
        eula.remove();
    }

    void declarationOnlyWithRegister()
    {
        m_dm.row = {{QStringLiteral("RRSIF"), QStringLiteral("VERI*FACTU")}};
        QPdfWriter writer(m_dir.filePath(QStringLiteral("2026.1.pdf")));
        {
            // The inner block ends the painter, and with it the PDF, before the box is built and
            // loads the file.
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), QStringLiteral("Declaración responsable"));
        }
        TFormAcercaDe box;
        auto *tabs = box.findChild<QTabWidget *>();
        QVERIFY(tabs->isTabVisible(2));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Declaración responsable"));
        // Shown inside the box, not handed to another program.
        QVERIFY(!box.findChild<QTextBrowser *>());
        auto *view = box.findChild<QWebEngineView *>(QStringLiteral("WebBrowserDeclaracion"));
        QVERIFY(view);
        QVERIFY(tabs->widget(2)->isAncestorOf(view));
        // The folder address set in initTestCase ends in a slash, so the version number plus
        // ".pdf" leads to this file.
        const QUrl address = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("2026.1.pdf")));
        // Attached before the box is shown, so that a quick load is not missed.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        box.show();
        tabs->setCurrentIndex(2);
        // wait() looks for a new signal and gives false after 20 seconds without one; the second
        // half accepts a load that was already recorded.
        QVERIFY(loaded.wait(20000) || !loaded.isEmpty());
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(view->url(), address);
        // A field that is present but empty counts as no register, the same as a missing one.
        m_dm.row = {{QStringLiteral("RRSIF"), QStringLiteral("")}};
        TFormAcercaDe without;
        QVERIFY(!without.findChild<QTabWidget *>()->isTabVisible(2));
    }

    void englishCaptions()
    {
        m_dm.row.clear();
        m_dm.SetLocalize(QStringLiteral("English"));
        TFormAcercaDe box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About..."));
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("LabelSV"))->text(), QStringLiteral("Version 2026.1"));
        QCOMPARE(box.findChild<QTabWidget *>()->tabText(1), QStringLiteral("User data"));
        // The data module is shared, and the splash test that follows expects its Spanish text.
        m_dm.SetLocalize(QStringLiteral("Español"));
    }

    void splash()
    {
        TFormSplash splash;
        QCOMPARE(splash.size(), QSize(440, 248));
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Iniciando..."));
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("https://maker.example.test/"));
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    }
};

QV_WEBENGINE_TEST_MAIN(tst_FormAcercaDe)
#include "tst_formacercade.moc"
