/*
 * Translates between plain structs and the SOAP messages of the EU VAT-number check, without
 * sending anything. The Escribir functions write a request envelope; the Leer functions parse an
 * answer, find its element through respuesta and copy the fields out. An answer that can't be used
 * comes back as no value, with the reason in the error text. An invalid VAT number is not such a
 * failure: it is a normal answer whose valid field is false.
 */
#include "taxregister/checkvatservice.h"

#include "platform/i18n/translate.h"
#include "taxregister/soapxml.h"

using namespace Qt::StringLiterals;

namespace verifactu {

QByteArray EscribirCheckVat(const checkVat &request)
{
    SoapEnvelopeWriter w({{u"urn"_s, ns::CheckVatTypes}});
    // Each start needs its end before finish. The elements are written in the order of the calls,
    // which a document/literal service checks against its schema.
    w.start(ns::CheckVatTypes, u"checkVat"_s);
    w.text(ns::CheckVatTypes, u"countryCode"_s, request.countryCode);
    w.text(ns::CheckVatTypes, u"vatNumber"_s, request.vatNumber);
    w.end();
    return w.finish();
}

namespace {

// The answer element of that name; no value and the reason when the document holds none.
std::optional<XmlNode> respuesta(const QByteArray &xml, const QString &name, QString *error)
{
    // The parser fills in the reason when the text is not usable XML.
    const std::optional<XmlNode> doc = ParseXml(xml, error);
    if (!doc)
        return std::nullopt;
    const XmlNode *root = doc->find(name);
    if (!root) {
        // The caller may pass a null pointer if it doesn't want the reason.
        if (error)
            *error = qv::i18n::tr(u"La respuesta no contiene %1"_s).arg(name);
        return std::nullopt;
    }
    // The node found lies inside the parsed document, which ends with this function, so a copy is
    // returned and not the pointer.
    return *root;
}

bool booleano(const QString &text)
{
    // XML Schema allows both spellings of true. Any other text, an empty one included, counts as
    // false.
    return text == u"true"_s || text == u"1"_s;
}

} // namespace

QByteArray EscribirCheckVatApprox(const checkVatApprox &r)
{
    SoapEnvelopeWriter w({{u"urn"_s, ns::CheckVatTypes}});
    const QString &T = ns::CheckVatTypes;
    w.start(T, u"checkVatApprox"_s);
    w.text(T, u"countryCode"_s, r.countryCode);
    w.text(T, u"vatNumber"_s, r.vatNumber);
    // The optional fields go through a different writer call than the two required ones, so that a
    // field without a value can be told from an empty one.
    w.optional(T, u"traderName"_s, r.traderName);
    w.optional(T, u"traderCompanyType"_s, r.traderCompanyType);
    w.optional(T, u"traderStreet"_s, r.traderStreet);
    w.optional(T, u"traderPostcode"_s, r.traderPostcode);
    w.optional(T, u"traderCity"_s, r.traderCity);
    w.optional(T, u"requesterCountryCode"_s, r.requesterCountryCode);
    w.optional(T, u"requesterVatNumber"_s, r.requesterVatNumber);
    w.end();
    return w.finish();
}

std::optional<checkVatApproxResponse> LeerCheckVatApproxResponse(const QByteArray &xml, QString *error)
{
    const std::optional<XmlNode> root = respuesta(xml, u"checkVatApproxResponse"_s, error);
    if (!root)
        return std::nullopt;
    checkVatApproxResponse a;
    a.countryCode = root->childText(u"countryCode"_s);
    a.vatNumber = root->childText(u"vatNumber"_s);
    a.requestDate = root->childText(u"requestDate"_s);
    a.valid = booleano(root->childText(u"valid"_s));
    // Fields read with optionalText keep the difference between an absent element and an empty
    // one; those read with childText are plain strings and can't show it.
    a.traderName = root->optionalText(u"traderName"_s);
    a.traderCompanyType = root->optionalText(u"traderCompanyType"_s);
    a.traderAddress = root->optionalText(u"traderAddress"_s);
    a.traderStreet = root->optionalText(u"traderStreet"_s);
    a.traderPostcode = root->optionalText(u"traderPostcode"_s);
    a.traderCity = root->optionalText(u"traderCity"_s);
    a.traderNameMatch = root->optionalText(u"traderNameMatch"_s);
    a.traderCompanyTypeMatch = root->optionalText(u"traderCompanyTypeMatch"_s);
    a.traderStreetMatch = root->optionalText(u"traderStreetMatch"_s);
    a.traderPostcodeMatch = root->optionalText(u"traderPostcodeMatch"_s);
    a.traderCityMatch = root->optionalText(u"traderCityMatch"_s);
    a.requestIdentifier = root->childText(u"requestIdentifier"_s);
    return a;
}

std::optional<checkVatResponse> LeerCheckVatResponse(const QByteArray &xml, QString *error)
{
    // Looks for the answer element by name, so a reply holding something else, such as a SOAP
    // fault, yields no value and an error text.
    const std::optional<XmlNode> root = respuesta(xml, u"checkVatResponse"_s, error);
    if (!root)
        return std::nullopt;
    checkVatResponse answer;
    answer.countryCode = root->childText(u"countryCode"_s);
    answer.vatNumber = root->childText(u"vatNumber"_s);
    answer.requestDate = root->childText(u"requestDate"_s);
    answer.valid = booleano(root->childText(u"valid"_s));
    // The element is called "name"; only the struct member has the underscore.
    answer.name_ = root->optionalText(u"name"_s);
    answer.address = root->optionalText(u"address"_s);
    return answer;
}

} // namespace verifactu
