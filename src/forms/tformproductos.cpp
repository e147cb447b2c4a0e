/*
 * Builds the product editor and keeps three things in step: the record's fields, the formatting
 * bars around the description, and the retail price. Changes to price, VAT or discount arrive
 * through the master source's dataChange signal and lead to a new TOTAL. In the description, the
 * bars write formats to Editor, and each cursor move runs EditorSelectionChange, which copies the
 * format back to the bars with FUpdating set so that the copy does not count as a user's choice.
 * The default font passes through the RTF section of cfg.ini, written by ButtonDefClick and read
 * when a form is built.
 */
#include "forms/tformproductos.h"

#include "core/datamodulemain.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/dblookupcombo.h"
#include "forms/base/dbeditors.h"
#include "forms/documentstab.h"
#include "forms/editorkit.h"
#include "forms/productprices.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/ini/inifile.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/layoutcontrol.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QTextBlock>
#include <QTextList>
#include <QHash>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A colour as the configuration files keep it: red + green × 256 + blue × 65536.
int colorValue(const QColor &c)
{
    // For example red 255, green 128, blue 0 gives 255 + 32768 = 33023.
    return c.red() + c.green() * 256 + c.blue() * 65536;
}

// Inverse of colorValue: 33023 splits into red 33023 & 0xFF = 255, green (33023 >> 8) & 0xFF = 128
// and blue 0.
QColor colorOf(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// These swatches are also what EditorSelectionChange searches for the selection's colour; text in
// another colour leaves the box without a choice.
const Qt::GlobalColor kColors[] = {Qt::black, Qt::darkRed,  Qt::darkGreen, Qt::darkYellow, Qt::darkBlue, Qt::darkMagenta,
                                   Qt::darkCyan, Qt::gray, Qt::darkGray, Qt::red, Qt::green, Qt::yellow,
                                   Qt::blue, Qt::magenta, Qt::cyan, Qt::white};

} // namespace

TFormProductos::TFormProductos(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("FormProductos"));
    setWindowTitle(QStringLiteral("Productos y servicios"));
    qv::forms::addMasterSource(*this);
    qv::ui::LayoutGroup *page = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupGeneral"), QStringLiteral("Datos generales"));
    qv::forms::addEdit(*this, QStringLiteral("ID_PRODUCTOS"), QStringLiteral("Código:"), page);
    qv::forms::addMemo(*this, QStringLiteral("Nombre"), QStringLiteral("Nombre:"), page)->setMaximumHeight(60);
    m_clase = qv::forms::addLookup(*this, QStringLiteral("Clase"), QStringLiteral("Clase:"), nullptr, {}, {}, page);
    // The lookup has no query behind it, so its choices are put in here, each text serving as both
    // caption and data. The empty first entry lets a product have no class.
    for (const char *clase : {"", "Bien", "Servicio", "Suplido", "Tasa", "Recargo financiero"})
        m_clase->addItem(QString::fromUtf8(clase), QString::fromUtf8(clase));
    // Must follow addMasterSource, since the editor binds to that source, and come before the next
    // statement, which places the PanelContent made here.
    createDescription();
    dxLayoutControl->addItem(QStringLiteral("LayoutPanelContent"), QString(), PanelContent,
                             dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupDescripcion"), QStringLiteral("Descripción"),
                                                       qv::ui::LayoutGroup::Kind::Box, page));
    // Price, VAT, discount and retail price on one line.
    qv::ui::LayoutGroup *venta = dxLayoutControl->addGroup(
        QStringLiteral("dxLayoutGroupVentaLinea"), QString(), qv::ui::LayoutGroup::Kind::Row,
        dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupVenta"), QStringLiteral("Datos de venta"),
                                  qv::ui::LayoutGroup::Kind::Box, page));
    qv::forms::addEdit(*this, QStringLiteral("Precio"), QStringLiteral("Precio:"), venta);
    qv::forms::addEdit(*this, QStringLiteral("IVA"), QStringLiteral("IVA:"), venta);
    qv::forms::addEdit(*this, QStringLiteral("Descuento"), QStringLiteral("Descuento:"), venta);
    qv::forms::addEdit(*this, QStringLiteral("TOTAL"), QStringLiteral("PVP:"), venta)->setReadOnly(true);
    Documentos = new qv::forms::DocumentsTab(*this);
    qv::forms::addCloseButtons(*this);
    // Reacts only to the three inputs of the retail price. TOTAL is not among them, so the write
    // made by recomputeTotal does not start another round. A change reported without a field is
    // ignored.
    connect(dataSourceMaster(), &qv::data::DataSource::dataChange, this, [this](qv::data::Field *f) {
        static const QStringList inputs{QStringLiteral("Precio"), QStringLiteral("IVA"), QStringLiteral("Descuento")};
        if (f && inputs.contains(f->fieldName(), Qt::CaseInsensitive))
            recomputeTotal();
    });

    TDataModuleMain &dm = qv::forms::dm();
    // Without UsarRTF, FormShow hides the whole description group, so the editor's mode, font and
    // bars need no setting up.
    if (!dm.ConfigValue(QStringLiteral("UsarRTF")).toBool())
        return;
    Editor->setPlainMode(dm.ConfigValue(QStringLiteral("RTFPlano")).toBool());
    // Plain mode has no formatting, so the stored font is applied, and both bars are shown, only
    // for rich text.
    if (!Editor->plainMode())
        applyDefaultFont();
    BarParrafo->setVisible(!Editor->plainMode());
    BarFuente->setVisible(!Editor->plainMode());
}

QToolButton *TFormProductos::addFormatButton(QToolBar *bar, const QString &name, const QString &caption)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(caption);
    // Keyed by caption, not by object name, so a changed caption also needs its entry here
    // changed. A caption without an entry, or an icon that cannot be found, leaves a button with
    // text only.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("Negrita"), QStringLiteral("format-text-bold")},
        {QStringLiteral("Cursiva"), QStringLiteral("format-text-italic")},
        {QStringLiteral("Subrayado"), QStringLiteral("format-text-underline")},
        {QStringLiteral("Izquierda"), QStringLiteral("format-justify-left")},
        {QStringLiteral("Centro"), QStringLiteral("format-justify-center")},
        {QStringLiteral("Derecha"), QStringLiteral("format-justify-right")},
        {QStringLiteral("Viñetas"), QStringLiteral("format-indent-more")}};
    if (const QIcon picture = qv::ui::commandIcon(pictures.value(caption)); !picture.isNull())
        button->setIcon(picture);
    // Checkable, so that clicked carries the new state as its bool and EditorSelectionChange can
    // show the format by pressing the button.
    button->setCheckable(true);
    bar->addWidget(button);
    return button;
}

// Makes the bars and the editor and connects them. The index into m_style and m_align is fixed by
// the arrays below and EditorSelectionChange relies on it: bold, italic, underline, then left,
// right, centre.
void TFormProductos::createDescription()
{
    PanelContent = new QWidget;
    PanelContent->setObjectName(QStringLiteral("PanelContent"));
    BarParrafo = new QToolBar(QStringLiteral("Párrafo"), PanelContent);
    BarParrafo->setObjectName(QStringLiteral("BarParrafo"));
    BarFuente = new QToolBar(QStringLiteral("Fuente"), PanelContent);
    BarFuente->setObjectName(QStringLiteral("BarFuente"));
    Editor = new qv::forms::DBRichEdit(PanelContent);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setBinding(dataSourceMaster(), QStringLiteral("Descripcion"));

    const char *const styles[] = {"Negrita", "Cursiva", "Subrayado"};
    for (int i = 0; i < 3; ++i) {
        m_style[i] = addFormatButton(BarParrafo, QStringLiteral("Button") + QString::fromLatin1(styles[i]), QString::fromLatin1(styles[i]));
        // Uses clicked and not toggled because clicked comes only from the user; the setChecked
        // calls in EditorSelectionChange would otherwise reformat the text.
        connect(m_style[i], &QToolButton::clicked, this, [this, i](bool on) {
            QTextCharFormat format;
            if (i == 0)
                format.setFontWeight(on ? QFont::Bold : QFont::Normal);
            else if (i == 1)
                format.setFontItalic(on);
            else
                format.setFontUnderline(on);
            // The format holds just the one property set above, so merging it leaves the
            // selection's font, size and colour as they are.
            Editor->mergeCurrentCharFormat(format);
        });
    }
    // Tags as stored with the paragraph: left 0, right 1, centre 2.
    const std::pair<const char *, Qt::Alignment> aligns[] = {{"Izquierda", Qt::AlignLeft}, {"Derecha", Qt::AlignRight},
                                                             {"Centro", Qt::AlignHCenter}};
    for (int i = 0; i < 3; ++i) {
        m_align[i] = addFormatButton(BarParrafo, QStringLiteral("Button") + QString::fromLatin1(aligns[i].first),
                                     QString::fromLatin1(aligns[i].first));
        connect(m_align[i], &QToolButton::clicked, this, [this, i, align = aligns[i].second](bool on) {
            // Releasing a pressed button returns the paragraph to the left.
            Editor->setAlignment(on ? align : Qt::AlignLeft);
            // The three buttons are not an exclusive group and an alignment change does not move
            // the cursor, so the bar is refreshed by hand. Clicking Izquierda on a left-aligned
            // paragraph would otherwise leave it released.
            EditorSelectionChange();
            Q_UNUSED(i)
        });
    }
    m_bullets = addFormatButton(BarParrafo, QStringLiteral("ButtonVinetas"), QStringLiteral("Viñetas"));
    connect(m_bullets, &QToolButton::clicked, this, [this](bool on) {
        QTextCursor cursor = Editor->textCursor();
        if (on) {
            cursor.createList(QTextListFormat::ListDisc);
        } else if (QTextList *list = cursor.currentList()) {
            // Takes only the cursor's paragraph out of the list; the other items stay bulleted.
            list->remove(cursor.block());
            // Read after the removal, because a paragraph leaving a list keeps the list's indent
            // as its own. Only the indent is reset, so alignment and other settings of the
            // paragraph survive.
            QTextBlockFormat plain = cursor.blockFormat();
            plain.setIndent(0);
            cursor.setBlockFormat(plain);
        }
    });

    cxFontNameComboBox = new QFontComboBox(BarFuente);
    cxFontNameComboBox->setObjectName(QStringLiteral("cxFontNameComboBox"));
    cxFontNameComboBox->setMaxVisibleItems(8);
    BarFuente->addWidget(cxFontNameComboBox);
    cxFontSizeComboBox = new QComboBox(BarFuente);
    cxFontSizeComboBox->setObjectName(QStringLiteral("cxFontSizeComboBox"));
    cxFontSizeComboBox->setEditable(true);
    // Suggestions only: the box is editable, and the handler below takes any positive whole
    // number.
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        cxFontSizeComboBox->addItem(QString::number(size));
    BarFuente->addWidget(cxFontSizeComboBox);
    cxColorComboBox = new QComboBox(BarFuente);
    cxColorComboBox->setObjectName(QStringLiteral("cxColorComboBox"));
    cxColorComboBox->setToolTip(QStringLiteral("Color del texto:"));
    cxColorComboBox->setMaxVisibleItems(8);
    for (Qt::GlobalColor c : kColors) {
        QPixmap swatch(16, 16);
        swatch.fill(c);
        // The colour travels as item data, which the handler reads back and EditorSelectionChange
        // looks up; the visible text is empty.
        cxColorComboBox->addItem(QIcon(swatch), QString(), QColor(c));
    }
    BarFuente->addWidget(cxColorComboBox);
    ButtonDef = new QToolButton(BarFuente);
    ButtonDef->setObjectName(QStringLiteral("ButtonDef"));
    ButtonDef->setText(QStringLiteral("Def"));
    BarFuente->addWidget(ButtonDef);

    // The boxes are connected only after they are filled, since adding the first item already
    // changes the current one and would set a format on the editor.
    connect(cxFontNameComboBox, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        if (!FUpdating)
            Editor->setFontFamily(font.family());
    });
    connect(cxFontSizeComboBox, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        bool ok = false;
        const int size = text.toInt(&ok);
        // A size that is not a whole number leaves the selection as it is.
        if (!FUpdating && ok && size > 0)
            Editor->setFontPointSize(size);
    });
    connect(cxColorComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index −1 means no swatch is chosen, which is how a colour outside the palette is shown;
        // it must not be applied to the text.
        if (!FUpdating && index >= 0)
            Editor->setTextColor(cxColorComboBox->itemData(index).value<QColor>());
    });
    connect(ButtonDef, &QToolButton::clicked, this, &TFormProductos::ButtonDefClick);
    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TFormProductos::EditorSelectionChange);

    auto *layout = new QVBoxLayout(PanelContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BarParrafo);
    layout->addWidget(BarFuente);
    layout->addWidget(Editor);
}

// Reading and saving the default font both take the path from here, so they always work on the
// same file.
QString TFormProductos::cfgFile() const
{
    return qv::forms::dm().sPath + QStringLiteral("/cfg.ini");
}

// Sets the starting font of the editor from cfg.ini. Called from the constructor only, so a
// default saved later takes effect in the next form that is built.
void TFormProductos::applyDefaultFont()
{
    const qv::ini::IniFile cfg(cfgFile());
    QString name = cfg.readString(QStringLiteral("RTF"), QStringLiteral("FontName"), QStringLiteral("Arial"));
    int size = cfg.readInteger(QStringLiteral("RTF"), QStringLiteral("FontSize"), 10);
    // A key that is present but blank does not trigger the fallback given to readString, hence the
    // second test.
    if (name.isEmpty())
        name = QStringLiteral("Arial");
    // QFont needs a point size above zero.
    if (size <= 0)
        size = 10;
    QFont font(name);
    font.setPointSize(size);
    // The document font covers text that has no font of its own, while the current font and colour
    // below apply to what is typed next.
    Editor->document()->setDefaultFont(font);
    Editor->setCurrentFont(font);
    Editor->setTextColor(colorOf(cfg.readInteger(QStringLiteral("RTF"), QStringLiteral("FontColor"), 0)));
}

// Saves each property on its own and only when the selection has it, so a text without an explicit
// size, for example, leaves the stored FontSize alone. Does nothing unless rich text is in use.
void TFormProductos::ButtonDefClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    if (!dm.ConfigValue(QStringLiteral("UsarRTF")).toBool() || dm.ConfigValue(QStringLiteral("RTFPlano")).toBool())
        return;
    const QTextCharFormat format = Editor->currentCharFormat();
    qv::ini::IniFile cfg(cfgFile());
    // Takes the first family named in the format and falls back to the resolved font when the
    // format names none.
    const QString family = format.fontFamilies().toStringList().value(0, format.font().family());
    if (!family.isEmpty())
        cfg.writeString(QStringLiteral("RTF"), QStringLiteral("FontName"), family);
    // An unset point size reads as 0 and is skipped. A fractional one is rounded, 10.5 to 11,
    // because the file keeps whole numbers.
    if (const int size = qRound(format.fontPointSize()); size > 0)
        cfg.writeInteger(QStringLiteral("RTF"), QStringLiteral("FontSize"), size);
    // Black (0) is the default colour: it leaves a stored colour as it is.
    const int color = format.hasProperty(QTextFormat::ForegroundBrush) ? colorValue(format.foreground().color()) : 0;
    if (color > 0)
        cfg.writeInteger(QStringLiteral("RTF"), QStringLiteral("FontColor"), color);
}

void TFormProductos::EditorSelectionChange()
{
    // The blockers silence the three boxes and FUpdating makes their handlers do nothing. Without
    // them, showing the format at the cursor would write it back to the text as if the user had
    // picked it.
    const QSignalBlocker b1(cxFontNameComboBox), b2(cxFontSizeComboBox), b3(cxColorComboBox);
    FUpdating = true;
    const QTextCharFormat format = Editor->currentCharFormat();
    cxFontNameComboBox->setCurrentFont(format.font());
    cxFontSizeComboBox->setCurrentText(QString::number(qRound(format.fontPointSize())));
    // Gives −1 for a colour that is not a swatch, which clears the box. Text without a colour of
    // its own has a black default brush and so matches the black swatch.
    const int colorIndex = cxColorComboBox->findData(format.foreground().color());
    cxColorComboBox->setCurrentIndex(colorIndex);
    // Weights heavier than bold also press the button.
    m_style[0]->setChecked(format.fontWeight() >= QFont::Bold);
    m_style[1]->setChecked(format.fontItalic());
    m_style[2]->setChecked(format.fontUnderline());
    m_bullets->setChecked(Editor->textCursor().currentList() != nullptr);
    // Drops the vertical flags so that only the horizontal alignment is compared.
    const Qt::Alignment align = Editor->alignment() & Qt::AlignHorizontal_Mask;
    // Left is whatever is neither right nor centred, so a justified paragraph also shows as left.
    m_align[0]->setChecked(!(align & (Qt::AlignRight | Qt::AlignHCenter)));
    m_align[1]->setChecked(bool(align & Qt::AlignRight));
    m_align[2]->setChecked(bool(align & Qt::AlignHCenter));
    FUpdating = false;
}

// Writes the retail price into the record, from where the read-only PVP box gets it. Does nothing
// without an open record or when the data set has no TOTAL field.
void TFormProductos::recomputeTotal()
{
    qv::data::DataSet *record = dataSourceMaster()->dataSet();
    if (!record || !record->isActive() || !record->findField(QStringLiteral("TOTAL")))
        return;
    // The discount goes over as the record holds it, unlike price and VAT, which are made numbers
    // first, so productTotal decides what a missing discount means.
    const double total = qv::forms::productTotal(record->value(QStringLiteral("Precio")).toDouble(),
                                                 record->value(QStringLiteral("IVA")).toDouble(),
                                                 record->value(QStringLiteral("Descuento")),
                                                 qv::forms::productDecimals(qv::forms::dm()));
    // The record must be in edit state before a value is set.
    record->edit();
    record->setValue(QStringLiteral("TOTAL"), total);
}

// Visibility is read from the configuration on every show, whereas the editor's mode and font are
// settled once in the constructor.
void TFormProductos::FormShow()
{
    TQDBForm::FormShow();
    TDataModuleMain &dm = qv::forms::dm();
    if (QWidget *descripcion = dxLayoutControl->findChild<QWidget *>(QStringLiteral("dxLayoutGroupDescripcion")))
        descripcion->setVisible(dm.ConfigValue(QStringLiteral("UsarRTF")).toBool());
    dxLayoutControl->item(QStringLiteral("LayoutComboClase"))->box()->setVisible(dm.ConfigValue(QStringLiteral("OtrasCantidades")).toBool());
    // The documents tab is prepared before the page hook is set, as the hook passes page changes
    // on to it.
    Documentos->FormShow();
    qv::forms::hookPages(*this, [this](const QString &page) {
        if (page == qv::forms::DocumentsTab::pageName())
            Documentos->pageShown();
    });
}
