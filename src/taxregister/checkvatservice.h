/*
 * Declares the messages of the VAT-number check as plain structs, with one function to write each
 * request and one to read each answer. A caller fills a request, sends the bytes itself to
 * CheckVatPath, and passes the reply to the matching reader.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The EU VAT-number check service (operation checkVat), document/literal SOAP 1.1.
namespace verifactu {

namespace ns {
// The namespace URI identifies the message elements; it is compared as text and never fetched.
inline const QString CheckVatTypes = QStringLiteral("urn:ec.europa.eu:taxud:vies:services:checkVat:types");
} // namespace ns

// Only the path: the host is chosen by the caller.
inline const QString CheckVatPath = QStringLiteral("/taxation_customs/vies/services/checkVatService");

struct checkVat
{
    // The country prefix travels apart from the number, so vatNumber is meant to hold only what
    // follows it.
    QString countryCode;
    QString vatNumber;
};

struct checkVatResponse
{
    QString countryCode;
    QString vatNumber;
    // Kept as the text received; nothing here parses it into a date.
    QString requestDate;
    // False until an answer says otherwise, so a default object never passes as a valid number.
    bool valid = false;
    std::optional<QString> name_;     // element name
    std::optional<QString> address;
};

// The approximate check (operation checkVatApprox); the program carries it and never sends it.
struct checkVatApprox
{
    QString countryCode;
    QString vatNumber;
    std::optional<QString> traderName;
    std::optional<QString> traderCompanyType;   // companyTypeCode
    std::optional<QString> traderStreet;
    std::optional<QString> traderPostcode;
    std::optional<QString> traderCity;
    std::optional<QString> requesterCountryCode;
    std::optional<QString> requesterVatNumber;
};

// The match fields hold a matchCode: "1", "2" or "3".
struct checkVatApproxResponse
{
    QString countryCode;
    QString vatNumber;
    QString requestDate;
    bool valid = false;
    std::optional<QString> traderName;
    std::optional<QString> traderCompanyType;
    std::optional<QString> traderAddress;
    std::optional<QString> traderStreet;
    std::optional<QString> traderPostcode;
    std::optional<QString> traderCity;
    std::optional<QString> traderNameMatch;
    std::optional<QString> traderCompanyTypeMatch;
    std::optional<QString> traderStreetMatch;
    std::optional<QString> traderPostcodeMatch;
    std::optional<QString> traderCityMatch;
    QString requestIdentifier;
};

QByteArray EscribirCheckVat(const checkVat &request);
// No value means that the reply could not be read, which differs from an answer with valid set to
// false. The error pointer then receives the reason.
std::optional<checkVatResponse> LeerCheckVatResponse(const QByteArray &xml, QString *error);
QByteArray EscribirCheckVatApprox(const checkVatApprox &request);
std::optional<checkVatApproxResponse> LeerCheckVatApproxResponse(const QByteArray &xml, QString *error);

} // namespace verifactu
