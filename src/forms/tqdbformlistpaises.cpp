/*
 * Configures the shared list form for the table PAISES, with TQDBFormPaises as its editor. The
 * constructor fills in inherited settings and hides the DataSetCopy action; no handler is added.
 */
#include "forms/tqdbformlistpaises.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/query.h"
#include "forms/tqdbformpaises.h"

#include <QAction>
#include <QLabel>

TQDBFormListPaises::TQDBFormListPaises(QWidget *parent)
    : TQDBFormList(parent)
{
    setObjectName(QStringLiteral("TQDBFormListPaises"));
    setWindowTitle(QStringLiteral("Paises"));
    LabelInfo->setText(QStringLiteral("Países"));
    sTabla = QStringLiteral("PAISES");
    // No sFirstID goes with this key: the code is typed in the editor, which checks it on closing.
    sClave = QStringLiteral("ID_PAISES");
    sElemento = qv::forms::dm().qLocalize(QStringLiteral("pais"));
    sActionNameCaller = QStringLiteral("ActionListPaises");
    pDataSetToUpdate = qv::forms::dm().QueryPaises;
    DataSetCopy->setVisible(false);
    setRecordSql(QStringLiteral("SELECT * FROM PAISES"));
    pFormEdit = new TQDBFormPaises(this);
    SetDataSources();
    qv::forms::setColumnCaptions(*this, {{QStringLiteral("ID_PAISES"), QStringLiteral("Código")}});
}
