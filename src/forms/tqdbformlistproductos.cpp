/*
 * Configures the shared list form for the table PRODUCTOS, with TFormProductos as its editor, and
 * chains one more step onto the master dataset's new-record handler. That step can fill IVA from
 * the configuration.
 */
#include "forms/tqdbformlistproductos.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/tformproductos.h"
#include "platform/data/clientdataset.h"

TQDBFormListProductos::TQDBFormListProductos(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListProductos"));
    setWindowTitle(QStringLiteral("Productos y servicios"));
    sTabla = QStringLiteral("PRODUCTOS");
    sClave = QStringLiteral("ID_PRODUCTOS");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("producto/servicio"));
    sFirstID = QStringLiteral("001");
    sActionNameCaller = QStringLiteral("ActionListProductos");
    setRecordSql(QStringLiteral("SELECT * FROM PRODUCTOS"));
    pFormEdit = new TFormProductos(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_PRODUCTOS"), QStringLiteral("Código")},
                                         {QStringLiteral("Descripcion"), QStringLiteral("Descripción")}});
    // "Asignar IVA por defecto" gives a new product the general rate, as it does a new line.
    auto newRecord = ClientDataSetMaster->onNewRecord;
    // The earlier handler runs first, and a value it has put into IVA stays, since only a null is
    // filled. With IVAGeneral at 21, a null becomes 21 while a 0 stays 0. Both settings are read
    // at each new record, not once when the list is built.
    ClientDataSetMaster->onNewRecord = [newRecord](qv::data::DataSet &set) {
        if (newRecord)
            newRecord(set);
        TDataModuleMain &dm = qv::forms::dm();
        if (dm.ConfigValue(QStringLiteral("IVAPorDefecto")).toBool() && set.findField(QStringLiteral("IVA"))
            && set.value(QStringLiteral("IVA")).isNull())
            set.setValue(QStringLiteral("IVA"), dm.ConfigValue(QStringLiteral("IVAGeneral")));
    };
}
