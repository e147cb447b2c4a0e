#pragma once

#include <QString>

// The consistency rules of a record's three operation keys (regime, qualification, exemption).
namespace verifactu {

// True when the NIF begins with the country code.
bool NIFConPrefijoPais(const QString &pais, const QString &nif);

// The messages of the rules that the combination breaks, each ended by CR LF; empty when none.
// Comparisons are exact on the texts as passed.
QString ValidarClavesAEAT(const QString &ClaveRegimen, const QString &CalificacionOperacion,
                          const QString &OperacionExenta, const QString &TipoFactura, const QString &PaisDestinatario,
                          const QString &NIFDestinatario, double CuotaRepercutida, double TipoRecargoEquivalencia,
                          double CuotaRecargoEquivalencia);

} // namespace verifactu
