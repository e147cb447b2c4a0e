/*
 * Turns the bracketed expressions in a report template's texts into values and then into
 * Spanish-style text. Expanding a text finds each bracket pair, evaluates what is inside and
 * formats the result; evaluation tries the report variables first, then a plain field or SUM of a
 * data set, and leaves the rest to a script engine. Amounts pass through a 128-bit decimal type,
 * so rounding and totals follow the decimal digits and not the binary value. Fields, sums and
 * scripts share the bound data sets and their current record, so the caller positions the records
 * and sets the line number before evaluating.
 */
#include "platform/report/reportexpression.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/i18n/translate.h"
#include "platform/report/reporterror.h"
#include "platform/script/scriptengine.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace qv::report {

namespace {

// Dataset.Field, Dataset."Field", SUM(Dataset.Field)
const QRegularExpression &fieldPattern()
{
    // Group 1 is filled only for SUM, group 2 is the data set and group 3 the field. The field
    // part admits no dots, quotes or parentheses, so a call such as X.FieldByName("Total").Value
    // does not match and is left to the script engine.
    static const QRegularExpression re(QString::fromLatin1(R"re(^\s*(?:(SUM)\s*\(\s*)?([A-Za-z_]\w*)\s*\.\s*"?([^".()\s]+)"?\s*\)?\s*$)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Returns the index of the bracket that closes the one at `open`, or -1 when there is none. Nested
// pairs are counted, so "[a[0]]" gives 5, and brackets inside single or double quotes are ignored.
int closingBracket(const QString &text, int open)
{
    int depth = 0;
    QChar quote;
    for (int i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// A decimal number held exactly: units × 10^-scale. Report amounts are read from their shortest
// decimal text, so a stored 2.675 is 2.675 and not the binary value just below it.
struct Decimal
{
    // The sign lives in `units`: -12.5 is units -125 with scale 1.
    __int128 units = 0;
    int scale = 0;
};

constexpr int kMaxScale = 18;

// Integer multiplication keeps the power exact, which a floating-point power would not guarantee;
// zero or a negative `n` gives 1.
__int128 pow10(int n)
{
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

constexpr int kMaxIntegerDigits = 19; // with kMaxScale decimals, far inside 128 bits

// Plain decimal text ("-1234.5", "7", ".25"); nullopt for anything else or for more than
// kMaxIntegerDigits digits before the point. Decimals past kMaxScale are dropped.
std::optional<Decimal> parseDecimal(QStringView text)
{
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    Decimal d;
    bool point = false;
    int digits = 0;
    int integerDigits = 0;
    for (const QChar c : text) {
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        // A second point, a comma, a space or an exponent letter also ends here, so "1,5" and
        // "1e5" are no numbers.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ++digits;
        if (point && d.scale == kMaxScale)
            continue; // past what any amount carries
        // Leading zeros do not count towards the limit: "0001234" uses four of the nineteen
        // digits.
        if (!point && (d.units != 0 || c != u'0') && ++integerDigits > kMaxIntegerDigits)
            return std::nullopt;
        d.units = d.units * 10 + (c.unicode() - u'0');
        if (point)
            ++d.scale;
    }
    // Rejects empty text, a lone sign and a lone point.
    if (digits == 0)
        return std::nullopt;
    if (negative)
        d.units = -d.units;
    return d;
}

std::optional<Decimal> decimalOf(double v)
{
    // Infinity and NaN have no decimal digits to read.
    if (!std::isfinite(v))
        return std::nullopt;
    // Format 'f' never writes an exponent, which parseDecimal would refuse, and the C locale gives
    // the point it expects. 2.675 becomes units 2675, scale 3.
    return parseDecimal(QLocale::c().toString(v, 'f', QLocale::FloatingPointShortest));
}

// Changes the number of decimals: raising the scale only appends zeros, lowering it rounds.
Decimal rescaled(Decimal d, int scale)
{
    if (scale >= d.scale)
        return {d.units * pow10(scale - d.scale), scale};
    // Halves away from zero.
    const __int128 divisor = pow10(d.scale - scale);
    // Rounding works on the magnitude and the sign returns at the end, so both signs behave alike.
    // For 2.675 at scale 2, 2675 / 10 is 267 remainder 5, and 5 * 2 >= 10 lifts it to 268; -2.675
    // gives -268.
    const __int128 magnitude = d.units < 0 ? -d.units : d.units;
    __int128 rounded = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor)
        ++rounded;
    return {d.units < 0 ? -rounded : rounded, scale};
}

// Spanish form: "." between groups of three digits (four-digit amounts too, as invoices print
// them), "," before the decimals.
QString spanishText(const Decimal &d, int decimals, bool grouped)
{
    const Decimal r = rescaled(d, decimals);
    __int128 magnitude = r.units < 0 ? -r.units : r.units;
    QString digits;
    // The test comes after the body so that zero still yields one digit.
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude > 0);
    // Pads with zeros so at least one digit stays before the comma: 5 units with two decimals
    // become "005" and print as "0,05".
    if (digits.size() <= decimals)
        digits.prepend(QString(decimals + 1 - digits.size(), u'0'));
    // Separators go in from the right, so an insertion never shifts a position still to be used:
    // "1234567" becomes "1234.567", then "1.234.567".
    QString integer = digits.left(digits.size() - decimals);
    if (grouped)
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, u'.');
    // The sign is taken after rounding, so -0.004 with two decimals prints "0,00" without a minus.
    QString text = r.units < 0 ? u'-' + integer : integer;
    if (decimals > 0)
        text += u',' + digits.right(decimals);
    return text;
}

// Goes back through decimal text to get the double for those digits, avoiding a conversion of
// `units` and a division that could each round. The text is ungrouped, so the comma is the only
// character to swap.
double toDouble(const Decimal &d)
{
    return QLocale::c().toDouble(spanishText(d, d.scale, false).replace(u',', u'.'));
}

// A number as an exact decimal: decimal text as it stands, binary numbers by their shortest text.
std::optional<Decimal> decimalOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString)
        return parseDecimal(value.toString());
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok ? decimalOf(v) : std::nullopt;
}

// The sum of the values as exact decimals; values that are no number count as 0.
double exactSum(const QList<QVariant> &values)
{
    Decimal total;
    for (const QVariant &v : values) {
        const std::optional<Decimal> d = decimalOf(v);
        if (!d)
            continue;
        // Both terms move to the larger scale, so nothing is rounded while adding: 0.1 + 0.25 is
        // 10 + 25 = 35 at scale 2.
        const int scale = qMax(total.scale, d->scale);
        total = {rescaled(total, scale).units + rescaled(*d, scale).units, scale};
    }
    return toDouble(total);
}

} // namespace

QString formatAmount(const QVariant &value, int decimals)
{
    const std::optional<Decimal> d = decimalOf(value);
    // The clamp keeps the power of ten used for scaling within 128 bits.
    return d ? spanishText(*d, qBound(0, decimals, kMaxScale), true) : QString();
}

std::optional<double> roundedAmount(const QVariant &value, int decimals)
{
    const std::optional<Decimal> d = decimalOf(value);
    return d ? std::optional<double>(toDouble(rescaled(*d, qBound(0, decimals, kMaxScale)))) : std::nullopt;
}

ExpressionEvaluator::ExpressionEvaluator(const QHash<QString, qv::data::DataSet *> &dataSets)
{
    // Keys are lowered so lookups ignore case. Only the pointers are stored and nothing here
    // deletes them, so the data sets must outlive the evaluator.
    for (auto it = dataSets.cbegin(); it != dataSets.cend(); ++it) {
        m_dataSets.insert(it.key().toLower(), it.value());
        m_bindings.insert(it.key().toLower(), it.key());
    }
}

// Defined here because the header only forward-declares ScriptEngine, and the unique_ptr needs the
// complete type to destroy it.
ExpressionEvaluator::~ExpressionEvaluator() = default;

qv::data::DataSet *ExpressionEvaluator::dataSet(const QString &name) const
{
    return m_dataSets.value(name.toLower());
}

QVariant ExpressionEvaluator::fieldValue(const QString &dataSetName, const QString &field)
{
    qv::data::DataSet *ds = dataSet(dataSetName);
    if (!ds || !ds->isActive())
        return {};
    const qv::data::Field *f = ds->findField(field);
    if (!f)
        throw ReportError(i18n::tr("El informe usa el campo %1, que no existe en %2.").arg(field, dataSetName));
    // The emptiness test follows the field lookup, so a wrong field name is reported even when the
    // data set has no records.
    return ds->isEmpty() ? QVariant() : f->value();
}

QVariant ExpressionEvaluator::sum(const QString &dataSetName, const QString &field)
{
    qv::data::DataSet *ds = dataSet(dataSetName);
    // With nothing to add the result is the number 0.0, not an empty value, so a total still
    // prints as a figure.
    if (!ds || !ds->isActive() || ds->isEmpty())
        return 0.0;
    const qv::data::Field *f = ds->findField(field);
    if (!f)
        throw ReportError(i18n::tr("El informe usa el campo %1, que no existe en %2.").arg(field, dataSetName));
    // The walk moves the data set's own cursor, the one fieldValue reads from, so the record
    // number is kept and put back afterwards.
    const int saved = ds->recNo();
    QList<QVariant> values;
    values.reserve(ds->recordCount());
    for (ds->first(); !ds->eof(); ds->next())
        values << f->value();
    ds->setRecNo(saved);
    return exactSum(values);
}

QVariant ExpressionEvaluator::script(const QString &expression)
{
    // The engine is built on the first expression that needs it and then reused, so later calls
    // skip this setup.
    if (!m_engine) {
        m_engine = std::make_unique<qv::script::ScriptEngine>();
        // Templates name a data set by its binding ("frxDBDataset1"), whatever the program calls it
        // ("QueryConfiguracion"); its own name reaches it too.
        for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend(); ++it) {
            if (!it.value()->objectName().isEmpty())
                m_engine->addObject(it.value()->objectName(), it.value());
        }
        for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend(); ++it)
            m_engine->addObject(m_bindings.value(it.key(), it.key()), it.value());
        // A binding the caller left unbound reads empty in scripts too, as its fields do.
        QString unbound = QStringLiteral("var __sinDatos = {FieldByName: function () { return {AsString: '', AsFloat: 0, "
                                         "AsInteger: 0, Value: null, IsNull: true}; }, FindField: function () { return null; }, "
                                         "IsEmpty: function () { return true; }, Eof: true, RecordCount: 0};\n");
        // Script names that were not bound get a stub, since reading an undeclared name would
        // raise an error.
        for (int i = 1; i <= 9; ++i)
            for (const QString &name : {QStringLiteral("frxDBDataset%1").arg(i), QStringLiteral("frxQR%1").arg(i)})
                if (!m_dataSets.contains(name.toLower()))
                    unbound += QStringLiteral("var %1 = __sinDatos;\n").arg(name);
        try {
            m_engine->evaluate(unbound, QStringLiteral("informe"));
        } catch (const qv::script::ScriptError &e) {
            throw ReportError(i18n::tr("Error en la expresión [%1] del informe: %2").arg(expression, e.message()));
        }
    }
    QString function = m_compiled.value(expression);
    try {
        if (function.isEmpty()) {
            function = QStringLiteral("__informe%1").arg(m_compiled.size() + 1);
            // Each expression is compiled once as a function. The parentheses let it start on a
            // new line without `return` ending early, and the line break before the closing one
            // keeps a trailing // comment from swallowing it.
            m_engine->evaluate(QStringLiteral("function ") + function + QStringLiteral("() { return (") + expression
                                   + QStringLiteral("\n); }"),
                               QStringLiteral("informe"));
            m_compiled.insert(expression, function);
        }
        // The compiled function reads Line as a global, so the current value is set before every
        // call.
        m_engine->setGlobal(QStringLiteral("Line"), m_line);
        return m_engine->call(function, {});
    } catch (const qv::script::ScriptError &e) {
        throw ReportError(i18n::tr("Error en la expresión [%1] del informe: %2").arg(expression, e.message()));
    } catch (const qv::data::DatabaseError &e) {
        throw ReportError(i18n::tr("Error en la expresión [%1] del informe: %2").arg(expression, e.message()));
    }
}

QVariant ExpressionEvaluator::evaluate(const QString &expression)
{
    const QString trimmed = expression.trimmed();
    if (trimmed.compare(u"Page", Qt::CaseInsensitive) == 0)
        return QString(kPageMarker);
    // Neither page figure is known yet, so a marker character takes its place in the text.
    if (trimmed.compare(u"TotalPages", Qt::CaseInsensitive) == 0)
        return QString(kTotalPagesMarker);
    if (trimmed.compare(u"Line", Qt::CaseInsensitive) == 0)
        return m_line;
    if (trimmed.compare(u"Date", Qt::CaseInsensitive) == 0)
        return QDate::currentDate();
    // The binding names ("frxDBDatasetN", "frxQRN") stand for data sets even when a caller
    // bound fewer: their fields read empty and add up to 0.
    if (const auto m = fieldPattern().match(trimmed);
        m.hasMatch() && (dataSet(m.captured(2)) || m.captured(2).startsWith(u"frx", Qt::CaseInsensitive))) {
        if (!m.captured(1).isEmpty())
            return sum(m.captured(2), m.captured(3));
        // The pattern accepts a closing parenthesis without SUM; such text is not a plain field
        // and goes on to the script.
        if (!trimmed.endsWith(u')'))
            return fieldValue(m.captured(2), m.captured(3));
    }
    return script(trimmed);
}

QString ExpressionEvaluator::expand(const QString &text, const QString &format, QVariant *single)
{
    if (single)
        *single = QVariant();
    if (!text.contains(u'['))
        return text;
    QString out;
    int pos = 0;
    int fields = 0;
    QVariant last;
    while (pos < text.size()) {
        const int open = text.indexOf(u'[', pos);
        if (open < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        const int close = closingBracket(text, open);
        // A bracket that never closes is no expression: the rest of the text is copied as it
        // stands.
        if (close < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        last = evaluate(text.mid(open + 1, close - open - 1));
        out += display(last, format);
        ++fields;
        pos = close + 1;
    }
    // Text around the brackets leaves `single` null: "[A.B]" hands over the raw value, "Total:
    // [A.B]" does not.
    if (single && fields == 1 && text.startsWith(u'[') && text.endsWith(u']'))
        *single = last;
    return out;
}

QString ExpressionEvaluator::display(const QVariant &value, const QString &format)
{
    if (value.isNull() || !value.isValid())
        return {};
    const auto type = value.metaType().id();
    const bool numeric = type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int
                         || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (format.startsWith(u'n') && format.size() > 1) {
        bool ok = false;
        const int decimals = format.mid(1).toInt(&ok);
        if (ok && (numeric || type == QMetaType::QString)) {
            // Text that is no number comes back empty and falls through to be shown unchanged,
            // which is how a page marker survives an "n0" format.
            const QString text = formatAmount(value, decimals);
            if (!text.isEmpty())
                return text;
        }
    }
    if (format == u"d" || format == u"dt") {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            return dt.toString(format == u"d" ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double v = value.toDouble();
        // Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows "0,3". Removing the
        // points drops the grouping: 1234567.5 shows "1234567,5".
        return QLocale(QLocale::Spanish, QLocale::Spain).toString(v, 'g', 15).remove(u'.');
    }
    if (type == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                         : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    if (type == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    return value.toString();
}

} // namespace qv::report
