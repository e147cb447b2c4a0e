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

namespace qv::report {

namespace {

// Dataset.Field, Dataset."Field", SUM(Dataset.Field)
const QRegularExpression &fieldPattern()
{
    static const QRegularExpression re(QString::fromLatin1(R"re(^\s*(?:(SUM)\s*\(\s*)?([A-Za-z_]\w*)\s*\.\s*"?([^".()\s]+)"?\s*\)?\s*$)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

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

QString spanishNumber(double v, int decimals, bool grouped)
{
    QLocale locale(QLocale::Spanish, QLocale::Spain);
    // Spanish groups four-digit numbers too on invoices; the locale leaves them ungrouped.
    locale.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString text = locale.toString(v, 'f', decimals);
    if (grouped && std::abs(v) >= 1000 && std::abs(v) < 10000) {
        const int comma = text.indexOf(u',');
        const int intEnd = comma < 0 ? text.size() : comma;
        if (!text.left(intEnd).contains(u'.'))
            text.insert(intEnd - 3, u'.');
    }
    return text;
}

} // namespace

ExpressionEvaluator::ExpressionEvaluator(const QHash<QString, qv::data::DataSet *> &dataSets)
{
    for (auto it = dataSets.cbegin(); it != dataSets.cend(); ++it)
        m_dataSets.insert(it.key().toLower(), it.value());
}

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
    return ds->isEmpty() ? QVariant() : f->value();
}

QVariant ExpressionEvaluator::sum(const QString &dataSetName, const QString &field)
{
    qv::data::DataSet *ds = dataSet(dataSetName);
    if (!ds || !ds->isActive() || ds->isEmpty())
        return 0.0;
    const qv::data::Field *f = ds->findField(field);
    if (!f)
        throw ReportError(i18n::tr("El informe usa el campo %1, que no existe en %2.").arg(field, dataSetName));
    const int saved = ds->recNo();
    double total = 0;
    for (ds->first(); !ds->eof(); ds->next())
        total += f->value().toDouble();
    ds->setRecNo(saved);
    return total;
}

QVariant ExpressionEvaluator::script(const QString &expression)
{
    if (!m_engine) {
        m_engine = std::make_unique<qv::script::ScriptEngine>();
        for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend(); ++it)
            m_engine->addObject(it.value()->objectName().isEmpty() ? it.key() : it.value()->objectName(), it.value());
    }
    QString function = m_compiled.value(expression);
    try {
        if (function.isEmpty()) {
            function = QStringLiteral("__informe%1").arg(m_compiled.size() + 1);
            m_engine->evaluate(QStringLiteral("function ") + function + QStringLiteral("() { return (") + expression
                                   + QStringLiteral("\n); }"),
                               QStringLiteral("informe"));
            m_compiled.insert(expression, function);
        }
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
        const double v = numeric ? value.toDouble() : QLocale::c().toDouble(value.toString(), &ok);
        if (numeric || ok)
            return spanishNumber(v, format.mid(1).toInt(), true);
    }
    if (format == u"d" || format == u"dt") {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            return dt.toString(format == u"d" ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yyyy hh:mm"));
    }
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double v = value.toDouble();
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
