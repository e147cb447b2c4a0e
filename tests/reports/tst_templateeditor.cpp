/*
 * Drives a TemplateEditor through its child widgets, found by object name, and checks that the
 * tree, the property grid, the XML source and the preview picture stay in step. The tests build
 * their own editor on the bytes of the blank template, pick a node with select(), write into a
 * grid cell and read the outcome back from the source text, from templateData() or by parsing the
 * source again. Refused edits show up in previewError() while the source stays as it was.
 */
#include "platform/report/reporttemplate.h"
#include "reports/templateeditor.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace qv::reports;
using qv::report::ReportTemplate;

// The template editor's tree and property grid: edits go into the XML and the live preview.
class tst_TemplateEditor : public QObject
{
    Q_OBJECT

    const QByteArray m_blank = ReportTemplate::blank().toXml();

    static QTableWidget *grid(TemplateEditor &e) { return e.findChild<QTableWidget *>(QStringLiteral("GridPropiedades")); }
    static QString source(TemplateEditor &e)
    {
        return e.findChild<QPlainTextEdit *>(QStringLiteral("MemoSource"))->toPlainText();
    }
    static QImage preview(TemplateEditor &e)
    {
        return e.findChild<QLabel *>(QStringLiteral("ImagePreview"))->pixmap().toImage();
    }
    // Looks the row up afresh at each call, so no item pointer is kept across an edit. The result
    // is null when no row has the caption, and the tests use it unchecked: the caption must belong
    // to the selected node.
    static QTableWidgetItem *value(TemplateEditor &e, const QString &caption)
    {
        for (int row = 0; row < grid(e)->rowCount(); ++row)
            if (grid(e)->item(row, 0)->text() == caption)
                return grid(e)->item(row, 1);
        return nullptr;
    }
    // Gives typed values to compare, whatever the layout of the XML. A source that does not parse
    // comes back as a default template with the error text dropped, so use it where the source is
    // known to be good.
    static ReportTemplate parsed(TemplateEditor &e)
    {
        QString error;
        return ReportTemplate::fromXml(source(e).toUtf8(), &error).value_or(ReportTemplate());
    }

private slots:
    void treeShowsPagesBandsAndObjects()
    {
        TemplateEditor editor(m_blank, {});
        auto *tree = editor.findChild<QTreeWidget *>(QStringLiteral("TreeObjetos"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *page = tree->topLevelItem(0);
        QCOMPARE(page->text(0), QStringLiteral("Página 1"));
        // The four bands are indexed from 0 in tree order: 0 is the title and 2 the data band, the
        // same numbers that select() takes in the other tests.
        QCOMPARE(page->childCount(), 4);
        QCOMPARE(page->child(0)->text(0), QStringLiteral("Título"));
        QCOMPARE(page->child(0)->child(0)->text(0), QStringLiteral("Informe"));
        QCOMPARE(page->child(2)->text(0), QStringLiteral("Datos"));
        tree->setCurrentItem(page->child(2));
        QCOMPARE(value(editor, QStringLiteral("Datos"))->text(), QStringLiteral("frxDBDataset1"));
        QCOMPARE(value(editor, QStringLiteral("Alto"))->text(), QStringLiteral("6"));
    }

    void editedPropertiesGoIntoTheXmlAndThePreview()
    {
        TemplateEditor editor(m_blank, {});
        const QImage before = preview(editor);
        // Page, band and object, counted from 0: this is the object that the tree lists as
        // "Informe" under the title band.
        editor.select({0, 0, 0});
        value(editor, QStringLiteral("Texto"))->setText(QStringLiteral("Ventas del mes"));
        QVERIFY(source(editor).contains(QStringLiteral("Ventas del mes")));
        QCOMPARE(editor.previewError(), QString());
        QVERIFY(preview(editor) != before);
        // Typed with a decimal comma; it is stored as 18.5 and the grid later shows it with a
        // point.
        value(editor, QStringLiteral("Tamaño"))->setText(QStringLiteral("18,5"));
        value(editor, QStringLiteral("Negrita"))->setCheckState(Qt::Unchecked);
        value(editor, QStringLiteral("Color"))->setText(QStringLiteral("#336699"));
        const qv::report::ReportObject title = parsed(editor).pages.at(0).bands.at(0).objects.at(0);
        QCOMPARE(title.text, QStringLiteral("Ventas del mes"));
        QCOMPARE(title.fontSize, 18.5);
        QVERIFY(!title.bold);
        QCOMPARE(title.color, QColor(0x33, 0x66, 0x99));
        // The selection stays on the object being edited.
        QCOMPARE(value(editor, QStringLiteral("Tamaño"))->text(), QStringLiteral("18.5"));
        // An object index of -1 selects the band itself, here the data band, whose height starts
        // at 6.
        editor.select({0, 2, -1});
        value(editor, QStringLiteral("Alto"))->setText(QStringLiteral("9"));
        QCOMPARE(parsed(editor).pages.at(0).bands.at(2).height, 9.0);
        QVERIFY(editor.templateData() != m_blank);
    }

    void wrongValuesAreRefused_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("width in words") << "Ancho" << "ancho";
        QTest::newRow("negative size") << "Tamaño" << "-4";
        QTest::newRow("colour") << "Color" << "azulado";
    }
    void wrongValuesAreRefused()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        TemplateEditor editor(m_blank, {});
        editor.select({0, 0, 0});
        const QString before = value(editor, caption)->text();
        value(editor, caption)->setText(text);
        QCOMPARE(source(editor), QString::fromUtf8(m_blank));
        // The message has to quote the refused text, so that the user sees which entry was wrong.
        QVERIFY(editor.previewError().contains(text));
        QCOMPARE(value(editor, caption)->text(), before);
        QCOMPARE(editor.templateData(), m_blank);
    }

    void anUndoneEditLeavesTheBytesAlone()
    {
        // Stored with its own layout of the XML, as a hand-written template would be.
        QByteArray stored = m_blank;
        // Breaks the line between tags that touch: "<a><b>" becomes "<a>", a new line, two spaces
        // and "<b>". Writing the template out afresh would lose this layout.
        stored.replace("><", ">\n  <");
        TemplateEditor editor(stored, {});
        editor.select({0, 3, 0});
        value(editor, QStringLiteral("Arriba"))->setText(QStringLiteral("3"));
        QVERIFY(editor.templateData() != stored);
        // 2 is the stored value, so the template is back where it began and must come back byte
        // for byte, not merely with the same meaning.
        value(editor, QStringLiteral("Arriba"))->setText(QStringLiteral("2"));
        QCOMPARE(editor.templateData(), stored);
    }

    void brokenSourceBlocksPropertyEdits()
    {
        TemplateEditor editor(m_blank, {});
        editor.select({0, 0, 0});
        // An unclosed tag makes the source unparsable, while the selection made before it keeps
        // the grid filled.
        editor.setSource(QStringLiteral("<report"));
        QVERIFY(!editor.previewError().isEmpty());
        QVERIFY(!editor.findChild<QPushButton *>(QStringLiteral("ButtonAceptar"))->isEnabled());
        // The grid still shows the last good properties; an edit there is refused, not guessed.
        value(editor, QStringLiteral("Texto"))->setText(QStringLiteral("Otro"));
        QCOMPARE(source(editor), QStringLiteral("<report"));
        QVERIFY(editor.previewError().startsWith(QStringLiteral("Corrija el texto del informe")));
    }
};

QTEST_MAIN(tst_TemplateEditor)
#include "tst_templateeditor.moc"
