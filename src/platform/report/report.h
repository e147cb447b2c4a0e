#pragma once

#include "platform/report/preparedreport.h"
#include "platform/report/reporttemplate.h"

#include <QHash>
#include <QString>

#include <functional>

namespace qv::data {
class Connection;
class DataSet;
}

namespace qv::report {

// A template bound to named data sets. prepare() lays the template out into pages: the title
// once, the page header and footer on every page, each data band once per record of its data
// set (detail bands once per detail record after each master record), footers and the summary
// after their data, a band that does not fit on the page moved to the next one.
class Report
{
public:
    void setTemplate(const ReportTemplate &reportTemplate) { m_template = reportTemplate; }
    // Reads a template file's bytes; ReportError when they are not one.
    void loadFromData(const QByteArray &xml);
    ReportTemplate &reportTemplate() { return m_template; }
    const ReportTemplate &reportTemplate() const { return m_template; }

    void bindDataSet(const QString &name, qv::data::DataSet *dataSet) { m_dataSets.insert(name, dataSet); }
    void clearDataSets() { m_dataSets.clear(); }
    const QHash<QString, qv::data::DataSet *> &dataSets() const { return m_dataSets; }
    // The database the template's own queries run on, read-only.
    void setConnection(qv::data::Connection *connection) { m_connection = connection; }
    qv::data::DataSet *dataSet(const QString &name) const { return m_dataSets.value(name); }

    // Runs at the start of each preparation on the copy of the template being laid out, so
    // objects it adds (a watermark, a QR block) print without changing the stored template.
    std::function<void(ReportTemplate &)> onBeginDoc;

    // Lays the report out; ReportError when a field or expression cannot be evaluated.
    PreparedReport prepare() const;

private:
    ReportTemplate m_template;
    QHash<QString, qv::data::DataSet *> m_dataSets;
    qv::data::Connection *m_connection = nullptr;
};

} // namespace qv::report
