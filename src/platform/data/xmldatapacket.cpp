/*
 * Turns a data set with its parameters and pending row changes into one XML text, and such a text
 * back into a layout, parameters and rows. Writer puts the field descriptions first and the rows
 * after them; Reader relies on that order, because it interprets the attributes of a row through
 * the layout read so far. Both sides recurse for fields that hold detail rows. The type table, the
 * control character mapping and the value formats are used in mirrored pairs, so a change on the
 * writing side needs its counterpart on the reading side.
 */
#include "platform/data/xmldatapacket.h"

#include "platform/data/databaseerror.h"
#include "platform/i18n/translate.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qv::data {

namespace {

// Bits of the RowState attribute. An unchanged row has no attribute, which reads back as 0; a
// modified row takes two elements, its old values with 1 and then its current ones with 8.
enum RowStateFlag { Original = 1, Deleted = 2, Inserted = 4, Modified = 8 };

struct TypeName
{
    FieldType type;
    const char *name;
    const char *subtype;
};

// Used for writing only; typeOf is the way back and accepts more names. Memo and Blob share
// "bin.hex", so just the subtype tells them apart: typeOf looks for "Text" in it.
const TypeName typeNames[] = {
    {FieldType::String, "string.uni", nullptr}, {FieldType::Memo, "bin.hex", "WideText"},
    {FieldType::Integer, "i4", nullptr},        {FieldType::LargeInt, "i8", nullptr},
    {FieldType::Float, "r8", nullptr},          {FieldType::Decimal, "fixed", nullptr},
    {FieldType::Boolean, "boolean", nullptr},   {FieldType::Date, "date", nullptr},
    {FieldType::Time, "time", nullptr},         {FieldType::DateTime, "dateTime", nullptr},
    {FieldType::Blob, "bin.hex", "Binary"},     {FieldType::DataSet, "nested", nullptr},
};

// XML 1.0 cannot carry the control characters other than tab and line breaks, not even as
// character references, and the writer would drop them: text pasted from word processors (the
// vertical tab of a line break) would come back changed. They travel as private-use characters.
constexpr char16_t controlBase = 0xF700;

bool isBareControl(char16_t c)
{
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// Works on its own copy of the text. A vertical tab, 0x0B, becomes 0xF70B, while tab and line
// breaks stay as they are.
QString packedText(QString text)
{
    for (QChar &c : text) {
        if (isBareControl(c.unicode()))
            c = QChar(char16_t(controlBase + c.unicode()));
    }
    return text;
}

QString unpackedText(QString text)
{
    for (QChar &c : text) {
        // The second test limits the way back to what packedText can produce: 0xF70B turns into
        // 0x0B again, but 0xF709 is left alone because a tab is never packed.
        if (c.unicode() >= controlBase && c.unicode() < controlBase + 0x20 && isBareControl(c.unicode() - controlBase))
            c = QChar(char16_t(c.unicode() - controlBase));
    }
    return text;
}

QString valueText(FieldType type, const QVariant &v)
{
    switch (type) {
    case FieldType::Float:
        // The shortest form that still reads back as the same double, so 0.1 is written as 0.1 and
        // no digits are lost.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case FieldType::Time:
        // Milliseconds follow the seconds without a separator: 09:05:07.250 becomes "09:05:07250",
        // the 11 characters parseValue counts on.
        return v.toTime().toString(QStringLiteral("HH:mm:sszzz"));
    case FieldType::DateTime:
        return v.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:sszzz"));
    case FieldType::Blob:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case FieldType::String:
    case FieldType::Memo:
        return packedText(v.toString());
    default:
        return v.toString();
    }
}

QVariant parseValue(FieldType type, const QString &text)
{
    switch (type) {
    case FieldType::Boolean:
        // Any other text, "1" included, reads as false.
        return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    case FieldType::Date: {
        // Only the first eight characters count, so a time after the date is ignored. Text in
        // another form, such as one with dashes, fails here and goes to normalizedValue.
        const QDate d = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QVariant(d) : normalizedValue(type, text);
    }
    case FieldType::Time: {
        // Missing milliseconds are filled with zeros, "09:05:07" becoming "09:05:07000", and
        // digits beyond the third are cut, because the format needs exactly 11 characters.
        const QTime t = QTime::fromString(text.leftJustified(11, QLatin1Char('0')).left(11), QStringLiteral("HH:mm:sszzz"));
        return t.isValid() ? QVariant(t) : normalizedValue(type, text);
    }
    case FieldType::DateTime: {
        const QDate d = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
        if (!d.isValid())
            return normalizedValue(type, text);
        QTime t(0, 0);
        // The date takes positions 0 to 7 and the separator position 8, so the time starts at 9. A
        // text without a time part keeps the midnight set above.
        if (text.size() > 9)
            t = QTime::fromString(text.mid(9).leftJustified(11, QLatin1Char('0')).left(11), QStringLiteral("HH:mm:sszzz"));
        // An unreadable time does not discard the date; the value falls back to midnight.
        return QDateTime(d, t.isValid() ? t : QTime(0, 0));
    }
    case FieldType::Blob:
        return QByteArray::fromBase64(text.toLatin1());
    case FieldType::String:
    case FieldType::Memo:
        return unpackedText(text);
    default:
        return normalizedValue(type, text);
    }
}

// Writes one packet into the string given to the constructor, which must outlive the writer. Each
// start element needs its matching end in the same method, since the calls nest and the stream
// closes whichever element is innermost.
class Writer
{
public:
    explicit Writer(QString *out)
        : m_xml(out)
    {
    }

    void write(const DataSet &dataSet, const QVariantMap &params)
    {
        // The layout is taken once and passed down, so the field list and the row attributes
        // cannot disagree on names, types or order.
        const DataSetLayout layout = layoutOf(dataSet);
        m_xml.writeStartElement(QStringLiteral("DATAPACKET"));
        m_xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
        m_xml.writeStartElement(QStringLiteral("METADATA"));
        writeFields(layout);
        m_xml.writeStartElement(QStringLiteral("PARAMS"));
        for (auto it = params.begin(); it != params.end(); ++it) {
            m_xml.writeEmptyElement(QStringLiteral("PARAM"));
            m_xml.writeAttribute(QStringLiteral("Name"), it.key());
            m_xml.writeAttribute(QStringLiteral("Value"), it.value().toString());
        }
        m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeStartElement(QStringLiteral("ROWDATA"));
        writeRows(layout, dataSet.rowSet(), QStringLiteral("ROW"));
        m_xml.writeEndElement();
        m_xml.writeEndElement();
    }

private:
    void writeFields(const DataSetLayout &layout)
    {
        m_xml.writeStartElement(QStringLiteral("FIELDS"));
        for (const auto &fl : layout.fields) {
            const bool nested = fl.def.type == FieldType::DataSet;
            // A field with detail rows has children and is closed at the end of the loop body; the
            // others are empty elements that need no end call. Attributes must follow at once,
            // before any child is written.
            nested ? m_xml.writeStartElement(QStringLiteral("FIELD")) : m_xml.writeEmptyElement(QStringLiteral("FIELD"));
            m_xml.writeAttribute(QStringLiteral("attrname"), fl.def.name);
            for (const TypeName &t : typeNames) {
                if (t.type != fl.def.type)
                    continue;
                m_xml.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(t.name));
                if (t.subtype)
                    m_xml.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(t.subtype));
                break;
            }
            if (fl.def.autoIncrement)
                m_xml.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Autoinc"));
            // The width is twice the size for strings, and readFields halves it: 30 is written as
            // 60 and comes back as 30. A size of 0 is written as 2 and so comes back as 1.
            if (fl.def.type == FieldType::String)
                m_xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(qMax(1, fl.def.size) * 2));
            if (fl.def.type == FieldType::Decimal) {
                m_xml.writeAttribute(QStringLiteral("DECIMALS"), QString::number(fl.def.scale));
                m_xml.writeAttribute(QStringLiteral("WIDTH"), QString::number(fl.def.size));
            }
            if (fl.def.required)
                m_xml.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
            if (fl.readOnly)
                m_xml.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
            if (nested) {
                // Recursion describes the detail fields inside their parent field. Without a
                // nested layout an empty field list is written.
                writeFields(fl.nested ? *fl.nested : DataSetLayout());
                m_xml.writeEmptyElement(QStringLiteral("PARAMS"));
                m_xml.writeEndElement();
            }
        }
        m_xml.writeEndElement();
    }

    void writeRows(const DataSetLayout &layout, const RowSet &rows, const QString &element)
    {
        for (const auto &row : rows.rows) {
            // The old values must come directly before the current ones, because readRows pairs
            // them by position alone. They go without a row pointer, so the details are written
            // once, with the current values.
            if (row->status == RowStatus::Modified)
                writeRow(layout, row->original, nullptr, element, Original);
            const int state = row->status == RowStatus::Inserted ? Inserted : row->status == RowStatus::Modified ? Modified : 0;
            writeRow(layout, row->values, row.get(), element, state);
        }
        // Deleted rows follow the remaining ones and carry their own values but no details; their
        // former position among the rows is not kept.
        for (const auto &row : rows.deleted)
            writeRow(layout, row->values, nullptr, element, Deleted);
    }

    void writeRow(const DataSetLayout &layout, const QVariantList &values, const Row *row, const QString &element, int state)
    {
        m_xml.writeStartElement(element);
        if (state)
            m_xml.writeAttribute(QStringLiteral("RowState"), QString::number(state));
        // Values and fields share their index. The second bound covers a row with fewer values
        // than the layout has fields.
        for (int i = 0; i < layout.fields.size() && i < values.size(); ++i) {
            const auto &fl = layout.fields[i];
            // A value that is not valid gets no attribute at all, which readRow turns back into
            // NULL; an empty string gets an empty attribute and so stays distinct from it.
            if (fl.def.type != FieldType::DataSet && values[i].isValid())
                m_xml.writeAttribute(fl.def.name, valueText(fl.def.type, values[i]));
        }
        if (row) {
            // Counts fields of type DataSet only, as the details list has no entry for the others.
            // With fields id, lines, name, notes, where lines and notes hold details, notes is
            // field 3 but detail 1.
            size_t k = 0;
            for (const auto &fl : layout.fields) {
                if (fl.def.type != FieldType::DataSet)
                    continue;
                if (k < row->details.size() && !row->details[k]->rows.empty()) {
                    m_xml.writeStartElement(fl.def.name);
                    writeRows(fl.nested ? *fl.nested : DataSetLayout(), *row->details[k], QStringLiteral("ROW") + fl.def.name);
                    m_xml.writeEndElement();
                }
                ++k;
            }
        }
        m_xml.writeEndElement();
    }

    QXmlStreamWriter m_xml;
};

// Pulls the packet out of the stream in one forward pass. Every method that handles an element
// must consume it up to its end tag, by reading its children until nextChild returns false or by
// skipping it; otherwise the caller's loop would take inner elements for its own.
class Reader
{
public:
    explicit Reader(const QString &xml)
        : m_xml(xml)
    {
    }

    DataPacket read()
    {
        DataPacket packet;
        // Set before reading, so a packet without ROWDATA still has an empty row set rather than a
        // null pointer.
        packet.rows = std::make_shared<RowSet>();
        if (!nextElement() || m_xml.name() != QLatin1String("DATAPACKET"))
            fail(qv::i18n::tr("falta DATAPACKET"));
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("METADATA"))
                readMetadata(packet);
            else if (m_xml.name() == QLatin1String("ROWDATA"))
                readRows(packet.layout, *packet.rows);
            else
                m_xml.skipCurrentElement();
        }
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return packet;
    }

private:
    [[noreturn]] void fail(const QString &why)
    {
        throw DatabaseError(qv::i18n::tr("El paquete de datos XML no es válido: %1.").arg(why));
    }

    bool nextElement()
    {
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
        }
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return false;
    }

    bool nextChild()
    {
        // False means the end of the parent element, but the stream also returns false on
        // malformed text. The error test tells the two apart, so a truncated packet throws instead
        // of passing for a shorter one.
        const bool found = m_xml.readNextStartElement();
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return found;
    }

    void readMetadata(DataPacket &packet)
    {
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("FIELDS"))
                readFields(packet.layout);
            else if (m_xml.name() == QLatin1String("PARAMS"))
                readParams(packet.params);
            else
                m_xml.skipCurrentElement();
        }
    }

    void readParams(QVariantMap &params)
    {
        // Parameters are accepted in two forms, as attributes of PARAMS itself and as PARAM
        // children. The children are read second and replace an attribute of the same name.
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            if (a.name() != QLatin1String("CHANGE_LOG"))
                params.insert(a.name().toString(), a.value().toString());
        }
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("PARAM"))
                params.insert(m_xml.attributes().value(QLatin1String("Name")).toString(),
                              m_xml.attributes().value(QLatin1String("Value")).toString());
            m_xml.skipCurrentElement();
        }
    }

    // Accepts more names than the writer produces, such as the smaller integers and "r4". "date"
    // and "time" are compared whole, so "dateTime" does not end up as a plain date.
    static FieldType typeOf(const QString &name, const QString &subtype)
    {
        if (name == QLatin1String("bin.hex"))
            return subtype.contains(QLatin1String("Text"), Qt::CaseInsensitive) ? FieldType::Memo : FieldType::Blob;
        if (name.startsWith(QLatin1String("string")))
            return FieldType::String;
        if (name == QLatin1String("i1") || name == QLatin1String("i2") || name == QLatin1String("i4")
            || name == QLatin1String("ui1") || name == QLatin1String("ui2"))
            return FieldType::Integer;
        // An unsigned 32-bit value can exceed the signed range, hence the wider type for "ui4".
        if (name == QLatin1String("i8") || name == QLatin1String("ui4"))
            return FieldType::LargeInt;
        if (name == QLatin1String("r8") || name == QLatin1String("r4"))
            return FieldType::Float;
        if (name.startsWith(QLatin1String("fixed")))
            return FieldType::Decimal;
        if (name == QLatin1String("boolean"))
            return FieldType::Boolean;
        if (name == QLatin1String("date"))
            return FieldType::Date;
        if (name == QLatin1String("time"))
            return FieldType::Time;
        if (name.startsWith(QLatin1String("dateTime")) || name == QLatin1String("SQLdateTime"))
            return FieldType::DateTime;
        if (name == QLatin1String("nested"))
            return FieldType::DataSet;
        // An unknown type is kept as text, so its values still come through instead of the packet
        // being refused.
        return FieldType::Memo;
    }

    void readFields(DataSetLayout &layout)
    {
        while (nextChild()) {
            if (m_xml.name() != QLatin1String("FIELD")) {
                m_xml.skipCurrentElement();
                continue;
            }
            const QXmlStreamAttributes a = m_xml.attributes();
            DataSetLayout::FieldLayout fl;
            fl.def.name = a.value(QLatin1String("attrname")).toString();
            if (fl.def.name.isEmpty())
                fail(qv::i18n::tr("un campo no tiene nombre"));
            const QString type = a.value(QLatin1String("fieldtype")).toString();
            const QString subtype = a.value(QLatin1String("SUBTYPE")).toString();
            fl.def.type = typeOf(type, subtype);
            fl.def.autoIncrement = subtype == QLatin1String("Autoinc");
            const int width = a.value(QLatin1String("WIDTH")).toInt();
            // Only "string.uni" has its width halved; for other types, plain "string" among them,
            // the number is taken as it is. A missing or unreadable width gives 0.
            fl.def.size = type == QLatin1String("string.uni") ? width / 2 : width;
            fl.def.scale = a.value(QLatin1String("DECIMALS")).toInt();
            fl.def.required = a.value(QLatin1String("required")) == QLatin1String("true");
            fl.readOnly = a.value(QLatin1String("readonly")) == QLatin1String("true");
            if (fl.def.type == FieldType::DataSet) {
                fl.nested = std::make_shared<DataSetLayout>();
                // This loop runs to the end tag of the FIELD element and so takes the place of the
                // skip in the other branch.
                while (nextChild()) {
                    if (m_xml.name() == QLatin1String("FIELDS"))
                        readFields(*fl.nested);
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
            layout.fields << fl;
        }
    }

    void readRows(const DataSetLayout &layout, RowSet &rows)
    {
        // Holds the old values between an original row and the row right after it.
        QVariantList pendingOriginal;
        while (nextChild()) {
            // Must be read before readRow, which moves the stream past this element and its
            // attributes.
            const int state = m_xml.attributes().value(QLatin1String("RowState")).toInt();
            auto row = readRow(layout);
            // An original row alone is not a row of the result. Combined with Modified or Deleted,
            // as in 9 or 3, the element stands for the row itself and is handled below.
            if ((state & Original) && !(state & Modified) && !(state & Deleted)) {
                pendingOriginal = row->values;
                continue;
            }
            if (state & Deleted) {
                row->status = RowStatus::Deleted;
                rows.deleted.push_back(row);
            } else {
                if (state & Inserted) {
                    row->status = RowStatus::Inserted;
                } else if (state & Modified) {
                    row->status = RowStatus::Modified;
                    // Without a preceding original the row counts as modified with its current
                    // values as the old ones, so the two do not differ.
                    row->original = pendingOriginal.isEmpty() ? row->values : pendingOriginal;
                }
                rows.rows.push_back(row);
            }
            // Old values serve the very next row only; a later modified row must not pick them up.
            pendingOriginal.clear();
        }
    }

    std::shared_ptr<Row> readRow(const DataSetLayout &layout)
    {
        auto row = std::make_shared<Row>();
        const QXmlStreamAttributes a = m_xml.attributes();
        for (const auto &fl : layout.fields) {
            if (fl.def.type == FieldType::DataSet) {
                // The empty value keeps the index of values equal to the field index, and the
                // matching row set goes to the details in field order, so every detail field has
                // one even when the row has no such child.
                row->values << QVariant();
                row->details.push_back(std::make_shared<RowSet>());
                continue;
            }
            const QStringView v = a.value(fl.def.name);
            // The presence test is needed because a missing attribute and an empty one both give
            // an empty text; only the missing one means NULL.
            row->values << (a.hasAttribute(fl.def.name) ? parseValue(fl.def.type, v.toString()) : QVariant());
        }
        while (nextChild()) {
            size_t k = 0;
            bool known = false;
            for (const auto &fl : layout.fields) {
                if (fl.def.type != FieldType::DataSet)
                    continue;
                // Children are matched by field name, in whatever order they come, and k finds the
                // row set created above. The names of the row elements inside are not checked.
                if (fl.def.name == m_xml.name()) {
                    readRows(fl.nested ? *fl.nested : DataSetLayout(), *row->details[k]);
                    known = true;
                    break;
                }
                ++k;
            }
            if (!known)
                m_xml.skipCurrentElement();
        }
        return row;
    }

    QXmlStreamReader m_xml;
};

} // namespace

QString writeDataPacket(const DataSet &dataSet, const QVariantMap &params)
{
    // The declaration is put in by hand and the writer appends to the same string, since write
    // starts directly with the root element.
    QString out = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>");
    Writer(&out).write(dataSet, params);
    return out;
}

DataPacket readDataPacket(const QString &xml)
{
    return Reader(xml).read();
}

} // namespace qv::data
