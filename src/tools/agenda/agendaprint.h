#pragma once

#include "platform/report/preparedreport.h"

#include <QDate>
#include <QString>

namespace qv::scheduler {
class AgendaModel;
}

namespace qv::agenda {

// The agenda of the days from `first` to `last` as report pages: A4, 12.7 mm margins, a heading
// with `title` and the days on every page and the page number at the foot, then one line per
// appointment the model shows (its filter applies): day, time ("Todo el día" for all-day ones),
// subject, location and state. Throws qv::report::ReportError when the pages cannot be made.
qv::report::PreparedReport agendaReport(const qv::scheduler::AgendaModel &model, const QDate &first,
                                        const QDate &last, const QString &title);

}
