#pragma once

#include "mail/tqwebhtmleditor.h"
#include "platform/ui/tokenedit.h"

#include <QDialog>

#include <memory>

class QAction;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QWebEngineView;
class QWidget;

namespace qv::data {
class Connection;
class Query;
}
namespace qv::ui {
class Ribbon;
}

class AddressLookup;
class TColorPickerController;

// The HTML mail composer: the modal dialog of one outgoing mail, the campaign editor of the
// newsletters (campaign mode, subject and body merged per recipient) and the body editor
// embedded in other windows. Its body is the HTML editor control; a memo holds the HTML source
// and the body of plain-text mails.
class TFormHTMLMain : public QDialog
{
    Q_OBJECT
public:
    // `connection` runs the campaign recipients; the composer works without one otherwise.
    explicit TFormHTMLMain(QWidget *parent = nullptr, qv::data::Connection *connection = nullptr);
    ~TFormHTMLMain() override;

    // Shows the composer without border inside `host` (appended to its layout when it has one),
    // as the configuration dialog and the newsletter editor hold it.
    void EmbedIn(QWidget *host);

    void SetHTML(const QString &HTMLCode);
    // The editor's HTML, waiting at most 5 s; the editor's errors reach the caller.
    QString GetHTML();
    void SetEditorMode(bool bHTML);
    void SetMassiveMode();
    // The recipients SQL of campaign mode; empty while the To box is empty.
    QString RecipientsSQL();
    // The columns of the recipients SELECT, run read-only for one row; DatabaseError on refusal.
    QStringList FieldNames();
    // Inserts "[" + column + "]" where the user is writing: the subject when it has the focus,
    // else the memo when it is shown, else the editor's caret.
    void InsertField(const QString &column);
    // Opens the campaign recipients (read-only) for the preview; DatabaseError on refusal.
    void OpenPreview();
    void PreviewData(const qv::data::Query *pDS, QString &sSubject, const QString &sBody);
    void DataSetOpExecute();
    // The merge preview's HTML, waiting at most ATimeoutMS; empty when it does not come.
    QString GetHTMLView(int ATimeoutMS = 5000);
    // The body as it will be sent: the memo in plain-text mode, else the editor's HTML.
    QString Body();

    TQWebHtmlEditor *E = nullptr;
    bool bPlainText = false;
    bool bMassiveMode = false;
    qv::data::Query *pDSPreview = nullptr;

    QLineEdit *EditPara = nullptr;
    QLineEdit *EditCC = nullptr;
    QLineEdit *EditBCC = nullptr;
    QLineEdit *EditAsunto = nullptr;
    // The attachment paths, one token each; its text is the ";"-separated list that is stored.
    qv::ui::TokenEdit *EditAdjunto = nullptr;
    QPlainTextEdit *cxMemoHTML = nullptr;
    QAction *dxBarButtonImportanciaAlta = nullptr;
    QAction *dxBarButtonImportanciaBaja = nullptr;
    QAction *dxBarButtonConfirmar = nullptr;
    QWidget *PanelCamp = nullptr;
    QDateEdit *EditFecha = nullptr;
    QLineEdit *EditNombre = nullptr;
    QSpinBox *EditNumero = nullptr;
    QLabel *LabelPara = nullptr;
    QLabel *LabelAsunto = nullptr;
    QLabel *LabelAdjunto = nullptr;
    QSpinBox *dxBarEditPos = nullptr;
    QLabel *dxBarStaticPosicion = nullptr;
    QLineEdit *cxBarEditItemEmailTest = nullptr;
    QWebEngineView *HTMLView = nullptr;
    QPlainTextEdit *MemoView = nullptr;
    qv::ui::Ribbon *dxRibbon1 = nullptr;
    int dxRibbonEditor = -1;       // "Inicio"
    int dxRibbon1TabHTML = -1;     // "Sólo texto"
    int dxRibbon1TabPreview = -1;  // "Vista previa"
    QMenu *MenuInsertarCampo = nullptr;

signals:
    // "Enviar email de prueba": the merged preview for the test address; the owner sends it.
    void testEmailRequested(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles);

private:
    void buildFields(QWidget *host);
    void buildRibbon();
    void buildEditorTab();
    void buildTextTab();
    void buildPreviewTab();
    QAction *addAction(const QString &name, const QString &caption, std::function<void()> handler);
    void EditorStateChanged(TQWebHtmlEditor *Sender, const TQWebEditorState &AState);
    void TabChanged(int tab);
    void UpdateActions();
    void FillFieldMenu();
    void MoveRecipient(int how);
    void SendTestEmail();
    void OpenFile();
    void SaveFile();
    void AttachFile();
    // Opens an attachment with the system's program for its type, once the user agrees.
    void OpenAttachment(const QString &path);
    void showEvent(QShowEvent *event) override;

    qv::data::Connection *m_connection = nullptr;
    QStackedWidget *m_body = nullptr;     // editor or memo
    QWidget *m_fields = nullptr;          // To, CC/BCC, subject, attachments
    QWidget *m_ccPanel = nullptr;
    QWidget *m_sendPanel = nullptr;
    QWidget *m_previewPanel = nullptr;
    QWidget *m_bodyPanel = nullptr;
    QString m_lastRecipientsText;
    QString m_recipientsSql;
    QString m_snapshot;                   // the HTML put into the memo when the source view opened
    int m_currentTab = 0;
    bool m_changingTab = false;
    bool FActualizandoBarraEditor = false;
    std::unique_ptr<TColorPickerController> FColorPickerControllerFont;
    std::unique_ptr<TColorPickerController> FColorPickerControllerPara;
    QMap<QString, QAction *> m_toggles;
    QList<AddressLookup *> m_lookups;
};
