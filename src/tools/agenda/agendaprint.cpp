/*
 * Prints a range of days of the agenda by flattening appointments into text rows and feeding them
 * to a report template. The rows sit in an in-memory dataset whose fields are all strings, so
 * dates, times and states are formatted and translated before the report sees them. The template
 * is XML built for each call, with the heading and column captions filled in. Its dataset and
 * field names must match those used when the rows are created and bound.
 */
#include "tools/agenda/agendaprint.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "platform/data/clientdataset.h"
#include "platform/report/report.h"
#include "platform/scheduler/agendamodel.h"
#include "tools/agenda/agendarules.h"

#include <QLocale>

using qv::forms::dm;

namespace qv::agenda {

namespace {

// A literal text of the template: escaped for XML, and without brackets, which would read as
// a field or an expression.
QString literal(QString text)
{
    // Brackets go first, then the XML escaping: "Visita [norte] & sur" becomes "Visita (norte)
    // &amp; sur".
    text.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    return text.toHtmlEscaped();
}

// The column widths 30 + 22 + 72 + 40 + 20.6 add up to 184.6, which is the 210 mm page less two
// margins of 12.7; changing one column means moving the left of those after it, in both the header
// and the data band.
QByteArray reportTemplate(const QString &heading)
{
    // Millimetres; the heading and the foot stand 6.35 mm from the paper's edge.
    const QString xml = QStringLiteral(R"(<report version="1" name="Agenda">
 <page width="210" height="297" left="12.7" top="6.35" right="12.7" bottom="6.35">
  <band kind="pageHeader" height="18">
   <memo left="0" top="0" width="184.6" height="8" size="13" bold="1">%1</memo>
   <line left="0" top="15" width="184.6" height="0" lineWidth="0.3"/>
   <memo left="0" top="9" width="30" height="5" size="8" bold="1">%2</memo>
   <memo left="30" top="9" width="22" height="5" size="8" bold="1">%3</memo>
   <memo left="52" top="9" width="72" height="5" size="8" bold="1">%4</memo>
   <memo left="124" top="9" width="40" height="5" size="8" bold="1">%5</memo>
   <memo left="164" top="9" width="20.6" height="5" size="8" bold="1">%6</memo>
  </band>
  <band kind="masterData" height="6" dataset="frxDBDataset1">
   <memo left="0" top="0" width="30" height="6" size="9">[frxDBDataset1.Dia]</memo>
   <memo left="30" top="0" width="22" height="6" size="9">[frxDBDataset1.Hora]</memo>
   <memo left="52" top="0" width="72" height="6" size="9" stretch="1">[frxDBDataset1.Asunto]</memo>
   <memo left="124" top="0" width="40" height="6" size="9" stretch="1">[frxDBDataset1.Ubicacion]</memo>
   <memo left="164" top="0" width="20.6" height="6" size="9">[frxDBDataset1.Estado]</memo>
  </band>
  <band kind="pageFooter" height="12.7">
   <memo left="0" top="6" width="184.6" height="5" size="8" align="right">[Page] / [TotalPages]</memo>
  </band>
 </page>
</report>)");
    const auto caption = [](const char *text) { return literal(dm().qLocalize(QString::fromUtf8(text))); };
    // All values go into a single arg call, which substitutes in one pass, so a "%2" inside a
    // user's title stays text instead of being taken for a placeholder.
    return xml.arg(literal(heading), caption("Día"), caption("Hora"), caption("Asunto"), caption("Ubicación"),
                   caption("Estado"))
        .toUtf8();
}

}

qv::report::PreparedReport agendaReport(const qv::scheduler::AgendaModel &model, const QDate &first,
                                        const QDate &last, const QString &title)
{
    using qv::data::FieldDef;
    using qv::data::FieldType;
    qv::data::ClientDataSet rows;
    for (const char *name : {"Dia", "Hora", "Asunto", "Ubicacion", "Estado"})
        rows.addFieldDef(FieldDef{QString::fromLatin1(name), FieldType::String, 255});
    rows.createDataSet();
    const QLocale locale;
    const QString allDay = dm().qLocalize(QStringLiteral("Todo el día"));
    // The range ends at the start of the day after `last`, so for 3 to 5 March it runs to midnight
    // at the start of 6 March and takes in the whole of the 5th.
    for (const qv::scheduler::Occurrence &o : model.occurrences(first.startOfDay(), last.addDays(1).startOfDay())) {
        const qv::scheduler::SchedulerEvent &event = model.events().at(o.event);
        rows.append();
        rows.setValue(QStringLiteral("Dia"), locale.toString(o.start.date(), QLocale::ShortFormat));
        // Only the start day is printed: an appointment from 22:00 to 01:00 shows "22:00-01:00"
        // under the day it begins.
        rows.setValue(QStringLiteral("Hora"), event.allDay() ? allDay
                                                             : o.start.toString(QStringLiteral("HH:mm-"))
                                                                   + o.finish.toString(QStringLiteral("HH:mm")));
        rows.setValue(QStringLiteral("Asunto"), event.caption);
        rows.setValue(QStringLiteral("Ubicacion"), event.location);
        rows.setValue(QStringLiteral("Estado"), dm().qLocalize(showTimeAsName(event.state)));
        rows.post();
    }
    // Appending leaves the cursor on the last row, so it is moved back to the start before the
    // report uses the dataset.
    rows.first();
    const QString days = first == last ? locale.toString(first, QLocale::LongFormat)
                                       : locale.toString(first, QLocale::ShortFormat) + QStringLiteral(" - ")
                                             + locale.toString(last, QLocale::ShortFormat);
    qv::report::Report report;
    report.loadFromData(reportTemplate(title + QStringLiteral("  ") + days));
    // The report gets a pointer to the local dataset, so the pages must be prepared before this
    // function returns and destroys it.
    report.bindDataSet(QStringLiteral("frxDBDataset1"), &rows);
    return report.prepare();
}

}
