#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWebEngineView;

// The about box: version, installation number and, with the tax register on, the responsible
// declaration of the invoicing system.
class TFormAcercaDe : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAcercaDe(QWidget *parent = nullptr);

    // The address of the declaration document for a version (deploy.ini [Maker] Declaration
    // followed by the version and ".pdf"); empty when the deployment names no base address.
    static QString declarationAddress(const QString &version);
    // The text of eula.es.txt: UTF-8, or the Windows code page when it is not valid UTF-8.
    static QString noticeText(const QByteArray &bytes);

public slots:
    void ImageLogoClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    QWidget *buildAboutPage();
    QWidget *buildUserPage();
    QWidget *buildDeclarationPage();

    QTabWidget *m_pages = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_version = nullptr;
    QPlainTextEdit *m_notice = nullptr;
    QLineEdit *m_installation = nullptr;
    QLabel *m_declarationMissing = nullptr;
    QWebEngineView *m_declaration = nullptr; // made only when the page is shown
    QWidget *m_declarationPage = nullptr;
};
