/*
 * Answers the requests of the script function library by forwarding them to one data module,
 * usually in a single call whose result goes back unchanged. The work done here is limited to
 * lookups by name, a default for the decimals, and checks that the tax-register engine and the
 * signing certificate are present. The host keeps no state besides its reference to the module:
 * values such as the account user are read from the module at each call, so the answers follow its
 * start-up.
 */
#include "core/datamodulescripthost.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/services/cloudblobs.h"
#include "core/services/tqemail.h"
#include "platform/data/query.h"
#include "platform/script/scripterror.h"
#include "platform/ui/alertwindow.h"
#include "taxregister/datasetdocumento.h"
#include "taxregister/tqverifactu.h"

#include <QApplication>
#include <QBuffer>


QObject *DataModuleScriptHost::owner()
{
    return &m_dm;
}

QList<QPair<QString, QObject *>> DataModuleScriptHost::namedObjects()
{
    QList<QPair<QString, QObject *>> objects;
    // The order of names here is the order of the result. A name without a matching child is left
    // out, so callers get a shorter list, not null entries.
    for (const char *name : {"QueryConfiguracion", "QueryCalendario", "QueryBancos", "Query", "QueryFormasPago",
                             "QueryPaises", "QueryProvincias", "QueryUsuario", "QR1", "QR2", "QR3", "QR4", "QR5",
                             "QR6", "QR7", "QR8", "QueryCombo"}) {
        const QString n = QString::fromLatin1(name);
        // Searches direct children only, so an object of the same name deeper in the module's tree
        // is not picked up.
        if (QObject *o = m_dm.findChild<QObject *>(n, Qt::FindDirectChildrenOnly))
            objects.append({n, o});
    }
    return objects;
}

QStringList DataModuleScriptHost::listWindowClasses() const
{
    QStringList names;
    for (const QString &name : ClassRegistry::names()) {
        // Matches the text anywhere in the registered name, with case, so prefixed or suffixed
        // variants of that class name are listed too.
        if (name.contains(QLatin1String("TQDBFormList")))
            names << name;
    }
    return names;
}

QWidget *DataModuleScriptHost::mainWindow() const
{
    // The window is found by the object name the TFormMain constructor sets; changing it there
    // makes this return null.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("FormMain"))
            return w;
    }
    return nullptr;
}

QString DataModuleScriptHost::productName() const
{
    return m_dm.sSoftware;
}

QString DataModuleScriptHost::dataFolder() const
{
    return m_dm.sPath;
}

QString DataModuleScriptHost::localize(const QString &sValue, const QString &sLang) const
{
    return m_dm.qLocalize(sValue, sLang);
}

int DataModuleScriptHost::totalDecimals() const
{
    const QVariant decimals = m_dm.ConfigValue(QStringLiteral("DecimalesTotalMoneda"));
    // The 2 applies when the configuration gives no valid value; a stored 0 stays 0.
    return decimals.isValid() ? decimals.toInt() : 2;
}

QString DataModuleScriptHost::nextDataBaseId(const QString &sTable, const QString &sField, const QString &sContains)
{
    return m_dm.qGetNextDataBaseId(sTable, sField, sContains);
}

void DataModuleScriptHost::alert(const QString &caption, const QString &text, int image)
{
    m_dm.dxAlertWindowManager->show(caption, text, image);
}

void DataModuleScriptHost::showMessage(const QString &text)
{
    m_dm.qShowMessage(text);
}

void DataModuleScriptHost::showBusy()
{
    m_dm.qShowAnimate(true);
}

std::optional<QString> DataModuleScriptHost::fillVars(const qv::data::DataSet &dataSet, const QString &sText)
{
    return m_dm.FillVars(dataSet, sText);
}

bool DataModuleScriptHost::saveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *pDSM,
                                   const qv::data::DataSet *pDSD1, const qv::data::DataSet *pDSD2)
{
    return m_dm.SaveLog(sOper, sText, pDSM, pDSD1, pDSD2);
}

bool DataModuleScriptHost::generarRegistro(const qv::data::DataSet &dataSet, bool bTicket, const QString &sSubsano,
                                           const QString &sRechazo, int nErrorId)
{
    // Without an engine the answer is false and no document is built from the data set.
    if (!m_dm.qVeriFactu)
        return false;
    return m_dm.qVeriFactu->GenerarRegistro(verifactu::DataSetDocumento(dataSet), bTicket, sSubsano, sRechazo, nErrorId);
}

QString DataModuleScriptHost::downloadBlob(const QString &sBlobId, const QString &sFileName)
{
    // The storage user is the module's sWLUser, which start-up fills after connecting, so
    // downloads belong after that step.
    return DownloadBlob(m_dm.AzureConnectionInfo(), m_dm.sWLUser, sBlobId, sFileName);
}

std::unique_ptr<QBuffer> DataModuleScriptHost::downloadBlobStream(const QString &sBlobId)
{
    return DownloadBlobStream(m_dm.AzureConnectionInfo(), m_dm.sWLUser, sBlobId);
}

bool DataModuleScriptHost::hasSigningCertificate() const
{
    const QVariant blob = m_dm.ConfigValue(QStringLiteral("FirmaCertificadoBlob"));
    // Both parts must be present: a certificate without a password counts as none. The password is
    // read only once the blob has passed its tests.
    return blob.isValid() && !blob.isNull() && !m_dm.ConfigValue(QStringLiteral("FirmaCertificadoPassword")).toString().isEmpty();
}

bool DataModuleScriptHost::xmlSignature(const QString &sFileIn, const QString &sFileOut)
{
    return m_dm.XMLSignature(sFileIn, sFileOut);
}

bool DataModuleScriptHost::sendEmail(const QString &sTo, const QString &sSubject, const QString &sBody,
                                     const QString &sFiles, bool bDialog)
{
    return m_dm.SendEmail(sTo, sSubject, sBody, sFiles, bDialog);
}
