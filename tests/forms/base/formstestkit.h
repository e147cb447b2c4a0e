#pragma once

#include "core/datamodulemain.h"
#include "databackend.h"
#include "forms/base/tqdbformlist.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qv::data {
class Query;
}

namespace qv::test {

// The data module with the entry points of other parts recorded instead of carried out.
class RecordingDataModule : public TDataModuleMain
{
public:
    struct Log
    {
        QString oper;
        QString text;
        QVariantMap params;
        int masterRows = 0;
        int detailRows = 0; // of the first detail
    };
    bool SaveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *dDSM,
                 const qv::data::DataSet *dDSD1 = nullptr, const qv::data::DataSet *dDSD2 = nullptr) override;
    QString qVeriFactuEnviar(bool bForzar) override;
    void qVeriFactuAsistenteClaves(qv::data::DataSet *pDS) override;
    bool qPreview(const QString &sReportFile, bool bExport, const QString &sFilter, const QString &sExportFile,
                  bool bPreview, const QList<qv::data::DataSet *> &dataSets, bool bPrintDialog = false) override;
    bool SendEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sAttachment,
                   bool bDialog) override;
    void CrearAlarma(const QString &sTabla, const QString &sClave, const QString &sCampo, const QDate &dFecha,
                     const QString &sAsunto, const QString &sLugar, const QString &sCuerpo) override;
    void ExportGrid(QWidget *grid) override;
    bool OpenUrl(const QUrl &url) override;

    QList<Log> logs;
    int submissions = 0;
    QStringList calls;   // "qPreview <file> <export file>", "SendEmail <to>|<subject>|<attachment>", ...
    QStringList previewTypes;   // the "Tipo" column of each preview's second dataset, when it has one
    bool renderReports = false; // qPreview also runs the real report window (PDFs, printing)
};

// The backends as rows of a test's data table.
void addBackendRows();

// Opens `dm` on a database of `backend` made as the program makes it, `dataFolder` its data
// folder, the shipped required fields cleared.
void openDataModule(TDataModuleMain &dm, const QString &dataFolder, const DataBackend &backend);
// The same on the database `params` opens; a cfg.ini the data folder has already is kept.
void openDataModule(TDataModuleMain &dm, const QString &dataFolder, const qv::data::ConnectionParams &params);
// The text of the newest alert the data module shows; empty when none.
QString lastAlertOf(const TDataModuleMain &dm);

// A database of one backend made as the program makes it, with the data module open on it, the
// data folder a temporary folder.
class FormsFixture
{
public:
    explicit FormsFixture(const QString &backend);
    ~FormsFixture();

    RecordingDataModule &dm() { return *m_dm; }
    qv::data::Connection &db();
    const DataBackend &backend() const { return m_backend; }
    QString dataFolder() const { return m_dir.path(); }
    // The text of the newest alert shown; empty when none.
    QString lastAlert() const;
    int alertCount() const;
    // Logs a user in (QueryUsuario open on that user).
    void login(const QString &user);
    void setConfig(const QVariantMap &values);
    // The tax register switched on for a company the agency would know.
    void switchRegisterOn();
    void exec(const QString &sql, const QVariantMap &values = {});
    QVariant value(const QString &sql, const QVariantMap &values = {});

private:
    DataBackend m_backend;
    QTemporaryDir m_dir;
    std::unique_ptr<RecordingDataModule> m_dm;
};

// The customers list with the generic editor.
class TListaClientes : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TListaClientes(QWidget *parent = nullptr);
};

// The sales-invoices list: header and lines (nested "QLineas").
class TListaIngresos : public TQDBFormList
{
    Q_OBJECT
public:
    explicit TListaIngresos(QWidget *parent = nullptr);
    qv::data::Query *QLineas = nullptr;
};

// Focuses the row of that key; false when the list does not show it.
bool focusKey(TQDBFormList &list, const QString &key);
// Closes the list's editor with OK or Cancel, as its buttons do.
void pressAceptar(TQDBFormList &list);
void pressCancelar(TQDBFormList &list);

} // namespace qv::test
