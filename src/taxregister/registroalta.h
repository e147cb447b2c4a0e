#pragma once

#include "taxregister/sistemafacturacion.h"

#include <QVariantMap>

#include <memory>

namespace verifactu {

// What a record of table RF is sent with besides its own columns.
struct ContextoRegistro
{
    QString ObligadoEmisionNIF;
    QString ObligadoEmisionNombreRazon;
    QString Impuesto;   // "1", "2", "3" or "5"
    std::shared_ptr<const SistemaInformaticoType> SistemaInformatico;
};

// One row of RF (column name to value) as the RegistroAlta that the agency receives. The
// fingerprint text is rebuilt from the same columns, so what is sent is what was hashed.
// The pseudo-column RectificaAbonoFecha, when given, is the credit note's own issue date.
// Throws TaxRegisterError("Fecha inválida") for a malformed stored date, and TaxRegisterError
// naming the code for a code the agency's schema does not know.
RegistroFacturacionAltaType CrearRegistroFactura(const QVariantMap &rf, const ContextoRegistro &contexto);

} // namespace verifactu
