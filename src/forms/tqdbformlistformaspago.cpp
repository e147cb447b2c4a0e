/*
 * Configures the shared list form for the table FORMAS_PAGO. The constructor fills in the
 * inherited settings, creates TQDBFormFormasPago as the editor and then calls SetDataSources(); no
 * handler is added.
 */
#include "forms/tqdbformlistformaspago.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/query.h"
#include "forms/tqdbformformaspago.h"

TQDBFormListFormasPago::TQDBFormListFormasPago(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListFormasPago"));
    setWindowTitle(QStringLiteral("Formas de pago"));
    sTabla = QStringLiteral("FORMAS_PAGO");
    sClave = QStringLiteral("ID_FORMAS_PAGO");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("forma de pago"));
    // Text, not a number: the leading zeros are part of the code.
    sFirstID = QStringLiteral("0001");
    sActionNameCaller = QStringLiteral("ActionListFormasPago");
    pDataSetToUpdate = qv::forms::dm().QueryFormasPago;
    setRecordSql(QStringLiteral("SELECT * FROM FORMAS_PAGO"));
    pFormEdit = new TQDBFormFormasPago(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Código")}});
}
