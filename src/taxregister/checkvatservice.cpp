#include "taxregister/checkvatservice.h"

#include "platform/i18n/translate.h"
#include "taxregister/soapxml.h"

using namespace Qt::StringLiterals;

namespace verifactu {

QByteArray EscribirCheckVat(const checkVat &request)
{
    SoapEnvelopeWriter w({{u"urn"_s, ns::CheckVatTypes}});
    w.start(ns::CheckVatTypes, u"checkVat"_s);
    w.text(ns::CheckVatTypes, u"countryCode"_s, request.countryCode);
    w.text(ns::CheckVatTypes, u"vatNumber"_s, request.vatNumber);
    w.end();
    return w.finish();
}

std::optional<checkVatResponse> LeerCheckVatResponse(const QByteArray &xml, QString *error)
{
    const std::optional<XmlNode> doc = ParseXml(xml, error);
    if (!doc)
        return std::nullopt;
    const XmlNode *root = doc->find(u"checkVatResponse"_s);
    if (!root) {
        if (error)
            *error = qv::i18n::tr(u"La respuesta no contiene checkVatResponse"_s);
        return std::nullopt;
    }
    checkVatResponse answer;
    answer.countryCode = root->childText(u"countryCode"_s);
    answer.vatNumber = root->childText(u"vatNumber"_s);
    answer.requestDate = root->childText(u"requestDate"_s);
    const QString valid = root->childText(u"valid"_s);
    answer.valid = valid == u"true"_s || valid == u"1"_s;
    answer.name_ = root->optionalText(u"name"_s);
    answer.address = root->optionalText(u"address"_s);
    return answer;
}

} // namespace verifactu
