/*
 * Edits the code, name and country of one province, and checks both parts of its key before the
 * base handles the close.
 */
#include "forms/tqdbformprovincias.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/query.h"

TQDBFormProvincias::TQDBFormProvincias(QWidget *owner)
    : TQDBForm(owner)
{
    setObjectName(QStringLiteral("QDBFormProvincias"));
    qv::forms::addMasterSource(*this);
    qv::ui::LayoutGroup *page = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupGeneral"), QStringLiteral("Datos generales"));
    qv::forms::addEdit(*this, QStringLiteral("ID_PROVINCIAS"), QStringLiteral("Código:"), page);
    qv::forms::addEdit(*this, QStringLiteral("Nombre"), QStringLiteral("Nombre:"), page);
    // The control stores the country's ID_PAISES and shows its Nombre. Its rows come from the data
    // module's QueryPaises, the dataset that the countries list names as the one to update.
    qv::forms::addLookup(*this, QStringLiteral("ID_PAISES"), QStringLiteral("País:"), qv::forms::dm().QueryPaises,
                         QStringLiteral("ID_PAISES"), QStringLiteral("Nombre"), page);
    qv::forms::addCloseButtons(*this);
}

void TQDBFormProvincias::FormCloseQuery(bool &canClose)
{
    // The country is checked like the code, because a province without it has only half a key.
    if (qv::forms::keyFieldsFilled(*this, {QStringLiteral("ID_PROVINCIAS"), QStringLiteral("ID_PAISES")}, canClose))
        TQDBForm::FormCloseQuery(canClose);
}
