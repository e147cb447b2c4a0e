/*
 * Qt Test suite for the form editors: value formats, link opening, the signature pad and stored
 * pictures, gradient and focus colours, the type-ahead combo, the rich text bar and the popup cell
 * editors. The small row structs put a filled ClientDataSet behind a DataSource; tests bind a
 * control or grid to that source, act on it as a user would, then read the field back from the
 * dataset. Tests that reach outside the program compare the calls logged by the fixture's dm() and
 * queue dialog answers in ScriptedDialogs before the action that asks. The shared editor
 * repository and format bar helper are process-wide objects, so the tests using them depend on
 * their state.
 */
#include "formstestkit.h"
#include "../../mail/webenginetest.h"

#include "forms/base/dbeditors.h"
#include "forms/base/editoritems.h"
#include "forms/base/editorrepository.h"
#include "forms/base/linkopener.h"
#include "forms/base/popupeditors.h"
#include "forms/base/datasettablemodel.h"
#include "platform/richtext/rtfreader.h"
#include "forms/base/signaturepad.h"
#include "forms/base/tformqhelpers.h"
#include "support/scripteddialogs.h"
#include "platform/data/clientdataset.h"
#include "platform/data/datasource.h"
#include "support/scripteddialogs.h"

#include <QActionGroup>
#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QComboBox>
#include <QLineEdit>
#include <QImage>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QAction>
#include <QWebEngineView>
#include <QPainter>
#include <QTemporaryFile>
#include <QTest>
#include "platform/data/query.h"
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using qv::forms::LinkTarget;
using qv::test::FormsFixture;

namespace {

// One row with a picture column, being edited through a data source.
struct PictureRow
{
    qv::data::ClientDataSet rows;
    // Declared after rows so that it is destroyed first: source is given the address of rows and
    // must not outlive it.
    qv::data::DataSource source;
    PictureRow()
    {
        rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Firma"), qv::data::FieldType::Blob});
        rows.createDataSet();
        // Posted without setting Firma, so the field starts out null; the signature test relies on
        // this to see that nothing is written too early.
        rows.append();
        rows.post();
        source.setDataSet(&rows);
    }
};

// One row with a memo column "Texto", being edited through a data source.
struct MemoRow
{
    qv::data::ClientDataSet rows;
    qv::data::DataSource source;
    MemoRow()
    {
        rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Texto"), qv::data::FieldType::Memo});
        rows.createDataSet();
        rows.append();
        rows.post();
        source.setDataSet(&rows);
    }
};

// Rows "1", "2", "3" of one text column.
struct NumberedRows
{
    qv::data::ClientDataSet rows;
    qv::data::DataSource source;
    NumberedRows()
    {
        rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Nota"), qv::data::FieldType::String, 20});
        rows.createDataSet();
        // The text equals the one-based record number, so reading Nota also tells which row is
        // current.
        for (const char *text : {"1", "2", "3"}) {
            rows.append();
            rows.setValue(QStringLiteral("Nota"), QString::fromLatin1(text));
            rows.post();
        }
        source.setDataSet(&rows);
    }
};

} // namespace

class tst_EditorItems : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row it added; the two names must stay in step.
    void numberFormats_data();
    void numberFormats();
    void itemsFoundByNameIgnoringCase();
    void linkKinds_data();
    void linkKinds();
    void webAndMailOpenAtOnce();
    void otherSchemesAreRefused_data();
    void otherSchemesAreRefused();
    void fileOpensOnlyAfterTheUserAgrees();
    void mailFieldWritesToTheAddress();
    void signatureKeptOnMouseUp();
    void signatureClearEmptiesTheField();
    void pictureCopiedAndSavedAsStored();
    void linkPopupBrowsesTheField_data();
    void linkPopupBrowsesTheField();
    void signaturePointsOnAnotherPictureSize_data();
    void signaturePointsOnAnotherPictureSize();
    void gradientColumns();
    void focusColours();
    void typeAheadSearchesOnceAfterTheLastKey();
    void formatBarFloatsOverTheSelection();
    void navigatorCreateAppends();
    void alignmentButtonsToggle();
    void sizeComboSetsTheSelection();
    void richTextPopupWritesRtf();
    void popupEscapeKeepsTheValue();
    void blobToCanvas();
};

void tst_EditorItems::numberFormats_data()
{
    QTest::addColumn<QString>("item");
    // QVariant lets one column carry doubles, an integer, a date and a null.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("money") << "qMoney" << QVariant(1234.5) << QStringLiteral("1.234,50 €");
    // Rounded to two decimals: .891 becomes ,89, and the sign stays in front of the grouped
    // digits.
    QTest::newRow("money negative") << "qMoney" << QVariant(-1234567.891) << QStringLiteral("-1.234.567,89 €");
    // -0.001 rounds to zero at two decimals, and the minus sign has to go with it: "0,00 €", not
    // "-0,00 €".
    QTest::newRow("money minus zero") << "qMoney" << QVariant(-0.001) << QStringLiteral("0,00 €");
    // qFloat pads to six decimals, while qFloatF below pads to two and groups thousands.
    QTest::newRow("float six decimals") << "qFloat" << QVariant(2.5) << QStringLiteral("2,500000");
    QTest::newRow("float grouped") << "qFloatF" << QVariant(12345.6) << QStringLiteral("12.345,60");
    // The fraction is rounded away and, unlike money, the thousands are not grouped.
    QTest::newRow("integer") << "qInt" << QVariant(1234.4) << QStringLiteral("1234");
    // The value is already a percentage and is not multiplied by 100. Decimals appear only when
    // needed: 12.5 gives "12,5 %", while 21 gives "21 %".
    QTest::newRow("percent") << "qPercent2d" << QVariant(12.5) << QStringLiteral("12,5 %");
    QTest::newRow("percent whole") << "qPercent2d" << QVariant(21) << QStringLiteral("21 %");
    // Four decimals, rounded: 1234.56789 ends in ,5679.
    QTest::newRow("calculator") << "qCalcMoney" << QVariant(1234.56789) << QStringLiteral("1.234,5679");
    // Null gives an empty text, so an unset amount does not look like "0,00 €".
    QTest::newRow("null") << "qMoney" << QVariant() << QString();
    QTest::newRow("date") << "qDate" << QVariant(QDate(2024, 12, 31)) << QStringLiteral("31/12/2024");
}

void tst_EditorItems::numberFormats()
{
    QFETCH(QString, item);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    const qv::forms::EditorItem *found = qv::forms::findEditorItem(item);
    // The lookup returns null for an unknown name; stopping here keeps the next line from
    // dereferencing it.
    QVERIFY(found);
    QCOMPARE(qv::forms::formatValue(*found, value), shown);
}

void tst_EditorItems::itemsFoundByNameIgnoringCase()
{
    // The item found carries its own spelling, not the one asked for.
    QCOMPARE(qv::forms::findEditorItem(QStringLiteral("QMONEY"))->name, QStringLiteral("qMoney"));
    QCOMPARE(qv::forms::findEditorItem(QStringLiteral("qMail"))->kind, qv::forms::EditorKind::Hyperlink);
    QVERIFY(!qv::forms::findEditorItem(QStringLiteral("qNothing")));
    QVERIFY(qv::forms::isNumberItem(QStringLiteral("qPercent2d")));
    // False even though qFloat formats numbers, so isNumberItem() cannot be used to ask whether an
    // item shows a number.
    QVERIFY(!qv::forms::isNumberItem(QStringLiteral("qFloat")));
    // Adding or removing an item means changing this count too.
    QCOMPARE(qv::forms::editorItems().size(), 23);
}

void tst_EditorItems::linkKinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("url");
    const int web = int(LinkTarget::Kind::Web), mail = int(LinkTarget::Kind::Mail), file = int(LinkTarget::Kind::File),
              refused = int(LinkTarget::Kind::Refused);
    QTest::newRow("https") << "https://quorvel.es/a?b=1" << web << "https://quorvel.es/a?b=1";
    // Surrounding spaces are dropped and the scheme is lowered before it is judged.
    QTest::newRow("http upper") << " HTTP://quorvel.es " << web << "http://quorvel.es";
    QTest::newRow("bare host") << "www.quorvel.es" << web << "http://www.quorvel.es";
    // "quorvel.es" before the colon would be valid as a URL scheme; it has to be taken as a host
    // with a port instead.
    QTest::newRow("host and port") << "quorvel.es:8080/x" << web << "http://quorvel.es:8080/x";
    QTest::newRow("mailto") << "mailto:ana@quorvel.es" << mail << "mailto:ana@quorvel.es";
    QTest::newRow("absolute path") << "/home/ana/factura.pdf" << file << "file:///home/ana/factura.pdf";
    QTest::newRow("file url") << "file:///tmp/x.pdf" << file << "file:///tmp/x.pdf";
    // "C:" looks like a one-letter scheme but means a file. The empty url makes linkKinds() check
    // the kind alone.
    QTest::newRow("drive") << "C:\\docs\\x.pdf" << file << QString();
    QTest::newRow("javascript") << "javascript:alert(1)" << refused << QString();
    QTest::newRow("ftp") << "ftp://quorvel.es/x" << refused << QString();
    QTest::newRow("smb") << "smb://server/share" << refused << QString();
    QTest::newRow("command") << "sh -c 'rm -rf ~'" << refused << QString();
    // The scheme is accepted but there is no host after it, so the scheme alone does not make a
    // web link.
    QTest::newRow("http without host") << "http:/x" << refused << QString();
    // Nothing but spaces counts as empty and is refused.
    QTest::newRow("empty") << "  " << refused << QString();
}

void tst_EditorItems::linkKinds()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, url);
    const LinkTarget target = qv::forms::classifyLink(text);
    QCOMPARE(int(target.kind), kind);
    // An empty expected url means "not compared", so the refused rows and the drive row say
    // nothing about what target.url holds.
    if (!url.isEmpty())
        QCOMPARE(target.url.toString(), url);
}

void tst_EditorItems::webAndMailOpenAtOnce()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::ScriptedDialogs dialogs;
    QVERIFY(qv::forms::OpenLink(nullptr, QStringLiteral("https://quorvel.es")));
    QVERIFY(qv::forms::OpenLink(nullptr, QStringLiteral("mailto:ana@quorvel.es")));
    // Calls are logged as text in the order made, so this checks the order and that nothing else
    // was called.
    QCOMPARE(f.dm().calls, QStringList({QStringLiteral("OpenUrl https://quorvel.es"),
                                        QStringLiteral("OpenUrl mailto:ana@quorvel.es")}));
    // No answer was queued: web and mail links must go out without a question.
    QVERIFY(dialogs.asked().isEmpty());
}

void tst_EditorItems::otherSchemesAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("ftp") << "ftp://quorvel.es/x";
    QTest::newRow("custom handler") << "ms-settings:privacy";
    QTest::newRow("command line") << "xterm -e sh";
}

void tst_EditorItems::otherSchemesAreRefused()
{
    QFETCH(QString, text);
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::ScriptedDialogs dialogs;
    // Queued before the call because OpenLink() shows its message and gets the answer before it
    // returns.
    dialogs.answerMessage(QMessageBox::Ok);
    QVERIFY(!qv::forms::OpenLink(nullptr, text));
    // The log must be empty as well: returning false would not be enough if the text had already
    // been handed over.
    QVERIFY(f.dm().calls.isEmpty());
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY2(dialogs.asked().first().contains(QStringLiteral("Solo se abren")), qPrintable(dialogs.asked().first()));
    // A mail field's text that is no address goes the same way.
    dialogs.answerMessage(QMessageBox::Ok);
    QVERIFY(!qv::forms::OpenMail(nullptr, text));
    QVERIFY(f.dm().calls.isEmpty());
}

void tst_EditorItems::fileOpensOnlyAfterTheUserAgrees()
{
    FormsFixture f(QStringLiteral("sqlite"));
    QTemporaryFile file;
    // The file gets its name, and exists on disk, only once opened; fileName() is empty before
    // that.
    QVERIFY(file.open());
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    QVERIFY(!qv::forms::OpenLink(nullptr, file.fileName()));
    QVERIFY(f.dm().calls.isEmpty());
    dialogs.answerMessage(QMessageBox::Yes);
    QVERIFY(qv::forms::OpenLink(nullptr, file.fileName()));
    // A list of exactly one call shows that the earlier refusal logged nothing. The path goes out
    // as a file URL, not as typed.
    QCOMPARE(f.dm().calls, QStringList(QStringLiteral("OpenUrl ") + QUrl::fromLocalFile(file.fileName()).toString()));
    // Two openings, two questions: the answer is not remembered from one call to the next.
    QCOMPARE(dialogs.asked().size(), 2);
}

void tst_EditorItems::mailFieldWritesToTheAddress()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The configured text becomes the second part of the logged SendEmail call.
    f.setConfig({{QStringLiteral("EmailAsunto"), QStringLiteral("Hola")}});
    // The address is trimmed. Unlike a mailto link given to OpenLink(), which is logged as
    // OpenUrl, this goes through SendEmail.
    QVERIFY(qv::forms::OpenMail(nullptr, QStringLiteral(" ana@quorvel.es ")));
    QCOMPARE(f.dm().calls, QStringList(QStringLiteral("SendEmail ana@quorvel.es|Hola|")));
}

void tst_EditorItems::signatureKeptOnMouseUp()
{
    PictureRow row;
    qv::forms::SignaturePad pad;
    // The stored picture takes the pad's size, so with 300 x 100 the mouse points below are also
    // picture pixels.
    pad.resize(300, 100);
    pad.setToolTip(QStringLiteral("3"));
    // The pen colour travels as a decimal number in the What's This text, with red in the low
    // byte: 0xFF is written "255" and draws red.
    pad.setWhatsThis(QString::number(0xFF)); // red
    pad.setBinding(&row.source, QStringLiteral("Firma"));
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(10, 50));
    // The stroke is two lines that meet at (150, 60); the pixel checks below look beside that
    // corner.
    QTest::mouseMove(&pad, QPoint(150, 60));
    QTest::mouseMove(&pad, QPoint(290, 50));
    // While the button is down the stroke lives only in the pad; the field is still null.
    QVERIFY(row.rows.fieldByName(QStringLiteral("Firma")).isNull());
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(290, 50));
    // Kept without the pointer leaving the control, so closing by keyboard loses nothing.
    const QByteArray png = row.rows.fieldByName(QStringLiteral("Firma")).asBytes();
    // The hex escape ends at 89 because P is not a hex digit.
    QVERIFY(png.startsWith("\x89PNG"));
    QImage stored;
    QVERIFY(stored.loadFromData(png));
    QCOMPARE(stored.size(), QSize(300, 100));
    QCOMPARE(QColor(stored.pixel(150, 59)).red(), 255);
    // White also has red at 255, so low green is what tells ink from background. The limit of 100
    // leaves room for a softened stroke edge.
    QCOMPARE(QColor(stored.pixel(150, 59)).green() < 100, true);
    // Away from the stroke the picture is opaque white, not transparent.
    QCOMPARE(stored.pixel(5, 5), QColor(Qt::white).rgb());
}

void tst_EditorItems::signatureClearEmptiesTheField()
{
    PictureRow row;
    row.rows.edit();
    row.rows.setValue(QStringLiteral("Firma"), QByteArray("x"));
    row.rows.post();
    qv::forms::SignaturePad pad;
    pad.setBinding(&row.source, QStringLiteral("Firma"));
    // The row was posted above and the test calls no edit(), so clearing has to work on a row that
    // is only being browsed. The field must end up null, not an empty value.
    pad.clearPicture();
    QVERIFY(row.rows.fieldByName(QStringLiteral("Firma")).isNull());
}

void tst_EditorItems::pictureCopiedAndSavedAsStored()
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // JPEG is lossy, so encoding the decoded picture again could give other bytes; the comparison
    // at the end would notice.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPEG"));
    PictureRow row;
    row.rows.edit();
    row.rows.setValue(QStringLiteral("Firma"), jpeg);
    row.rows.post();
    qv::forms::DBImage image;
    image.setBinding(&row.source, QStringLiteral("Firma"));
    QStringList popup;
    for (const QAction *a : image.actions())
        popup << a->text();
    // The order matters as well as the texts: the test triggers copy and save by their position, 0
    // and 1.
    QCOMPARE(popup, (QStringList{QStringLiteral("Copiar"), QStringLiteral("Guardar como..."), QStringLiteral("Eliminar")}));

    // Emptied first so that an image left on the clipboard cannot make the next check pass.
    QGuiApplication::clipboard()->clear();
    image.actions().at(0)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(8, 6));

    // Saved byte for byte, the picture's own format added to a name without one.
    QTemporaryDir dir;
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerFile(dir.filePath(QStringLiteral("firma")));
    image.actions().at(1)->trigger();
    QFile saved(dir.filePath(QStringLiteral("firma.jpeg")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), jpeg);
}

void tst_EditorItems::linkPopupBrowsesTheField_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("shown");
    QTest::newRow("agreed") << int(QMessageBox::Yes) << true;
    QTest::newRow("refused") << int(QMessageBox::No) << false;
}

// The field's file is shown once the user agrees, and as a local page its script reads no other
// file of the machine.
void tst_EditorItems::linkPopupBrowsesTheField()
{
    QFETCH(int, answer);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString page = writeFileReadingPage(dir.path(), QStringLiteral("ficha.html"), QStringLiteral("Ficha del cliente"));
    QVERIFY(!page.isEmpty());
    NumberedRows row;
    row.rows.edit();
    row.rows.setValue(QStringLiteral("Nota"), page);
    row.rows.post();
    qv::forms::DBLinkEdit link;
    link.setBinding(&row.source, QStringLiteral("Nota"));
    link.show();
    // The browser does not exist until the popup button is used.
    QVERIFY(!link.popupBrowser());
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::StandardButton(answer));
    // Found by object name, so renaming the action breaks this at run time, not when compiling.
    QAction *drop = link.findChild<QAction *>(QStringLiteral("ButtonPopup"));
    QVERIFY(drop);
    drop->trigger();
    QCOMPARE(dialogs.asked().size(), 1);
    // The question must name the full path, so the user sees which file would be opened.
    QVERIFY2(dialogs.asked().first().contains(page), qPrintable(dialogs.asked().first()));
    auto *browser = qobject_cast<QWebEngineView *>(link.popupBrowser());
    QVERIFY(browser);
    if (!shown) {
        // After a refusal the browser has been created all the same, but it stays on the blank
        // page.
        QCOMPARE(browser->url(), QUrl(QStringLiteral("about:blank")));
        return;
    }
    QVERIFY(browser->window()->isVisible());
    // Pages load asynchronously, so the title is polled, for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("Ficha del cliente"), 20000);
}

void tst_EditorItems::signaturePointsOnAnotherPictureSize_data()
{
    QTest::addColumn<QSize>("control");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("mapped");
    QTest::newRow("same size") << QSize(300, 100) << QSize(300, 100) << QPoint(10, 20) << QPoint(10, 20);
    // Each axis scales by itself as point * picture / control: x is 10 * 600 / 300 = 20, and y
    // stays 50.
    QTest::newRow("wider picture") << QSize(300, 100) << QSize(600, 100) << QPoint(10, 50) << QPoint(20, 50);
    // Proportions are not kept: x is 150 * 200 / 300 = 100 and y is 50 * 200 / 100 = 100.
    QTest::newRow("taller picture") << QSize(300, 100) << QSize(200, 200) << QPoint(150, 50) << QPoint(100, 100);
    QTest::newRow("smaller picture") << QSize(300, 100) << QSize(100, 50) << QPoint(150, 50) << QPoint(50, 25);
}

void tst_EditorItems::signaturePointsOnAnotherPictureSize()
{
    QFETCH(QSize, control);
    QFETCH(QSize, picture);
    QFETCH(QPoint, point);
    QFETCH(QPoint, mapped);
    QCOMPARE(qv::forms::SignaturePad::mapToPicture(point, control, picture), mapped);
}

void tst_EditorItems::gradientColumns()
{
    QImage image(10, 4, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        qv::forms::qDegrade(painter, image.rect(), QColor(0, 100, 200), QColor(100, 100, 0));
    }
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(0, 100, 200));
    // The mix is x / width: at column 5 of 10, red is 0 + 100 * 5 / 10 = 50 and blue is 200 - 200
    // * 5 / 10 = 100. Sampling different rows shows that only the column counts.
    QCOMPARE(QColor(image.pixel(5, 3)), QColor(50, 100, 100));
    // The last column is 9 / 10 of the way, giving 90 and 20; the end colour itself is not
    // reached.
    QCOMPARE(QColor(image.pixel(9, 2)), QColor(90, 100, 20));
}

void tst_EditorItems::focusColours()
{
    using D = qv::forms::FocusCellDelegate;
    QCOMPARE(D::background(true, true, true), QColor(126, 181, 237));
    // An invalid QColor means no colour at all; a caller must test isValid(), because its RGB
    // value reads as black.
    QVERIFY(!D::background(false, true, true).isValid());
    QCOMPARE(D::background(false, true, false), QColor(225, 225, 225));
    QVERIFY(!D::background(false, false, false).isValid());
}

void tst_EditorItems::typeAheadSearchesOnceAfterTheLastKey()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The same text goes into the ID and the name. "abc" starts the first, sits inside the second
    // and is absent from the third, and SQLite's LIKE ignores ASCII case, so two rows match.
    for (const char *name : {"Abcdario SL", "Zabca SA", "Otro"})
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:n, :n)"), {{QStringLiteral("n"), QString::fromLatin1(name)}});
    QComboBox combo;
    combo.setEditable(true);
    // The combo carries its own search in this text; the typed letters are bound to the SQL
    // parameters when the timer fires.
    combo.setWhatsThis(QStringLiteral("\"SQL=SELECT Nombre FROM CLIENTES WHERE Nombre LIKE :a OR ID_CLIENTES LIKE :b ORDER BY Nombre\",KeyFrom=Nombre"));
    auto &repository = qv::forms::EditorRepository::instance();
    repository.watchTypeAhead(&combo);
    QCOMPARE(repository.TimerComboEdit->interval(), 750);
    // Every key restarts the 750 ms timer. If "c" did not, the search would run 750 ms after these
    // keys, before the check made at about 800 ms.
    QTest::keyClicks(&combo, QStringLiteral("ab"));
    QVERIFY(repository.TimerComboEdit->isActive());
    QTest::qWait(300);
    QTest::keyClicks(&combo, QStringLiteral("c"));
    QTest::qWait(500);
    // 800 ms after the first keys, but only 500 after the last: nothing searched yet.
    QCOMPARE(combo.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(combo.count(), 2, 2000);
    QCOMPARE(combo.itemText(0), QStringLiteral("Abcdario SL"));
    QCOMPARE(combo.itemText(1), QStringLiteral("Zabca SA"));
    // Filling an empty editable combo can select its first item and overwrite the edit text; what
    // the user typed has to survive.
    QCOMPARE(combo.currentText(), QStringLiteral("abc"));
    // The wildcards on both sides are what let "Zabca SA" match.
    QCOMPARE(repository.QueryCombo->param(QStringLiteral("b")).toString(), QStringLiteral("%abc%"));
}

void tst_EditorItems::formatBarFloatsOverTheSelection()
{
    MemoRow memo;
    qv::data::ClientDataSet &rows = memo.rows;
    qv::data::DataSource &source = memo.source;
    TFormQHelpers *helpers = TFormQHelpers::shared(true);
    QVERIFY(helpers);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editor = new qv::forms::DBRichEdit(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(other);
    editor->setBinding(&source, QStringLiteral("Texto"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Hola mundo"));
    editor->selectAll();
    // Nobody passed the editor to the helper here: the rich editor finds the shared helper itself
    // and registers with it.
    QCOMPARE(helpers->editor(), editor);
    // The bar becomes a child of the top-level window, not of the editor, so it can lie outside
    // the editor's own area.
    QCOMPARE(helpers->dxBarDockControlRTF->parentWidget(), &window);
    QVERIFY(helpers->dxBarDockControlRTF->isVisible());
    // The editor is first in the layout with little room above it, so the bar must not be placed
    // beyond the window's top edge.
    QVERIFY(helpers->dxBarDockControlRTF->y() >= 0);
    helpers->dxBarButtonBold->trigger();
    // Leaving the editor takes the bar back, hidden, and writes the text as RTF.
    other->setFocus();
    // Polled because the bar may be taken back only after setFocus() has returned.
    QTRY_VERIFY(!helpers->dxBarDockControlRTF->isVisible());
    QCOMPARE(helpers->dxBarDockControlRTF->parentWidget(), helpers);
    const QString stored = rows.fieldByName(QStringLiteral("Texto")).asString();
    QVERIFY2(stored.startsWith(QStringLiteral("{\\rtf")), qPrintable(stored));
    QVERIFY(stored.contains(QStringLiteral("\\b")));
    QVERIFY(stored.contains(QStringLiteral("Hola mundo")));
    // By now the bar is a child of the helper again, so it is destroyed along with it.
    delete helpers;
}

void tst_EditorItems::navigatorCreateAppends()
{
    NumberedRows data;
    TFormQHelpers helpers;
    QWidget panel;
    panel.setLayout(new QVBoxLayout);
    helpers.lendNavigator(&panel, &data.source);
    QVERIFY(panel.isAncestorOf(helpers.dxBarDockControlDBNavigaror));
    data.rows.first();
    // Despite the button's name the new row goes to the end, not before the current one: from row
    // 1 of 3, "nueva" becomes row 4 and "1" stays first.
    helpers.dxBarDBNavInsert1->trigger();
    data.rows.setValue(QStringLiteral("Nota"), QStringLiteral("nueva"));
    helpers.dxBarDBNavPost1->trigger();
    QCOMPARE(data.rows.recordCount(), 4);
    data.rows.last();
    QCOMPARE(data.rows.value(QStringLiteral("Nota")).toString(), QStringLiteral("nueva"));
    data.rows.first();
    QCOMPARE(data.rows.value(QStringLiteral("Nota")).toString(), QStringLiteral("1"));
}

void tst_EditorItems::alignmentButtonsToggle()
{
    TFormQHelpers helpers;
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("Primero\nSegundo"));
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    // Moving back with the anchor kept selects just "Segundo", so the first paragraph can show
    // that it was left alone.
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    // This call makes the editor the target of the bar's buttons. A plain QTextEdit does not
    // report its selection to the helper, so the test does it by hand.
    helpers.qRTFPropertiesSelectionChange(&editor);
    QCOMPARE(helpers.dxBarButtonCenter->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    helpers.dxBarButtonCenter->trigger();
    QVERIFY(helpers.dxBarButtonCenter->isChecked());
    QCOMPARE(editor.document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // A paragraph with no alignment set also reports AlignLeft; the mask drops any flags that are
    // not horizontal.
    QCOMPARE(editor.document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // Pressing the active alignment again goes back to left.
    helpers.dxBarButtonCenter->trigger();
    QVERIFY(!helpers.dxBarButtonCenter->isChecked());
    QCOMPARE(editor.document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    helpers.dxBarButtonAlignRight->trigger();
    QCOMPARE(editor.document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

void tst_EditorItems::sizeComboSetsTheSelection()
{
    TFormQHelpers helpers;
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("Texto"));
    editor.selectAll();
    helpers.qRTFPropertiesSelectionChange(&editor);
    QStringList offered;
    for (int i = 0; i < helpers.dxBarComboFontSize->count(); ++i)
        offered << helpers.dxBarComboFontSize->itemText(i);
    QCOMPARE(offered.join(QLatin1Char(' ')), QStringLiteral("8 9 10 11 12 14 16 18 20 22 24 26 28 36 48 72"));
    // Not editable, so the sizes a user can choose are limited to the list above.
    QVERIFY(!helpers.dxBarComboFontSize->isEditable());
    // A change of index applies the size even when made from code, which is why refreshing the bar
    // from a selection has to hold that back.
    helpers.dxBarComboFontSize->setCurrentIndex(helpers.dxBarComboFontSize->findText(QStringLiteral("14")));
    QCOMPARE(editor.textCursor().charFormat().fontPointSize(), 14.0);
    // Filling the bar from a selection applies nothing.
    QTextCursor start = editor.textCursor();
    start.setPosition(0);
    start.setPosition(2, QTextCursor::KeepAnchor);
    editor.setTextCursor(start);
    helpers.qRTFPropertiesSelectionChange(&editor);
    QCOMPARE(helpers.dxBarComboFontSize->currentText(), QStringLiteral("14"));
    QCOMPARE(editor.textCursor().charFormat().fontPointSize(), 14.0);
}

void tst_EditorItems::richTextPopupWritesRtf()
{
    MemoRow memo;
    qv::data::ClientDataSet &rows = memo.rows;
    qv::data::DataSource &source = memo.source;
    QTableView grid;
    auto *model = new qv::forms::DataSetTableModel(&source, &grid);
    grid.setModel(model);
    // Much narrower than the popup's expected 500 pixels, so the popup cannot simply be taking the
    // cell's width.
    grid.setColumnWidth(0, 120);
    grid.setItemDelegateForColumn(0, qv::forms::delegateForItem(QStringLiteral("qRTFPopup"), &grid));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    grid.edit(model->index(0, 0));
    // The view keeps its open editor among its children; a null here means that editing did not
    // start.
    auto *editor = grid.findChild<qv::forms::PopupTextEdit *>();
    QVERIFY(editor);
    // The cell never shows the source.
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    editor->showPopup();
    QVERIFY(editor->popup()->isVisible());
    QVERIFY(editor->popup()->width() >= 500);
    // Laid over the cell (moved up by the editor's height), not dropped below it.
    QVERIFY(editor->popup()->pos().y() < editor->mapToGlobal(QPoint(0, editor->height())).y());
    QTextCursor cursor(editor->richText()->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Peña "), bold);
    // The empty format is passed on purpose: without it the text would take over the bold of the
    // run before it.
    cursor.insertText(QStringLiteral("12 €"), QTextCharFormat());
    // Closing is what writes the field; the value is read next with no post or focus change in
    // between.
    editor->closeUp();

    const QString stored = rows.value(QStringLiteral("Texto")).toString();
    QVERIFY2(qv::richtext::isRtf(stored), qPrintable(stored));
    QVERIFY(!stored.contains(QStringLiteral("Peña")));   // non-ASCII text goes escaped
    QTextDocument read;
    QVERIFY(qv::richtext::readRtf(stored, &read));
    QCOMPARE(read.toPlainText(), QStringLiteral("Peña 12 €"));
    QTextCursor at(&read);
    // charFormat() describes the character before the cursor: position 2 looks at the "e" of the
    // bold run, and position 8 at the space after "12" in the normal run.
    at.setPosition(2);
    QVERIFY(at.charFormat().fontWeight() >= QFont::Bold);
    at.setPosition(8);
    QVERIFY(at.charFormat().fontWeight() < QFont::Bold);

    // Opened again, the popup shows the stored document.
    grid.edit(model->index(0, 0));
    QTRY_VERIFY(grid.findChild<qv::forms::PopupTextEdit *>());
    QCOMPARE(grid.findChild<qv::forms::PopupTextEdit *>()->richText()->toPlainText(), QStringLiteral("Peña 12 €"));
}

void tst_EditorItems::popupEscapeKeepsTheValue()
{
    NumberedRows data;
    QTableView grid;
    auto *model = new qv::forms::DataSetTableModel(&data.source, &grid);
    grid.setModel(model);
    grid.setItemDelegateForColumn(0, qv::forms::delegateForItem(QStringLiteral("qMemoPopup"), &grid));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.edit(model->index(1, 0));
    auto *editor = grid.findChild<qv::forms::PopupTextEdit *>();
    QVERIFY(editor);
    editor->showPopup();
    editor->memo()->setPlainText(QStringLiteral("descartado"));
    // Escape closes the popup and puts the stored text back into the memo, so "descartado" cannot
    // be written later when the cell editor closes.
    QTest::keyClick(editor->memo(), Qt::Key_Escape);
    QVERIFY(!editor->popup()->isVisible());
    QCOMPARE(editor->memo()->toPlainText(), QStringLiteral("2"));
    // Lets queued events run first, so that a late write would show up in the check below.
    QCoreApplication::processEvents();
    // Record numbers start at 1 and model rows at 0: the edited index(1, 0) is record 2.
    data.rows.setRecNo(2);
    QCOMPARE(data.rows.value(QStringLiteral("Nota")).toString(), QStringLiteral("2"));
}

void tst_EditorItems::blobToCanvas()
{
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(red.save(&buffer, "PNG"));

    QLabel canvas;
    // Hidden first, so the check below proves that a successful load shows the label.
    canvas.setVisible(false);
    QVERIFY(qv::forms::qBlob2Canvas(png, &canvas));
    QVERIFY(!canvas.isHidden());
    // The picture is set at its own size, without scaling to the label.
    QCOMPARE(canvas.pixmap().size(), QSize(6, 4));
    QCOMPARE(canvas.pixmap().toImage().pixelColor(1, 1), QColor(Qt::red));

    // Null and empty leave the picture as it is.
    QVERIFY(!qv::forms::qBlob2Canvas(QVariant(), &canvas));
    QVERIFY(!qv::forms::qBlob2Canvas(QByteArray(), &canvas));
    // The return value is false both here and for unreadable bytes, so only the pixmap tells
    // "kept" from "blanked".
    QCOMPARE(canvas.pixmap().size(), QSize(6, 4));

    // Bytes that are no picture (a cut PNG, text) blank the canvas.
    QVERIFY(!qv::forms::qBlob2Canvas(png.left(20), &canvas));
    // Twenty bytes hold the eight-byte PNG signature but stop inside the header chunk, so the data
    // starts like a picture and still cannot be decoded.
    QVERIFY(canvas.pixmap().isNull());
    QVERIFY(!qv::forms::qBlob2Canvas(QByteArray("no es una imagen"), &canvas));
    QVERIFY(canvas.pixmap().isNull());
    // A null target is reported as false, even with a valid picture.
    QVERIFY(!qv::forms::qBlob2Canvas(png, nullptr));
}

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(tst_EditorItems)
#include "tst_editoritems.moc"
