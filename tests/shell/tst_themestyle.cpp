/*
 * Checks how a look's identifier is split into ribbon style, skin and accent, and what choosing a
 * look does to the application's palette and style sheet. Parsing is tested on ThemeStyle
 * directly, switching through TFormMain::ChangeStyle. The form is not handed the data module, so a
 * test that needs a form creates the module first and sets sPath, where it matters, before
 * changing the look. Palette and style sheet belong to the single QApplication and carry over from
 * one test to the next.
 */
#include "core/datamodulemain.h"
#include "shell/formmain.h"
#include "core/themestyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using qv::core::ThemeStyle;

class tst_ThemeStyle : public QObject
{
    Q_OBJECT
private slots:
    // Of these rows the Office2019 ones carry an accent: Office2019Verde gives the Office2019
    // ribbon, the Colorful skin, the accent Verde and the highlight 0x217346. The other two leave
    // the accent empty and share the highlight of Azul.
    void identifiers_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("ribbon");
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("accent");
        QTest::addColumn<QColor>("highlight");
        QTest::newRow("2013") << "Office2013White" << int(ThemeStyle::RibbonStyle::Office2013) << "UserSkin" << ""
                              << QColor(0x2B, 0x57, 0x9A);
        QTest::newRow("2016") << "Office2016Colorful" << int(ThemeStyle::RibbonStyle::Office2016) << "Colorful" << ""
                              << QColor(0x2B, 0x57, 0x9A);
        QTest::newRow("2019 green") << "Office2019Verde" << int(ThemeStyle::RibbonStyle::Office2019) << "Colorful"
                                    << "Verde" << QColor(0x21, 0x73, 0x46);
        QTest::newRow("2019 orange") << "Office2019Naranja" << int(ThemeStyle::RibbonStyle::Office2019) << "Colorful"
                                     << "Naranja" << QColor(0xD2, 0x47, 0x26);
        QTest::newRow("2019 blue") << "Office2019Azul" << int(ThemeStyle::RibbonStyle::Office2019) << "Colorful"
                                   << "Azul" << QColor(0x2B, 0x57, 0x9A);
    }

    void identifiers()
    {
        QFETCH(QString, identifier);
        QFETCH(int, ribbon);
        QFETCH(QString, skin);
        QFETCH(QString, accent);
        QFETCH(QColor, highlight);
        const auto style = ThemeStyle::fromIdentifier(identifier);
        // A failed check leaves the function here, so an empty optional is not dereferenced below.
        QVERIFY(style.has_value());
        QCOMPARE(int(style->ribbonStyle), ribbon);
        QCOMPARE(style->skinName, skin);
        QCOMPARE(style->accent, accent);
        QVERIFY(!style->glassFrame);
        style->apply(*qApp, QString());
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), highlight);
    }

    void unknownKeepsTheLook()
    {
        QVERIFY(!ThemeStyle::fromIdentifier(QStringLiteral("Office2010Black")).has_value());
        QVERIFY(!ThemeStyle::fromIdentifier(QString()).has_value());
        TDataModuleMain dm;
        TFormMain main;
        // Sets a known look first, so the colour kept is the green of Verde and not whatever an
        // earlier test left.
        main.ChangeStyle(QStringLiteral("Office2019Verde"));
        const QColor before = QApplication::palette().color(QPalette::Highlight);
        main.ChangeStyle(QStringLiteral("NoSuchLook"));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), before);
        QCOMPARE(main.currentStyle()->identifier, QStringLiteral("Office2019Verde"));
    }

    void styleSheetOfTheDataFolder()
    {
        QTemporaryDir dir;
        QFile sheet(dir.filePath(QStringLiteral("Office2013White.qss")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write("QLabel { color: red; }");
        sheet.close();
        TDataModuleMain dm;
        dm.sPath = dir.path();
        TFormMain main;
        main.ChangeStyle(QStringLiteral("Office2013White"));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
        // The folder holds no sheet for this look, so the previous sheet has to be cleared, not
        // kept.
        main.ChangeStyle(QStringLiteral("Office2016Colorful"));
        QCOMPARE(qApp->styleSheet(), QString());
    }

    void styleSheetNeverOutsideTheDataFolder()
    {
        QTemporaryDir dir;
        // The folder Office2019 must exist for the path to resolve:
        // data/Office2019/../../Office2019Verde.qss then lands on the sheet written beside data,
        // so the empty result is a refusal and not just a missing file.
        QDir(dir.path()).mkpath(QStringLiteral("data/Office2019"));
        QFile sheet(dir.filePath(QStringLiteral("Office2019Verde.qss")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write("QLabel { color: red; }");
        sheet.close();
        TDataModuleMain dm;
        dm.sPath = dir.filePath(QStringLiteral("data"));
        TFormMain main;
        // A look named in the database that climbs out of the data folder is applied without a sheet.
        main.ChangeStyle(QStringLiteral("Office2019/../../Office2019Verde"));
        QVERIFY(main.currentStyle());
        QCOMPARE(qApp->styleSheet(), QString());
        QCOMPARE(main.currentStyle()->styleSheetFile(dm.sPath), QString());
        // data holds no such file, so styleSheetFile gives the path without asking whether the
        // file exists.
        QCOMPARE(ThemeStyle::fromIdentifier(QStringLiteral("Office2019Verde"))->styleSheetFile(dm.sPath),
                 dm.sPath + QStringLiteral("/Office2019Verde.qss"));
    }
};

QTEST_MAIN(tst_ThemeStyle)
#include "tst_themestyle.moc"
