#pragma once

#include <QDate>
#include <QStringList>

class QObject;
class QWidget;
class TDataModuleMain;

namespace qv::data {
class DataSet;
}

namespace qv::forms {

// The program's data module, which every window of the framework works through.
TDataModuleMain &dm();

// A window's class name as the program names its files: without any C++ namespace.
QString className(const QObject *window);

// The main window (the top-level window named "FormMain"); null when there is none (tests,
// pickers opened before it).
QWidget *mainWindow();

// A dataset's prefix in the field lists of the configuration and the rights: the name of its
// first field without the first "ID_", and a point ("ID_INGRESOS_DATOS" gives "INGRESOS_DATOS.").
QString tablePrefix(const qv::data::DataSet &dataSet);

// The lines of a list such as "Obligatorios", "Editables" or "Invisibles", blank lines left out.
QStringList fieldListLines(const QString &text);

// Whether the list holds the line, compared without regard to case.
bool hasLine(const QStringList &lines, const QString &line);

// The fields a list names for a table (lines "TABLE.Field" that begin with table + ".").
QStringList fieldsOfTable(const QStringList &lines, const QString &table);

// A comma-separated list in which only the comma separates and double quotes group (a quoted
// part may hold commas; "" inside quotes is one quote); the quotes themselves are dropped.
QStringList splitCommaText(const QString &text);
// The name=value pairs of such a list (a name without "=" has an empty value), names as written.
QList<QPair<QString, QString>> commaTextValues(const QString &text);
// The value of a name in those pairs, compared without regard to case; empty when missing.
QString commaTextValue(const QList<QPair<QString, QString>> &pairs, const QString &name);

// An amount as the audit texts show it: "1.234,50 €".
QString euroText(double amount);

// A date typed the Spanish way (31/12/2024, 31-12-2024, 31.12.2024, 31/12/24 in this century);
// an invalid date for anything else.
QDate typedDate(const QString &text);

} // namespace qv::forms
