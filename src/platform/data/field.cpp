/*
 * Gives typed and textual access to one column of a dataset's current record. A Field stores no
 * value: reads and writes go to the dataset with the field's index, so the same object shows
 * another record after a scroll. displayText() and setAsString() are the two directions between
 * stored values and what the user reads and types, with Spanish decimal commas and day-first
 * dates.
 */
#include "platform/data/field.h"

#include "platform/data/dataset.h"

#include <QLocale>

namespace qv::data {

namespace {

const QLocale &spanish()
{
    static const QLocale locale = [] {
        QLocale l(QLocale::Spanish, QLocale::Spain);
        // Without group separators 1234567.5 is written "1234567,5".
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

// dd/MM/yyyy written directly: grids format hundreds of dates per page.
void appendDate(QString &out, QDate d)
{
    // Takes 0 to 99 only, hence the separate branch for years outside 0 to 9999; 2024 is written
    // as 20 and 24, 987 as 09 and 87.
    auto two = [&out](int n) {
        out += QChar(u'0' + n / 10);
        out += QChar(u'0' + n % 10);
    };
    two(d.day());
    out += QLatin1Char('/');
    two(d.month());
    out += QLatin1Char('/');
    const int y = d.year();
    if (y < 0 || y > 9999) {
        out += QString::number(y);
        return;
    }
    two(y / 100);
    two(y % 100);
}

QString dateText(QDate d)
{
    QString out;
    out.reserve(10);
    appendDate(out, d);
    return out;
}

} // namespace

Field::Field(DataSet *dataSet, const FieldDef &def, int index)
    : m_dataSet(dataSet)
    , m_def(def)
    , m_index(index)
{
}

QVariant Field::value() const
{
    return m_dataSet->fieldValue(m_index);
}

void Field::setValue(const QVariant &value)
{
    m_dataSet->setFieldValue(m_index, value);
}

QVariant Field::oldValue() const
{
    return m_dataSet->fieldOldValue(m_index);
}

bool Field::isNull() const
{
    // Null means an invalid QVariant, which is what clear() writes; an empty string is a value.
    return !value().isValid();
}

void Field::clear()
{
    setValue(QVariant());
}

QString Field::asString() const
{
    return displayText(m_def.type, value());
}

QString numberText(double value, int decimals)
{
    // Fixed notation always: "1e+06" is no amount a user reads, and shortest round-trip digits
    // keep every decimal the value has.
    return spanish().toString(value, 'f', decimals > 0 ? decimals : QLocale::FloatingPointShortest);
}

QString displayText(FieldType type, const QVariant &v, int decimals)
{
    if (!v.isValid())
        return {};
    switch (type) {
    case FieldType::Float:
        return numberText(v.toDouble(), decimals);
    case FieldType::Decimal: {
        if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray)
            return numberText(v.toDouble(), decimals);
        // Exact digits as the database gave them, padded to the field's decimals.
        QString text = v.toString();
        // Padding works on plain digits only, so exponent notation goes through a double first:
        // "1E3" becomes "1000". Text that is no number is returned unchanged.
        if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
            bool ok = false;
            const double d = text.toDouble(&ok);
            return ok ? numberText(d, decimals) : text;
        }
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const qsizetype have = point < 0 ? 0 : text.size() - point - 1;
        // Pads but never cuts. With 3 decimals "12.5" has one and gains two zeros, "12,500"; with
        // 2, "7" also gains the point, "7,00", while "1.2345" keeps all four.
        if (decimals > have)
            text += (point < 0 ? QStringLiteral(".") : QString()) + QString(decimals - have, QLatin1Char('0'));
        return text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return v.metaType().id() == QMetaType::QDate ? dateText(v.toDate()) : dateText(v.toDateTime().date());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        QString out = dateText(dt.date());
        // Midnight counts as having no time, so only the date is shown.
        if (dt.time() != QTime(0, 0))
            out += QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm:ss"));
        return out;
    }
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Blob:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

void Field::setAsString(const QString &text)
{
    // Empty text means null, except in text fields, where an empty string is stored as such.
    if (text.isEmpty() && m_def.type != FieldType::String && m_def.type != FieldType::Memo) {
        clear();
        return;
    }
    switch (m_def.type) {
    case FieldType::Float: {
        bool ok = false;
        // The Spanish reading is tried first, so "12,5" is 12.5; the fallback reads a decimal
        // point. Text that neither accepts is passed to the dataset as typed.
        double d = spanish().toDouble(text, &ok);
        if (!ok)
            d = text.toDouble(&ok);
        setValue(ok ? QVariant(d) : QVariant(text));
        return;
    }
    case FieldType::Decimal:
        // Kept as text, not turned into a double, so that the digits typed stay exact: "12,5" is
        // stored as "12.5".
        setValue(QString(text).replace(QLatin1Char(','), QLatin1Char('.')));
        return;
    case FieldType::Date:
    case FieldType::DateTime: {
        for (const char *format : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
            // The whole text has to match a format: "05/03/2024 14:30" fails the first and fits
            // the second. A date alone gets midnight as its time.
            const QDateTime dt = QDateTime::fromString(text.trimmed(), QLatin1String(format));
            if (dt.isValid()) {
                setValue(dt);
                return;
            }
        }
        setValue(text);
        return;
    }
    default:
        setValue(text);
    }
}

int Field::asInteger() const
{
    // These conversions give 0 or false for a null field, so callers that must tell the difference
    // ask isNull().
    return value().toInt();
}

qlonglong Field::asLargeInt() const
{
    return value().toLongLong();
}

double Field::asFloat() const
{
    return value().toDouble();
}

bool Field::asBoolean() const
{
    return value().toBool();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    // setAsString() passes a QDateTime even for a Date field, so both types are handled.
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    return v.metaType().id() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    // Text is encoded as UTF-8, the encoding displayText() uses to show a Blob.
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

} // namespace qv::data
