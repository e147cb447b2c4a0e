/*
 * Builds and runs the mail composer, as a dialog for one mail or embedded for a campaign. The body
 * lives in the HTML editor or, in plain-text mode, in the memo, and bPlainText decides which one
 * Body reads. In HTML mode the memo doubles as the source view, and TabChanged copies the text
 * between the two. In massive mode the To box names a recipient query, whose current record is
 * merged into the preview. Two flags, m_changingTab and FActualizandoBarraEditor, keep changes
 * made by the code from being handled as the user's.
 */
#include "mail/tformhtmlmain.h"

#include "mail/addresslookup.h"
#include "mail/colorpickercontroller.h"
#include "mail/mailmerge.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "mail/recipientsquery.h"
#include "platform/i18n/translate.h"
#include "platform/text/ansicodepage.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ribbon.h"
#include "platform/web/safewebpage.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Upper limit in milliseconds for two waits: reading the HTML back from the editor and loading a
// merged preview.
constexpr int kEditorTimeoutMs = 5000;

// The interface language of a fixed Spanish text (not QObject::tr).
QString T(const char *text)
{
    return qv::i18n::tr(text);
}

QLineEdit *lineEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// "/tmp/a.pdf; /tmp/b.txt" becomes "a.pdf, b.txt"; empty entries are skipped.
QString fileNames(const QString &paths)
{
    QStringList names;
    for (const QString &path : paths.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names << QFileInfo(path.trimmed()).fileName();
    return names.join(QStringLiteral(", "));
}

} // namespace

// The order matters: buildRibbon connects to E and adds rows to both the main layout and the
// preview panel, so these must exist before it runs. The look-ups likewise need the boxes made by
// buildFields.
TFormHTMLMain::TFormHTMLMain(QWidget *parent, qv::data::Connection *connection)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(QStringLiteral("FormHTMLMain"));
    setWindowTitle(T("Editor"));
    resize(900, 700);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    dxRibbon1 = new qv::ui::Ribbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    layout->addWidget(dxRibbon1);

    PanelCamp = new QWidget(this);
    PanelCamp->setObjectName(QStringLiteral("PanelCamp"));
    auto *camp = new QHBoxLayout(PanelCamp);
    camp->setContentsMargins(0, 0, 0, 0);
    EditFecha = new QDateEdit(QDate::currentDate(), PanelCamp);
    EditFecha->setObjectName(QStringLiteral("EditFecha"));
    EditFecha->setCalendarPopup(true);
    EditNombre = lineEdit(QStringLiteral("EditNombre"), PanelCamp);
    EditNumero = new QSpinBox(PanelCamp);
    EditNumero->setObjectName(QStringLiteral("EditNumero"));
    EditNumero->setRange(0, 100000000);
    auto *restart = new QPushButton(qv::ui::commandIcon(QStringLiteral("edit-clear")), T("Comenzar de cero"), PanelCamp);
    connect(restart, &QPushButton::clicked, this, [this] { EditNumero->setValue(0); });
    camp->addWidget(new QLabel(T("Fecha:"), PanelCamp));
    camp->addWidget(EditFecha);
    camp->addWidget(new QLabel(T("Campaña:"), PanelCamp));
    camp->addWidget(EditNombre, 1);
    camp->addWidget(new QLabel(T("Correos enviados:"), PanelCamp));
    camp->addWidget(EditNumero);
    camp->addWidget(restart);
    // Stays hidden for a single mail; SetMassiveMode shows it.
    PanelCamp->hide();
    layout->addWidget(PanelCamp);

    m_fields = new QWidget(this);
    buildFields(m_fields);
    layout->addWidget(m_fields);

    m_bodyPanel = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(m_bodyPanel);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_body = new QStackedWidget(m_bodyPanel);
    E = new TQWebHtmlEditor(m_body);
    E->setObjectName(QStringLiteral("E"));
    cxMemoHTML = new QPlainTextEdit(m_body);
    cxMemoHTML->setObjectName(QStringLiteral("cxMemoHTML"));
    // The first widget added becomes the current one, so the composer starts on the HTML editor.
    m_body->addWidget(E);
    m_body->addWidget(cxMemoHTML);
    bodyLayout->addWidget(m_body);
    layout->addWidget(m_bodyPanel, 1);
    connect(E, &TQWebHtmlEditor::OnStateChanged, this, &TFormHTMLMain::EditorStateChanged);

    m_previewPanel = new QWidget(this);
    auto *preview = new QVBoxLayout(m_previewPanel);
    preview->setContentsMargins(0, 0, 0, 0);
    LabelPara = new QLabel(m_previewPanel);
    LabelPara->setObjectName(QStringLiteral("LabelPara"));
    LabelAsunto = new QLabel(m_previewPanel);
    LabelAsunto->setObjectName(QStringLiteral("LabelAsunto"));
    LabelAdjunto = new QLabel(m_previewPanel);
    LabelAdjunto->setObjectName(QStringLiteral("LabelAdjunto"));
    preview->addWidget(LabelPara);
    preview->addWidget(LabelAsunto);
    preview->addWidget(LabelAdjunto);
    // The preview shows merged mails, never runs what they hold, and keeps nothing.
    auto *previewProfile = new QWebEngineProfile(this);
    HTMLView = new QWebEngineView(previewProfile, m_previewPanel);
    HTMLView->setObjectName(QStringLiteral("HTMLView"));
    // This stops the scripts of the shown mail. GetHTMLView can still read the page, because it
    // runs its own script in the application world, which this setting does not cover.
    HTMLView->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    HTMLView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    MemoView = new QPlainTextEdit(m_previewPanel);
    MemoView->setObjectName(QStringLiteral("MemoView"));
    MemoView->setReadOnly(true);
    MemoView->hide();
    preview->addWidget(HTMLView, 1);
    preview->addWidget(MemoView, 1);
    m_previewPanel->hide();
    layout->addWidget(m_previewPanel, 1);

    m_sendPanel = new QWidget(this);
    auto *send = new QHBoxLayout(m_sendPanel);
    send->setContentsMargins(0, 0, 0, 0);
    send->addStretch();
    auto *sendButton = new QPushButton(qv::ui::commandIcon(QStringLiteral("mail-send")), T("Enviar"), m_sendPanel);
    sendButton->setObjectName(QStringLiteral("ButtonEnviar"));
    sendButton->setDefault(true);
    // accept makes the modal run return Accepted, which SendEmail takes as the order to send;
    // closing the window in another way counts as cancelled.
    connect(sendButton, &QPushButton::clicked, this, &QDialog::accept);
    send->addWidget(sendButton);
    layout->addWidget(m_sendPanel);

    buildRibbon();
    // Without a connection there is nothing to search, and the boxes work as plain text boxes.
    if (m_connection)
        for (QLineEdit *edit : {EditPara, EditCC, EditBCC})
            m_lookups << new AddressLookup(edit, m_connection);
    // textChanged also fires for setText, so filling the box from code updates the actions just as
    // typing does.
    connect(EditPara, &QLineEdit::textChanged, this, &TFormHTMLMain::UpdateActions);
    UpdateActions();
}

TFormHTMLMain::~TFormHTMLMain() = default;

void TFormHTMLMain::buildFields(QWidget *host)
{
    auto *form = new QFormLayout(host);
    form->setContentsMargins(0, 0, 0, 0);
    EditPara = lineEdit(QStringLiteral("EditPara"), host);
    form->addRow(T("Enviar a:"), EditPara);
    m_ccPanel = new QWidget(host);
    auto *cc = new QHBoxLayout(m_ccPanel);
    cc->setContentsMargins(0, 0, 0, 0);
    EditCC = lineEdit(QStringLiteral("EditCC"), m_ccPanel);
    EditBCC = lineEdit(QStringLiteral("EditBCC"), m_ccPanel);
    cc->addWidget(EditCC);
    cc->addWidget(EditBCC);
    form->addRow(T("CC / BCC:"), m_ccPanel);
    EditAsunto = lineEdit(QStringLiteral("EditAsunto"), host);
    form->addRow(T("Asunto:"), EditAsunto);
    // The box shows bare file names but its text keeps the full paths, separated by ";", and those
    // are what sending and opening use.
    EditAdjunto = new qv::ui::TokenEdit(host);
    EditAdjunto->setObjectName(QStringLiteral("EditAdjunto"));
    EditAdjunto->setDisplayText([](const QString &path) { return QFileInfo(path.trimmed()).fileName(); });
    connect(EditAdjunto, &qv::ui::TokenEdit::activated, this, &TFormHTMLMain::OpenAttachment);
    form->addRow(T("Adjunto:"), EditAdjunto);
}

// Creates a command as a child of the dialog. The object name has two uses: it picks the picture
// from the table, and it lets SetMassiveMode and UpdateActions find the field command later. A
// name that is not in the table is looked up with an empty picture name.
QAction *TFormHTMLMain::addAction(const QString &name, const QString &caption, std::function<void()> handler)
{
    // The colour commands draw their colour instead; the field menu's entries are field names.
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("ActionNuevo"), QStringLiteral("document-new")},
        {QStringLiteral("ActionAbrir"), QStringLiteral("document-open")},
        {QStringLiteral("ActionGuardar"), QStringLiteral("document-save")},
        {QStringLiteral("ActionCortar"), QStringLiteral("edit-cut")},
        {QStringLiteral("ActionCopiar"), QStringLiteral("edit-copy")},
        {QStringLiteral("ActionPegar"), QStringLiteral("edit-paste")},
        {QStringLiteral("ActionDeshacer"), QStringLiteral("edit-undo")},
        {QStringLiteral("ActionSeleccionar"), QStringLiteral("edit-select-all")},
        {QStringLiteral("ActionEliminar"), QStringLiteral("edit-delete")},
        {QStringLiteral("dxBarButtonBold"), QStringLiteral("format-text-bold")},
        {QStringLiteral("dxBarButtonItalic"), QStringLiteral("format-text-italic")},
        {QStringLiteral("dxBarButtonUnderline"), QStringLiteral("format-text-underline")},
        {QStringLiteral("dxBarButtonStrikeOut"), QStringLiteral("format-text-strikethrough")},
        {QStringLiteral("dxBarButtonAlignLeft"), QStringLiteral("format-justify-left")},
        {QStringLiteral("dxBarButtonAlignCenter"), QStringLiteral("format-justify-center")},
        {QStringLiteral("dxBarButtonAlignRight"), QStringLiteral("format-justify-right")},
        {QStringLiteral("dxBarButtonUnorderedList"), QStringLiteral("format-indent-more")},
        {QStringLiteral("dxBarButtonOrderedList"), QStringLiteral("format-justify-fill")},
        {QStringLiteral("ActionInsertarImagen"), QStringLiteral("insert-image")},
        {QStringLiteral("ActionInsertarEnlace"), QStringLiteral("insert-link")},
        {QStringLiteral("ActionAdjuntar"), QStringLiteral("mail-attachment")},
        {QStringLiteral("dxBarSubItemInsertarCampo"), QStringLiteral("insert-text")},
        {QStringLiteral("dxBarButtonImportanciaAlta"), QStringLiteral("mail-mark-important")},
        {QStringLiteral("dxBarButtonImportanciaBaja"), QStringLiteral("go-down")},
        {QStringLiteral("dxBarButtonConfirmar"), QStringLiteral("mail-read")},
        {QStringLiteral("ActionMemoCortar"), QStringLiteral("edit-cut")},
        {QStringLiteral("ActionMemoCopiar"), QStringLiteral("edit-copy")},
        {QStringLiteral("ActionMemoSeleccionar"), QStringLiteral("edit-select-all")},
        {QStringLiteral("ActionMemoEliminar"), QStringLiteral("edit-delete")},
        {QStringLiteral("ActionMemoDeshacer"), QStringLiteral("edit-undo")},
        {QStringLiteral("ActionMemoPegar"), QStringLiteral("edit-paste")},
        {QStringLiteral("ActionPrimero"), QStringLiteral("go-first")},
        {QStringLiteral("ActionAnterior"), QStringLiteral("go-previous")},
        {QStringLiteral("ActionSiguiente"), QStringLiteral("go-next")},
        {QStringLiteral("ActionUltimo"), QStringLiteral("go-last")},
        {QStringLiteral("ActionEnviarPrueba"), QStringLiteral("mail-send-receive")}};
    auto *action = new QAction(qv::ui::commandIcon(pictures.value(name)), caption, this);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

void TFormHTMLMain::buildRibbon()
{
    buildEditorTab();
    buildTextTab();
    buildPreviewTab();
    // Connected only after the tabs exist, because adding the first tab to a QTabWidget already
    // changes the current tab and would call TabChanged too early.
    connect(dxRibbon1->tabs(), &QTabWidget::currentChanged, this, &TFormHTMLMain::TabChanged);
    dxRibbon1->tabs()->setTabVisible(dxRibbon1TabPreview, false);
    dxRibbon1->setCurrentTab(dxRibbonEditor);
    // Set by hand, since selecting a tab that is already current emits no signal.
    m_currentTab = dxRibbonEditor;
}

void TFormHTMLMain::buildEditorTab()
{
    dxRibbonEditor = dxRibbon1->addTab(QStringLiteral("dxRibbonEditor"), T("Inicio"));
    qv::ui::RibbonGroup *file = dxRibbon1->addGroup(dxRibbonEditor, QStringLiteral("GroupArchivo"), T("Archivo"));
    // Empties the body that the current mode uses, so the handler must look at bPlainText when it
    // runs and not when the button is built.
    file->addSmallButton(addAction(QStringLiteral("ActionNuevo"), T("&Nuevo"), [this] {
        if (bPlainText)
            cxMemoHTML->clear();
        else
            E->Clear();
    }));
    file->addSmallButton(addAction(QStringLiteral("ActionAbrir"), T("&Abrir"), [this] { OpenFile(); }));
    file->addSmallButton(addAction(QStringLiteral("ActionGuardar"), T("&Guardar"), [this] { SaveFile(); }));

    qv::ui::RibbonGroup *edit = dxRibbon1->addGroup(dxRibbonEditor, QStringLiteral("GroupEdicion"), T("Edición"));
    edit->addSmallButton(addAction(QStringLiteral("ActionCortar"), T("Cortar"), [this] { E->Cut(); }));
    edit->addSmallButton(addAction(QStringLiteral("ActionCopiar"), T("Copiar"), [this] { E->Copy(); }));
    edit->addSmallButton(addAction(QStringLiteral("ActionPegar"), T("Pegar"), [this] { E->Paste(); }));
    edit->addSmallButton(addAction(QStringLiteral("ActionDeshacer"), T("Deshacer"), [this] { E->Undo(); }));
    edit->addSmallButton(addAction(QStringLiteral("ActionSeleccionar"), T("Seleccionar"), [this] { E->SelectAll(); }));
    edit->addSmallButton(addAction(QStringLiteral("ActionEliminar"), T("Eliminar"), [this] { E->Clear(); }));

    qv::ui::RibbonGroup *format = dxRibbon1->addGroup(dxRibbonEditor, QStringLiteral("GroupFormato"), T("Formato"));
    // Makes a checkable button that calls one editor command. It is also stored in m_toggles under
    // its name, which is how EditorStateChanged finds it to show the format at the cursor.
    const auto toggle = [this, format](const QString &name, const QString &caption, void (TQWebHtmlEditor::*command)()) {
        QAction *action = addAction(name, caption, [this, command] {
            if (!FActualizandoBarraEditor)
                (E->*command)();
        });
        action->setCheckable(true);
        m_toggles.insert(name, action);
        format->addSmallButton(action);
    };
    toggle(QStringLiteral("dxBarButtonBold"), T("Negrita"), &TQWebHtmlEditor::Bold);
    toggle(QStringLiteral("dxBarButtonItalic"), T("Cursiva"), &TQWebHtmlEditor::Italic);
    toggle(QStringLiteral("dxBarButtonUnderline"), T("Subrayado"), &TQWebHtmlEditor::Underline);
    toggle(QStringLiteral("dxBarButtonStrikeOut"), T("Tachado"), &TQWebHtmlEditor::StrikeOut);
    toggle(QStringLiteral("dxBarButtonAlignLeft"), T("Alinear a la izquierda"), &TQWebHtmlEditor::AlignLeft);
    toggle(QStringLiteral("dxBarButtonAlignCenter"), T("Centrar"), &TQWebHtmlEditor::AlignCenter);
    toggle(QStringLiteral("dxBarButtonAlignRight"), T("Alinear a la derecha"), &TQWebHtmlEditor::AlignRight);
    toggle(QStringLiteral("dxBarButtonUnorderedList"), T("Unordered list"), &TQWebHtmlEditor::UnorderedList);
    toggle(QStringLiteral("dxBarButtonOrderedList"), T("Ordered list"), &TQWebHtmlEditor::OrderedList);

    // The two colour commands have empty handlers, because the choices arrive through the menu
    // that TColorPickerController attaches to them.
    QAction *fontColor = addAction(QStringLiteral("dxRibbonGalleryFontColor"), T("Color de fuente"), [] {});
    QAction *paraColor = addAction(QStringLiteral("dxRibbonGalleryParaColor"), T("Color de fondo"), [] {});
    format->addSmallButton(fontColor);
    format->addSmallButton(paraColor);
    FColorPickerControllerFont = std::make_unique<TColorPickerController>(fontColor, [this](const QColor &color) {
        // An invalid colour means "no colour" and is not sent to the editor.
        if (!FActualizandoBarraEditor && color.isValid())
            E->SetTextColor(color);
    });
    FColorPickerControllerPara = std::make_unique<TColorPickerController>(paraColor, [this](const QColor &color) {
        if (!FActualizandoBarraEditor && color.isValid())
            E->SetBackgroundColor(color);
    });
    // setColor does not call the callback, so these starting colours change the glyphs and not the
    // text.
    FColorPickerControllerFont->setColor(Qt::black);
    FColorPickerControllerPara->setColor(Qt::white);

    qv::ui::RibbonGroup *insert = dxRibbon1->addGroup(dxRibbonEditor, QStringLiteral("GroupInsertar"), T("Insertar"));
    insert->addSmallButton(addAction(QStringLiteral("ActionInsertarImagen"), T("Insertar imagen"), [this] {
        const QString file = qv::ui::Dialogs::instance().openFileName(
            this, T("Insertar imagen"), QString(), T("Imágenes") + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp)"));
        if (!file.isEmpty())
            E->InsertImageDataURL(file, QStringLiteral("Imagen"));
    }));
    insert->addSmallButton(addAction(QStringLiteral("ActionInsertarEnlace"), T("Insertar enlace"), [this] {
        const std::optional<QString> url = qv::ui::Dialogs::instance().inputText(this, T("Insertar enlace"),
                                                                                  QStringLiteral("URL"), QString(),
                                                                                  QLineEdit::Normal);
        // No answer and an empty answer are treated alike: no link is inserted.
        if (url && !url->isEmpty())
            E->InsertLink(*url);
    }));
    insert->addSmallButton(addAction(QStringLiteral("ActionAdjuntar"), T("Adjuntar archivo"), [this] { AttachFile(); }));
    QAction *fields = addAction(QStringLiteral("dxBarSubItemInsertarCampo"), T("Insertar campo"), [] {});
    MenuInsertarCampo = new QMenu(this);
    fields->setMenu(MenuInsertarCampo);
    // The menu is filled each time it opens, so it follows whatever recipients are typed at that
    // moment.
    connect(MenuInsertarCampo, &QMenu::aboutToShow, this, &TFormHTMLMain::FillFieldMenu);
    fields->setVisible(false);
    insert->addSmallButton(fields);

    qv::ui::RibbonGroup *options = dxRibbon1->addGroup(dxRibbonEditor, QStringLiteral("GroupOpciones"), T("Opciones"));
    // High and low importance exclude each other, but both may be off. Unchecking the other from
    // code emits toggled and not triggered, so the two handlers do not call each other. For the
    // same reason SendEmail can set the state without running this handler.
    dxBarButtonImportanciaAlta = addAction(QStringLiteral("dxBarButtonImportanciaAlta"), T("Importancia alta"), [this] {
        if (dxBarButtonImportanciaAlta->isChecked())
            dxBarButtonImportanciaBaja->setChecked(false);
    });
    dxBarButtonImportanciaBaja = addAction(QStringLiteral("dxBarButtonImportanciaBaja"), T("Baja importancia"), [this] {
        if (dxBarButtonImportanciaBaja->isChecked())
            dxBarButtonImportanciaAlta->setChecked(false);
    });
    dxBarButtonConfirmar = addAction(QStringLiteral("dxBarButtonConfirmar"), T("Confirmación de lectura"), [] {});
    for (QAction *action : {dxBarButtonImportanciaAlta, dxBarButtonImportanciaBaja, dxBarButtonConfirmar}) {
        action->setCheckable(true);
        options->addSmallButton(action);
    }

    // The boxes of the font, the size and the zoom sit in a bar of their own under the ribbon.
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("BarFormato"));
    auto *font = new QFontComboBox(bar);
    font->setObjectName(QStringLiteral("dxBarFontNameCombo"));
    connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        // The flag is needed here: setCurrentFont in EditorStateChanged emits this same signal,
        // and without the test moving the cursor would reapply a font to the text.
        if (!FActualizandoBarraEditor)
            E->SetFontName(f.family());
    });
    auto *size = new QSpinBox(bar);
    size->setObjectName(QStringLiteral("dxBarSizeCombo"));
    size->setRange(8, 96);
    // Set before the signal is connected, so the starting size is not sent to the editor as a
    // command.
    size->setValue(16);
    connect(size, &QSpinBox::valueChanged, this, [this](int pixels) {
        // The box clamps to 8..96. If the editor reports 120, the box shows 96, and this test
        // keeps that 96 from being written back into the text.
        if (FActualizandoBarraEditor)
            return;
        E->SetFontSize(pixels);
        // Typing or clicking in the box took the focus; this gives it back to the text.
        E->FocusEditor();
    });
    auto *zoom = new QSlider(Qt::Horizontal, bar);
    zoom->setObjectName(QStringLiteral("dxZoomTrackBar"));
    zoom->setRange(50, 200);
    zoom->setValue(100);
    zoom->setMaximumWidth(160);
    // No guard is needed, because EditorStateChanged does not touch the zoom.
    connect(zoom, &QSlider::valueChanged, E, &TQWebHtmlEditor::SetZoom);
    bar->addWidget(font);
    bar->addWidget(size);
    bar->addSeparator();
    bar->addWidget(new QLabel(T("Zoom"), bar));
    bar->addWidget(zoom);
    // Position 0 is the ribbon, so the bar lands right below it and above the campaign panel. The
    // cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, bar);
}

void TFormHTMLMain::buildTextTab()
{
    dxRibbon1TabHTML = dxRibbon1->addTab(QStringLiteral("dxRibbon1TabHTML"), T("Sólo texto"));
    qv::ui::RibbonGroup *memo = dxRibbon1->addGroup(dxRibbon1TabHTML, QStringLiteral("GroupMemo"), T("Edición"));
    // These commands work on the memo in both modes. In HTML mode the memo holds the source, and
    // its changes reach the editor when the user goes back to the editor tab.
    memo->addSmallButton(addAction(QStringLiteral("ActionMemoCortar"), T("Cortar"), [this] { cxMemoHTML->cut(); }));
    memo->addSmallButton(addAction(QStringLiteral("ActionMemoCopiar"), T("Copiar"), [this] { cxMemoHTML->copy(); }));
    memo->addSmallButton(addAction(QStringLiteral("ActionMemoSeleccionar"), T("Seleccionar"), [this] { cxMemoHTML->selectAll(); }));
    memo->addSmallButton(addAction(QStringLiteral("ActionMemoEliminar"), T("Eliminar"), [this] {
        cxMemoHTML->textCursor().removeSelectedText();
    }));
    memo->addSmallButton(addAction(QStringLiteral("ActionMemoDeshacer"), T("Deshacer"), [this] { cxMemoHTML->undo(); }));
    memo->addSmallButton(addAction(QStringLiteral("ActionMemoPegar"), T("Pegar"), [this] { cxMemoHTML->paste(); }));
}

void TFormHTMLMain::buildPreviewTab()
{
    dxRibbon1TabPreview = dxRibbon1->addTab(QStringLiteral("dxRibbon1TabPreview"), T("Vista previa"));
    qv::ui::RibbonGroup *move = dxRibbon1->addGroup(dxRibbon1TabPreview, QStringLiteral("GroupNavegar"), T("Destinatarios"));
    // The numbers 0 to 3 are the codes that MoveRecipient switches on: first, previous, next and
    // last.
    move->addSmallButton(addAction(QStringLiteral("ActionPrimero"), T("Primero"), [this] { MoveRecipient(0); }));
    move->addSmallButton(addAction(QStringLiteral("ActionAnterior"), T("Anterior"), [this] { MoveRecipient(1); }));
    move->addSmallButton(addAction(QStringLiteral("ActionSiguiente"), T("Siguiente"), [this] { MoveRecipient(2); }));
    move->addSmallButton(addAction(QStringLiteral("ActionUltimo"), T("Último"), [this] { MoveRecipient(3); }));
    qv::ui::RibbonGroup *test = dxRibbon1->addGroup(dxRibbon1TabPreview, QStringLiteral("GroupPrueba"), T("Prueba"));
    test->addSmallButton(addAction(QStringLiteral("ActionEnviarPrueba"), T("Enviar email de prueba"), [this] { SendTestEmail(); }));

    auto *bar = new QWidget(m_previewPanel);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    dxBarEditPos = new QSpinBox(bar);
    dxBarEditPos->setObjectName(QStringLiteral("dxBarEditPos"));
    dxBarEditPos->setRange(0, 100000000);
    // The starting text stands only until DataSetOpExecute writes the real row count.
    dxBarStaticPosicion = new QLabel(T("de 10000"), bar);
    dxBarStaticPosicion->setObjectName(QStringLiteral("dxBarStaticPosicion"));
    cxBarEditItemEmailTest = lineEdit(QStringLiteral("cxBarEditItemEmailTest"), bar);
    row->addWidget(dxBarEditPos);
    row->addWidget(dxBarStaticPosicion);
    row->addStretch();
    row->addWidget(new QLabel(T("Email de prueba:"), bar));
    row->addWidget(cxBarEditItemEmailTest);
    // Placed above the address, subject and attachment labels; this needs the panel's layout,
    // which the constructor makes before it calls buildRibbon.
    static_cast<QVBoxLayout *>(m_previewPanel->layout())->insertWidget(0, bar);
}

void TFormHTMLMain::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The editor is started on showing and not in the constructor, so a composer used without its
    // dialog does not start it.
    E->Initialize();
    // The composer opens 900 pixels wide, so it is maximised on a screen offering, say, 800. When
    // embedded it is not a window, and the host decides its size.
    if (isWindow() && screen() && width() > screen()->availableGeometry().width())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormHTMLMain::EmbedIn(QWidget *host)
{
    // Qt::Widget removes the dialog's window flags, so it becomes an ordinary child. setParent
    // also hides the widget, which is why show() has to follow.
    setParent(host, Qt::Widget);
    if (host->layout())
        host->layout()->addWidget(this);
    show();
}

void TFormHTMLMain::SetHTML(const QString &HTMLCode)
{
    E->SetHTML(HTMLCode);
}

QString TFormHTMLMain::GetHTML()
{
    // Waits for the editor's answer within the limit. Reading may throw TQWebHtmlEditorError, so
    // callers of this method and of Body must be ready to catch it.
    return E->GetHTMLSync(kEditorTimeoutMs);
}

QString TFormHTMLMain::Body()
{
    return bPlainText ? cxMemoHTML->toPlainText() : GetHTML();
}

// Switches between an HTML mail and a plain-text one. In plain text the editor tab disappears and
// the text tab takes over its caption "Inicio"; in HTML the same tab is the source view. Existing
// text is not converted or moved between the two widgets, so set the mode before filling the body,
// as SendEmail does.
void TFormHTMLMain::SetEditorMode(bool bHTML)
{
    bPlainText = !bHTML;
    QTabWidget *tabs = dxRibbon1->tabs();
    tabs->setTabVisible(dxRibbonEditor, bHTML);
    tabs->setTabText(dxRibbon1TabHTML, bHTML ? T("Sólo texto") : T("Inicio"));
    if (bPlainText) {
        cxMemoHTML->setFont(QFont(QStringLiteral("Consolas"), 11));
        E->setEnabled(false);
        m_body->setCurrentWidget(cxMemoHTML);
        // The tab change is made under the flag so that TabChanged does not run, and m_currentTab
        // is therefore updated by hand.
        m_changingTab = true;
        dxRibbon1->setCurrentTab(dxRibbon1TabHTML);
        m_changingTab = false;
        m_currentTab = dxRibbon1TabHTML;
    } else {
        E->setEnabled(true);
        // The visible widget follows the tab: the memo if the source tab is open, otherwise the
        // editor.
        m_body->setCurrentWidget(m_currentTab == dxRibbon1TabHTML ? static_cast<QWidget *>(cxMemoHTML) : E);
    }
}

// Turns the composer into the campaign editor: campaign data, field menu and preview come in,
// while the send button, the copy boxes and the source tab go away. The flag is set first because
// UpdateActions at the end returns at once without it.
void TFormHTMLMain::SetMassiveMode()
{
    bMassiveMode = true;
    dxRibbon1->quickAccess()->hide();
    dxRibbon1->applicationButton()->hide();
    dxRibbon1->tabs()->setTabVisible(dxRibbon1TabHTML, false);
    PanelCamp->show();
    m_sendPanel->hide();
    m_ccPanel->hide();
    if (QAction *fields = findChild<QAction *>(QStringLiteral("dxBarSubItemInsertarCampo")))
        fields->setVisible(true);
    // The To box takes a table or a SELECT now, not addresses.
    qDeleteAll(m_lookups);
    // The deleted look-ups must leave the list too, or it would keep dangling pointers.
    m_lookups.clear();
    EditPara->setPlaceholderText(QStringLiteral("CLIENTES / PROVEEDORES"));
    m_recipientsSql.clear();
    m_lastRecipientsText.clear();
    UpdateActions();
}

// Returns the SQL for the typed recipients, rebuilt only when the text differs from the last one
// seen. "CLIENTES" gives "SELECT * FROM CLIENTES". A blank box gives an empty string, which the
// callers read as "no recipients".
QString TFormHTMLMain::RecipientsSQL()
{
    const QString text = EditPara->text();
    if (text != m_lastRecipientsText) {
        m_lastRecipientsText = text;
        m_recipientsSql = text.trimmed().isEmpty() ? QString() : qv::mail::RecipientsSql(text);
    }
    return m_recipientsSql;
}

// Runs on every change of the To box but does its work only in massive mode. The preview tab and
// the field menu depend on there being some text, not on the query being valid; a bad query shows
// up when it is opened.
void TFormHTMLMain::UpdateActions()
{
    if (!bMassiveMode)
        return;
    const bool recipients = !EditPara->text().trimmed().isEmpty();
    dxRibbon1->tabs()->setTabVisible(dxRibbon1TabPreview, recipients);
    if (QAction *fields = findChild<QAction *>(QStringLiteral("dxBarSubItemInsertarCampo")))
        fields->setEnabled(recipients);
    // Called for its effect on the stored SQL; the result is not needed here.
    RecipientsSQL();
}

QStringList TFormHTMLMain::FieldNames()
{
    const QString sql = RecipientsSQL();
    if (sql.isEmpty() || !m_connection)
        return {};
    qv::data::Query query(m_connection);
    query.setSQL(sql);
    // One row is enough, since only the column names are wanted. A refused or failing query throws
    // DatabaseError, which FillFieldMenu turns into a message.
    qv::mail::openRecipients(query, 1);
    return query.fieldNames();
}

void TFormHTMLMain::FillFieldMenu()
{
    // Cleared before the checks, so that a blank box or a failing query leaves an empty menu and
    // not the columns of an earlier query.
    MenuInsertarCampo->clear();
    if (EditPara->text().trimmed().isEmpty())
        return;
    QStringList columns;
    try {
        columns = FieldNames();
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
        return;
    }
    for (const QString &column : columns)
        connect(MenuInsertarCampo->addAction(column), &QAction::triggered, this, [this, column] { InsertField(column); });
}

// Inserts a tag in the form MergeFields looks for: column "Nombre" gives "[Nombre]". With the
// focus in the subject the tag is added at its end; otherwise it goes to the cursor of the memo,
// if that is visible, or to the editor.
void TFormHTMLMain::InsertField(const QString &column)
{
    const QString tag = QLatin1Char('[') + column + QLatin1Char(']');
    if (EditAsunto->hasFocus())
        EditAsunto->setText(EditAsunto->text() + tag);
    else if (cxMemoHTML->isVisible())
        cxMemoHTML->insertPlainText(tag);
    else
        E->InsertText(tag);
}

// Opens the recipient query for the preview and moves to its first row. Having no connection or no
// recipients is reported with the same exception type as a database failure, so TabChanged needs a
// single handler.
void TFormHTMLMain::OpenPreview()
{
    const QString sql = RecipientsSQL();
    if (!m_connection || sql.isEmpty())
        throw qv::data::DatabaseError(T("No hay destinatarios."));
    // One query object serves every preview and belongs to the dialog; it is closed before it gets
    // the new SQL.
    if (!pDSPreview)
        pDSPreview = new qv::data::Query(m_connection, this);
    pDSPreview->close();
    pDSPreview->setSQL(sql);
    // A cap of 0 reads all recipients, which the "de N" label and the move to the last one need.
    qv::mail::openRecipients(*pDSPreview, 0);
    pDSPreview->first();
}

// Merges the record into subject and body and shows the body. sSubject is changed in place and is
// not escaped, as it is plain text. Without a data set nothing changes.
void TFormHTMLMain::PreviewData(const qv::data::Query *pDS, QString &sSubject, const QString &sBody)
{
    if (!pDS)
        return;
    sSubject = qv::mail::MergeFields(sSubject, *pDS, false);
    // Values are escaped here only for an HTML mail: "A&B" becomes "A&amp;B". In plain text the
    // merge leaves it alone, and the whole body is escaped once when it is wrapped in "<pre>", so
    // nothing is escaped twice.
    const QString body = qv::mail::MergeFields(sBody, *pDS, !bPlainText);
    // The preview is read back (GetHTMLView) right after: wait, within limits, until it is shown.
    QEventLoop shown;
    // Connected before setHtml starts the load, so the signal cannot be missed. The timer ends the
    // wait if the load does not finish.
    connect(HTMLView, &QWebEngineView::loadFinished, &shown, &QEventLoop::quit);
    QTimer::singleShot(kEditorTimeoutMs, &shown, &QEventLoop::quit);
    HTMLView->setHtml(bPlainText ? QStringLiteral("<pre>") + body.toHtmlEscaped() + QStringLiteral("</pre>") : body);
    // The nested event loop handles other events, which may delete the form; the guarded pointer
    // tells whether MemoView can still be used.
    QPointer<TFormHTMLMain> self(this);
    shown.exec();
    if (self)
        MemoView->setPlainText(body);
}

// Redraws the preview for the current recipient: position, merged subject and body, and the
// labels. It is called after the query is opened and after each move, and does nothing while no
// query is open.
void TFormHTMLMain::DataSetOpExecute()
{
    if (!pDSPreview || !pDSPreview->isActive())
        return;
    dxBarEditPos->setValue(pDSPreview->recNo());
    dxBarStaticPosicion->setText(QStringLiteral(" de ") + QString::number(pDSPreview->recordCount()));
    QString body;
    try {
        body = Body();
    } catch (const TQWebHtmlEditorError &e) {
        // Called from the ribbon and the recipient buttons: the error is told, never thrown on.
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
        return;
    }
    QString subject = EditAsunto->text();
    // Merging works on the local copy of the subject, so the edit box keeps its tags for the next
    // recipient.
    PreviewData(pDSPreview, subject, body);
    const qv::data::Field *email = pDSPreview->findField(QStringLiteral("Email"));
    // The query may be any table or SELECT, so the column "Email" can be missing; the label is
    // then empty, as it is for a query without rows.
    LabelPara->setText(email && !pDSPreview->isEmpty() ? email->asString() : QString());
    LabelAsunto->setText(subject);
    LabelAdjunto->setText(fileNames(EditAdjunto->text()));
}

// Reads back the HTML shown in the preview. The script's answer arrives through the event loop, so
// the method keeps processing events, with pauses of 10 ms, until the answer is there or the time
// is up. A timeout returns an empty string without a message; an answer that is not text shows an
// error.
QString TFormHTMLMain::GetHTMLView(int ATimeoutMS)
{
    // The answer may come after the wait gave up: it lands in state that outlives the wait.
    struct Answer
    {
        bool arrived = false;
        bool failed = false;
        QString html;
    };
    // The callback holds its own reference, so an answer arriving after the return writes to live
    // memory.
    auto answer = std::make_shared<Answer>();
    QPointer<TFormHTMLMain> self(this);
    HTMLView->page()->runJavaScript(QStringLiteral("document.documentElement.innerHTML;"), QWebEngineScript::ApplicationWorld,
                                    [answer](const QVariant &value) {
                                        answer->arrived = true;
                                        answer->failed = value.typeId() != QMetaType::QString;
                                        answer->html = answer->failed ? QString() : value.toString();
                                    });
    QElapsedTimer clock;
    clock.start();
    while (!answer->arrived && clock.elapsed() < ATimeoutMS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Processing events can destroy the form, and after that no member may be touched.
        if (!self)
            return {};
        if (!answer->arrived)
            QThread::msleep(10);
    }
    if (answer->failed)
        qv::ui::Dialogs::error(this, windowTitle(), T("Error al ejecutar el script."));
    return answer->html;
}

// Brings the panels and the body in line with the chosen tab. m_currentTab still holds the tab
// being left, and that decides the direction in which the text is copied. Entering the preview can
// be refused; the other tabs are accepted at once.
void TFormHTMLMain::TabChanged(int tab)
{
    if (m_changingTab)
        return;
    const int previous = m_currentTab;
    // Goes back to the former tab; the flag keeps the signal of that change from entering this
    // method again.
    const auto refuse = [this, previous] {
        m_changingTab = true;
        dxRibbon1->setCurrentTab(previous);
        m_changingTab = false;
    };
    if (tab == dxRibbon1TabPreview) {
        if (RecipientsSQL().isEmpty()) {
            refuse();
            return;
        }
        try {
            // Opened before any panel is switched, so a failing query leaves the screen as it was.
            OpenPreview();
        } catch (const qv::data::DatabaseError &e) {
            // The tab is put back before the message appears, so the user does not see an empty
            // preview behind it.
            refuse();
            qv::ui::Dialogs::error(this, windowTitle(), e.message());
            return;
        }
        m_currentTab = tab;
        m_previewPanel->show();
        m_bodyPanel->hide();
        m_fields->hide();
        // Both views are filled for each recipient, but only the one for the current mode is
        // shown.
        MemoView->setVisible(bPlainText);
        HTMLView->setVisible(!bPlainText);
        DataSetOpExecute();
        return;
    }
    m_currentTab = tab;
    m_previewPanel->hide();
    m_bodyPanel->show();
    m_fields->show();
    PanelCamp->setVisible(bMassiveMode);
    // In plain-text mode the memo is the body itself and already in place, so there is nothing to
    // copy.
    if (bPlainText)
        return;
    const bool source = tab == dxRibbon1TabHTML;
    m_body->setCurrentWidget(source ? static_cast<QWidget *>(cxMemoHTML) : E);
    E->setEnabled(!source);
    if (previous == dxRibbon1TabHTML && tab == dxRibbonEditor) {
        // Leaving the source tab writes the text back only if it differs from the snapshot taken
        // on entry, so just looking at the source does not reload the editor.
        if (cxMemoHTML->toPlainText() != m_snapshot)
            E->SetHTML(cxMemoHTML->toPlainText());
        return;
    }
    try {
        // If the reading throws, neither the snapshot nor the memo has been changed yet, so the
        // two still match each other.
        m_snapshot = GetHTML();
        cxMemoHTML->setPlainText(m_snapshot);
    } catch (const TQWebHtmlEditorError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
    }
}

// Shows the format at the cursor in the toolbar. The flag stays raised throughout, because setting
// the font and size boxes emits the same signals as the user's choice and would otherwise send
// commands back to the editor.
void TFormHTMLMain::EditorStateChanged(TQWebHtmlEditor *, const TQWebEditorState &AState)
{
    FActualizandoBarraEditor = true;
    const std::pair<const char *, bool> states[] = {
        {"dxBarButtonBold", AState.Bold},          {"dxBarButtonItalic", AState.Italic},
        {"dxBarButtonUnderline", AState.Underline}, {"dxBarButtonStrikeOut", AState.StrikeOut},
        {"dxBarButtonAlignLeft", AState.AlignLeft}, {"dxBarButtonAlignCenter", AState.AlignCenter},
        {"dxBarButtonAlignRight", AState.AlignRight}, {"dxBarButtonUnorderedList", AState.UnorderedList},
        {"dxBarButtonOrderedList", AState.OrderedList}};
    for (const auto &[name, on] : states)
        if (QAction *action = m_toggles.value(QLatin1String(name)))
            action->setChecked(on);
    if (auto *font = findChild<QFontComboBox *>(QStringLiteral("dxBarFontNameCombo")))
        font->setCurrentFont(QFont(AState.FontName));
    // A size of 0 or less is not shown, and the box keeps its last value.
    if (auto *size = findChild<QSpinBox *>(QStringLiteral("dxBarSizeCombo")); size && AState.FontSize > 0)
        size->setValue(AState.FontSize);
    // A colour text not in "#RRGGBB" form turns into an invalid colour, and the glyph becomes an
    // empty frame.
    FColorPickerControllerFont->setColor(TColorPickerController::fromHtml(AState.TextColor));
    FColorPickerControllerPara->setColor(TColorPickerController::fromHtml(AState.BackgroundColor));
    FActualizandoBarraEditor = false;
}

// Moves the open preview query and redraws; any code other than 0, 1 or 2 goes to the last
// recipient.
void TFormHTMLMain::MoveRecipient(int how)
{
    if (!pDSPreview || !pDSPreview->isActive())
        return;
    switch (how) {
    case 0: pDSPreview->first(); break;
    case 1: pDSPreview->prior(); break;
    case 2: pDSPreview->next(); break;
    default: pDSPreview->last(); break;
    }
    DataSetOpExecute();
}

void TFormHTMLMain::SendTestEmail()
{
    // Subject and body are taken from the preview, already merged, so the test mail carries what
    // is on screen. The attachments come from the edit box, because the label shows only names and
    // not paths. The sending itself is left to whoever receives the signal.
    emit testEmailRequested(cxBarEditItemEmailTest->text(), LabelAsunto->text(), GetHTMLView(), EditAdjunto->text());
}

void TFormHTMLMain::AttachFile()
{
    const QString file = qv::ui::Dialogs::instance().openFileName(this, T("Adjuntar archivo"), QString(),
                                                                  T("Todos los archivos") + QStringLiteral(" (*)"));
    if (file.isEmpty())
        return;
    // Adds to the list, so files attached earlier stay.
    EditAdjunto->addValue(file);
}

void TFormHTMLMain::OpenAttachment(const QString &path)
{
    const QString file = path.trimmed();
    // The existence check comes first, so the user is not asked for consent to open a file that is
    // not there.
    if (!QFileInfo(file).isFile())
        return qv::ui::Dialogs::warning(this, windowTitle(), T("No se encuentra el archivo %1").arg(file));
    // The list may come from the caller's data: the system's program for the file's type runs
    // only when the user agrees, as for a link field.
    if (!qv::web::agreesToOpenFile(this, file))
        return;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        qv::ui::Dialogs::warning(this, windowTitle(), T("No se puede abrir el archivo %1").arg(file));
}

void TFormHTMLMain::OpenFile()
{
    const QString filter = bPlainText ? T("Archivos de texto") + QStringLiteral(" (*.txt)")
                                      : T("Archivos html") + QStringLiteral(" (*.htm *.html)");
    const QString name = qv::ui::Dialogs::instance().openFileName(this, T("&Abrir"), QString(), filter);
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        qv::ui::Dialogs::error(this, windowTitle(), file.errorString());
        return;
    }
    const QByteArray data = file.readAll();
    if (!bPlainText) {
        // HTML files are read as UTF-8, the encoding in which SaveFile writes them.
        E->SetHTML(QString::fromUtf8(data));
        return;
    }
    // A byte-order mark says how the text is written; without one it is the system's code page.
    auto decoder = QStringDecoder::decoderForHtml(data);
    // The three marks are those of UTF-8 and of UTF-16 in its two byte orders. The test is needed
    // because decoderForHtml also answers for data without a mark, and such a file has to go
    // through the system code page.
    const bool marked = data.startsWith("\xEF\xBB\xBF") || data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF");
    cxMemoHTML->setPlainText(marked && decoder.isValid() ? QString(decoder.decode(data)) : qv::text::fromAnsi(data));
}

void TFormHTMLMain::SaveFile()
{
    const QString filter = bPlainText ? T("Archivos de texto") + QStringLiteral(" (*.txt)")
                                      : T("Archivos html") + QStringLiteral(" (*.htm *.html)");
    // Named after the subject, in the user's documents.
    const QString suggested =
        qv::ui::suggestedFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), EditAsunto->text(),
                              bPlainText ? QStringLiteral("txt") : QStringLiteral("htm"));
    QString name = qv::ui::Dialogs::instance().saveFileName(this, T("&Guardar"), suggested, filter);
    if (name.isEmpty())
        return;
    // "carta" becomes "carta.txt" or "carta.htm" according to the mode; a name that has a suffix
    // is kept as typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += bPlainText ? QStringLiteral(".txt") : QStringLiteral(".htm");
    QByteArray data;
    try {
        if (bPlainText) {
            // toAnsi gives no value when the text does not fit the code page. The UTF-8 mark
            // written in that case is the one OpenFile looks for, so the text reads back
            // correctly.
            const std::optional<QByteArray> ansi = qv::text::toAnsi(cxMemoHTML->toPlainText());
            // A letter the code page lacks would be lost: such a text is saved as UTF-8 with its mark.
            data = ansi ? *ansi : QByteArray("\xEF\xBB\xBF") + cxMemoHTML->toPlainText().toUtf8();
        } else {
            data = QByteArray("\xEF\xBB\xBF") + GetHTML().toUtf8();
        }
    } catch (const TQWebHtmlEditorError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
        return;
    }
    // The data is complete before the file is opened, and QSaveFile replaces the old file only on
    // commit. A failure in the editor or on the disk therefore leaves an existing file untouched.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        qv::ui::Dialogs::error(this, windowTitle(), file.errorString());
}
