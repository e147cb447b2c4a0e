/*
 * Sets up what the forms tests share: a data module that records calls to outside parts, a
 * database opened on it, and two list forms to drive. openDataModule prepares the environment and
 * the cfg.ini, opens the connection, then loads the configuration; FormsFixture runs it when built
 * and closes the connection when destroyed. Tests read the outcome from the recorder's lists, by
 * SQL on the same connection or from the visible alerts. The invoices list takes its connection
 * from TDataModuleMain::instance(), so a data module has to exist before that list.
 */
#include "formstestkit.h"

#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/ui/alertwindow.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUrl>

namespace qv::test {

bool RecordingDataModule::SaveLog(const QString &sOper, const QString &sText, const qv::data::DataSet *dDSM,
                                  const qv::data::DataSet *dDSD1, const qv::data::DataSet *)
{
    // The cast gives null for a null dataset or another dataset class; the entry then has empty
    // params, though the row count is still read from dDSM.
    const auto *cds = qobject_cast<const qv::data::ClientDataSet *>(dDSM);
    logs << Log{sOper, sText, cds ? cds->packetParams() : QVariantMap(), dDSM ? dDSM->recordCount() : 0,
                dDSD1 ? dDSD1->recordCount() : 0};
    return true;
}

QString RecordingDataModule::qVeriFactuEnviar(bool)
{
    // The forcing flag is dropped, so a test sees how many submissions there were but not which
    // were forced.
    ++submissions;
    return {};
}

void RecordingDataModule::qVeriFactuAsistenteClaves(qv::data::DataSet *pDS)
{
    calls << QStringLiteral("qVeriFactuAsistenteClaves %1").arg(pDS ? pDS->objectName() : QString());
}

bool RecordingDataModule::qPreview(const QString &sReportFile, bool bExport, const QString &sFilter, const QString &sExportFile,
                                   bool bPreview, const QList<qv::data::DataSet *> &dataSets, bool bPrintDialog)
{
    // Flags are written as 1 or 0: report r to file e, exported without preview over two datasets,
    // is recorded as "qPreview r e 1 0 2".
    calls << QStringLiteral("qPreview %1 %2 %3 %4 %5")
                 .arg(sReportFile, sExportFile)
                 .arg(bExport)
                 .arg(bPreview)
                 .arg(dataSets.size());
    // Calls without a usable second dataset add nothing here, so positions in previewTypes need
    // not match those in calls.
    if (dataSets.size() > 1 && dataSets.at(1) && dataSets.at(1)->findField(QStringLiteral("Tipo")))
        previewTypes << dataSets.at(1)->value(QStringLiteral("Tipo")).toString();
    if (renderReports)
        return TDataModuleMain::qPreview(sReportFile, bExport, sFilter, sExportFile, bPreview, dataSets, bPrintDialog);
    return true;
}

bool RecordingDataModule::SendEmail(const QString &sTo, const QString &sSubject, const QString &, const QString &sAttachment,
                                    bool)
{
    calls << QStringLiteral("SendEmail %1|%2|%3").arg(sTo, sSubject, sAttachment);
    return true;
}

void RecordingDataModule::CrearAlarma(const QString &, const QString &, const QString &, const QDate &dFecha,
                                      const QString &sAsunto, const QString &, const QString &)
{
    calls << QStringLiteral("CrearAlarma %1 %2").arg(dFecha.toString(Qt::ISODate), sAsunto);
}

void RecordingDataModule::ExportGrid(QWidget *grid)
{
    calls << QStringLiteral("ExportGrid ") + grid->objectName();
}

bool RecordingDataModule::OpenUrl(const QUrl &url)
{
    // Fully encoded, so a space in the address is recorded as %20 and expected strings must be
    // written that way.
    calls << QStringLiteral("OpenUrl ") + url.toString(QUrl::FullyEncoded);
    return true;
}

void openDataModule(TDataModuleMain &dm, const QString &dataFolder, const DataBackend &backend)
{
    openDataModule(dm, dataFolder, backend.params());
}

void openDataModule(TDataModuleMain &dm, const QString &dataFolder, const qv::data::ConnectionParams &params)
{
    // Set for the whole process and not restored, so later fixtures in the same test program run
    // with these values too.
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    qputenv("QUORVEL_DEPLOY_INI", "/nonexistent/deploy.ini");
    dm.sPath = dataFolder;
    QFile cfg(QDir(dataFolder).filePath(QStringLiteral("cfg.ini")));
    // WriteOnly empties a file it opens, so this check is what keeps the contents of an existing
    // cfg.ini.
    if (!cfg.exists()) {
        cfg.open(QIODevice::WriteOnly);
        cfg.close();
    }
    dm.Connection->open(params);
    dm.OpenConfiguration();
    // The shipped required fields would stand in the way of most tests; those about them set their own.
    dm.SetConfigValues({{QStringLiteral("Obligatorios"), QString()}});
}

// m_backend and m_dir are declared before m_dm, so they exist before the data module and outlive
// it.
FormsFixture::FormsFixture(const QString &backend)
    : m_backend(backend)
{
    m_dm = std::make_unique<RecordingDataModule>();
    openDataModule(*m_dm, m_dir.path(), m_backend);
}

FormsFixture::~FormsFixture()
{
    m_dm->Connection->close();
}

qv::data::Connection &FormsFixture::db()
{
    return *m_dm->Connection;
}

void addBackendRows()
{
    // Qt Test wants the column defined before the first row is added.
    addBackendColumn();
    for (const QString &b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

QString lastAlertOf(const TDataModuleMain &dm)
{
    // Found by object name and used without a null check, so the data module must own an alert
    // manager of this name.
    const auto *alerts = dm.findChild<qv::ui::AlertManager *>(QStringLiteral("dxAlertWindowManagerGenerar"));
    const QList<qv::ui::AlertWindow *> shown = alerts->visibleAlerts();
    return shown.isEmpty() ? QString() : shown.last()->text();
}

QString FormsFixture::lastAlert() const
{
    return lastAlertOf(*m_dm);
}

int FormsFixture::alertCount() const
{
    return int(m_dm->findChild<qv::ui::AlertManager *>(QStringLiteral("dxAlertWindowManagerGenerar"))->visibleAlerts().size());
}

void FormsFixture::login(const QString &user)
{
    // Closing first lets a second login in the same test run the query again for the new user. No
    // password is checked.
    m_dm->QueryUsuario->close();
    m_dm->QueryUsuario->setParam(QStringLiteral("ID_USUARIOS"), user);
    m_dm->QueryUsuario->open();
}

void FormsFixture::setConfig(const QVariantMap &values)
{
    m_dm->SetConfigValues(values);
}

void FormsFixture::switchRegisterOn()
{
    setConfig({{QStringLiteral("RRSIF"), QStringLiteral("VERI*FACTU")}, {QStringLiteral("NIF"), QStringLiteral("B12345674")},
               {QStringLiteral("Nombre"), QStringLiteral("Empresa de Pruebas SL")},
               {QStringLiteral("VeriFactuActivo"), QDateTime(QDate(2020, 1, 1), QTime(0, 0))}});
    // Inserted when missing, so a second call, or a database that already has the country, gets no
    // duplicate.
    if (value(QStringLiteral("SELECT COUNT(*) FROM PAISES WHERE Nombre = 'España'")).toInt() == 0)
        exec(QStringLiteral("INSERT INTO PAISES (ID_PAISES, Nombre) VALUES ('ES', 'España')"));
}

void FormsFixture::exec(const QString &sql, const QVariantMap &values)
{
    db().execSQL(sql, values);
}

QVariant FormsFixture::value(const QString &sql, const QVariantMap &values)
{
    return db().selectValue(sql, values);
}

TListaClientes::TListaClientes(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("ListaClientes"));
    setWindowTitle(QStringLiteral("Clientes"));
    sTabla = QStringLiteral("CLIENTES");
    sClave = QStringLiteral("ID_CLIENTES");
    sElemento = QStringLiteral("cliente");
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListClientes");
    setRecordSql(QStringLiteral("SELECT * FROM CLIENTES"));
}

TListaIngresos::TListaIngresos(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("ListaIngresos"));
    setWindowTitle(QStringLiteral("Facturas"));
    sTabla = QStringLiteral("INGRESOS");
    sClave = QStringLiteral("ID_INGRESOS");
    sElemento = QStringLiteral("factura");
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListIngresos");
    setRecordSql(QStringLiteral("SELECT * FROM INGRESOS"));
    QLineas = new qv::data::Query(TDataModuleMain::instance()->Connection, this);
    QLineas->setObjectName(QStringLiteral("QLineas"));
    // The parameter has the name of the invoice key, which is what ties the lines to the master
    // record.
    QLineas->setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS WHERE ID_INGRESOS = :ID_INGRESOS ORDER BY Posicion"));
    QLineas->setMasterSource(DSMaster);
}

bool focusKey(TQDBFormList &list, const QString &key)
{
    const int row = list.dxServerModeFireDACDataSource1->locateKey({key});
    if (row < 0)
        return false;
    list.cxGrid1ServerModeTableView1->setCurrentIndex(list.dxServerModeFireDACDataSource1->index(row, 0));
    return true;
}

void pressAceptar(TQDBFormList &list)
{
    // The editor stays open when saving is refused, so callers check its visibility afterwards.
    list.pFormEdit->findChild<QPushButton *>(QStringLiteral("ButtonAceptar"))->click();
}

void pressCancelar(TQDBFormList &list)
{
    list.pFormEdit->findChild<QPushButton *>(QStringLiteral("ButtonCancelar"))->click();
}

} // namespace qv::test
