/*
 * Puts the data module behind the ScriptHost interface, so script functions reach it through
 * virtual calls without knowing its type. The module is only forward-declared here, which keeps
 * its full definition out of the files that include this header; the one inline member, the
 * constructor, needs no more than a reference.
 */
#pragma once

#include "core/script/scripthost.h"

class TDataModuleMain;

// The script function library's view of the data module: its queries, alerts, configuration,
// identifiers, audit log, storage, tax register and mail transport.
class DataModuleScriptHost : public qv::script::ScriptHost
{
public:
    // Keeps a reference to dm without copying or owning it, so the module must outlive this host.
    explicit DataModuleScriptHost(TDataModuleMain &dm)
        : m_dm(dm)
    {
    }

    // The pointer is the module the host was built with, so it is never null.
    QObject *owner() override;
    QList<QPair<QString, QObject *>> namedObjects() override;
    QStringList listWindowClasses() const override;
    QWidget *mainWindow() const override;
    QString productName() const override;
    QString dataFolder() const override;
    QString localize(const QString &sValue, const QString &sLang) const override;
    int totalDecimals() const override;
    QString nextDataBaseId(const QString &sTable, const QString &sField, const QString &sContains) override;
    void alert(const QString &caption, const QString &text, int image) override;
    void showMessage(const QString &text) override;
    void showBusy() override;
    // An optional without a value is passed on from the module as it is, and is distinct from an
    // empty text.
    std::optional<QString> fillVars(const qv::data::DataSet &dataSet, const QString &sText) override;
    bool saveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *pDSM,
                 const qv::data::DataSet *pDSD1, const qv::data::DataSet *pDSD2) override;
    bool generarRegistro(const qv::data::DataSet &dataSet, bool bTicket, const QString &sSubsano,
                         const QString &sRechazo, int nErrorId) override;
    QString downloadBlob(const QString &sBlobId, const QString &sFileName) override;
    std::unique_ptr<QBuffer> downloadBlobStream(const QString &sBlobId) override;
    bool hasSigningCertificate() const override;
    bool xmlSignature(const QString &sFileIn, const QString &sFileOut) override;
    bool sendEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                   bool bDialog) override;

private:
    TDataModuleMain &m_dm;
};
