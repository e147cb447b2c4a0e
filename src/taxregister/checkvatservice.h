#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The EU VAT-number check service (operation checkVat), document/literal SOAP 1.1.
namespace verifactu {

namespace ns {
inline const QString CheckVatTypes = QStringLiteral("urn:ec.europa.eu:taxud:vies:services:checkVat:types");
} // namespace ns

inline const QString CheckVatPath = QStringLiteral("/taxation_customs/vies/services/checkVatService");

struct checkVat
{
    QString countryCode;
    QString vatNumber;
};

struct checkVatResponse
{
    QString countryCode;
    QString vatNumber;
    QString requestDate;
    bool valid = false;
    std::optional<QString> name_;     // element name
    std::optional<QString> address;
};

QByteArray EscribirCheckVat(const checkVat &request);
std::optional<checkVatResponse> LeerCheckVatResponse(const QByteArray &xml, QString *error);

} // namespace verifactu
