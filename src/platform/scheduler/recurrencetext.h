#pragma once

#include "platform/scheduler/recurrencerule.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace qv::scheduler {

// The Spanish wording of a series: "cada 2 semanas en lunes, miércoles y viernes de 10:00 a 11:00"
// (short) or "Tiene lugar ... efectiva el <fecha> [hasta <fecha>] ... ." (full). Day and month
// names and date formats come from `locale`.
QString recurrenceDescription(const RecurrenceRule &rule, const QDateTime &start, const QDateTime &finish,
                              bool allDay, bool full, const QLocale &locale);
// The pattern alone ("el segundo lunes de cada mes").
QString recurrencePatternText(const RecurrenceRule &rule, const QDate &start, const QLocale &locale);
// A duration in minutes as words: "1 día 2 horas", "45 minutos".
QString minutesToText(qint64 minutes);
// The due time of a reminder: "Ahora", "5 minutos", "1 hora vencido" in Spanish and Catalan,
// "Now", "5 minutes", "1 hour overdue" in the other interface languages. minutesToDue is
// negative once the reminder's time has passed.
QString reminderDueTimeText(qint64 minutesToDue, const QString &language);
// Whether the interface language gets these texts (Spanish and Catalan) instead of the generic ones.
bool usesSpanishSchedulerTexts(const QString &language);

}
