#pragma once

#include "reports/parameterfile.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QGridLayout;
class QWidget;

namespace qv::data {
class Connection;
class DataSet;
class MemTable;
class Query;
}

namespace qv::reports {

// What the parameter dialog takes from the program around it.
struct InformeServices
{
    qv::data::Connection *connection = nullptr;
    qv::data::DataSet *config = nullptr;
    QString dataFolder;
    QString languageId;  // replaces "{sID_IDIOMAS}" in look-up SELECTs
    bool preview = true; // false when the configuration asks to print without preview
    // The list window class that picks a value of a look-up's table ("TQDBFormListCLIENTES"):
    // true when the program has it. Picks a row: the chosen value of `keyColumn`, or empty.
    std::function<bool(const QString &className)> hasListWindow;
    std::function<QString(const QString &className, const QString &keyColumn, QWidget *parent)> pickFromList;
    // Runs the report with its data sets (the configuration row and the parameters).
    std::function<bool(const QString &file, const QList<qv::data::DataSet *> &dataSets, bool preview)> runReport;
};

// The report-parameter dialog: a grid of typed rows built from the report's parameter file in
// INFORMES, bound to a one-record parameter data set that the report reads as its second data set.
class TQFormInforme : public QDialog
{
    Q_OBJECT
public:
    explicit TQFormInforme(const InformeServices &services, QWidget *parent = nullptr);
    ~TQFormInforme() override;

    // Builds the rows and shows the dialog modally. False, with the reason told to the user,
    // when the name, the parameter file or a look-up cannot be used.
    bool BuildForm(const QString &sReport, const QString &sDefaultValues = QString());
    // Builds the rows without showing the dialog; the reason in `error` when it cannot.
    bool build(const QString &sReport, const QString &sDefaultValues, QString *error);
    void ButtonAceptarClick();
    int CalcHeight() const;

    QString sFile;
    qv::data::MemTable *ClientDataSetParams() const { return m_params.get(); }

private:
    bool addRow(const ParameterDef &def, QString *error);
    bool addLookup(const ParameterDef &def, QWidget **editor, QString *error);
    bool setDefault(const ParameterDef &def, QString *error);
    void applyDefaults(const QString &values);

    InformeServices m_services;
    QList<ParameterDef> m_defs;
    std::unique_ptr<qv::data::MemTable> m_params;
    std::vector<std::unique_ptr<qv::data::Query>> m_lookups;
    QWidget *m_grid = nullptr;
    QGridLayout *m_layout = nullptr;
    int m_rows = 0;
};

} // namespace qv::reports
