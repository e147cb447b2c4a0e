#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The agency's NIF check service (operation VNifV2), document/literal SOAP 1.1.
namespace verifactu {

namespace ns {
inline const QString VNifV2Ent = QStringLiteral("http://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/burt/jdit/ws/VNifV2Ent.xsd");
inline const QString VNifV2Sal = QStringLiteral("http://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/burt/jdit/ws/VNifV2Sal.xsd");
} // namespace ns

// The production address path of the service; the host is a deployment setting.
inline const QString VNifV2Path = QStringLiteral("/wlpl/BURT-JDIT/ws/VNifV2SOAP");

struct Contribuyente
{
    QString Nif;
    QString Nombre;
};

// The request element: one Contribuyente per taxpayer.
struct VNifV2Ent
{
    QList<Contribuyente> items;
};

// Item Contribuyente of the answer.
struct Contribuyente2
{
    QString Nif;
    QString Nombre;
    QString Resultado;
};

struct VNifV2Sal
{
    QList<Contribuyente2> items;
};

QByteArray EscribirVNifV2Ent(const VNifV2Ent &request);
// An answer without items gives an empty list; no value when the document holds no VNifV2Sal.
std::optional<VNifV2Sal> LeerVNifV2Sal(const QByteArray &xml, QString *error);

} // namespace verifactu
