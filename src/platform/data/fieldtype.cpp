/*
 * Brings values to the one QVariant form each field type keeps, and writes dates and times as the
 * texts the databases take. normalizedValue() picks a converter by type; text that is no date,
 * time or boolean comes out as NULL. Writing puts digits straight into a fixed buffer and leaves
 * to Qt's formatter the values that do not fit it.
 */
#include "platform/data/fieldtype.h"

#include <QDateTime>

namespace qv::data {

QDateTime parseDateTime(const QString &text)
{
    QString t = text.trimmed();
    // Ten characters can only be a date alone: it becomes midnight of that day.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // A zone or offset in the text is dropped without converting: "2024-05-01T10:20:30Z" stays
    // 10:20:30, as wall clock.
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time());
    return dt;
}

QDate dateFromText(const QString &t)
{
    // Read without the general parser, which counts when a grid page holds hundreds of dates.
    auto digits = [&t](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = t.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    // The length is tested first, so at() and digits() below stay within the text.
    if (t.size() != 10 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-'))
        return {};
    // Digits alone do not make a date: "2024-02-30" gets this far and QDate then gives an invalid
    // one.
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    return y < 0 || m < 0 || d < 0 ? QDate() : QDate(y, m, d);
}

namespace {

// Writes n as `width` digits at out; false when it does not fit.
bool putDigits(char16_t *out, int n, int width)
{
    if (n < 0)
        return false;
    for (int i = width - 1; i >= 0; --i, n /= 10)
        out[i] = char16_t(u'0' + n % 10);
    // Something left over means the number was too wide: 12024 in four places writes "2024" and
    // leaves 1.
    return n == 0;
}

// False for a year outside 0 to 9999; the buffer may then be half written, and the callers discard
// it.
bool putDate(char16_t *out, QDate d)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);   // one calendar conversion, not three
    out[4] = out[7] = u'-';
    return putDigits(out, year, 4) && putDigits(out + 5, month, 2) && putDigits(out + 8, day, 2);
}

// Needs a valid time. 10:20:30.123 is 37230123 ms: / 3600000 gives 10, / 60000 % 60 gives 20, /
// 1000 % 60 gives 30, and % 1000 gives 123.
void putTime(char16_t *out, QTime t)
{
    const int ms = t.msecsSinceStartOfDay();
    out[2] = out[5] = u':';
    out[8] = u'.';
    putDigits(out, ms / 3600000, 2);
    putDigits(out + 3, ms / 60000 % 60, 2);
    putDigits(out + 6, ms / 1000 % 60, 2);
    putDigits(out + 9, ms % 1000, 3);
}

} // namespace

QString databaseText(QDate date)
{
    char16_t text[10];
    if (!date.isValid() || !putDate(text, date))
        return date.toString(Qt::ISODate);
    // The buffer has no terminating zero, so the length must be passed.
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString databaseText(QTime time)
{
    if (!time.isValid())
        return time.toString(QStringLiteral("HH:mm:ss.zzz"));
    char16_t text[12];
    putTime(text, time);
    return QString(reinterpret_cast<const QChar *>(text), 12);
}

QString databaseText(const QDateTime &dateTime)
{
    // Ten characters of date, a space and twelve of time.
    char16_t text[23];
    const QDate date = dateTime.date();
    if (!dateTime.isValid() || !putDate(text, date))
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    text[10] = u' ';
    putTime(text + 11, dateTime.time());
    return QString(reinterpret_cast<const QChar *>(text), 23);
}

namespace {

QVariant toDate(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v;
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // A plain date needs no time zone: building a date-time would consult the zone rules.
    const QString text = v.toString().trimmed();
    // Text of this length is decided here: a date or NULL, with no second try by the general
    // parser.
    if (text.size() == 10) {
        const QDate d = dateFromText(text);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    const QDateTime dt = parseDateTime(text);
    return dt.isValid() ? QVariant(dt.date()) : QVariant();
}

QVariant toDateTime(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v;
    if (v.metaType().id() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QDateTime dt = parseDateTime(v.toString());
    return dt.isValid() ? QVariant(dt) : QVariant();
}

QVariant toTime(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QTime)
        return v;
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().time();
    const QTime t = QTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    return t.isValid() ? QVariant(t) : QVariant();
}

// Text is compared here because QVariant::toBool() takes nearly any non-empty text, "no" included,
// as true. Numbers do go through toBool(), so 2 gives true.
QVariant toBoolean(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return false;
        return {};
    }
    return v.toBool();
}

// A double is written with the fewest digits that read back as the same number, 0.1 as "0.1".
// Other values keep their text, so the zeros of "1234.5600" survive.
QVariant toDecimal(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString().trimmed();
}

// The ok flag tells a real 0 from a failed conversion: "abc" gives NULL, not 0.
template<typename T, typename Convert>
QVariant converted(const QVariant &v, Convert convert)
{
    bool ok = false;
    const T value = convert(v, &ok);
    return ok ? QVariant::fromValue(value) : QVariant();
}

} // namespace

QVariant normalizedValue(FieldType type, const QVariant &value)
{
    // NULL leaves before the converters, which would turn it into 0, false or an empty text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return value.metaType().id() == QMetaType::QString ? value : QVariant(value.toString());
    case FieldType::Integer:
        return converted<int>(value, [](const QVariant &v, bool *ok) { return v.toInt(ok); });
    case FieldType::LargeInt:
        return converted<qlonglong>(value, [](const QVariant &v, bool *ok) { return v.toLongLong(ok); });
    case FieldType::Float:
        return converted<double>(value, [](const QVariant &v, bool *ok) { return v.toDouble(ok); });
    case FieldType::Decimal:
        return toDecimal(value);
    case FieldType::Boolean:
        return toBoolean(value);
    case FieldType::Date:
        return toDate(value);
    case FieldType::Time:
        return toTime(value);
    case FieldType::DateTime:
        return toDateTime(value);
    case FieldType::Blob:
        return value.metaType().id() == QMetaType::QByteArray ? value : QVariant(value.toString().toUtf8());
    case FieldType::DataSet:
        return {};
    }
    return {};
}

} // namespace qv::data
