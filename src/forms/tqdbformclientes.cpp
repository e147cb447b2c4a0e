/*
 * Builds the customer page by adding fields to groups that the shared party editor has already
 * laid out: billing terms in groupFacturacion, SEPA and Facturae boxes on pageAdicional. The
 * fields are tied to columns by name, so the code here holds no customer data of its own. One
 * button hands the current data set to the data module's key assistant, and newRecordDefaults
 * names the configuration columns for a new or copied customer.
 */
#include "forms/tqdbformclientes.h"

#include "core/datamodulemain.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "platform/data/datasource.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/layoutcontrol.h"

#include <QPushButton>

// The base constructor runs first and has to leave groupFacturacion and pageAdicional set, since
// they serve as parents below.
TQDBFormClientes::TQDBFormClientes(QWidget *owner)
    : TFormTerceros(owner, QStringLiteral("ID_CLIENTES"), true)
{
    setObjectName(QStringLiteral("QDBFormClientes"));
    qv::forms::addEdit(*this, QStringLiteral("Descuento"), QStringLiteral("Descuento:"), groupFacturacion);
    qv::forms::addCheck(*this, QStringLiteral("SinIVA"), QStringLiteral("Facturar sin IVA"), groupFacturacion);
    qv::forms::addCheck(*this, QStringLiteral("ConRE"), QStringLiteral("Aplicar RE (Recargo de equivalencia)"), groupFacturacion);
    auto *avanzado = new QPushButton(QStringLiteral("Avanzado"));
    avanzado->setObjectName(QStringLiteral("ButtonAvanzado"));
    qv::ui::setButtonPicture(avanzado, qv::ui::ButtonPicture::Avanzado);
    dxLayoutControl->addItem(QStringLiteral("LayoutButtonAvanzado"), QString(), avanzado, groupFacturacion);
    connect(avanzado, &QPushButton::clicked, this, &TQDBFormClientes::ButtonAvanzadoClick);

    qv::ui::LayoutGroup *sepa = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupSEPA"), QStringLiteral("SEPA"),
                                                          qv::ui::LayoutGroup::Kind::Box, pageAdicional);
    qv::forms::addEdit(*this, QStringLiteral("SEPAMndId"), QStringLiteral("Mandato:"), sepa);
    qv::forms::addEdit(*this, QStringLiteral("SEPAMndDate"), QStringLiteral("Fecha de firma:"), sepa);
    qv::ui::LayoutGroup *facturae = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupFacturae"), QStringLiteral("Facturae"),
                                                              qv::ui::LayoutGroup::Kind::Box, pageAdicional);
    // The field names are plain ASCII, while the captions carry accents and need fromUtf8 to keep
    // them.
    for (const auto &[field, caption] : {std::pair{"OrganoGestor", "Órgano gestor:"}, std::pair{"UnidadTramitadora", "Unidad tramitadora:"},
                                         std::pair{"OficinaContable", "Oficina contable:"}, std::pair{"OrganoProponente", "Órgano proponente:"}})
        qv::forms::addEdit(*this, QString::fromLatin1(field), QString::fromUtf8(caption), facturae);
    addTrailingPages();
}

void TQDBFormClientes::ButtonAvanzadoClick()
{
    qv::forms::dm().qVeriFactuAsistenteClaves(dataSourceMaster()->dataSet());
}

// This list replaces the base list instead of extending it, so Pais has to be named here too.
QStringList TQDBFormClientes::newRecordDefaults() const
{
    return {QStringLiteral("Pais"), QStringLiteral("ClaveRegimen"), QStringLiteral("CalificacionOperacion"),
            QStringLiteral("OperacionExenta")};
}
