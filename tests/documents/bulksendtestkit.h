#pragma once

#include "core/datamodulemain.h"
#include "databackend.h"

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

// The real data module (reports, signing, configuration) with the signing libraries taken from
// the program's build folder, and each report request noted as "<template> <export file name>".
class SendingDataModule : public TDataModuleMain
{
public:
    bool qPreview(const QString &sReportFile, bool bExport, const QString &sFilter, const QString &sExportFile,
                  bool bPreview, const QList<qv::data::DataSet *> &dataSets, bool bPrintDialog = false) override;
    bool PDFSignature(const QString &sFileIn, const QString &sFileOut) override;

    QStringList reports;
    int signings = 0;
    QString failPrintOf;   // the export file name whose printing fails without writing anything
};

// A fresh SQLite database made as the program makes it, the data module open on it, the mail
// transport pointed at the test mail peer's plain port.
class SendingFixture
{
public:
    explicit SendingFixture(const QString &backend = QStringLiteral("sqlite"));
    ~SendingFixture();

    SendingDataModule &dm() { return *m_dm; }
    QString dataFolder() const { return m_dir.path(); }
    // How another installation would connect to the same database.
    qv::data::ConnectionParams connectionParams() const { return m_backend.params(); }
    void exec(const QString &sql, const QVariantMap &values = {});
    QVariant value(const QString &sql, const QVariantMap &values = {});
    // The text of the newest alert shown; empty when none.
    QString lastAlert() const;

private:
    QTemporaryDir m_dir;
    DataBackend m_backend;
    std::unique_ptr<SendingDataModule> m_dm;
};

// The messages of the mail peer whose subject contains `tag`.
QList<QJsonObject> mailsTagged(const QString &tag, int expected, int waitMs = 5000);

} // namespace qv::test
