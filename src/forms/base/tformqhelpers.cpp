/*
 * Builds the text-format bar and the record-navigator bar, and moves them between this hidden
 * window and the windows that borrow them. An editor's selection change makes it the current
 * editor, floats the format dock near the pointer and copies the selection's format into the
 * controls. A click on a control goes the other way, merging one change into that editor's text.
 * FUpdating and signal blockers keep the first path from setting off the second. The navigator's
 * buttons act on the dataset of the last source given to lendNavigator, and do nothing while that
 * dataset is closed or gone.
 */
#include "forms/base/tformqhelpers.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QFontComboBox>
#include <QFontDialog>
#include <QPixmap>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

DBNavigator::DBNavigator(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("dxBarDBNavigator"));
}

namespace {

// Null when there is no source, no dataset or the dataset is closed; the navigator's methods then
// do nothing, so its buttons may be clicked at any time.
qv::data::DataSet *navigated(qv::data::DataSource *source)
{
    return source && source->dataSet() && source->dataSet()->isActive() ? source->dataSet() : nullptr;
}

// Abort ends the action without a message, while a database error is shown to the user. Neither
// leaves the button's slot.
void run(const std::function<void()> &action)
{
    try {
        action();
    } catch (const qv::data::Abort &) {
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(nullptr, qv::forms::dm().sSoftware, e.message());
    }
}

// Point sizes offered by the size combo. A text in another size, such as 13, matches no entry and
// leaves the combo blank.
const int sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// The QPointer turns null by itself when the main window destroys the instance it owns, so shared
// never returns a dangling pointer.
QPointer<TFormQHelpers> &sharedInstance()
{
    static QPointer<TFormQHelpers> helpers;
    return helpers;
}

} // namespace

void DBNavigator::append()
{
    if (qv::data::DataSet *set = navigated(m_source))
        run([set] { set->append(); });
}

void DBNavigator::edit()
{
    if (qv::data::DataSet *set = navigated(m_source))
        run([set] { set->edit(); });
}

void DBNavigator::remove()
{
    // An empty dataset has no record to delete, so it is checked here besides being open.
    if (qv::data::DataSet *set = navigated(m_source); set && !set->isEmpty())
        run([set] { set->deleteRecord(); });
}

void DBNavigator::post()
{
    if (qv::data::DataSet *set = navigated(m_source))
        run([set] { set->post(); });
}

void DBNavigator::cancel()
{
    if (qv::data::DataSet *set = navigated(m_source))
        run([set] { set->cancel(); });
}

// The docks must exist before they are put in the layout, so both create methods run first. The
// format dock starts hidden because qRTFPropertiesSelectionChange takes a hidden dock as one that
// is free to be lent.
TFormQHelpers::TFormQHelpers(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormQHelpers"));
    setAttribute(Qt::WA_DontShowOnScreen);
    auto *layout = new QVBoxLayout(this);
    createFormatBars();
    createNavigatorBar();
    layout->addWidget(dxBarDockControlDBNavigaror);
    layout->addWidget(dxBarDockControlRTF);
    dxBarDockControlRTF->hide();
}

TFormQHelpers *TFormQHelpers::shared(bool create)
{
    QPointer<TFormQHelpers> &helpers = sharedInstance();
    // The format dock dies with a window it was lent to. A helper without it cannot serve any
    // editor, so it is dropped and, with create, a new one is made. deleteLater lets a slot of the
    // old one that is still running finish.
    if (helpers && !helpers->dxBarDockControlRTF) {
        helpers->deleteLater();
        helpers = nullptr;
    }
    if (!helpers && create)
        helpers = new TFormQHelpers(qv::forms::mainWindow());
    return helpers;
}

// A checkable action has already changed its state when triggered is emitted, so the click
// handlers read isChecked as the state the user wants.
QAction *TFormQHelpers::checkButton(QToolBar *bar, const char *name, const QString &caption, const QString &hint)
{
    QAction *a = bar->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setCheckable(true);
    return a;
}

void TFormQHelpers::createFormatBars()
{
    dxBarDockControlRTF = new QWidget(this);
    dxBarDockControlRTF->setObjectName(QStringLiteral("dxBarDockControlRTF"));
    dxBarDockControlRTF->setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(dxBarDockControlRTF);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    BarManagerBarFuente = new QToolBar(qv::i18n::tr("Fuente"), dxBarDockControlRTF);
    BarManagerBarFuente->setObjectName(QStringLiteral("BarManagerBarFuente"));
    dxBarComboFontName = new QFontComboBox(BarManagerBarFuente);
    dxBarComboFontName->setObjectName(QStringLiteral("dxBarComboFontName"));
    dxBarComboFontName->setToolTip(qv::i18n::tr("Fuente"));
    dxBarComboFontName->setFixedWidth(133);
    dxBarComboFontName->setMaxVisibleItems(12);
    dxBarComboFontSize = new QComboBox(BarManagerBarFuente);
    dxBarComboFontSize->setObjectName(QStringLiteral("dxBarComboFontSize"));
    dxBarComboFontSize->setToolTip(QStringLiteral("Font Size"));
    dxBarComboFontSize->setFixedWidth(46);
    for (int size : sizes)
        dxBarComboFontSize->addItem(QString::number(size));
    dxBarComboFontColor = new QComboBox(BarManagerBarFuente);
    dxBarComboFontColor->setObjectName(QStringLiteral("dxBarComboFontColor"));
    dxBarComboFontColor->setToolTip(qv::i18n::tr("Color") + QStringLiteral(": "));
    dxBarComboFontColor->setFixedWidth(116);
    // Each swatch carries its QColor as item data, which showSelection looks up and
    // dxBarComboFontColorChange applies.
    for (Qt::GlobalColor c : {Qt::black, Qt::darkGray, Qt::gray, Qt::red, Qt::darkRed, Qt::green, Qt::darkGreen,
                              Qt::blue, Qt::darkBlue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::white}) {
        QPixmap swatch(16, 16);
        swatch.fill(c);
        dxBarComboFontColor->addItem(QIcon(swatch), QColor(c).name(), QColor(c));
    }
    // This entry has no colour data, and that is how dxBarComboFontColorChange knows it has to
    // open the colour dialog.
    dxBarComboFontColor->addItem(qv::i18n::tr("(personalizado)"));
    // The bar must not take the focus from the editor it serves.
    for (QWidget *w : {static_cast<QWidget *>(dxBarComboFontName), static_cast<QWidget *>(dxBarComboFontSize),
                       static_cast<QWidget *>(dxBarComboFontColor)}) {
        w->setFocusPolicy(Qt::NoFocus);
        BarManagerBarFuente->addWidget(w);
    }
    // The font and size signals also fire when code changes the combos, hence the FUpdating test
    // in their handlers. The colour combo uses activated, which only the user sets off, and which
    // comes even when the same entry is picked again, so the custom colour can be chosen twice
    // running.
    connect(dxBarComboFontName, &QFontComboBox::currentFontChanged, this, &TFormQHelpers::dxBarComboFontNameChange);
    connect(dxBarComboFontSize, &QComboBox::currentIndexChanged, this, &TFormQHelpers::dxBarComboFontSizeChange);
    connect(dxBarComboFontColor, &QComboBox::activated, this, &TFormQHelpers::dxBarComboFontColorChange);

    BarManagerBarParrafo = new QToolBar(qv::i18n::tr("Párrafo"), dxBarDockControlRTF);
    BarManagerBarParrafo->setObjectName(QStringLiteral("BarManagerBarParrafo"));
    dxBarButtonBold = checkButton(BarManagerBarParrafo, "dxBarButtonBold", qv::i18n::tr("&Negrita"), qv::i18n::tr("Negrita"));
    dxBarButtonItalic = checkButton(BarManagerBarParrafo, "dxBarButtonItalic", qv::i18n::tr("Cursiva"), qv::i18n::tr("Cursiva"));
    dxBarButtonUnderline =
        checkButton(BarManagerBarParrafo, "dxBarButtonUnderline", qv::i18n::tr("&Subrayado"), qv::i18n::tr("Subrayado"));
    BarManagerBarParrafo->addSeparator();
    dxBarButtonAlignLeft = checkButton(BarManagerBarParrafo, "dxBarButtonAlignLeft", qv::i18n::tr("Izquierda"), qv::i18n::tr("Izquierda"));
    dxBarButtonCenter = checkButton(BarManagerBarParrafo, "dxBarButtonCenter", qv::i18n::tr("&Centro"), qv::i18n::tr("Centro"));
    dxBarButtonAlignRight = checkButton(BarManagerBarParrafo, "dxBarButtonAlignRight", qv::i18n::tr("Derecha"), qv::i18n::tr("Derecha"));
    BarManagerBarParrafo->addSeparator();
    dxBarButtonBullets = checkButton(BarManagerBarParrafo, "dxBarButtonBullets", qv::i18n::tr("Viñetas"), qv::i18n::tr("Viñetas"));
    m_alignment = new QActionGroup(this);
    // At most one alignment is down, and clicking the one that is down releases it; the handler
    // then falls back to left.
    m_alignment->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The first number is the button's index in the byTag table of dxBarButtonAlignLeftClick, not
    // its place on the bar: 0 is left, 1 right and 2 centre. Both tables must change together.
    const std::pair<QAction *, std::pair<int, QKeySequence>> alignments[] = {
        {dxBarButtonAlignLeft, {0, QKeySequence(Qt::CTRL | Qt::Key_L)}},
        {dxBarButtonCenter, {2, QKeySequence(Qt::CTRL | Qt::Key_E)}},
        {dxBarButtonAlignRight, {1, QKeySequence(Qt::CTRL | Qt::Key_R)}}};
    for (const auto &[button, setting] : alignments) {
        button->setProperty("Tag", setting.first);
        button->setShortcut(setting.second);
        button->setShortcutContext(Qt::WindowShortcut);
        m_alignment->addAction(button);
        // The init-capture is needed because a structured binding cannot be captured directly by a
        // C++17 lambda.
        connect(button, &QAction::triggered, this, [this, button = button] { dxBarButtonAlignLeftClick(button); });
    }
    connect(dxBarButtonBold, &QAction::triggered, this, &TFormQHelpers::dxBarButtonBoldClick);
    connect(dxBarButtonItalic, &QAction::triggered, this, &TFormQHelpers::dxBarButtonItalicClick);
    connect(dxBarButtonUnderline, &QAction::triggered, this, &TFormQHelpers::dxBarButtonUnderlineClick);
    connect(dxBarButtonBullets, &QAction::triggered, this, &TFormQHelpers::dxBarButtonBulletsClick);

    rows->addWidget(BarManagerBarFuente);
    rows->addWidget(BarManagerBarParrafo);
}

void TFormQHelpers::createNavigatorBar()
{
    dxBarDockControlDBNavigaror = new QWidget(this);
    dxBarDockControlDBNavigaror->setObjectName(QStringLiteral("dxBarDockControlDBNavigaror"));
    auto *row = new QVBoxLayout(dxBarDockControlDBNavigaror);
    row->setContentsMargins(0, 0, 0, 0);
    BarManagerBar1 = new QToolBar(QStringLiteral("DBNavigator"), dxBarDockControlDBNavigaror);
    BarManagerBar1->setObjectName(QStringLiteral("BarManagerBar1"));
    BarManagerBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(BarManagerBar1);
    dxBarDBNavigator = new DBNavigator(this);
    // Uses the standard icons of the current style, and names each action so that it can be found
    // by object name.
    const auto button = [this](const char *name, const QString &caption, QStyle::StandardPixmap glyph) {
        QAction *a = BarManagerBar1->addAction(style()->standardIcon(glyph), caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    dxBarDBNavInsert1 = button("dxBarDBNavInsert1", qv::i18n::tr("Crear"), QStyle::SP_FileIcon);
    dxBarDBNavEdit1 = button("dxBarDBNavEdit1", qv::i18n::tr("Modificar"), QStyle::SP_FileDialogDetailedView);
    dxBarDBNavDelete1 = button("dxBarDBNavDelete1", qv::i18n::tr("Eliminar"), QStyle::SP_TrashIcon);
    BarManagerBar1->addSeparator();
    dxBarDBNavPost1 = button("dxBarDBNavPost1", qv::i18n::tr("Aceptar"), QStyle::SP_DialogApplyButton);
    dxBarDBNavCancel1 = button("dxBarDBNavCancel1", qv::i18n::tr("Cancelar"), QStyle::SP_DialogCancelButton);
    connect(dxBarDBNavInsert1, &QAction::triggered, this, &TFormQHelpers::dxBarDBNavInsert1Click);
    connect(dxBarDBNavEdit1, &QAction::triggered, dxBarDBNavigator, &DBNavigator::edit);
    connect(dxBarDBNavDelete1, &QAction::triggered, dxBarDBNavigator, &DBNavigator::remove);
    connect(dxBarDBNavPost1, &QAction::triggered, dxBarDBNavigator, &DBNavigator::post);
    connect(dxBarDBNavCancel1, &QAction::triggered, dxBarDBNavigator, &DBNavigator::cancel);
}

// Lends, refreshes or takes back the format dock according to the editor's selection. The dock is
// placed only when it goes from hidden to shown; while it stays visible, further selection changes
// just refresh its controls and it does not follow the pointer.
void TFormQHelpers::qRTFPropertiesSelectionChange(QTextEdit *Editor)
{
    if (!dxBarDockControlRTF)
        return;
    FUpdating = true;
    m_editor = Editor;
    const bool selected = Editor->textCursor().hasSelection();
    // An editor that cannot take the focus never calls up the bar, though it still becomes the
    // current editor.
    if (selected && dxBarDockControlRTF->isHidden() && Editor->focusPolicy() != Qt::NoFocus) {
        QWidget *window = Editor->window();
        dxBarDockControlRTF->setParent(window);
        dxBarDockControlRTF->adjustSize();
        const QPoint pointer = window->mapFromGlobal(QCursor::pos());
        // The dock goes 20 pixels above the pointer, and a negative result is mirrored to stay
        // inside the window. With a dock 60 high, a pointer at 300 gives 220, and one at 50 gives
        // -30, which becomes 30.
        const int y = pointer.y() - (20 + dxBarDockControlRTF->height());
        dxBarDockControlRTF->move(pointer.x(), y < 0 ? -y : y);
        // Changing the parent hides a widget, so it has to be shown again, and raised above the
        // siblings it now shares the window with.
        dxBarDockControlRTF->show();
        dxBarDockControlRTF->raise();
    } else if (!selected) {
        takeBack();
    }
    showSelection();
    FUpdating = false;
}

// Only the current editor may send the bar home. When another editor has already become current,
// the exit of the earlier one must not hide the bar from it.
void TFormQHelpers::qRTFOnExit(QTextEdit *Editor)
{
    if (Editor == m_editor)
        takeBack();
}

void TFormQHelpers::takeBack()
{
    if (!dxBarDockControlRTF)
        return;
    // A lent dock has left this window's layout, so it is added to it again. One that is already
    // here only needs hiding.
    if (dxBarDockControlRTF->parent() != this) {
        dxBarDockControlRTF->setParent(this);
        layout()->addWidget(dxBarDockControlRTF);
    }
    dxBarDockControlRTF->hide();
}

void TFormQHelpers::showSelection()
{
    if (!m_editor)
        return;
    // The earlier value is put back at the end, not false, because qRTFPropertiesSelectionChange
    // calls this with the flag already set and clears it itself.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    const QSignalBlocker b1(dxBarComboFontName), b2(dxBarComboFontSize), b3(dxBarComboFontColor);
    const QTextCursor cursor = m_editor->textCursor();
    const QTextCharFormat format = cursor.charFormat();
    const QFont font = format.font();
    dxBarComboFontName->setCurrentFont(font);
    // The size is rounded to a whole number before the lookup: 11.5 points selects "12". An
    // unlisted size gives index -1, an empty combo.
    dxBarComboFontSize->setCurrentIndex(dxBarComboFontSize->findText(QString::number(qRound(font.pointSizeF()))));
    const int colour = dxBarComboFontColor->findData(format.foreground().color());
    // A colour that is not among the swatches is shown as the first entry, black. Only the display
    // is affected, as the signals are blocked.
    dxBarComboFontColor->setCurrentIndex(colour >= 0 ? colour : 0);
    dxBarButtonBold->setChecked(font.bold());
    dxBarButtonItalic->setChecked(font.italic());
    dxBarButtonUnderline->setChecked(font.underline());
    dxBarButtonBullets->setChecked(cursor.currentList() != nullptr);
    const Qt::Alignment align = cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    // Left stands for whatever is neither centred nor right, so justified text shows as left too.
    // setChecked does not emit triggered, so no alignment is applied here.
    dxBarButtonAlignLeft->setChecked(!(align & (Qt::AlignHCenter | Qt::AlignRight)));
    dxBarButtonCenter->setChecked(bool(align & Qt::AlignHCenter));
    dxBarButtonAlignRight->setChecked(bool(align & Qt::AlignRight));
    FUpdating = wasUpdating;
}

// The change is made on an empty format, so only the properties it sets are merged. Making a mixed
// selection bold thus keeps the different fonts and colours within it. Without a selection, the
// format applies to what is typed next.
void TFormQHelpers::mergeFormat(const std::function<void(QTextCharFormat &)> &change)
{
    if (!m_editor)
        return;
    QTextCharFormat format;
    change(format);
    m_editor->mergeCurrentCharFormat(format);
}

void TFormQHelpers::dxBarButtonBoldClick()
{
    const bool down = dxBarButtonBold->isChecked();
    mergeFormat([down](QTextCharFormat &f) { f.setFontWeight(down ? QFont::Bold : QFont::Normal); });
}

void TFormQHelpers::dxBarButtonItalicClick()
{
    const bool down = dxBarButtonItalic->isChecked();
    mergeFormat([down](QTextCharFormat &f) { f.setFontItalic(down); });
}

void TFormQHelpers::dxBarButtonUnderlineClick()
{
    const bool down = dxBarButtonUnderline->isChecked();
    mergeFormat([down](QTextCharFormat &f) { f.setFontUnderline(down); });
}

void TFormQHelpers::dxBarButtonAlignLeftClick(QAction *button)
{
    if (!m_editor)
        return;
    static const Qt::Alignment byTag[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const int tag = button->property("Tag").toInt();
    // A released button means left whatever its tag: the centre button, tag 2, gives AlignHCenter
    // when down and AlignLeft when up. The range test keeps the tag inside byTag.
    m_editor->setAlignment(button->isChecked() && tag >= 0 && tag <= 2 ? byTag[tag] : Qt::AlignLeft);
}

void TFormQHelpers::dxBarButtonBulletsClick()
{
    if (!m_editor)
        return;
    QTextCursor cursor = m_editor->textCursor();
    if (dxBarButtonBullets->isChecked()) {
        cursor.createList(QTextListFormat::ListDisc);
    } else if (QTextList *list = cursor.currentList()) {
        // Taking the paragraph out of the list does not bring it back to the margin, so its indent
        // is cleared as well. Only the paragraph holding the cursor is changed.
        list->remove(cursor.block());
        QTextBlockFormat plain = cursor.blockFormat();
        plain.setIndent(0);
        cursor.setBlockFormat(plain);
    }
}

void TFormQHelpers::dxBarComboFontNameChange()
{
    if (FUpdating)
        return;
    const QString family = dxBarComboFontName->currentFont().family();
    mergeFormat([family](QTextCharFormat &f) { f.setFontFamilies({family}); });
}

void TFormQHelpers::dxBarComboFontSizeChange()
{
    if (FUpdating)
        return;
    // A blank combo converts to 0, which is no valid point size and is skipped.
    const int size = dxBarComboFontSize->currentText().toInt();
    if (size > 0)
        mergeFormat([size](QTextCharFormat &f) { f.setFontPointSize(size); });
}

// Starts from the editor's current font and, when accepted, applies the whole font chosen, family
// and styles included, not just its size.
void TFormQHelpers::dxBarComboFontSizeClick()
{
    if (!m_editor)
        return;
    QFontDialog dialog(m_editor->currentFont(), this);
    if (qv::ui::Dialogs::instance().exec(&dialog) == QDialog::Accepted) {
        const QFont font = dialog.selectedFont();
        mergeFormat([font](QTextCharFormat &f) { f.setFont(font); });
    }
}

void TFormQHelpers::dxBarComboFontColorChange()
{
    QColor colour = dxBarComboFontColor->currentData().value<QColor>();
    // Invalid means the custom entry, the only one without data. Cancelling the dialog leaves the
    // text as it was.
    if (!colour.isValid()) {
        QColorDialog dialog(this);
        if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
            return;
        colour = dialog.selectedColor();
    }
    mergeFormat([colour](QTextCharFormat &f) { f.setForeground(colour); });
}

void TFormQHelpers::dxBarDBNavInsert1Click()
{
    dxBarDBNavigator->append();
}

// There is one navigator dock, so lending it again takes it away from the previous panel and
// points its buttons at the new source.
void TFormQHelpers::lendNavigator(QWidget *panel, qv::data::DataSource *source)
{
    dxBarDBNavigator->setDataSource(source);
    dxBarDockControlDBNavigaror->setParent(panel);
    // Only a box layout can take the dock at its top. In a panel with another layout, or none, it
    // is a plain child that no layout places.
    if (auto *box = qobject_cast<QBoxLayout *>(panel->layout()))
        box->insertWidget(0, dxBarDockControlDBNavigaror);
    dxBarDockControlDBNavigaror->show();
}
