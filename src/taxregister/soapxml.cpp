/*
 * Builds SOAP requests and turns SOAP answers into a tree that is searched by local name. The
 * writer opens the envelope and its Body when constructed, the caller adds the content through it,
 * and finish() closes what is open and returns the bytes. ParseXml streams a document once into
 * nested XmlNode values, whose lookups compare local names and ignore the namespace.
 */
#include "taxregister/soapxml.h"

#include "platform/i18n/translate.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace verifactu {

SoapEnvelopeWriter::SoapEnvelopeWriter(const QList<QPair<QString, QString>> &prefixedNamespaces)
    : m_writer(&m_data)
{
    m_writer.writeStartDocument();
    // Declarations written while no element is open go to the next start element, so they must
    // come before Envelope to land on it.
    m_writer.writeNamespace(SoapEnvelopeNamespace, u"soapenv"_s);
    for (const auto &[prefix, ns] : prefixedNamespaces)
        m_writer.writeNamespace(ns, prefix);
    m_writer.writeStartElement(SoapEnvelopeNamespace, u"Envelope"_s);
    m_writer.writeEmptyElement(SoapEnvelopeNamespace, u"Header"_s);
    m_writer.writeStartElement(SoapEnvelopeNamespace, u"Body"_s);
}

QByteArray SoapEnvelopeWriter::finish()
{
    // Closes every element still open, so Body and Envelope need no end calls of their own.
    m_writer.writeEndDocument();
    return m_data;
}

// Looks at direct children only and takes the first match. The pointer leads into this node's own
// list, so it is good only while that list lives unchanged.
const XmlNode *XmlNode::child(const QString &localName) const
{
    for (const XmlNode &c : children)
        if (c.name == localName)
            return &c;
    return nullptr;
}

QList<const XmlNode *> XmlNode::all(const QString &localName) const
{
    QList<const XmlNode *> found;
    for (const XmlNode &c : children)
        if (c.name == localName)
            found << &c;
    return found;
}

// A missing child and an empty one both give empty text; optionalText tells them apart.
QString XmlNode::childText(const QString &localName) const
{
    const XmlNode *c = child(localName);
    return c ? c->text : QString();
}

std::optional<QString> XmlNode::optionalText(const QString &localName) const
{
    const XmlNode *c = child(localName);
    return c ? std::optional<QString>(c->text) : std::nullopt;
}

std::optional<int> XmlNode::optionalInt(const QString &localName) const
{
    const std::optional<QString> value = optionalText(localName);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int number = value->toInt(&ok);
    return ok ? number : 0;
}

const XmlNode *XmlNode::find(const QString &localName) const
{
    if (name == localName)
        return this;
    for (const XmlNode &c : children)
        if (const XmlNode *hit = c.find(localName))
            return hit;
    return nullptr;
}

std::optional<XmlNode> ParseXml(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    XmlNode root;
    // Holds the chain of open elements above a nameless root. The pointers stay good because a
    // children list grows only while none of its own elements is open.
    QList<XmlNode *> stack{&root};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            XmlNode node;
            node.ns = reader.namespaceUri().toString();
            node.name = reader.name().toString();
            stack.last()->children.append(node);
            stack.append(&stack.last()->children.last());
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.last()->text = stack.last()->text.trimmed();
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters:
            // Text can arrive in several pieces, so it is appended here and trimmed only at the
            // end tag.
            if (stack.size() > 1)
                stack.last()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || root.children.isEmpty()) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : qv::i18n::tr(u"Documento vacío"_s);
        return std::nullopt;
    }
    return root.children.first();
}

} // namespace verifactu
