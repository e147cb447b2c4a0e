/*
 * Turns a list of taxpayers into a SOAP request and the XML answer back into a list of results.
 * The writer needs each opened element closed before the envelope is finished. Reading parses
 * first, then looks for the answer element and copies its items in document order.
 */
#include "taxregister/vnifv2.h"

#include "platform/i18n/translate.h"
#include "taxregister/soapxml.h"

using namespace Qt::StringLiterals;

namespace verifactu {

QByteArray EscribirVNifV2Ent(const VNifV2Ent &request)
{
    SoapEnvelopeWriter w({{u"vnif"_s, ns::VNifV2Ent}});
    w.start(ns::VNifV2Ent, u"VNifV2Ent"_s);
    for (const Contribuyente &c : request.items) {
        w.start(ns::VNifV2Ent, u"Contribuyente"_s);
        w.text(ns::VNifV2Ent, u"Nif"_s, c.Nif);
        w.text(ns::VNifV2Ent, u"Nombre"_s, c.Nombre);
        w.end();
    }
    w.end();
    return w.finish();
}

std::optional<VNifV2Sal> LeerVNifV2Sal(const QByteArray &xml, QString *error)
{
    const std::optional<XmlNode> doc = ParseXml(xml, error);
    // ParseXml has been handed the error pointer, so only the missing-element case below writes
    // its own message.
    if (!doc)
        return std::nullopt;
    const XmlNode *root = doc->find(u"VNifV2Sal"_s);
    if (!root) {
        if (error)
            *error = qv::i18n::tr(u"La respuesta no contiene VNifV2Sal"_s);
        return std::nullopt;
    }
    VNifV2Sal answer;
    for (const XmlNode *item : root->all(u"Contribuyente"_s))
        answer.items << Contribuyente2{item->childText(u"Nif"_s), item->childText(u"Nombre"_s), item->childText(u"Resultado"_s)};
    return answer;
}

} // namespace verifactu
