#include "core/reportcommands.h"

#include "core/datamodulemain.h"
#include "platform/data/query.h"
#include "reports/tqforminforme.h"

bool ShowReportParameters(TDataModuleMain &dm, const QString &sReport, const QString &sCaption, QWidget *parent,
                          const QString &folder)
{
    qv::reports::InformeServices services;
    services.connection = dm.Connection;
    services.config = dm.QueryConfiguracion;
    services.dataFolder = folder.isEmpty() ? dm.sPath : folder;
    services.languageId = dm.sID_IDIOMAS;
    services.preview = !dm.ConfigValue(QStringLiteral("NoVistaPrevia")).toBool();
    // Picking a look-up's value from its list window needs the list's picker, which this version
    // does not have: without hasListWindow the look-up offers its drop-down only.
    services.runReport = [&dm](const QString &file, const QList<qv::data::DataSet *> &dataSets, bool preview) {
        return dm.qPreview(file, false, QString(), QString(), preview, dataSets);
    };
    qv::reports::TQFormInforme dialog(services, parent);
    if (!sCaption.isEmpty())
        dialog.setWindowTitle(sCaption);
    dm.SetMainConfig(&dialog, false);
    return dialog.BuildForm(sReport);
}
