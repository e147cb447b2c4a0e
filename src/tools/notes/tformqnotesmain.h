#pragma once

#include <QMainWindow>
#include <QMessageBox>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTextEdit;
class QToolBar;
class TFormQHelpers;

namespace qv::ui {
class Ribbon;
}

// "Notas": one rich-text editor for the notes file of the data folder (or any RTF the user
// opens), with file, font, paragraph, clipboard and edit commands and the three save questions.
class TFormQNotesMain : public QMainWindow
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
public:
    explicit TFormQNotesMain(QWidget *parent = nullptr);

    // The notes file: data folder + "/qnotas.rtf".
    static QString notesFile();
    // A new notepad on the notes file (loaded when it exists), freed when closed.
    static TFormQNotesMain *openNotes(QWidget *parent);
    // At start: when the notes file holds text, the notepad on it shown modally; else nothing.
    static TFormQNotesMain *showStartupNotes(QWidget *parent);

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &fileName);
    QTextEdit *Editor() const { return RichEdit; }
    // The file's name without folder, as the window's document name.
    QString documentName() const { return m_documentName; }

    bool OpenFile(const QString &AFileName = QString());
    QMessageBox::StandardButton QuerySaveFile();
    bool SaveFile(bool ASaveAs);
    void SetModified(bool Value);
    void ShowItems(bool AShow);
    // Reads an RTF file into the editor; a file that cannot be read is told and leaves the editor as it was.
    bool loadFile(const QString &fileName);

    // The two status bars (ribbon and plain); panel 0 caret, 1 file, 2 modified marker.
    QStatusBar *dxRibbonStatusBar1 = nullptr;
    QStatusBar *StatusBar = nullptr;
    QString statusText(int bar, int panel) const;

    qv::ui::Ribbon *dxRibbon1 = nullptr;
    QToolBar *BarManagerBarPlain = nullptr;
    QMenu *PopupMenu = nullptr;
    QMenu *RecentMenu = nullptr;
    QAction *dxBarButtonNuevo = nullptr, *dxBarButtonAbrir = nullptr, *dxBarButtonGuardar = nullptr,
            *dxBarButtonImprimir = nullptr, *dxBarButtonPegar = nullptr, *dxBarButtonCortar = nullptr,
            *dxBarButtonCopiar = nullptr, *dxBarButtonSeleccionarTodo = nullptr, *dxBarButtonEliminar = nullptr,
            *dxBarButtonDeshacer = nullptr, *dxBarButtonSalir = nullptr;
    // The quick-access copies of "Nuevo", "Abrir" and "Guardar".
    QAction *dxBarButtonNuevoQA = nullptr, *dxBarButtonAbrirQA = nullptr, *dxBarButtonGuardarQA = nullptr;
    TFormQHelpers *formatBars() const { return m_format; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QAction *command(const char *name, const QString &caption, const QKeySequence &key = {});
    void createCommands();
    void createRibbon();
    void createStatusBars();
    void createEditorMenu();
    void dxBarButtonNuevoClick();
    void dxBarButtonImprimirClick();
    void RichEditSelectionChange();
    void RichEditChange();
    void setPanel(int panel, const QString &text);
    void addRecent(const QString &path);
    QString dialogFilter() const;
    // Where the file dialogs start: the user's documents.
    static QString documentsFolder();
    // The document's name, or what an unnamed note is called.
    QString shownName() const;
    // Asks before the editor's content is replaced; false when the user stopped it.
    bool mayDiscard(const QString &question);

    QTextEdit *RichEdit = nullptr;
    TFormQHelpers *m_format = nullptr;
    QString m_fileName;
    QString m_documentName;
};
