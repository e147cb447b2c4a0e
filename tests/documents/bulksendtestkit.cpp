/*
 * Gives bulk-sending tests a real data module on a fresh database, with mail going to a local test
 * peer. SendingDataModule notes report requests and signings before passing them on to the real
 * code, and can make one chosen report fail. SendingFixture opens the module, points its mail
 * settings at the peer and closes the connection at the end; mailsTagged then fetches what
 * arrived.
 */
#include "bulksendtestkit.h"

#include "../forms/base/formstestkit.h"

#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "receivedmail.h"
#include "reports/tformpreview.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace qv::test {

bool SendingDataModule::qPreview(const QString &sReportFile, bool bExport, const QString &sFilter,
                                 const QString &sExportFile, bool bPreview, const QList<qv::data::DataSet *> &dataSets,
                                 bool bPrintDialog)
{
    const QString exported = QFileInfo(sExportFile).fileName();
    // Noted before the failure check, so a report made to fail is listed as well.
    reports << QFileInfo(sReportFile).fileName() + QLatin1Char(' ') + exported;
    if (!failPrintOf.isEmpty() && exported == failPrintOf)
        return false;
    return TDataModuleMain::qPreview(sReportFile, bExport, sFilter, sExportFile, bPreview, dataSets, bPrintDialog);
}

// Signs through a preview window of its own, configured from this module, with the program folder
// set to PROGRAMDIR. The counter rises per attempt, failed ones included, and the error goes to
// the test log because the caller gets just a bool.
bool SendingDataModule::PDFSignature(const QString &sFileIn, const QString &sFileOut)
{
    ++signings;
    qv::reports::TFormPreview window;
    window.Initialize(QueryConfiguracion, sPath, QString());
    qv::reports::PreviewServices services;
    services.connection = Connection;
    services.programFolder = QStringLiteral(PROGRAMDIR);
    services.configValue = [this](const QString &field) { return ConfigValue(field); };
    window.setServices(services);
    const qv::reports::SignResult result = window.PDFSignature(sFileIn, sFileOut);
    if (!result)
        qWarning("signing failed: %s", qPrintable(result.error));
    return bool(result);
}

SendingFixture::SendingFixture(const QString &backend)
    : m_backend(backend)
{
    m_dm = std::make_unique<SendingDataModule>();
    openDataModule(*m_dm, m_dir.path(), m_backend);
    // Set after the module is open, since these values belong to its configuration.
    m_dm->SetConfigValues({{QStringLiteral("SMTPServidor"), QStringLiteral("127.0.0.1")},
                           {QStringLiteral("SMTPPuerto"), mailPort("QV_SMTP_PLAIN_PORT")},
                           {QStringLiteral("SMTPTLS"), QString()},
                           {QStringLiteral("SMTPEmail"), QStringLiteral("facturas@ejemplo.es")},
                           {QStringLiteral("SMTPNombre"), QStringLiteral("Ferretería Peña")}});
}

SendingFixture::~SendingFixture()
{
    // Closed here, before the members go: the module is destroyed first and the temporary folder
    // last.
    m_dm->Connection->close();
}

void SendingFixture::exec(const QString &sql, const QVariantMap &values)
{
    m_dm->Connection->execSQL(sql, values);
}

QVariant SendingFixture::value(const QString &sql, const QVariantMap &values)
{
    return m_dm->Connection->selectValue(sql, values);
}

QString SendingFixture::lastAlert() const
{
    return lastAlertOf(*m_dm);
}

// The match is case-sensitive, and an empty tag would match every subject.
QList<QJsonObject> mailsTagged(const QString &tag, int expected, int waitMs)
{
    return receivedMails(
        [&tag](const QJsonObject &mail) { return mail.value(QStringLiteral("subject")).toString().contains(tag); }, expected,
        waitMs);
}

} // namespace qv::test
