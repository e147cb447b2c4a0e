/*
 * Tests how documents turn typed text into parties, products and rich line descriptions. Each test
 * builds a database fixture, and most then open a new sales invoice through the list form, act on
 * its editor and read the list's master and detail data sets, or the database, for the outcome.
 * Search results are checked directly through typeAheadMatches, while the delayed search goes
 * through one timer shared by all fields. The rich text tests need the UsarRTF setting, and borrow
 * a text panel that returns to its owner when the popup closes.
 */
#include "documentstestkit.h"

#include "documents/documenttypeahead.h"
#include "forms/base/datasettablemodel.h"
#include "documents/richdescriptiondelegate.h"
#include "forms/base/popupeditors.h"
#include "platform/richtext/rtfreader.h"
#include "documents/tformingresos.h"
#include "documents/tqdbformlistingresos.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/editorrepository.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

using qv::documents::TypeAheadSource;
using qv::test::FormsFixture;

namespace {

// The rows are picked for their awkward characters: accents and mixed case in C1, capitals with an
// accent in C2, an apostrophe and a percent sign in C3. The expected keys in offers_data depend on
// these exact names, codes and tax numbers, so a new row or a changed name can alter several
// results at once.
void addParties(FormsFixture &f)
{
    // The values are bound, so the apostrophe in "O'Brien" needs no doubling here.
    const QString sql = QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, NombreComercial, NIF) VALUES (:i, :n, :c, :f)");
    f.exec(sql, {{QStringLiteral("i"), QStringLiteral("C1")}, {QStringLiteral("n"), QStringLiteral("José Martínez Núñez")},
                 {QStringLiteral("c"), QStringLiteral("Ferretería Pepe")}, {QStringLiteral("f"), QStringLiteral("12345678Z")}});
    f.exec(sql, {{QStringLiteral("i"), QStringLiteral("C2")}, {QStringLiteral("n"), QStringLiteral("JOSEFA ÁLVAREZ")},
                 {QStringLiteral("c"), QString()}, {QStringLiteral("f"), QStringLiteral("87654321X")}});
    f.exec(sql, {{QStringLiteral("i"), QStringLiteral("C3")}, {QStringLiteral("n"), QStringLiteral("O'Brien 100% SL")},
                 {QStringLiteral("c"), QString()}, {QStringLiteral("f"), QStringLiteral("B12345678")}});
    f.exec(QStringLiteral("INSERT INTO PROVEEDORES (ID_PROVEEDORES, Nombre) VALUES ('P1', 'Distribuciones Ñandú')"));
    f.exec(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre, Precio, IVA) VALUES ('T8', 'Tornillo métrico 8', 2.5, 21)"));
}

// A new sales invoice open in its editor.
TFormIngresos &newInvoice(TQDBFormListIngresos &list)
{
    // The list is shown before its insert action is triggered, and the action opens the editor.
    // The returned reference belongs to the list, so it must not be used after the list is gone.
    // The cast is unchecked and relies on pFormEdit of this list being a TFormIngresos.
    list.show();
    list.DataSetInsert1->trigger();
    return *static_cast<TFormIngresos *>(list.pFormEdit);
}

// The popup editor of the first line's rich description, made by the grid's own delegate of the
// column as when the user edits the cell, and filled from the line.
struct RichCell
{
    // Null when the column has some other delegate. In that case widget stays empty too and
    // popup() gives null, which is what callers check before going on.
    RichDescriptionDelegate *delegate = nullptr;
    // A plain model index, not a persistent one: it holds only while the lines model keeps its
    // rows, so a RichCell is meant for immediate use.
    QModelIndex cell;
    // Owns the editor although its Qt parent is the grid's viewport. A RichCell must therefore be
    // destroyed before the form, which holds in these tests because it is declared after the list.
    std::unique_ptr<QWidget> widget;
    qv::forms::PopupTextEdit *popup() const { return qobject_cast<qv::forms::PopupTextEdit *>(widget.get()); }
};

// Calls the delegate's own steps instead of QTableView::edit, so that a test decides when
// setModelData runs and can look at the editor in between. The price is that the grid knows
// nothing of this editor and will neither commit nor close it.
RichCell editRichCell(TFormIngresos &editor)
{
    RichCell rich;
    QTableView *grid = editor.cxGrid1DBTableView1;
    rich.cell = editor.LinesModel->index(0, editor.LinesModel->columnOf(QStringLiteral("DescripcionRTF")));
    rich.delegate = qobject_cast<RichDescriptionDelegate *>(grid->itemDelegateForIndex(rich.cell));
    if (!rich.delegate)
        return rich;
    rich.widget.reset(rich.delegate->createEditor(grid->viewport(), QStyleOptionViewItem(), rich.cell));
    // Loads the line's current text; qobject_cast gives null if the delegate made another kind of
    // widget, and then nothing is loaded.
    if (rich.popup())
        rich.delegate->setEditorData(rich.popup(), rich.cell);
    return rich;
}

// Keeps the order of the matches, so comparing with a list of keys checks the ranking as well as
// the contents.
QStringList keysOf(const QList<qv::documents::TypeAheadMatch> &matches)
{
    QStringList keys;
    for (const auto &m : matches)
        keys << m.key.toString();
    return keys;
}

} // namespace

class tst_DocumentTypeAhead : public QObject
{
    Q_OBJECT
private slots:
    void offers_data();
    void offers();
    // Qt Test calls the slot with the _data suffix first and then runs the test once for each row
    // it added, here one run per backend.
    void offersAreCapped_data() { qv::test::addBackendRows(); }
    void offersAreCapped();
    void typedPartyFillsOrClearsTheKey_data() { qv::test::addBackendRows(); }
    void typedPartyFillsOrClearsTheKey();
    void typingOffersThroughTheSharedDelay();
    void delayedSearchFollowsTheLastField();
    void typedDescriptionFillsTheLine_data() { qv::test::addBackendRows(); }
    void typedDescriptionFillsTheLine();
    void richDescriptionKeepsThePlainTextInStep_data() { qv::test::addBackendRows(); }
    void richDescriptionKeepsThePlainTextInStep();
    void richDescriptionOnlyWithRichTextOn();
    void richDescriptionPopupHasTheFormatBars();
    void closingWithTheRichPopupOpen_data();
    void closingWithTheRichPopupOpen();
};

void tst_DocumentTypeAhead::offers_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("keys");
    // Every case is repeated per backend because matching without accents or case, and the
    // escaping of wildcards, must give the same answer on both databases.
    for (const QString &backend : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        const auto row = [&](const char *name, TypeAheadSource source, const QString &typed, const QStringList &keys) {
            // The enum travels as an int, matching the column type declared above, and offers()
            // casts it back.
            QTest::newRow(qPrintable(backend + QLatin1Char(' ') + QLatin1String(name)))
                << backend << int(source) << typed << keys;
        };
        // Both names start with the typed letters once case and accents are ignored. The expected
        // list has C2 before C1, so this row also fixes the order of the offers.
        row("accents and case", TypeAheadSource::Customers, QStringLiteral("JOSE"), {QStringLiteral("C2"), QStringLiteral("C1")});
        row("accented typing", TypeAheadSource::Customers, QStringLiteral("martínez"), {QStringLiteral("C1")});
        row("trade name", TypeAheadSource::Customers, QStringLiteral("ferreteria"), {QStringLiteral("C1")});
        // The code is searched too, and without regard to case: no customer name contains "c3",
        // only the key C3.
        row("code", TypeAheadSource::Customers, QStringLiteral("c3"), {QStringLiteral("C3")});
        row("quote", TypeAheadSource::Customers, QStringLiteral("o'brien"), {QStringLiteral("C3")});
        row("percent is text", TypeAheadSource::Customers, QStringLiteral("0%"), {QStringLiteral("C3")});
        // This row tells text from pattern: as a LIKE wildcard the percent sign would bring all
        // three customers, but as text it occurs only in "O'Brien 100% SL".
        row("lone percent", TypeAheadSource::Customers, QStringLiteral("%"), {QStringLiteral("C3")});
        // An underscore is the LIKE wildcard for any one character, so an unescaped one would
        // match everybody. No customer holds it as text, hence the empty list.
        row("underscore is text", TypeAheadSource::Customers, QStringLiteral("_"), {});
        row("nothing", TypeAheadSource::Customers, QStringLiteral("zzz"), {});
        // The accents differ in both directions: "ÑANDU" lacks the accent of the stored "Ñandú"
        // and is in capitals.
        row("suppliers", TypeAheadSource::Suppliers, QStringLiteral("ÑANDU"), {QStringLiteral("P1")});
        row("products", TypeAheadSource::Products, QStringLiteral("METRICO"), {QStringLiteral("T8")});
    }
}

void tst_DocumentTypeAhead::offers()
{
    QFETCH(QString, backend);
    QFETCH(int, source);
    QFETCH(QString, typed);
    QFETCH(QStringList, keys);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addParties(f);
    QCOMPARE(keysOf(qv::documents::typeAheadMatches(f.db(), TypeAheadSource(source), typed)), keys);
}

void tst_DocumentTypeAhead::offersAreCapped()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // The numbers are padded to two digits so that text order equals numeric order: "Cliente 09"
    // comes before "Cliente 10".
    for (int n = 0; n < 60; ++n)
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:i, :n)"),
               {{QStringLiteral("i"), QStringLiteral("K%1").arg(n, 2, 10, QLatin1Char('0'))},
                {QStringLiteral("n"), QStringLiteral("Cliente %1").arg(n, 2, 10, QLatin1Char('0'))}});
    const auto matches = qv::documents::typeAheadMatches(f.db(), TypeAheadSource::Customers, QStringLiteral("cliente"));
    // All 60 names contain the typed word, so 50 is the cap itself. The first name shows that the
    // cut is made at the end of the ordered list and not at its start.
    QCOMPARE(matches.size(), 50);
    QCOMPARE(matches.first().name, QStringLiteral("Cliente 00"));
}

// Drives PartyTyped directly with the text a user would leave in the name field. The order
// matters: each call that should clear the key comes after one that filled it, so a null key
// proves that it was removed and not merely never set.
void tst_DocumentTypeAhead::typedPartyFillsOrClearsTheKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addParties(f);
    TQDBFormListIngresos list;
    TFormIngresos &editor = newInvoice(list);
    qv::data::ClientDataSet &h = *list.ClientDataSetMaster;

    // Typed without capitals and with only the ñ marked, yet it equals the whole name of C1 once
    // folded. The stored spelling then replaces the typed one, and the tax number comes along.
    editor.PartyTyped(QStringLiteral("jose martinez nuñez"));
    QCOMPARE(h.value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("C1"));
    QCOMPARE(h.value(QStringLiteral("Nombre")).toString(), QStringLiteral("José Martínez Núñez"));
    QCOMPARE(h.value(QStringLiteral("NIF")).toString(), QStringLiteral("12345678Z"));

    // A name of nobody keeps the text and never the party before.
    editor.PartyTyped(QStringLiteral("Cliente de paso"));
    QVERIFY(h.fieldByName(QStringLiteral("ID_CLIENTES")).isNull());
    QCOMPARE(h.value(QStringLiteral("Nombre")).toString(), QStringLiteral("Cliente de paso"));

    // Puts a key back so that the partial name below has something to clear.
    editor.PartyTyped(QStringLiteral("O'Brien 100% SL"));
    QCOMPARE(h.value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("C3"));
    // Part of a name is no choice.
    editor.PartyTyped(QStringLiteral("Jose"));
    QVERIFY(h.fieldByName(QStringLiteral("ID_CLIENTES")).isNull());
}

// Follows real key presses from the name field through the shared timer to the completer's list,
// then simulates the user's choice.
void tst_DocumentTypeAhead::typingOffersThroughTheSharedDelay()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addParties(f);
    TQDBFormListIngresos list;
    TFormIngresos &editor = newInvoice(list);
    auto *name = editor.cxDBLookupComboBoxNombre;
    name->setFocus();
    // Empties the field first, so that the three keys are the whole search text.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("ALV"));
    // The timer belongs to the one EditorRepository instance and not to the field, so it must be
    // active right after typing and idle once the search has run.
    QTimer *timer = qv::forms::EditorRepository::instance().TimerComboEdit;
    QVERIFY(timer->isActive());
    // The macro keeps the event loop running while it waits, without which the timer could not
    // fire.
    QTRY_VERIFY(!timer->isActive());
    auto *model = qobject_cast<QStringListModel *>(name->completer()->model());
    QVERIFY(model);
    // "ALV" finds "ÁLVAREZ" in the middle of the name, so the offer is not limited to names
    // beginning with the typed text.
    QCOMPARE(model->stringList(), QStringList{QStringLiteral("JOSEFA ÁLVAREZ")});
    // Choosing the offer fills the party as the search button does.
    emit name->completer()->activated(name->completer()->completionModel()->index(0, 0));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("C2"));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("NIF")).toString(), QStringLiteral("87654321X"));
}

// Only the latest request may run, and none may run for a field that no longer exists. The
// callbacks append to a list, which shows both what ran and how often.
void tst_DocumentTypeAhead::delayedSearchFollowsTheLastField()
{
    FormsFixture f(QStringLiteral("sqlite"));
    auto &repository = qv::forms::EditorRepository::instance();
    QStringList ran;
    auto gone = std::make_unique<QObject>();
    // The first argument ties the search to an object's life. That object is destroyed before the
    // timer's handler is called by hand, so the callback must be dropped and "gone" must not reach
    // the list.
    repository.startSearch(gone.get(), [&ran] { ran << QStringLiteral("gone"); });
    gone.reset();
    repository.TimerComboEditTimer();
    QObject first, second;
    repository.startSearch(&first, [&ran] { ran << QStringLiteral("first"); });
    // Replaces the request of the first object while its delay is still running; the final list
    // holds "second" alone.
    repository.startSearch(&second, [&ran] { ran << QStringLiteral("second"); });
    QTRY_VERIFY(!repository.TimerComboEdit->isActive());
    QCOMPARE(ran, QStringList{QStringLiteral("second")});
}

void tst_DocumentTypeAhead::typedDescriptionFillsTheLine()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addParties(f);
    TQDBFormListIngresos list;
    TFormIngresos &editor = newInvoice(list);
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    // A posted line with a quantity must exist first, because ProductTyped is given row 0 and the
    // amount is worked out from that quantity.
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), 2);
    lines.post();
    editor.ProductTyped(0, QStringLiteral("tornillo metrico 8"));
    QCOMPARE(lines.value(QStringLiteral("ID_PRODUCTOS")).toString(), QStringLiteral("T8"));
    QCOMPARE(lines.value(QStringLiteral("Descripcion")).toString(), QStringLiteral("Tornillo métrico 8"));
    QCOMPARE(lines.value(QStringLiteral("Precio")).toDouble(), 2.5);
    // Two units at the product's price of 2.5 make 5.0, so choosing the product also recalculates
    // the line.
    QCOMPARE(lines.value(QStringLiteral("Importe")).toDouble(), 5.0);
    // Matches no product: the key of T8 must go while the text stays as typed, apostrophes
    // included.
    editor.ProductTyped(0, QStringLiteral("Portes a 'Sevilla'"));
    QVERIFY(lines.fieldByName(QStringLiteral("ID_PRODUCTOS")).isNull());
    QCOMPARE(lines.value(QStringLiteral("Descripcion")).toString(), QStringLiteral("Portes a 'Sevilla'"));
}

// Takes one description through the whole cycle: edited in the popup, written to the line, saved
// with the invoice, and read back from the database as both RTF and plain text.
void tst_DocumentTypeAhead::richDescriptionKeepsThePlainTextInStep()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Set before the list and its editor are created. With the fixture's default settings the
    // column has no RichDescriptionDelegate, and editRichCell would return an empty editor.
    f.setConfig({{QStringLiteral("UsarRTF"), true}});
    TQDBFormListIngresos list;
    TFormIngresos &editor = newInvoice(list);
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), 1);
    lines.setValue(QStringLiteral("Descripcion"), QStringLiteral("antes"));
    lines.post();
    // Kept now because the checks after saving query the tables by this key.
    const QString key = list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString();

    const RichCell rich = editRichCell(editor);
    qv::forms::PopupTextEdit *popup = rich.popup();
    QVERIFY(popup);
    QTextCursor cursor(popup->richText()->document());
    // With the whole document selected, the first insertText replaces the old "antes" instead of
    // adding to it.
    cursor.select(QTextCursor::Document);
    cursor.insertText(QStringLiteral("Café "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("a 5 €"), bold);
    // Starts a second paragraph, which the stored plain text must show as CR LF while
    // QTextDocument reports it as a single line feed.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("segunda línea"), QTextCharFormat());
    popup->closeUp();
    // Runs after closeUp, taking the text from the popup editor into the model, and has to come
    // before the invoice is accepted or the edit would not be part of the save.
    rich.delegate->setModelData(popup, editor.LinesModel, rich.cell);
    qv::test::pressAceptar(list);
    // An editor that is still visible means the save was refused; the last alert is printed to say
    // why.
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));

    const QVariantMap where{{QStringLiteral("k"), key}};
    const QString rtf = f.value(QStringLiteral("SELECT DescripcionRTF FROM INGRESOS_DATOS WHERE ID_INGRESOS = :k"), where).toString();
    QVERIFY(qv::richtext::isRtf(rtf));
    QCOMPARE(f.value(QStringLiteral("SELECT Descripcion FROM INGRESOS_DATOS WHERE ID_INGRESOS = :k"), where).toString(),
             QStringLiteral("Café a 5 €\r\nsegunda línea"));
    QTextDocument back;
    QVERIFY(qv::richtext::readRtf(rtf, &back));
    QCOMPARE(back.toPlainText(), QStringLiteral("Café a 5 €\nsegunda línea"));
    QTextCursor euro(&back);
    // A cursor's charFormat describes the character before its position, hence the + 1. The euro
    // sign is at index 9 of the text, so the cursor goes to 10.
    euro.setPosition(back.toPlainText().indexOf(QStringLiteral("€")) + 1);
    QCOMPARE(euro.charFormat().fontWeight(), int(QFont::Bold));
    QTextCursor plain(&back);
    // Position 2 reads the format of the "a" in "Café", which was inserted without bold.
    plain.setPosition(2);
    QVERIFY(plain.charFormat().fontWeight() != int(QFont::Bold));
}

void tst_DocumentTypeAhead::richDescriptionOnlyWithRichTextOn()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TQDBFormListIngresos list;
    TFormIngresos &editor = newInvoice(list);
    const QModelIndex cell = editor.LinesModel->index(0, editor.LinesModel->columnOf(QStringLiteral("DescripcionRTF")));
    // The cast fails for whatever delegate the column has by default, so this holds whether that
    // is none or another class.
    QVERIFY(!qobject_cast<RichDescriptionDelegate *>(editor.cxGrid1DBTableView1->itemDelegateForIndex(cell)));
}

// The popup is the product editor's description panel: its "Fuente" and "Párrafo" bars format
// the line's text, and the panel goes back when the popup closes.
void tst_DocumentTypeAhead::richDescriptionPopupHasTheFormatBars()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("UsarRTF"), true}});
    TQDBFormListIngresos list;
    TFormIngresos &editor = newInvoice(list);
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), 1);
    lines.post();
    const RichCell rich = editRichCell(editor);
    qv::forms::PopupTextEdit *popup = rich.popup();
    QVERIFY(popup);
    popup->showPopup();
    for (const char *bar : {"BarFuente", "BarParrafo"}) {
        auto *found = popup->popup()->findChild<QToolBar *>(QLatin1String(bar));
        // isVisibleTo asks whether the bar would show when the popup does, so the check does not
        // depend on the window system having shown it yet.
        QVERIFY2(found && found->isVisibleTo(popup->popup()), bar);
    }
    QTextEdit *text = popup->richText();
    QVERIFY(popup->popup()->isAncestorOf(text));
    text->setPlainText(QStringLiteral("Portes urgentes"));
    QTextCursor cursor(text->document());
    // Moving to the next word with the anchor kept selects "Portes " with its space, so the
    // formatting below applies to the first word and leaves "urgentes" as it was.
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    popup->popup()->findChild<QToolButton *>(QStringLiteral("ButtonNegrita"))->click();
    auto *size = popup->popup()->findChild<QComboBox *>(QStringLiteral("cxFontSizeComboBox"));
    size->setCurrentText(QStringLiteral("14"));
    popup->closeUp();
    // The text widget outlives the popup's closing but is no longer inside it: the panel was only
    // lent. The pointer stays good for the comparison at the end.
    QVERIFY(!popup->popup()->isAncestorOf(text));
    rich.delegate->setModelData(popup, editor.LinesModel, rich.cell);

    QTextDocument back;
    // Read from the detail data set, since setModelData has already written the cell; this test
    // never saves the invoice.
    QVERIFY(qv::richtext::readRtf(lines.value(QStringLiteral("DescripcionRTF")).toString(), &back));
    QCOMPARE(back.toPlainText(), QStringLiteral("Portes urgentes"));
    QTextCursor first(&back);
    first.setPosition(2);
    QCOMPARE(first.charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(qRound(first.charFormat().fontPointSize()), 14);
    QTextCursor last(&back);
    // The end of the text reads the format of the last letter of "urgentes", which must have
    // stayed out of the selection's bold.
    last.setPosition(back.toPlainText().size());
    QVERIFY(last.charFormat().fontWeight() != int(QFont::Bold));

    // The next edit lends the same panel again.
    QCOMPARE(editRichCell(editor).popup()->richText(), text);
}

QTEST_MAIN(tst_DocumentTypeAhead)
void tst_DocumentTypeAhead::closingWithTheRichPopupOpen_data()
{
    QTest::addColumn<bool>("escapeFirst");
    // The two rows differ in whether the panel is still lent out when the form is destroyed, or
    // has already been given back by Escape.
    QTest::newRow("popup open") << false;
    QTest::newRow("popup closed with Escape") << true;
}

// Closing the list's tab (or quitting) destroys the editor while the rich-text popup of a line
// may be open, the product editor's panel lent to it: the panel goes with its home, nothing
// crashes and no window is left behind.
void tst_DocumentTypeAhead::closingWithTheRichPopupOpen()
{
    QFETCH(bool, escapeFirst);
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("UsarRTF"), true}});
    // Held by pointer so that the test can destroy the list, and the editor with it, in the middle
    // of the function.
    auto list = std::make_unique<TQDBFormListIngresos>();
    TFormIngresos &editor = newInvoice(*list);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    qv::data::ClientDataSet &lines = *list->ClientDataSetDetalles;
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), 1);
    lines.post();
    QTableView *grid = editor.cxGrid1DBTableView1;
    const QModelIndex cell = editor.LinesModel->index(0, editor.LinesModel->columnOf(QStringLiteral("DescripcionRTF")));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    // Goes through the grid this time, unlike editRichCell, so that the editor is created, owned
    // and torn down by the view as in real use.
    grid->edit(cell);
    auto *edit = grid->viewport()->findChild<qv::forms::PopupTextEdit *>();
    QVERIFY(edit);
    QTRY_VERIFY(edit->popup()->isVisible());
    // QPointer turns null when the widget is destroyed, which makes it possible to ask about the
    // panel after the forms are gone.
    QPointer<QWidget> panel = edit->popup()->findChild<QToolBar *>(QStringLiteral("BarFuente"))->parentWidget();
    QVERIFY(panel && edit->popup()->isAncestorOf(panel));
    if (escapeFirst) {
        // The key is sent to the text inside the popup, where the focus would be. The cell's
        // editor remains alive, since its popup is queried next.
        QTest::keyClick(edit->richText(), Qt::Key_Escape);
        QVERIFY(!edit->popup()->isVisible());
    }
    // From here on editor, lines, grid, edit and cell refer to destroyed objects and must not be
    // touched.
    list.reset();
    QVERIFY(!panel);
    // Looks through the remaining windows for the bar, which would be found if the panel had been
    // left in a popup without an owner.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->findChild<QToolBar *>(QStringLiteral("BarFuente")), qPrintable(w->objectName()));
}

#include "tst_documenttypeahead.moc"
