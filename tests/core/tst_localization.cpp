/*
 * Checks the rules for looking up a text in the translation table and how SetMainConfig applies
 * them to a window. Most tests share one data module that reads the small table kTable from a
 * temporary folder and takes its configuration from a map, so the expected texts can be traced by
 * hand. A caption is translated first, and the tax words in the result are then replaced by the
 * configured ones. The last tests leave the shared module aside and exercise TranslationTable
 * itself: installing, building, opening and refusing a bad table.
 */
#include "core/datamodulemain.h"
#include "core/mainwindowhost.h"
#include "core/localizer.h"
#include "core/translationtable.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::core;

namespace {

// Each irregular row serves a rule: Nombre occurs twice, Base IVA has an empty Deutsch cell, and
// Inicial: has the colon in its own name. Correcting them would take away what the tests compare.
const QByteArray kTable = "Native\tEnglish\tDeutsch\n"
                          "Nombre\tName\tName\n"
                          "Nombre\tSecond row\t\n"
                          "Clientes\tCustomers\tKunden\n"
                          "Base IVA\tVAT base\t\n"
                          "NIF\tTax ID\t\n"
                          "Aceptar\tOK\tOK\n"
                          "Sí\tYes\tJa\n"
                          "Inicial:\tFrom:\t\n"
                          "Sólo alemán\t\tNur Deutsch\n";

// A data module whose configuration row is a map.
class ConfiguredDataModule : public TDataModuleMain
{
public:
    // Tests fill this before SetMainConfig and clear it afterwards, because the module is shared.
    // A field that is not in the map comes back as an invalid QVariant.
    QVariantMap row;
    QVariant ConfigValue(const QString &field) const override { return row.value(field); }
};

} // namespace

// The main window as the data module sees it: the host interface and nothing more.
class HostWindow : public QMainWindow, public qv::core::MainWindowHost
{
public:
    // Stays null until JPEG data has been decoded, so a test can tell a refused picture from an
    // accepted one.
    QPixmap picture;
    QWidget *hostWidget() override { return this; }
    void ChangeStyle(const QString &) override {}
    // The format is named, so the data is read as JPEG and the result tells the caller whether it
    // was a picture.
    bool SetBackgroundPicture(const QByteArray &jpeg) override { return picture.loadFromData(jpeg, "JPEG"); }
    bool IsWindowOpened(const QString &) const override { return false; }
    bool ActivateWindowByCaption(const QString &) override { return false; }
    void ShowChildOrModal(QWidget *) override {}
};

class tst_Localization : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ConfiguredDataModule> m_dm;

private slots:
    void initTestCase()
    {
        QString error;
        // The table is written before OpenTranslations runs, and under the name
        // TranslationTable::fileName gives, so the module opens this one.
        QVERIFY2(TranslationTable::build(TranslationTable::fileName(m_dir.path()), kTable, &error), qPrintable(error));
        m_dm = std::make_unique<ConfiguredDataModule>();
        m_dm->sPath = m_dir.path();
        QVERIFY2(m_dm->OpenTranslations(&error), qPrintable(error));
    }

    // Sets only the language of the lookup. sID_IDIOMAS and the texts of standard buttons keep
    // what the last SetLocalize left, so tests of those call SetLocalize themselves.
    void init() { m_dm->sLang = QStringLiteral("English"); }

    void qLocalizeRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Clientes" << "English" << "Customers";
        // There is no row "Nombre:", so the colon is taken off, the row Nombre gives Name, and the
        // colon is put back.
        QTest::newRow("colon kept") << "Nombre:" << "English" << "Name:";
        // The later row for Nombre says "Second row" and must not be reached.
        QTest::newRow("first row wins") << "Nombre" << "English" << "Name";
        QTest::newRow("no row keeps colon") << "Apellido:" << "English" << "Apellido:";
        // The text is tried with its colon before it is tried without. Taking the colon off first
        // would look for "Inicial", which has no row.
        QTest::newRow("row named with its colon") << "Inicial:" << "English" << "From:";
        QTest::newRow("row with colon after a blank") << " Inicial:" << "English" << "From:";
        // The blank is dropped only along with a successful lookup: " Clientes" gives Customers,
        // but " Apellido" below has no row and comes back with its blank.
        QTest::newRow("leading blank dropped") << " Clientes" << "English" << "Customers";
        QTest::newRow("leading blank kept without row") << " Apellido" << "English" << " Apellido";
        // Removing one blank leaves " Clientes", which is not a row, so the text is returned
        // untouched.
        QTest::newRow("only one blank") << "  Clientes" << "English" << "  Clientes";
        QTest::newRow("missing column") << "Clientes" << "Français" << "Clientes";
        // An empty cell counts as not translated and gives the Spanish text, never an empty
        // caption.
        QTest::newRow("empty cell") << "Base IVA" << "Deutsch" << "Base IVA";
        QTest::newRow("Spanish column missing") << "Clientes" << "" << "Clientes";
        // The column is called Deutsch; its name is matched without regard to case.
        QTest::newRow("case of the language column") << "Clientes" << "deutsch" << "Kunden";
    }

    void qLocalizeRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        m_dm->sLang = language;
        QCOMPARE(m_dm->qLocalize(text), expected);
    }

    void forcedLanguage()
    {
        // The second argument replaces sLang for this call: init has set English, yet the answer
        // is Kunden.
        QCOMPARE(m_dm->qLocalize(QStringLiteral("Clientes"), QStringLiteral("Deutsch")), QStringLiteral("Kunden"));
    }

    void setLocalizeLanguages_data()
    {
        QTest::addColumn<QString>("idioma");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("code");
        // The name the user picks, the table column and the short code are three different values:
        // 中文 gives the column Chinese and the code CN. For Català and Español the column keeps the
        // name picked.
        QTest::newRow("zh") << "中文" << "Chinese" << "CN";
        QTest::newRow("ja") << "日本語" << "Japanese" << "JP";
        QTest::newRow("ca") << "Català" << "Català" << "CA";
        QTest::newRow("es") << "Español" << "Español" << "ES";
    }

    void setLocalizeLanguages()
    {
        QFETCH(QString, idioma);
        QFETCH(QString, lang);
        QFETCH(QString, code);
        m_dm->SetLocalize(idioma);
        QCOMPARE(m_dm->sLang, lang);
        QCOMPARE(m_dm->sID_IDIOMAS, code);
    }

    void unknownLanguageChangesOnlyLang()
    {
        // A known language goes first to set the code to DE. The unknown one then replaces sLang
        // alone, so language and code no longer belong together.
        m_dm->SetLocalize(QStringLiteral("Deutsch"));
        m_dm->SetLocalize(QStringLiteral("Klingon"));
        QCOMPARE(m_dm->sLang, QStringLiteral("Klingon"));
        QCOMPARE(m_dm->sID_IDIOMAS, QStringLiteral("DE"));
    }

    void standardButtonsSpeakTheLanguage()
    {
        m_dm->SetLocalize(QStringLiteral("Español"));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Yes);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("Aceptar"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("Sí"));
        // A new box is built after the switch, so the test covers the texts a button gets when it
        // is created, not a change to existing ones.
        m_dm->SetLocalize(QStringLiteral("Deutsch"));
        QDialogButtonBox german(QDialogButtonBox::Yes);
        QCOMPARE(german.button(QDialogButtonBox::Yes)->text(), QStringLiteral("Ja"));
    }

    void taxLabels_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word") << "Tipo IVA" << "Tipo IGIC";
        // The replacement works on any part of the text, not on whole words: BaseIVAx becomes
        // BaseIGICx. It does respect case, which is why iva in the next row stays.
        QTest::newRow("inside a word") << "BaseIVAx" << "BaseIGICx";
        QTest::newRow("lower case stays") << "iva" << "iva";
        QTest::newRow("all four") << "IVA NIF IRPF Lote" << "IGIC RUT IRPF Serie";
    }

    void taxLabels()
    {
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        // The labels stand for IVA, NIF, IRPF and Lote in that order. The empty third one means
        // that nothing is configured, so IRPF stays as it is instead of being erased.
        const TaxLabels labels{QStringLiteral("IGIC"), QStringLiteral("RUT"), QString(), QStringLiteral("Serie")};
        QCOMPARE(labels.apply(caption), expected);
    }

    void setMainConfigOverWidgetTree()
    {
        // Only two labels are configured, IGIC for IVA and RUT for NIF.
        m_dm->row = {{QStringLiteral("EtiquetaIVA"), QStringLiteral("IGIC")},
                     {QStringLiteral("EtiquetaNIF"), QStringLiteral("RUT")}};
        m_dm->SetLocalize(QStringLiteral("English"));
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Clientes"));
        auto *central = new QWidget(&window);
        window.setCentralWidget(central);
        auto *label = new QLabel(QStringLiteral("Nombre:"), central);
        auto *ivaLabel = new QLabel(QStringLiteral("Cuota IVA"), central);
        auto *check = new QCheckBox(QStringLiteral("NIF"), central);
        auto *button = new QPushButton(QStringLiteral("Aceptar"), central);
        auto *group = new QGroupBox(QStringLiteral("Clientes"), central);
        // Sits one level deeper, inside the group box, so it is reached only if the walk goes down
        // through the children of children.
        auto *nested = new QLabel(QStringLiteral("Clientes"), group);
        auto *tabs = new QTabWidget(central);
        tabs->addTab(new QWidget, QStringLiteral("Nombre"));
        auto *table = new QTableWidget(0, 1, central);
        table->setHorizontalHeaderLabels({QStringLiteral("Base IVA")});
        // Belongs to no menu or toolbar; being a child of the window is enough for it to be
        // translated.
        auto *action = new QAction(QStringLiteral("Clientes"), &window);

        m_dm->SetMainConfig(&window, true);
        QCOMPARE(window.windowTitle(), QStringLiteral("Customers"));
        QCOMPARE(label->text(), QStringLiteral("Name:"));
        // "Cuota IVA" has no row and stays Spanish, and then IVA is replaced by the configured
        // IGIC.
        QCOMPARE(ivaLabel->text(), QStringLiteral("Cuota IGIC"));
        // Shows the order of the two steps: NIF is translated to Tax ID, which has no NIF left to
        // replace. Replacing first would give RUT, which has no row.
        QCOMPARE(check->text(), QStringLiteral("Tax ID"));
        QCOMPARE(button->text(), QStringLiteral("OK"));
        QCOMPARE(group->title(), QStringLiteral("Customers"));
        QCOMPARE(nested->text(), QStringLiteral("Customers"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Name"));
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("VAT base"));
        QCOMPARE(action->text(), QStringLiteral("Customers"));

        // Configured again in another language: translated from the Spanish captions.
        m_dm->SetLocalize(QStringLiteral("Deutsch"));
        m_dm->SetMainConfig(&window, true);
        // The title now reads Customers, which is not a Spanish text of the table. Kunden can be
        // reached only from the Clientes it was created with.
        QCOMPARE(window.windowTitle(), QStringLiteral("Kunden"));
        QCOMPARE(label->text(), QStringLiteral("Name:"));
        QCOMPARE(ivaLabel->text(), QStringLiteral("Cuota IGIC"));
        // The Deutsch cell is empty, so the heading falls back to "Base IVA" and its IVA becomes
        // IGIC, where English had given "VAT base".
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Base IGIC"));
        m_dm->row.clear();
    }

    void mainWindowBackgroundPicture()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG"));
        HostWindow main;
        // Bytes that do not decode must leave the window without a picture, and SetMainConfig must
        // get through them.
        m_dm->row = {{QStringLiteral("ImagenFondo"), QByteArray("not a picture")}};
        m_dm->SetMainConfig(&main, true);
        QVERIFY(main.picture.isNull());
        m_dm->row = {{QStringLiteral("ImagenFondo"), jpeg}};
        m_dm->SetMainConfig(&main, true);
        // The size identifies the picture; the colours are not compared, as JPEG does not keep
        // them exactly.
        QCOMPARE(main.picture.size(), QSize(8, 8));
        // Other windows never take the picture.
        QMainWindow other;
        other.setCentralWidget(new QLabel);
        m_dm->SetMainConfig(&other, true);
        QVERIFY(static_cast<QLabel *>(other.centralWidget())->pixmap().isNull());
        m_dm->row.clear();
    }

    void shippedTableInstalledAndRefreshed()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY2(TranslationTable::install(dir.path(), &error), qPrintable(error));
        const QString file = TranslationTable::fileName(dir.path());
        QVERIFY(QFile::exists(file));
        TranslationTable shipped;
        QVERIFY(shipped.open(file, &error));
        // translate returns an optional. value_or turns a missing row into an empty string, so a
        // miss is reported as a failed comparison.
        QCOMPARE(shipped.translate(QStringLiteral("Iniciando..."), QStringLiteral("English")).value_or(QString()),
                 QStringLiteral("Starting..."));
        // A table the user made is kept; an older shipped one is replaced.
        QFile::remove(file);
        // Gives Iniciando... a text that differs from the shipped "Starting...", so the answer
        // tells which table is in the folder.
        QVERIFY(TranslationTable::build(file, "Native\tEnglish\nIniciando...\tBooting\n", &error));
        QVERIFY(TranslationTable::install(dir.path(), &error));
        // The same object is opened again, because the file behind it has been replaced since the
        // first open.
        QVERIFY(shipped.open(file, &error));
        QCOMPARE(shipped.translate(QStringLiteral("Iniciando..."), QStringLiteral("English")).value_or(QString()),
                 QStringLiteral("Booting"));
    }

    void everyShippedRowTranslates()
    {
        const QStringList lines = QString::fromUtf8(TranslationTable::shippedSource()).split(QLatin1Char('\n'));
        QCOMPARE(lines.first().split(QLatin1Char('\t')).first(), QStringLiteral("Native"));
        QSet<QString> natives;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const QStringList cells = lines[i].split(QLatin1Char('\t'));
            // The size is tested before the second cell is read, so a line without a tab fails
            // with its text shown instead of reading out of range.
            QVERIFY2(cells.size() >= 2 && !cells[1].isEmpty(), qPrintable(lines[i]));
            // As the first row of a text wins, a second one would never be used.
            QVERIFY2(!natives.contains(cells[0]), qPrintable(QStringLiteral("twice: ") + cells[0]));
            natives.insert(cells[0]);
        }
        // Keeps the loop from passing on a source that holds little more than its header.
        QVERIFY(natives.size() > 20);
    }

    void badTableIsReported()
    {
        QTemporaryDir dir;
        QString error;
        // The first column must be called Native. The next table has that name but a double quote
        // inside a column name, which is refused too.
        QVERIFY(!TranslationTable::build(dir.filePath(QStringLiteral("x.db")), "Nativo\tEnglish\n", &error));
        QVERIFY(!TranslationTable::build(dir.filePath(QStringLiteral("y.db")), "Native\tEng\"lish\n", &error));
        TranslationTable table;
        // A file that does not exist has to be an error, not an empty table in which no text is
        // ever found.
        QVERIFY(!table.open(dir.filePath(QStringLiteral("missing.db")), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(tst_Localization)
#include "tst_localization.moc"
