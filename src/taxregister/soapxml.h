#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamWriter>

#include <optional>

// Writing SOAP 1.1 document/literal envelopes and reading answers namespace-aware by local name.
namespace verifactu {

inline const QString SoapEnvelopeNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Writes <soapenv:Envelope><soapenv:Header/><soapenv:Body> ... and closes them in finish().
class SoapEnvelopeWriter
{
public:
    // Prefixes declared on the envelope, so the body reads without repeated declarations.
    explicit SoapEnvelopeWriter(const QList<QPair<QString, QString>> &prefixedNamespaces);

    QXmlStreamWriter &xml() { return m_writer; }
    void start(const QString &ns, const QString &name) { m_writer.writeStartElement(ns, name); }
    void end() { m_writer.writeEndElement(); }
    void text(const QString &ns, const QString &name, const QString &value) { m_writer.writeTextElement(ns, name, value); }
    // An optional element is written only when it was set.
    void optional(const QString &ns, const QString &name, const std::optional<QString> &value)
    {
        if (value)
            text(ns, name, *value);
    }
    QByteArray finish();

private:
    QByteArray m_data;
    QXmlStreamWriter m_writer;
};

// A parsed element: its namespace, local name, text and children.
struct XmlNode
{
    QString ns;
    QString name;
    QString text;
    QList<XmlNode> children;

    const XmlNode *child(const QString &localName) const;
    QList<const XmlNode *> all(const QString &localName) const;
    QString childText(const QString &localName) const;
    std::optional<QString> optionalText(const QString &localName) const;
    // An optional integer element; 0 when present but not a number.
    std::optional<int> optionalInt(const QString &localName) const;
    // Depth-first search by local name, this node included.
    const XmlNode *find(const QString &localName) const;
};

// Parses a document; no value and the reason in *error when it is not well-formed.
std::optional<XmlNode> ParseXml(const QByteArray &xml, QString *error);

} // namespace verifactu
