/*
 * Checks the path suggestedFile builds from a folder, a name and a suffix. Characters that file
 * names cannot hold become dashes, blanks around the name are dropped, and an empty suffix adds no
 * dot.
 */
#include "platform/ui/dialogs.h"

#include <QTest>

class tst_Dialogs : public QObject
{
    Q_OBJECT
private slots:
    void suggestedFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("document number") << "/datos" << "F26-000042" << "pdf" << "/datos/F26-000042.pdf";
        QTest::newRow("list name") << "/datos" << "Clientes" << "xlsx" << "/datos/Clientes.xlsx";
        QTest::newRow("without suffix") << "/datos" << "F26-000042" << "" << "/datos/F26-000042";
        QTest::newRow("slash in a number") << "/datos" << "A/2026/7" << "pdf" << "/datos/A-2026-7.pdf";
        // The nine characters between the letters, the tab included, become one dash apiece, so
        // the letters keep their places.
        QTest::newRow("characters no system takes") << "/datos" << "a\\b:c*d?e\"f<g>h|i\tj" << ""
                                                    << "/datos/a-b-c-d-e-f-g-h-i-j";
        QTest::newRow("blanks around") << "/datos" << "  Nota  " << "rtf" << "/datos/Nota.rtf";
        // Without a name the result is the folder alone, with neither a slash nor the suffix after
        // it.
        QTest::newRow("no name") << "/datos" << "" << "pdf" << "/datos";
        QTest::newRow("no folder") << "" << "Clientes" << "xlsx" << "Clientes.xlsx";
    }
    void suggestedFile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, suggested);
        QCOMPARE(qv::ui::suggestedFile(folder, name, suffix), suggested);
    }
};

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
