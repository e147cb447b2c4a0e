#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QBuffer;
class QObject;
class QWidget;
namespace qv::data {
class DataSet;
}

namespace qv::script {

// What the function library needs of the running program. The data module provides it; an entry
// point the program does not have yet raises ScriptError ("no disponible"), never a silent success.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;

    // The object that owns the REST definitions (the data module).
    virtual QObject *owner() = 0;
    // The queries scripts see by name, in registration order.
    virtual QList<QPair<QString, QObject *>> namedObjects() = 0;
    // The list-window classes of the program.
    virtual QStringList listWindowClasses() const = 0;
    virtual QWidget *mainWindow() const = 0;

    virtual QString productName() const = 0;
    virtual QString dataFolder() const = 0;
    virtual QString localize(const QString &sValue, const QString &sLang) const = 0;
    // Decimals of totals, for qRound's -1.
    virtual int totalDecimals() const = 0;
    virtual QString nextDataBaseId(const QString &sTable, const QString &sField, const QString &sContains) = 0;

    // Non-modal alert of the general alert manager.
    virtual void alert(const QString &caption, const QString &text, int image) = 0;
    virtual void showMessage(const QString &text) = 0;
    // The busy pointer until the program is idle again (downloads, outside programs).
    virtual void showBusy() = 0;

    virtual std::optional<QString> fillVars(const qv::data::DataSet &dataSet, const QString &sText) = 0;
    virtual bool saveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *pDSM,
                         const qv::data::DataSet *pDSD1, const qv::data::DataSet *pDSD2) = 0;
    // False when the tax register is off; throws when the record cannot be made.
    virtual bool generarRegistro(const qv::data::DataSet &dataSet, bool bTicket, const QString &sSubsano,
                                 const QString &sRechazo, int nErrorId) = 0;

    virtual QString downloadBlob(const QString &sBlobId, const QString &sFileName) = 0;
    virtual std::unique_ptr<QBuffer> downloadBlobStream(const QString &sBlobId) = 0;

    // Whether the configuration row holds a signing certificate with its password.
    virtual bool hasSigningCertificate() const = 0;
    // False when the file could not be signed (the user has been told why).
    virtual bool xmlSignature(const QString &sFileIn, const QString &sFileOut) = 0;
    // The transport's result: true when the mail was sent (or handed to the composer and sent).
    virtual bool sendEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                           bool bDialog) = 0;
};

} // namespace qv::script
