#pragma once

#include "tools/assistant/assistantquery.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QLabel;
class QWebChannel;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace qv::assistant {

// Where the assistant window takes its page, its database and its folders from.
struct AssistantSetup
{
    qv::data::Connection *connection = nullptr;
    QString dataFolder;  // cfg.ini lives here; downloads never land here
    QUrl page;           // deploy.ini [Asistente] Direccion; empty: no assistant
    QString downloads;   // deploy.ini [Asistente] Descargas, or the user's download folder
    QueryLimits limits;

    static AssistantSetup fromDataModule();
};

} // namespace qv::assistant

// The small always-on-top window that hosts the assistant's web page and answers its requests
// for the column list and for query results over the account's database.
class TFormQAIChat : public QWidget
{
    Q_OBJECT
public:
    explicit TFormQAIChat(QWidget *parent = nullptr);
    TFormQAIChat(qv::assistant::AssistantSetup setup, QWidget *parent = nullptr);
    ~TFormQAIChat() override;

    // The one window the program keeps: created when missing, then shown.
    static TFormQAIChat *showInstance(QWidget *parent = nullptr);

    QWebEngineView *HTML = nullptr;

    // A message the page posted, as JSON text, with the URL of the document that posted it.
    void WebMessageReceived(const QString &json, const QUrl &sender);
    // Where a download offered by the page is saved: a new file in the downloads folder.
    QString DownloadTarget(const QString &suggestedName) const;

signals:
    // The script sent to the page, for whoever watches the window (tests, the log).
    void scriptSent(const QString &script);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createBrowser();
    void NavigationCompleted(bool ok);
    void DownloadRequested(QWebEngineDownloadRequest *download);
    bool fromAssistantPage(const QUrl &sender) const;
    void sendScript(const QString &script);
    void sendDataSet(const QString &name, const QString &json);
    void writeOpenState(const QString &value) const;
    void placeOnScreen();

    qv::assistant::AssistantSetup m_setup;
    std::unique_ptr<qv::assistant::AssistantQuery> m_query;
    QWebEngineProfile *m_profile = nullptr;
    QWebChannel *m_channel = nullptr;
    QLabel *m_message = nullptr;
    bool m_ready = false;
};

namespace qv::assistant {
void registerWindowClasses();
// At start: the window opens again unless the user closed it last time.
void reopenAtStart();
} // namespace qv::assistant
