#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace qv::reports {

// One line of a report's parameter file: comma-separated Name=Value pairs (double quotes group a
// value holding commas), key names compared without regard to case, unknown keys ignored.
struct ParameterDef
{
    QString nombre;
    QString tipo;     // "Texto", "Fecha" or "Sí/No"
    QString etiqueta;
    QString header;
    QString valores;  // ";" list or a SELECT
    QString valor;
    bool localize = false;

    bool isLookup() const { return tipo == u"Texto" && valores.contains(QLatin1String("SELECT "), Qt::CaseInsensitive); }
    bool isList() const { return tipo == u"Texto" && !valores.isEmpty() && !isLookup(); }
};

// The file's text: UTF-8 or UTF-16 when it starts with that byte-order mark, else Windows-1252.
QString parameterFileText(const QByteArray &bytes);

// The definitions of a parameter file; nullopt with the reason when a line names no valid field
// ("Nombre" must be letters, digits and underscores).
std::optional<QList<ParameterDef>> parseParameterFile(const QByteArray &bytes, QString *error);

// The Name=Value pairs of one line.
QList<std::pair<QString, QString>> parameterPairs(const QString &line);

// A "Fecha" default: characters 1-2 the day, 4-5 the month, in `year`. nullopt with the reason
// when the text is not such a date or the day does not exist that year (29-02 in a common year).
std::optional<QDate> parameterDate(const QString &valor, int year, QString *error);

// A report name as the dialog takes it: a plain file name, no folder and no "..".
bool isPlainReportName(const QString &name);

} // namespace qv::reports
