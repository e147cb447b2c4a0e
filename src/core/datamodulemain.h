#pragma once

#include "core/localizer.h"
#include "core/translationtable.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QStandardItemModel;
struct WindowClass;
namespace qv::core {
class StandardTextTranslator;
}
namespace qv::ui {
class AlertManager;
}

// The central data module: created before the main window, owns the connection, the shared
// queries and the service objects, and carries the program's identity and data folder.
class TDataModuleMain : public QObject
{
    Q_OBJECT
public:
    explicit TDataModuleMain(QObject *parent = nullptr);
    ~TDataModuleMain() override;

    static TDataModuleMain *instance();

    QString sSoftware = QStringLiteral("Quorvel Cloud");
    QString sVersion = QStringLiteral("2026.1");
    QString sPath;            // data folder, without a trailing separator
    QString sLang;
    QString sID_IDIOMAS;
    QString sWLUser;
    QString sWLPass;
    QString sIDInstalacion;
    bool bFirstTime = false;

    // Localisation.
    QString qLocalize(const QString &sText, const QString &sForceLang = QString()) const;
    void SetLocalize(const QString &sLanguage);
    void SetMainConfig(QObject *ParentControl, bool bAll);
    // The configured words for "IVA", "NIF", "IRPF" and "Lote".
    qv::core::TaxLabels ConfigLabels() const;
    // Opens the data folder's translation table (QueryIdioma), writing the shipped one first
    // when the folder has none.
    bool OpenTranslations(QString *error);
    const qv::core::TranslationTable &Translations() const { return m_translations; }

    // A column of the configuration row; invalid while the row is not open.
    virtual QVariant ConfigValue(const QString &field) const;

    // The credential scrambler with the deployment's key.
    static QByteArray EncodeDecode(const QByteArray &text);
    static bool qIsDebug();
    static QString NetEncode(const QString &Str);

    // The window class of that name, case-insensitively, the last registration winning.
    const WindowClass *FindAnyClass(const QString &Name) const;
    // A non-modal alert captioned with the product name, centred on the main window.
    void qShowMessage(const QString &sText, int nImage = 0);
    // The busy cursor while a command runs; off again once the event loop is idle.
    void qShowAnimate(bool bShow);

    // FDMemTableGastos: the expense concepts, columns Id and texto.
    QStandardItemModel *FDMemTableGastos() const { return m_gastos; }

private:
    void createInventory();
    void createExpenseConcepts();

    qv::core::TranslationTable m_translations;
    std::unique_ptr<qv::core::StandardTextTranslator> m_standardTexts;
    qv::ui::AlertManager *m_alerts = nullptr;
    QStandardItemModel *m_gastos = nullptr;
    bool m_busy = false;
};
