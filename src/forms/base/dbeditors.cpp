/*
 * Builds specialised field editors on DataBinding: numbers, links, memos, rich text, combo boxes,
 * spin boxes, pictures and bar codes. A change in the dataset calls showValue, which loads the
 * widget; a user's action reaches the field through writeValue. Loading can raise the same Qt
 * signals as typing, so such editors use a loading flag, a signal blocker or a comparison with the
 * field to keep loaded values from being written back. Others listen to signals that Qt raises
 * only for the user's own actions.
 */
#include "forms/base/dbeditors.h"

#include "forms/base/columnpresentation.h"
#include "forms/base/editoritems.h"
#include "forms/base/editorrepository.h"
#include "forms/base/formhelpers.h"
#include "forms/base/linkopener.h"
#include "forms/base/tformqhelpers.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/i18n/translate.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "platform/ui/dialogs.h"
#include "platform/web/safewebpage.h"

#include "core/datamodulemain.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCompleter>
#include <QFileInfo>
#include <QFocusEvent>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QFrame>
#include <QSaveFile>

namespace qv::forms {

namespace {

const QColor linkColour(0, 103, 189);

void styleAsLink(QWidget *w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, linkColour);
    w->setPalette(p);
    w->setCursor(Qt::PointingHandCursor);
}


} // namespace

DBNumberEdit::DBNumberEdit(const QString &itemName, QWidget *parent)
    : DBEdit(parent)
    , m_item(itemName)
{
    // An unknown item name leaves the default alignment, and showValue then keeps to the plain
    // form.
    if (const EditorItem *item = findEditorItem(itemName))
        setAlignment(item->alignment);
}

void DBNumberEdit::showValue()
{
    const qv::data::Field *f = field();
    const EditorItem *item = findEditorItem(m_item);
    // The focused box holds the plain number that can be edited and parsed; the item's format is
    // applied only while the focus is elsewhere.
    if (!f || hasFocus() || !item)
        setText(!f ? QString() : isNumberType(f->dataType()) ? typedNumberText(f->value()) : f->asString());
    else
        setText(formatValue(*item, f->value()));
}

void DBNumberEdit::focusInEvent(QFocusEvent *event)
{
    DBEdit::focusInEvent(event);
    showValue();
}

void DBNumberEdit::focusOutEvent(QFocusEvent *event)
{
    // The base call comes first because it raises editingFinished, where DBEdit parses the typed
    // number. Calling showValue earlier would replace that text with the formatted old value.
    DBEdit::focusOutEvent(event);
    showValue();
}

// Only the hint depends on withTime; display and parsing are DBEdit's and follow the field's type.
DBDateEdit::DBDateEdit(bool withTime, QWidget *parent)
    : DBEdit(parent)
    , m_withTime(withTime)
{
    setPlaceholderText(withTime ? QStringLiteral("dd/mm/aaaa hh:mm:ss") : QStringLiteral("dd/mm/aaaa"));
}

DBLinkEdit::DBLinkEdit(QWidget *parent)
    : DBEdit(parent)
{
    styleAsLink(this);
    QAction *pick = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    pick->setObjectName(QStringLiteral("ButtonFile"));
    pick->setToolTip(qv::i18n::tr("Seleccionar archivo"));
    connect(pick, &QAction::triggered, this, &DBLinkEdit::OnLinkButtonClick);
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("ButtonPopup"));
    connect(drop, &QAction::triggered, this, &DBLinkEdit::showPopup);
    connect(this, &QLineEdit::textEdited, this, &DBLinkEdit::linkChanged);
}

void DBLinkEdit::showPopup()
{
    // The frame and its browser are made once, at the first drop-down, and reused; as children of
    // the editor they are destroyed with it.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("LinkPopup"));
        static_cast<QFrame *>(m_popup)->setFrameShape(QFrame::Box);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_browser = qv::web::newSafeWebView(m_popup, QStringLiteral("LinkPopupBrowser"));
        layout->addWidget(m_browser);
    }
    auto *view = static_cast<QWebEngineView *>(m_browser);
    // The reused browser is blanked first, so a page from an earlier drop-down does not stay when
    // the new link is neither web nor file. Such a link still opens the popup, on the blank page,
    // while a declined file returns before it is shown.
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    const LinkTarget target = classifyLink(text());
    // A file named by the data is shown only once the user agrees, as a double click opens it.
    if (target.kind == LinkTarget::Kind::File && !qv::web::agreesToOpenFile(this, target.url.toLocalFile()))
        return;
    if (target.kind == LinkTarget::Kind::Web || target.kind == LinkTarget::Kind::File)
        view->setUrl(target.url);
    // As wide as the editor, at least a readable page; kept on the editor's screen.
    const QSize size(std::max(width(), 480), 360);
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one on a screen
        // narrower than the popup, which std::clamp does not allow. On a screen spanning 0 to
        // 1919, an editor at x 1700 with a 480 wide popup gives 1919 - 480 = 1439.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        // A popup that would pass the bottom goes above the editor instead. With the screen's
        // bottom at 1079 and a 24 high editor at y 900, 924 + 360 = 1284 is too low, so the popup
        // starts at 900 - 360 = 540.
        if (at.y() + size.height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
    }
    m_popup->setGeometry(QRect(at, size));
    m_popup->show();
}

void DBLinkEdit::OnLinkButtonClick()
{
    const QString file = qv::ui::Dialogs::instance().openFileName(this, qv::i18n::tr("Seleccionar archivo"), QString(), QString());
    if (file.isEmpty())
        return;
    // setText does not raise textEdited, so neither DBEdit's handler nor the linkChanged
    // connection runs; the write and the signal are therefore made by hand.
    setText(file);
    writeValue(file);
    emit linkChanged(file);
}

void DBLinkEdit::showValue()
{
    DBEdit::showValue();
    emit linkChanged(text());
}

void DBLinkEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    DBEdit::mouseDoubleClickEvent(event);
    OpenLink(this, text());
}

DBMailEdit::DBMailEdit(QWidget *parent)
    : DBEdit(parent)
{
    styleAsLink(this);
}

void DBMailEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    DBEdit::mouseDoubleClickEvent(event);
    OpenMail(this, text());
}

DBToggle::DBToggle(QWidget *parent)
    : DBCheckBox(parent)
{
    setText(QString());
    setAttribute(Qt::WA_TranslucentBackground);
}

DBMemo::DBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , DataBinding(this)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const qv::data::Field *f = field();
        // The comparison avoids starting an edit when the text already equals the field's.
        if (f && f->asString() != toPlainText())
            writeValue(toPlainText().isEmpty() ? QVariant() : QVariant(toPlainText()));
    });
}

void DBMemo::showValue()
{
    const qv::data::Field *f = field();
    const QString text = f ? f->asString() : QString();
    // Equal text is left alone because setPlainText would reset the cursor and the undo history.
    // The blocker keeps the load from reaching the textChanged handler, which writes to the field.
    if (text != toPlainText()) {
        const QSignalBlocker blocker(this);
        setPlainText(text);
    }
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit editingFinished();
}

DBRichEdit::DBRichEdit(QWidget *parent)
    : QTextEdit(parent)
    , DataBinding(this)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // A change is posted at once, so the postValue on leaving the editor finds work only if
    // something is still marked as changed.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        m_dirty = true;
        postValue();
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (TFormQHelpers *helpers = TFormQHelpers::shared(false))
            helpers->qRTFPropertiesSelectionChange(this);
    });
}

void DBRichEdit::showValue()
{
    // Filling the document raises textChanged, which the handler ignores while this flag is set.
    // Clearing m_dirty at the end marks the document as equal to the stored value, so showing RTF
    // as plain text does not by itself rewrite the field.
    m_loading = true;
    const qv::data::Field *f = field();
    const QString stored = f ? f->asString() : QString();
    if (stored.isEmpty())
        clear();
    else if (m_plain)
        setPlainText(qv::richtext::isRtf(stored) ? qv::richtext::plainTextFromRtf(stored) : stored);
    else
        qv::richtext::readRtf(stored, document());
    m_loading = false;
    m_dirty = false;
}

void DBRichEdit::postValue()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // An empty document is stored as null; written as RTF it would leave markup in a field with no
    // text.
    if (document()->isEmpty())
        writeValue(QVariant());
    else if (m_plain)
        writeValue(toPlainText());
    else
        writeValue(QString::fromLatin1(qv::richtext::writeRtf(*document())));
}

void DBRichEdit::setPlainMode(bool on)
{
    // The mode is set before showValue reads it. Switching only shows the stored value again in
    // the new form; the field is not converted until the user edits.
    m_plain = on;
    setAcceptRichText(!on);
    showValue();
}

void DBRichEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    TFormQHelpers *helpers = TFormQHelpers::shared(false);
    // Qt has already moved the focus when this event arrives, so this is the widget that receives
    // it. Moving into the format bar or opening a popup skips qRTFOnExit, but postValue runs in
    // either case.
    const QWidget *now = QApplication::focusWidget();
    // A popup of the format bar (a font list) does not leave the editor.
    const bool inBar = helpers && now && helpers->dxBarDockControlRTF->isAncestorOf(now);
    if (helpers && event->reason() != Qt::PopupFocusReason && !inBar)
        helpers->qRTFOnExit(this);
    postValue();
}

DBComboBox::DBComboBox(const QStringList &choices, QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    addItems(choices);
    setEditable(false);
    // activated is raised only by the user's choice, so the setCurrentIndex in showValue writes
    // nothing.
    connect(this, &QComboBox::activated, this, [this](int index) { writeValue(itemText(index)); });
}

void DBComboBox::showValue()
{
    const qv::data::Field *f = field();
    // A stored text that is not among the choices selects nothing and stays in the field until the
    // user picks another.
    setCurrentIndex(f ? findText(f->asString()) : -1);
}

DBTextComboBox::DBTextComboBox(QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    // lineEdit() is null until the box is editable, so this must come before the connection to it
    // below.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // This signal comes from typing, from choosing and from loading alike; m_loading tells the
    // last one apart.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        const qv::data::Field *f = field();
        if (!m_loading && f && f->asString() != text)
            writeValue(text.isEmpty() ? QVariant() : QVariant(text));
    });
    connect(lineEdit(), &QLineEdit::editingFinished, this, &DBTextComboBox::editingFinished);
    connect(this, &QComboBox::activated, this, &DBTextComboBox::editingFinished);
}

void DBTextComboBox::setChoices(const QStringList &choices)
{
    // Filling an empty combo box selects its first item, which without the flag would be written
    // to the field as if chosen. showValue then puts the field's own text back.
    m_loading = true;
    clear();
    addItems(choices);
    m_loading = false;
    showValue();
}

void DBTextComboBox::showValue()
{
    const qv::data::Field *f = field();
    const QString text = f ? f->asString() : QString();
    if (text == currentText())
        return;
    m_loading = true;
    // Dropping the selection also empties the edit line, so the text has to be set after it. Text
    // that is not a suggestion can be shown this way.
    setCurrentIndex(-1);
    setEditText(text);
    m_loading = false;
}

DBSpinEdit::DBSpinEdit(int minimum, int maximum, QWidget *parent)
    : QSpinBox(parent)
    , DataBinding(this)
{
    setRange(minimum, maximum);
    connect(this, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_loading)
            writeValue(value);
    });
    // A box left showing a number holds that number, also where the field was empty.
    connect(this, &QSpinBox::editingFinished, this, [this] {
        // clear() empties the box but leaves value() unchanged. If the last record held 5 and this
        // one is null, typing 5 changes no value and raises no valueChanged, so the 5 is written
        // here.
        const qv::data::Field *f = field();
        if (f && f->isNull() && !text().isEmpty())
            writeValue(value());
    });
}

void DBSpinEdit::showValue()
{
    const qv::data::Field *f = field();
    m_loading = true;
    if (!f || f->isNull()) {
        clear();
    } else {
        // setValue limits the number to the range: a stored 150 in a box from 0 to 100 shows as
        // 100, and m_loading keeps that 100 from being written to the field by the load.
        setValue(f->value().toInt());
    }
    m_loading = false;
}

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    // completer() and lineEdit() are null until the box is editable, so this comes first.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    completer()->setFilterMode(Qt::MatchContains);
    completer()->setCompletionMode(QCompleter::PopupCompletion);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_loading)
            writeValue(itemData(index));
    });
    // Del clears the value.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // Other typed text only filters the list; the field changes once an entry is activated,
        // and then receives its key, not its text.
        if (text.isEmpty())
            writeValue(QVariant());
    });
}

void DBLookupComboBox::setListSource(qv::data::DataSet *list, const QString &keyField, const QString &listField)
{
    m_list = list;
    m_keyField = keyField;
    // Without a list column the keys themselves are shown.
    m_listField = listField.isEmpty() ? keyField : listField;
    reloadList();
}

void DBLookupComboBox::reloadList()
{
    m_loading = true;
    clear();
    if (m_list && m_list->isActive()) {
        // The loop moves the list dataset's own cursor, so the current record is remembered and
        // restored afterwards. A position of 0 or less is not restored.
        const int at = m_list->recNo();
        for (m_list->first(); !m_list->eof(); m_list->next())
            addItem(m_list->fieldByName(m_listField).asString(), m_list->value(m_keyField));
        if (at > 0)
            m_list->setRecNo(at);
    }
    m_loading = false;
    showValue();
}

void DBLookupComboBox::setFieldValue(const QVariant &value)
{
    // writeValue ignores the dataChange caused by its own write, so the box must be refreshed
    // explicitly.
    writeValue(value);
    showValue();
}

void DBLookupComboBox::showPopup()
{
    // Emitted before the base call so that a handler can call reloadList and the list opens with
    // the new rows.
    emit beforePopup();
    QComboBox::showPopup();
}

void DBLookupComboBox::showValue()
{
    m_loading = true;
    const qv::data::Field *f = field();
    int index = -1;
    if (f && !f->isNull())
        for (int i = 0; i < count() && index < 0; ++i)
            if (itemData(i).toString() == f->asString() || itemData(i) == f->value())
                index = i;
    setCurrentIndex(index);
    // A key missing from the list is shown as it is stored: 42 without an entry reads "42". This
    // follows setCurrentIndex because deselecting empties the edit line.
    if (index < 0)
        setEditText(f ? f->asString() : QString());
    m_loading = false;
}

DBColorComboBox::DBColorComboBox(QWidget *parent)
    : QComboBox(parent)
    , DataBinding(this)
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!m_loading)
            writeValue(itemData(index));
    });
}

void DBColorComboBox::setChoices(const QString &lines)
{
    m_loading = true;
    clear();
    for (const ChoiceDelegate::Choice &choice : colourChoices(lines)) {
        QPixmap swatch(16, 16);
        swatch.fill(choice.colour);
        // The item's data carries the number that is written to the field; the swatch and the text
        // are only for display.
        addItem(QIcon(swatch), choice.text, choice.value);
    }
    m_loading = false;
    showValue();
}

void DBColorComboBox::showValue()
{
    m_loading = true;
    const qv::data::Field *f = field();
    // A null field, or a number that is not among the choices, leaves nothing selected.
    setCurrentIndex(f && !f->isNull() ? findData(f->asInteger()) : -1);
    m_loading = false;
}

DBImage::DBImage(QWidget *parent)
    : QLabel(parent)
    , DataBinding(this)
{
    setAlignment(Qt::AlignCenter);
    // With this policy Qt builds the context menu from the widget's actions, so addAction is
    // enough to list a command.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction *copy = new QAction(qv::i18n::tr("Copiar"), this);
    copy->setObjectName(QStringLiteral("ActionCopiar"));
    connect(copy, &QAction::triggered, this, &DBImage::copyPicture);
    addAction(copy);
    QAction *save = new QAction(qv::i18n::tr("Guardar como..."), this);
    save->setObjectName(QStringLiteral("ActionGuardar"));
    connect(save, &QAction::triggered, this, &DBImage::savePicture);
    addAction(save);
    QAction *clear = new QAction(qv::i18n::tr("Eliminar"), this);
    clear->setObjectName(QStringLiteral("ActionEliminar"));
    connect(clear, &QAction::triggered, this, &DBImage::clearPicture);
    addAction(clear);
}

void DBImage::copyPicture()
{
    const qv::data::Field *f = field();
    QImage picture;
    // The picture is decoded from the field, not taken from the label. Null or undecodable bytes
    // leave the clipboard as it was.
    if (f && !f->isNull() && picture.loadFromData(f->asBytes()))
        QGuiApplication::clipboard()->setImage(picture);
}

void DBImage::savePicture()
{
    const qv::data::Field *f = field();
    const QByteArray bytes = f && !f->isNull() ? f->asBytes() : QByteArray();
    QBuffer buffer;
    buffer.setData(bytes);
    // The format is detected from the bytes themselves. An unbound or null field gives no bytes
    // and so no format, and the return below also guards the later use of f.
    const QByteArray format = QImageReader(&buffer).format();
    if (format.isEmpty())
        return; // nothing that is a picture to save
    // Named after its field, in the user's documents.
    QString target = qv::ui::Dialogs::instance().saveFileName(
        this, qv::i18n::tr("Guardar como..."),
        qv::ui::suggestedFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), f->fieldName(),
                              QString::fromLatin1(format)),
        QStringLiteral("*.") + QString::fromLatin1(format));
    if (target.isEmpty())
        return;
    if (QFileInfo(target).suffix().isEmpty())
        target += u'.' + QString::fromLatin1(format);
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves an existing file intact. The stored bytes are written unchanged, without
    // encoding the picture again.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qv::ui::Dialogs::error(this, qv::i18n::tr("Guardar como..."),
                               qv::i18n::tr("No se puede guardar el archivo %1: %2").arg(target, file.errorString()));
}

void DBImage::clearPicture()
{
    // The write's own change notice is ignored by the binding, so showValue is called to remove
    // the picture from the label.
    writeValue(QVariant());
    showValue();
}

void DBImage::showValue()
{
    const qv::data::Field *f = field();
    QPixmap picture;
    // Bytes that cannot be decoded are treated like a null field: the label is emptied, so the
    // previous record's picture does not remain.
    if (f && !f->isNull() && picture.loadFromData(f->asBytes()))
        setPixmap(picture);
    else
        clear();
}

DBBarcode::DBBarcode(qv::barcode::BarcodeKind kind, QWidget *parent)
    : QWidget(parent)
    , DataBinding(this)
    , m_kind(kind)
{
    setMinimumHeight(60);
}

void DBBarcode::showValue()
{
    const qv::data::Field *f = field();
    // The text is copied here and painting uses only this copy, so a repaint does not read the
    // dataset.
    m_value = f ? f->asString() : QString();
    update();
}

void DBBarcode::paintEvent(QPaintEvent *)
{
    if (m_value.isEmpty())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    QString error;
    // A value that cannot be drawn as this kind of code shows the reason in its place; an empty
    // value has already returned with nothing painted.
    if (!qv::barcode::paintBarcode(painter, QRectF(rect()), m_value, m_kind, &error))
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, error);
}

} // namespace qv::forms
