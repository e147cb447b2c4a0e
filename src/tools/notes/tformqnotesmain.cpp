/*
 * Runs a rich-text notepad that holds one RTF document at a time. Opening, starting a new note and
 * closing first pass through a save question when the document is modified; loading and saving end
 * by clearing the modified flag. That flag lives in the text document, and its change signal leads
 * to SetModified, which drives the marker and the save actions. The ribbon and the plain bar share
 * action objects and both status bars receive the same text, so whichever pair is visible is
 * current.
 */
#include "tools/notes/tformqnotesmain.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tformqhelpers.h"
#include "platform/data/datasource.h"
#include "platform/i18n/translate.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/ribbon.h"

#include <QAction>
#include <QHash>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// Title of the message boxes; the fixed name stands in when there is no data module or its name is
// empty.
QString softwareName()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    return dm && !dm->sSoftware.isEmpty() ? dm->sSoftware : QStringLiteral("Quorvel");
}

// Callers rely on three distinct answers: Yes saves first, No goes on without saving, Cancel stops
// the operation. Yes is the default button.
QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    return qv::ui::Dialogs::instance().message(parent, icon, softwareName(), text,
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                               QMessageBox::Yes);
}

// " Línea: %3d   Columna: %3d" with each number right-aligned in three places.
QString caretText(int line, int column)
{
    QString text = qv::i18n::tr(" Línea: %3d   Columna: %3d");
    for (int value : {line, column}) {
        const qsizetype at = text.indexOf(QLatin1String("%3d"));
        // A translation with fewer placeholders ends the loop here, since replacing at -1 makes no
        // sense.
        if (at < 0)
            break;
        text.replace(at, 3, QStringLiteral("%1").arg(value, 3));
    }
    return text;
}

// Gives null when there is no main window or it holds no ribbon of that name, so callers must
// check the result.
qv::ui::Ribbon *mainRibbon()
{
    QWidget *main = qv::forms::mainWindow();
    return main ? main->findChild<qv::ui::Ribbon *>(QStringLiteral("dxRibbon1")) : nullptr;
}

} // namespace

TFormQNotesMain::TFormQNotesMain(QWidget *parent)
    : QMainWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormQNotesMain"));
    setWindowTitle(QStringLiteral("Notas"));
    setAttribute(Qt::WA_DeleteOnClose);
    RichEdit = new QTextEdit(this);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setAcceptRichText(true);
    RichEdit->setTabChangesFocus(false);
    RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    setCentralWidget(RichEdit);

    // The format bars are the shared editor's own, lent for good to this window: they act on
    // the editor they were last pointed at, and the notepad points them here once.
    m_format = new TFormQHelpers(this);
    m_format->qRTFPropertiesSelectionChange(RichEdit);

    // The order is fixed: the ribbon, the plain bar and the editor menu take the actions made by
    // createCommands, and the ribbon also takes the bars of m_format.
    createCommands();
    createRibbon();
    createStatusBars();
    createEditorMenu();

    // Connected after the bars exist, because the handlers write to the status panels and enable
    // actions. The caret can move without a selection and a selection can change on its own terms,
    // so both signals lead to the same refresh.
    connect(RichEdit, &QTextEdit::cursorPositionChanged, this, &TFormQNotesMain::RichEditSelectionChange);
    connect(RichEdit, &QTextEdit::selectionChanged, this, &TFormQNotesMain::RichEditSelectionChange);
    connect(RichEdit, &QTextEdit::textChanged, this, &TFormQNotesMain::RichEditChange);
    // Typing, undoing back to the saved state and explicit resets all reach the marker and the
    // save actions through this signal.
    connect(RichEdit->document(), &QTextDocument::modificationChanged, this, &TFormQNotesMain::SetModified);
    connect(RichEdit, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu->popup(RichEdit->viewport()->mapToGlobal(at)); });

    // The ribbon shows exactly when the main window shows its own.
    const qv::ui::Ribbon *ribbon = mainRibbon();
    // Without a main window the ribbon is used. With one whose ribbon is missing or hidden, the
    // plain tool bar and plain status bar are shown instead.
    const bool ribbonShown = !qv::forms::mainWindow() || (ribbon && ribbon->isVisible());
    dxRibbon1->setVisible(ribbonShown);
    BarManagerBarPlain->setVisible(!ribbonShown);
    dxRibbonStatusBar1->setVisible(ribbonShown);
    StatusBar->setVisible(!ribbonShown);

    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->SetMainConfig(this, true);
    resize(800, 600);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ShowItems(true);
    // Called directly because a new document is already unmodified: no change signal would come,
    // and the save actions would stay enabled.
    SetModified(false);
    RichEditSelectionChange();
}

QString TFormQNotesMain::notesFile()
{
    // The notes file keeps its one name whatever the interface language.
    TDataModuleMain *dm = TDataModuleMain::instance();
    return (dm ? dm->sPath : QString()) + QStringLiteral("/qnotas.rtf");
}

// The notepad is returned without being shown; that is left to the caller. When the notes file
// does not exist it starts unnamed, so the first save asks for a name. A file that fails to load
// is reported by loadFile and the notepad is still returned.
TFormQNotesMain *TFormQNotesMain::openNotes(QWidget *parent)
{
    auto *notes = new TFormQNotesMain(parent);
    if (QFileInfo::exists(notesFile()))
        notes->loadFile(notesFile());
    return notes;
}

TFormQNotesMain *TFormQNotesMain::showStartupNotes(QWidget *parent)
{
    // The file is read here once just to decide; a missing or unreadable one means no window and
    // no message. openNotes reads it again into the editor.
    QFile file(notesFile());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // An RTF file has markup even when the note is blank, so the test is on its plain text with
    // the surrounding white space removed.
    if (qv::richtext::plainTextFromRtf(file.readAll()).trimmed().isEmpty())
        return nullptr;
    TFormQNotesMain *notes = openNotes(parent);
    // Modality has to be set before show(); on a window already visible it would not take effect
    // until it is hidden and shown again.
    notes->setWindowModality(Qt::ApplicationModal);
    notes->show();
    return notes;
}

// Makes one action owned by the window. The object name also selects the picture, so renaming a
// command here means changing its key in the table too; a name without an entry looks up an empty
// picture name.
QAction *TFormQNotesMain::command(const char *name, const QString &caption, const QKeySequence &key)
{
    // The same picture for a command and its quick-access twin ("...QA").
    static const QHash<QString, QString> pictures = {
        {QStringLiteral("Nuevo"), QStringLiteral("document-new")},       {QStringLiteral("Abrir"), QStringLiteral("document-open")},
        {QStringLiteral("Guardar"), QStringLiteral("document-save")},    {QStringLiteral("Imprimir"), QStringLiteral("document-print")},
        {QStringLiteral("Pegar"), QStringLiteral("edit-paste")},         {QStringLiteral("Cortar"), QStringLiteral("edit-cut")},
        {QStringLiteral("Copiar"), QStringLiteral("edit-copy")},         {QStringLiteral("SeleccionarTodo"), QStringLiteral("edit-select-all")},
        {QStringLiteral("Eliminar"), QStringLiteral("edit-delete")},     {QStringLiteral("Deshacer"), QStringLiteral("edit-undo")},
        {QStringLiteral("Salir"), QStringLiteral("application-exit")}};
    // For example "dxBarButtonGuardarQA" becomes "GuardarQA", then "Guardar", which finds
    // "document-save".
    QString command = QString::fromLatin1(name).remove(QStringLiteral("dxBarButton"));
    if (command.endsWith(QLatin1String("QA")))
        command.chop(2);
    auto *a = new QAction(qv::ui::commandIcon(pictures.value(command)), caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // Adding the action to the window itself keeps its shortcut working even while the bar that
    // shows it is hidden.
    addAction(a);
    return a;
}

void TFormQNotesMain::createCommands()
{
    dxBarButtonNuevo = command("dxBarButtonNuevo", QStringLiteral("Nuevo"));
    dxBarButtonAbrir = command("dxBarButtonAbrir", QStringLiteral("Abrir"), QKeySequence(Qt::CTRL | Qt::Key_O));
    dxBarButtonGuardar = command("dxBarButtonGuardar", QStringLiteral("Guardar"), QKeySequence(Qt::CTRL | Qt::Key_S));
    dxBarButtonImprimir = command("dxBarButtonImprimir", QStringLiteral("Imprimir"));
    dxBarButtonPegar = command("dxBarButtonPegar", QStringLiteral("Pegar"), QKeySequence(Qt::CTRL | Qt::Key_V));
    dxBarButtonCortar = command("dxBarButtonCortar", QStringLiteral("Cortar"), QKeySequence(Qt::CTRL | Qt::Key_X));
    dxBarButtonCopiar = command("dxBarButtonCopiar", QStringLiteral("Copiar"), QKeySequence(Qt::CTRL | Qt::Key_C));
    dxBarButtonSeleccionarTodo =
        command("dxBarButtonSeleccionarTodo", QStringLiteral("Seleccionar todo"), QKeySequence(Qt::CTRL | Qt::Key_A));
    dxBarButtonEliminar = command("dxBarButtonEliminar", QStringLiteral("Eliminar"));
    dxBarButtonDeshacer = command("dxBarButtonDeshacer", QStringLiteral("Deshacer"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    dxBarButtonSalir = command("dxBarButtonSalir", QStringLiteral("Salir"), QKeySequence(Qt::ALT | Qt::Key_X));
    // The twins get no shortcut: the same key on two actions of one window is ambiguous, and Qt
    // would then trigger neither.
    dxBarButtonNuevoQA = command("dxBarButtonNuevoQA", QStringLiteral("Nuevo"));
    dxBarButtonAbrirQA = command("dxBarButtonAbrirQA", QStringLiteral("Abrir"));
    dxBarButtonGuardarQA = command("dxBarButtonGuardarQA", QStringLiteral("Guardar"));
    for (QAction *a : {dxBarButtonNuevo, dxBarButtonNuevoQA})
        connect(a, &QAction::triggered, this, &TFormQNotesMain::dxBarButtonNuevoClick);
    // The lambdas drop the "checked" argument of triggered and let OpenFile use its empty default,
    // which means asking for a file.
    for (QAction *a : {dxBarButtonAbrir, dxBarButtonAbrirQA})
        connect(a, &QAction::triggered, this, [this] { OpenFile(); });
    for (QAction *a : {dxBarButtonGuardar, dxBarButtonGuardarQA})
        connect(a, &QAction::triggered, this, [this] { SaveFile(false); });
    connect(dxBarButtonImprimir, &QAction::triggered, this, &TFormQNotesMain::dxBarButtonImprimirClick);
    connect(dxBarButtonPegar, &QAction::triggered, RichEdit, &QTextEdit::paste);
    connect(dxBarButtonCortar, &QAction::triggered, RichEdit, &QTextEdit::cut);
    connect(dxBarButtonCopiar, &QAction::triggered, RichEdit, &QTextEdit::copy);
    connect(dxBarButtonSeleccionarTodo, &QAction::triggered, RichEdit, &QTextEdit::selectAll);
    // Without a selection this removes nothing; the action is also disabled then by
    // RichEditSelectionChange.
    connect(dxBarButtonEliminar, &QAction::triggered, this, [this] { RichEdit->textCursor().removeSelectedText(); });
    connect(dxBarButtonDeshacer, &QAction::triggered, RichEdit, &QTextEdit::undo);
    // Leaving goes through close(), so closeEvent still asks about unsaved changes.
    connect(dxBarButtonSalir, &QAction::triggered, this, &QWidget::close);
}

void TFormQNotesMain::createRibbon()
{
    dxRibbon1 = new qv::ui::Ribbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    const int tab = dxRibbon1->addTab(QStringLiteral("dxRibbon1Tab1"), QStringLiteral("Inicio"));
    qv::ui::RibbonGroup *archivo = dxRibbon1->addGroup(tab, QStringLiteral("dxRibbon1GroupArchivo"), QStringLiteral("Archivo"));
    for (QAction *a : {dxBarButtonNuevo, dxBarButtonAbrir, dxBarButtonGuardar, dxBarButtonImprimir})
        archivo->addLargeButton(a);
    // The font and paragraph groups hold the lent bars themselves.
    const std::pair<const char *, QToolBar *> bars[] = {{"Fuente", m_format->BarManagerBarFuente},
                                                        {"Párrafo", m_format->BarManagerBarParrafo}};
    for (const auto &[caption, bar] : bars) {
        qv::ui::RibbonGroup *group = dxRibbon1->addGroup(
            tab, QStringLiteral("dxRibbon1Group") + bar->objectName(), QString::fromUtf8(caption));
        // Inserting at 0 puts the bar ahead of what the group already lays out and makes it a
        // child of the group. The cast is unchecked: it relies on the group having a box layout.
        // The bar is then shown explicitly, whatever state it arrived in.
        static_cast<QBoxLayout *>(group->layout())->insertWidget(0, bar);
        bar->setVisible(true);
    }
    qv::ui::RibbonGroup *clipboard =
        dxRibbon1->addGroup(tab, QStringLiteral("dxRibbon1GroupPortapapeles"), QStringLiteral("Portapapeles"));
    clipboard->addLargeButton(dxBarButtonPegar);
    for (QAction *a : {dxBarButtonCortar, dxBarButtonCopiar, dxBarButtonSeleccionarTodo})
        clipboard->addSmallButton(a);
    qv::ui::RibbonGroup *edition = dxRibbon1->addGroup(tab, QStringLiteral("dxRibbon1GroupEdicion"), QStringLiteral("Edición"));
    edition->addSmallButton(dxBarButtonEliminar);
    edition->addSmallButton(dxBarButtonDeshacer);
    // Quick access gets the twins, so these buttons are separate actions and their enabled state
    // has to be set along with the originals, as SetModified does for saving.
    for (QAction *a : {dxBarButtonNuevoQA, dxBarButtonAbrirQA, dxBarButtonGuardarQA})
        dxRibbon1->quickAccess()->addAction(a);
    QMenu *menu = dxRibbon1->applicationMenu();
    RecentMenu = menu->addMenu(QStringLiteral("Documentos recientes"));
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    menu->addSeparator();
    menu->addAction(dxBarButtonSalir);
    // The application button takes over the main window's picture when that ribbon exists;
    // otherwise it keeps its own.
    if (const qv::ui::Ribbon *main = mainRibbon())
        dxRibbon1->applicationButton()->setIcon(main->applicationButton()->icon());
    // The ribbon fills the menu bar's place, above the area where the plain tool bar docks.
    setMenuWidget(dxRibbon1);

    BarManagerBarPlain = addToolBar(QStringLiteral("Notas"));
    BarManagerBarPlain->setObjectName(QStringLiteral("BarManagerBarPlain"));
    // These are the same action objects as in the ribbon, so enabling or hiding one changes both
    // places at once.
    for (QAction *a : {dxBarButtonNuevo, dxBarButtonAbrir, dxBarButtonGuardar, dxBarButtonImprimir, dxBarButtonPegar,
                       dxBarButtonCortar, dxBarButtonCopiar, dxBarButtonDeshacer})
        BarManagerBarPlain->addAction(a);
}

void TFormQNotesMain::createStatusBars()
{
    auto *bottom = new QWidget(this);
    auto *rows = new QVBoxLayout(bottom);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Looping over the addresses of the members lets one body create both bars and store them;
    // comparing the address then picks the object name.
    for (QStatusBar **bar : {&dxRibbonStatusBar1, &StatusBar}) {
        *bar = new QStatusBar(bottom);
        (*bar)->setObjectName(bar == &StatusBar ? QStringLiteral("StatusBar") : QStringLiteral("dxRibbonStatusBar1"));
        (*bar)->setSizeGripEnabled(false);
        // Both bars use the names Panel0 to Panel2, so a lookup must start from one bar and not
        // from the window. Panel 1 holds the file path and takes the spare width.
        for (int panel = 0; panel < 3; ++panel) {
            auto *label = new QLabel(*bar);
            label->setObjectName(QStringLiteral("Panel%1").arg(panel));
            (*bar)->addWidget(label, panel == 1 ? 1 : 0);
        }
        rows->addWidget(*bar);
    }
    // The window's own status bar slot holds both, one of them hidden.
    auto *holder = new QStatusBar(this);
    holder->setSizeGripEnabled(false);
    holder->addWidget(bottom, 1);
    setStatusBar(holder);
}

void TFormQNotesMain::createEditorMenu()
{
    // The menu reuses the command actions, so it opens with the enabled state last set for the
    // selection and the clipboard.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (QAction *a : {dxBarButtonPegar, dxBarButtonCortar, dxBarButtonCopiar, dxBarButtonSeleccionarTodo})
        PopupMenu->addAction(a);
    PopupMenu->addSeparator();
    PopupMenu->addAction(dxBarButtonEliminar);
    PopupMenu->addAction(dxBarButtonDeshacer);
}

// Bar 0 is the ribbon's status bar and any other number the plain one. A panel that does not exist
// gives an empty text.
QString TFormQNotesMain::statusText(int bar, int panel) const
{
    const QStatusBar *status = bar == 0 ? dxRibbonStatusBar1 : StatusBar;
    const auto *label = status->findChild<QLabel *>(QStringLiteral("Panel%1").arg(panel));
    return label ? label->text() : QString();
}

// Writes to both bars, the hidden one included, so they do not drift apart. An unknown panel
// number is ignored.
void TFormQNotesMain::setPanel(int panel, const QString &text)
{
    for (QStatusBar *bar : {dxRibbonStatusBar1, StatusBar})
        if (auto *label = bar->findChild<QLabel *>(QStringLiteral("Panel%1").arg(panel)))
            label->setText(text);
}

// Changes just the name, the title and the recent list; nothing is read or written.
// "/datos/qnotas.rtf" gives the document name "qnotas.rtf" and the title "qnotas.rtf - Notas",
// while an empty name leaves "Notas" alone.
void TFormQNotesMain::setFileName(const QString &fileName)
{
    m_fileName = fileName;
    m_documentName = QFileInfo(fileName).fileName();
    setWindowTitle(m_documentName.isEmpty() ? qv::i18n::tr("Notas")
                                            : m_documentName + QStringLiteral(" - ") + qv::i18n::tr("Notas"));
    // A name whose file is not on disk yet is left out here; SaveFile adds it once it has been
    // written.
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        addRecent(fileName);
}

void TFormQNotesMain::addRecent(const QString &path)
{
    // An existing entry is dropped and made again at the top, so a path is listed once. Paths are
    // compared as plain text, so two spellings of one file are two entries. The loop runs over a
    // copy of the list, which allows removing inside it.
    for (QAction *a : RecentMenu->actions())
        if (a->data().toString() == path) {
            RecentMenu->removeAction(a);
            // Deleted later, not now: this may be the very entry whose click is still running,
            // through OpenFile, loadFile and setFileName.
            a->deleteLater();
        }
    auto *entry = new QAction(path, RecentMenu);
    entry->setData(path);
    connect(entry, &QAction::triggered, this, [this, path] { OpenFile(path); });
    // Read after the removal, so the first entry is one that stays. In an empty menu the null
    // position makes insertAction append.
    const QList<QAction *> entries = RecentMenu->actions();
    RecentMenu->insertAction(entries.isEmpty() ? nullptr : entries.first(), entry);
}

QString TFormQNotesMain::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString TFormQNotesMain::shownName() const
{
    return m_documentName.isEmpty() ? qv::i18n::tr("Nota sin título") : m_documentName;
}

QString TFormQNotesMain::dialogFilter() const
{
    return qv::i18n::tr("archivos RTF (*.RTF *.rtf);;Todos los archivos (*)");
}

bool TFormQNotesMain::loadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qv::ui::Dialogs::instance().message(this, QMessageBox::Critical, softwareName(),
                                            qv::i18n::tr("No se puede abrir el archivo %1: %2")
                                                .arg(QDir::toNativeSeparators(fileName), file.errorString()),
                                            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // The order counts: the name is set before the final refresh, because panel 1 shows
    // m_fileName, and a textChanged raised while reading would still have shown the old one.
    // Filling the document can mark it modified, so the flag is cleared afterwards.
    qv::richtext::readRtf(file.readAll(), RichEdit->document());
    setFileName(fileName);
    RichEdit->document()->setModified(false);
    ShowItems(true);
    RichEditChange();
    return true;
}

// An unmodified document passes without a question. An empty question selects the wording of
// QuerySaveFile, which quotes the document's name.
bool TFormQNotesMain::mayDiscard(const QString &question)
{
    if (!RichEdit->document()->isModified())
        return true;
    const QMessageBox::StandardButton answer =
        question.isEmpty() ? QuerySaveFile() : ask(this, QMessageBox::Question, question);
    if (answer == QMessageBox::Cancel)
        return false;
    // No goes on at once. Yes goes on only if the save worked, so a cancelled file dialog or a
    // failed write keeps the text in the editor.
    return answer != QMessageBox::Yes || SaveFile(false);
}

bool TFormQNotesMain::OpenFile(const QString &AFileName)
{
    // The save question comes before the file dialog, and cancelling that dialog still leaves the
    // editor's content in place.
    if (!mayDiscard(QString()))
        return false;
    QString name = AFileName;
    if (name.isEmpty()) {
        name = qv::ui::Dialogs::instance().openFileName(this, qv::i18n::tr("Abrir"), documentsFolder(), dialogFilter());
        if (name.isEmpty())
            return false;
    }
    return loadFile(name);
}

QMessageBox::StandardButton TFormQNotesMain::QuerySaveFile()
{
    return ask(this, QMessageBox::Question,
               qv::i18n::tr("¿Desea guardar los cambios en el achivo ") + QLatin1Char('"') + m_documentName
                   + QStringLiteral("\"?"));
}

// Returns true only when the file is written. With ASaveAs, or with no name yet, it first asks for
// one, and cancelling changes nothing.
bool TFormQNotesMain::SaveFile(bool ASaveAs)
{
    if (ASaveAs || m_fileName.isEmpty()) {
        // The file itself when saved as another, else the note's name in the user's documents.
        const QString suggested = m_fileName.isEmpty()
                                      ? QDir(documentsFolder()).filePath(shownName() + QStringLiteral(".rtf"))
                                      : m_fileName;
        QString name = qv::ui::Dialogs::instance().saveFileName(this, qv::i18n::tr("Guardar"), suggested, dialogFilter());
        if (name.isEmpty())
            return false;
        // "nota" becomes "nota.rtf" and "nota.txt" stays. "v1.2" stays as well, because "2" counts
        // as its suffix.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".rtf");
        setFileName(name);
    }
    // Written beside the file and put in its place only once whole: a full disk, a lost
    // folder or a refused write leaves the previous notes as they were.
    QSaveFile file(m_fileName);
    // Each step runs only if the one before it succeeded, so errorString() below describes the
    // step that failed. write() reports an error as -1.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(qv::richtext::writeRtf(*RichEdit->document())) >= 0
                       && file.commit();
    if (!saved) {
        qv::ui::Dialogs::instance().message(this, QMessageBox::Critical, softwareName(),
                                            qv::i18n::tr("No se puede guardar el archivo %1: %2")
                                                .arg(QDir::toNativeSeparators(m_fileName), file.errorString()),
                                            QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Needed even for a known name: a new file was not on disk when setFileName ran, and an old
    // one moves to the top.
    addRecent(m_fileName);
    // Clearing the flag raises modificationChanged, which empties the marker and disables the save
    // actions.
    RichEdit->document()->setModified(false);
    return true;
}

// Serves both as the handler of modificationChanged and as a direct call. When the flag differs,
// setting it re-enters this method through the signal; the second pass finds the flag equal to
// Value, so it goes no deeper.
void TFormQNotesMain::SetModified(bool Value)
{
    if (RichEdit->document()->isModified() != Value)
        RichEdit->document()->setModified(Value);
    setPanel(2, Value ? qv::i18n::tr("Modificado") : QString());
    for (QAction *a : {dxBarButtonGuardar, dxBarButtonGuardarQA})
        a->setEnabled(Value);
}

void TFormQNotesMain::ShowItems(bool AShow)
{
    for (QAction *a : {dxBarButtonPegar, dxBarButtonCortar, dxBarButtonCopiar, dxBarButtonSeleccionarTodo,
                       dxBarButtonEliminar, dxBarButtonDeshacer})
        a->setVisible(AShow);
    // The groups are hidden along with their actions, or their empty frames would remain in the
    // ribbon.
    for (const char *name : {"dxRibbon1GroupPortapapeles", "dxRibbon1GroupEdicion"})
        if (auto *group = dxRibbon1->findChild<QWidget *>(QString::fromLatin1(name)))
            group->setVisible(AShow);
    // The modified marker in panel 2 is left alone, as it belongs to SetModified.
    if (!AShow) {
        setPanel(0, QString());
        setPanel(1, QString());
    }
}

void TFormQNotesMain::dxBarButtonNuevoClick()
{
    if (!mayDiscard(qv::i18n::tr("¿Desea guardar los cambios en el achivo?")))
        return;
    // clear() raises textChanged while the old name is still set, so the name and the flag are
    // reset after it and the last call redraws the panels from the final state.
    RichEdit->clear();
    setFileName(QString());
    RichEdit->document()->setModified(false);
    ShowItems(true);
    RichEditChange();
}

void TFormQNotesMain::dxBarButtonImprimirClick()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
        return;
    // The job is named after the full path, which is empty for an unnamed note.
    printer.setDocName(m_fileName);
    RichEdit->print(&printer);
}

void TFormQNotesMain::RichEditSelectionChange()
{
    const QTextCursor cursor = RichEdit->textCursor();
    const QTextBlock block = cursor.block();
    // Lines as the editor wraps them would move with the window's width; paragraphs do not.
    setPanel(0, caretText(block.blockNumber() + 1, cursor.position() - block.position() + 1));
    const bool selected = cursor.hasSelection();
    dxBarButtonCopiar->setEnabled(selected);
    dxBarButtonCortar->setEnabled(selected);
    dxBarButtonEliminar->setEnabled(selected);
    // Pasting depends on what the clipboard holds, not on the selection, so it is asked of the
    // editor each time.
    dxBarButtonPegar->setEnabled(RichEdit->canPaste());
    m_format->showSelection();
}

// Redraws everything that depends on the document. loadFile, the new-note command and window
// activation call it directly, since they can change the state without a text change.
void TFormQNotesMain::RichEditChange()
{
    RichEditSelectionChange();
    // Passing the flag its own value leaves the document untouched and just brings the marker and
    // the save actions into line.
    SetModified(RichEdit->document()->isModified());
    setPanel(1, QDir::toNativeSeparators(m_fileName));
    dxBarButtonDeshacer->setEnabled(RichEdit->document()->isUndoAvailable());
}

void TFormQNotesMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Another program may have filled or emptied the clipboard meanwhile, so coming back to the
    // window rechecks whether pasting is possible. The same event type also reports losing
    // activation, which is filtered out.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RichEditChange();
}

void TFormQNotesMain::closeEvent(QCloseEvent *event)
{
    if (RichEdit->document()->isModified()) {
        const QMessageBox::StandardButton answer =
            ask(this, QMessageBox::Information,
                qv::i18n::tr("¿Desea guardar los cambios en el archivo ")
                    + (m_fileName.isEmpty() ? shownName() : QDir::toNativeSeparators(m_fileName)) + QLatin1Char('?'));
        // Ignoring the event keeps the window and its text. An accepted close frees both, so a Yes
        // whose save failed must stop here, while No falls through to the base class.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !SaveFile(false))) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}
