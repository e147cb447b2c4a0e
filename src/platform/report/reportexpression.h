#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace qv::data {
class DataSet;
}
namespace qv::script {
class ScriptEngine;
}

namespace qv::report {

// The markers that stand for the page number and the page count until the pages are known.
inline constexpr QChar kPageMarker = QChar(0xE000);
inline constexpr QChar kTotalPagesMarker = QChar(0xE001);

// An amount in Spanish form with `decimals` decimals: "." between every group of three digits,
// "," before the decimals, rounded half away from zero on its exact decimal value (a double by
// its shortest text, decimal text as it stands). Empty when the value is no number.
QString formatAmount(const QVariant &value, int decimals);
// The amount rounded as formatAmount prints it; nullopt when the value is no number.
std::optional<double> roundedAmount(const QVariant &value, int decimals);

// Evaluates the [expression] fields of a template's texts. "Dataset.Field" (or Dataset."Field")
// reads the field of the data set's current record, "SUM(Dataset.Field)" adds the field over the
// data set's records, Page, TotalPages, Line and Date are the report's variables; anything else
// is a script expression that sees the bound data sets by name (frxDBDataset2.FieldByName("Total").Value).
class ExpressionEvaluator
{
public:
    explicit ExpressionEvaluator(const QHash<QString, qv::data::DataSet *> &dataSets);
    ~ExpressionEvaluator();

    void setLine(int line) { m_line = line; }
    // The value of one expression; a field or data set that does not exist, or a script error,
    // throws ReportError naming the expression.
    QVariant evaluate(const QString &expression);
    // The text with every [expression] replaced by its value shown with `format`; `single`
    // receives the value when the whole text is one expression (exports keep numbers numbers).
    QString expand(const QString &text, const QString &format, QVariant *single = nullptr);

    // A value as a report shows it: "n2" numbers with two decimals and thousands separators,
    // "d" dates, "dt" dates with time; otherwise numbers with a decimal comma and dates without
    // a time of midnight.
    static QString display(const QVariant &value, const QString &format);

private:
    qv::data::DataSet *dataSet(const QString &name) const;
    QVariant fieldValue(const QString &dataSetName, const QString &field);
    QVariant sum(const QString &dataSetName, const QString &field);
    QVariant script(const QString &expression);

    QHash<QString, qv::data::DataSet *> m_dataSets; // keys in lower case
    QHash<QString, QString> m_bindings;             // lower case -> the binding name as given
    std::unique_ptr<qv::script::ScriptEngine> m_engine;
    QHash<QString, QString> m_compiled; // expression -> its function's name
    int m_line = 0;
};

} // namespace qv::report
