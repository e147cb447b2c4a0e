/*
 * Tests the agenda window and its dialogs from the outside: a test fills a temporary database,
 * opens a window or an editor on it, drives the widgets and then compares widgets, model and
 * stored rows. Modal dialogs block their caller, so the answer to one is queued in ScriptedDialogs
 * before the action that opens it, and the queued code does its checking while the dialog is open.
 * Tests with a backend column run once for each database kind; the others use sqlite or no
 * database. Tests of alarms and reminders share the start-up window behind a static pointer, so
 * they delete it and clear its handler before they end.
 */
#include "forms/base/dbcontrols.h"
#include "forms/base/formstestkit.h"
#include "forms/campos/camposservice.h"
#include "platform/ui/layoutcontrol.h"
#include "platform/scheduler/agendamodel.h"
#include "platform/scheduler/datenavigator.h"
#include "tools/agenda/agendataskgrid.h"
#include "platform/scheduler/schedulerview.h"
#include "support/scripteddialogs.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "tools/agenda/calendarstore.h"
#include "tools/agenda/tformscheduler.h"
#include "tools/agenda/tqcxschedulereventeditorform.h"
#include "tools/agenda/tqcxschedulerreminderform.h"
#include "tools/agenda/tqcxschedulerrecurrenceeventeditorform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDateEdit>
#include <QMenu>
#include <QMessageBox>
#include <QCalendarWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QDialogButtonBox>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QRadioButton>
#include <QHeaderView>

using qv::test::FormsFixture;

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. There is no common init or
// cleanup, so a test builds its own fixture and undoes what would outlive it.
class tst_TFormScheduler : public QObject
{
    Q_OBJECT
private slots:
    void crearAlarmaStoresOnlyWhenSaved_data();
    void crearAlarmaStoresOnlyWhenSaved();
    void crearAlarmaWithoutAgenda();
    void savedAppointmentReachesOtherConnections_data();
    void savedAppointmentReachesOtherConnections();
    void searchAfterTheLastKey_data();
    void searchAfterTheLastKey();
    void partyTypeAhead_data();
    void partyTypeAhead();
    void reminderSwitchedOnChoosesFifteenMinutes();
    void sendAndChatGoToTheParty();
    void seriesFromTheRecurrenceEditor();
    void lastWeekdaySeriesFromTheRecurrenceEditor();
    void endMovesWithTheStart();
    void recurrenceDialogKeepsRulesItDidNotWrite_data();
    void recurrenceDialogKeepsRulesItDidNotWrite();
    void recurrenceDialogWritesMonthlyAndYearlyPatterns_data();
    void recurrenceDialogWritesMonthlyAndYearlyPatterns();
    void agendaFitsTheScreenAndReads();
    void ownAppointmentsOnly_data();
    void ownAppointmentsOnly();
    void remindersSnoozedAndDismissed();
    void reminderDueTimeFollowsTheLanguage_data();
    void reminderDueTimeFollowsTheLanguage();
    void userFieldsTravelWithTheAppointment_data();
    void userFieldsTravelWithTheAppointment();
    void layoutKeptByF2();
    void memoGridRowsTravelWithTheAppointment();
    void memoGridColumnsKeptInLayoutIni();
    void taskGridAndDateNavigator();
    void printsTheDaysShown();
    void calendarMenus_data();
    void calendarMenus();
    void rightClickOnADay();
    void appointmentMenu();
    void headerFromConfiguration_data();
    void headerFromConfiguration();
};

namespace {

// Adds one row per available backend, with the backend's name as both row name and value. The
// tests that use it read the value back with QFETCH as "backend" and pass it through
// QV_REQUIRE_BACKEND before building the fixture.
void backendRows()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Inserts a plain appointment for today from 10:00 to 11:00 by SQL, past the store and the model.
// A scheduler built afterwards loads it; one that is already open needs refresh() to see it. The
// fixed day is what lets shown() count these rows.
void insertAppointment(FormsFixture &f, const QString &caption, const QString &message, const QString &location,
                       const QString &campo = QString())
{
    // Tipo 0 is a single appointment, where a series has 1. Opciones 4 leaves bit 1 (all day) and
    // bit 2 (reminder) clear, so these rows raise no reminder.
    f.exec(QStringLiteral("INSERT INTO CALENDARIO (Tipo, Comienzo, Fin, Opciones, Asunto, Mensaje, Ubicacion, Campo) "
                          "VALUES (0, :s, :e, 4, :a, :m, :u, :c)"),
           {{QStringLiteral("s"), QDateTime(QDate::currentDate(), QTime(10, 0))},
            {QStringLiteral("e"), QDateTime(QDate::currentDate(), QTime(11, 0))},
            {QStringLiteral("a"), caption}, {QStringLiteral("m"), message}, {QStringLiteral("u"), location},
            {QStringLiteral("c"), campo}});
}

// A user-defined field of the appointments with its column.
void addCampo(FormsFixture &f, const QString &campo, const QString &tipo, const QString &valores = QString())
{
    // Goes through CamposService because the editor needs both the description of the field and a
    // real column in CALENDARIO; an ALTER TABLE alone would give it no label or type to build a
    // control from.
    qv::campos::CampoRow row;
    row.tabla = QStringLiteral("CALENDARIO");
    row.campo = campo;
    // The label repeats the field's name, which is why the editor's caption for Zona is expected
    // to read "Zona:".
    row.etiqueta = campo;
    row.tipo = tipo;
    // The meaning depends on the type: a list of choices separated by line breaks for a text, a
    // code kind or number format for those types, and a whole data packet for a memo edited as a
    // grid.
    row.valores = valores;
    qv::campos::CamposService(f.db()).addField(row);
}

// The packet of a memo field edited as a grid: a done mark and the task.
QString tasksTemplate()
{
    // The packet has columns but no rows, so it serves as the empty grid of a new appointment. The
    // definitions must be added before createDataSet(). Their order counts: Hecho is column 0 and
    // Tarea column 1, and the test of stored column widths addresses Tarea by that number.
    qv::data::ClientDataSet rows;
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Hecho"), qv::data::FieldType::String, 2});
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Tarea"), qv::data::FieldType::String, 100});
    rows.createDataSet();
    return rows.xmlData();
}

// An appointment without an id, so saving it inserts a new row. It runs on Monday 4 January 2027
// from 9:00 to 9:30; tests that compare dates or durations rely on those values.
qv::scheduler::SchedulerEvent plainEvent()
{
    qv::scheduler::SchedulerEvent event;
    event.start = QDateTime(QDate(2027, 1, 4), QTime(9, 0));
    event.finish = event.start.addSecs(1800);
    return event;
}

// Counts what the model places between today's midnight and tomorrow's, so it reflects the search
// and the restriction to own appointments. startOfDay() is used because a clock change can remove
// 00:00 from a day in some time zones. Two tests fetch a bool of the same name, which hides this
// function inside them.
int shown(TFormScheduler &scheduler)
{
    const QDate today = QDate::currentDate();
    return int(scheduler.model()->occurrences(today.startOfDay(), today.addDays(1).startOfDay()).size());
}

}

void tst_TFormScheduler::crearAlarmaStoresOnlyWhenSaved_data()
{
    backendRows();
}

// Runs the alarm twice with the same arguments: first cancelled, which must leave the table empty,
// then accepted, which must leave exactly one row. The counts of 0 and then 1 show that opening
// the dialog stores nothing by itself.
void tst_TFormScheduler::crearAlarmaStoresOnlyWhenSaved()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::ScriptedDialogs dialogs;
    // Creates the hidden window that the static FormScheduler points to. Without it CrearAlarma
    // has no agenda to hand the alarm to and only raises an alert, as the next test shows.
    qv::agenda::createStartupScheduler();
    QVERIFY(TFormScheduler::FormScheduler);
    QVERIFY(!TFormScheduler::FormScheduler->isVisible());
    QVERIFY(TFormScheduler::FormScheduler->reminderForm());
    // The pointer serves afterwards only to tell that a dialog of the right class came up. The
    // values are copied inside the callback, because the dialog may be gone once CrearAlarma
    // returns.
    TQcxSchedulerEventEditorForm *seen = nullptr;
    QDateTime start;
    bool allDay = false, reminder = false;
    QString reminderTime, caption, party;
    // The callback runs in place of the user, and the number it returns is the outcome of exec().
    // Returning Rejected cancels the editor without touching its controls.
    dialogs.answerExec([&](QDialog *dialog) {
        seen = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog);
        start = seen->EditComienzo->dateTime();
        allDay = seen->CheckTodoElDia->isChecked();
        reminder = seen->cxCheckBoxAviso->isChecked();
        reminderTime = seen->cxComboBoxAviso->currentText();
        caption = seen->EditAsunto->text();
        party = seen->cxComboBoxPara->currentText();
        return int(QDialog::Rejected);
    });
    const QDate day(2027, 3, 15);
    // Through the data module's own entry point, as every window calls it.
    f.dm().TDataModuleMain::CrearAlarma(QStringLiteral("INGRESOS"), QStringLiteral("27/001"), QStringLiteral("C0001"),
                                        day, QStringLiteral("Factura 27/001"), QStringLiteral("Ana"), QString());
    QVERIFY(seen);
    // CrearAlarma receives a date without a time; the editor proposes 8:00 on that day, marked as
    // all day, with the reminder on and one day ahead.
    QCOMPARE(start, QDateTime(day, QTime(8, 0)));
    QVERIFY(allDay);
    QVERIFY(reminder);
    QCOMPARE(reminderTime, QStringLiteral("1 día"));
    QCOMPARE(caption, QStringLiteral("Factura 27/001"));
    QCOMPARE(party, QStringLiteral("Ana"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 0);

    // accept is called by name so that the editor's own version runs, with its checks and its
    // transfer of the controls. The result is read back instead of returning Accepted outright,
    // since an editor may refuse to close.
    dialogs.answerExec([](QDialog *dialog) {
        QMetaObject::invokeMethod(dialog, "accept");
        return dialog->result();
    });
    f.dm().TDataModuleMain::CrearAlarma(QStringLiteral("INGRESOS"), QStringLiteral("27/001"), QStringLiteral("C0001"),
                                        day, QStringLiteral("Factura 27/001"), QStringLiteral("Ana"), QString());
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT Comienzo FROM CALENDARIO")).toDateTime(), QDateTime(day, QTime(8, 0)));
    // The "1 día" chosen in the dialog is stored in minutes: 24 * 60 = 1440.
    QCOMPARE(f.value(QStringLiteral("SELECT AvisoMinutos FROM CALENDARIO")).toInt(), 1440);
    QCOMPARE(f.value(QStringLiteral("SELECT Opciones FROM CALENDARIO")).toInt() & 3, 3);   // all day, reminder
    QCOMPARE(f.value(QStringLiteral("SELECT Estado FROM CALENDARIO")).toInt(), 2);
    // Joins the three columns that tie the alarm to its record. The key 27/001 contains a slash
    // itself, so the text splits into INGRESOS, 27/001 and C0001.
    QCOMPARE(f.value(QStringLiteral("SELECT Tabla || '/' || Clave || '/' || Campo FROM CALENDARIO")).toString(),
             QStringLiteral("INGRESOS/27/001/C0001"));
    QCOMPARE(f.value(QStringLiteral("SELECT ID_RECURSOS FROM CALENDARIO")).toString(), QStringLiteral("1"));
    // The start-up instance sees the stored reminder at once.
    QCOMPARE(TFormScheduler::FormScheduler->model()->events().size(), 1);
    // Nothing in this function owns the start-up window, so it is deleted by hand while the
    // fixture and its database still exist. The handler is cleared as well, so that the data
    // module does not keep a route to a window that is gone.
    delete TFormScheduler::FormScheduler;
    f.dm().crearAlarmaHandler = nullptr;
}

// No start-up scheduler is created here, so the data module has nobody to pass the alarm to. The
// user must get a message instead of silence, even with the key, the party and the other texts
// empty.
void tst_TFormScheduler::crearAlarmaWithoutAgenda()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.dm().TDataModuleMain::CrearAlarma({}, {}, {}, QDate::currentDate(), QStringLiteral("0001"), {}, {});
    QVERIFY(f.lastAlert().contains(QStringLiteral("no disponible")));
}

void tst_TFormScheduler::savedAppointmentReachesOtherConnections_data()
{
    backendRows();
}

// Checks that a save is really committed, not merely visible to the connection that made it. Each
// check therefore opens a further connection through the backend and reads from there.
void tst_TFormScheduler::savedAppointmentReachesOtherConnections()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::scheduler::SchedulerEvent event = plainEvent();
    event.caption = QStringLiteral("Visita a Ana");
    // save() writes the new key back into the event it is given, so the variable cannot be const.
    // The id is compared again after reopening.
    qv::agenda::CalendarStore(f.db()).save(event);
    QVERIFY(event.id.isValid());
    const QVariantMap byCaption{{QStringLiteral("a"), event.caption}};
    const QString count = QStringLiteral("SELECT COUNT(*) FROM CALENDARIO WHERE Asunto = :a");

    // Another user of the same database sees it at once.
    QCOMPARE(f.backend().connect()->selectValue(count, byCaption).toInt(), 1);
    // The next save elsewhere (a record editor's, inside a savepoint) still goes through.
    {
        // The outer object starts the transaction and the inner one nests in it; the row becomes
        // visible to others only after both commit, in this order. If the earlier save had left a
        // transaction open, this block would fail or the count on the other connection would stay
        // at 0.
        qv::data::Transaction outer(f.db());
        qv::data::Transaction inner(f.db());
        f.db().execSQL(QStringLiteral("INSERT INTO COMANDOS (Nombre, Etiqueta) VALUES ('Visitas', 'Visitas')"));
        inner.commit();
        outer.commit();
    }
    QCOMPARE(f.backend().connect()->selectValue(QStringLiteral("SELECT COUNT(*) FROM COMANDOS")).toInt(), 1);
    // And it is still there after the program closes its connection and starts again.
    f.db().close();
    const auto reopened = f.backend().connect();
    // Loads through the store and not by SQL, so the comparison also covers the way back from
    // columns to an event: caption, key and start must survive the round trip.
    const QList<qv::scheduler::SchedulerEvent> events = qv::agenda::CalendarStore(*reopened).load();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().caption, event.caption);
    QCOMPARE(events.first().id, event.id);
    QCOMPARE(events.first().start, event.start);
}

void tst_TFormScheduler::searchAfterTheLastKey_data()
{
    backendRows();
}

// Follows the search box from typing to clearing. Typing only restarts a pause, and the filter is
// applied when that pause ends, whereas an emptied box takes effect without waiting.
void tst_TFormScheduler::searchAfterTheLastKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    insertAppointment(f, QStringLiteral("Reunión semanal"), QStringLiteral("Pedro"), QStringLiteral("Oficina"));
    insertAppointment(f, QStringLiteral("Llamar"), QStringLiteral("Pedro"), QString());
    insertAppointment(f, QStringLiteral("Factura"), QString(), QStringLiteral("Banco"));
    TFormScheduler scheduler;
    QCOMPARE(shown(scheduler), 3);
    // Case and accents do not count in the search: REUNION has to find "Reunión semanal" and leave
    // out the other two appointments.
    scheduler.cxTextEditSearch->setText(QStringLiteral("REUNION"));
    QCOMPARE(shown(scheduler), 3);   // not before the pause after the last key
    // QTRY_COMPARE keeps the event loop running until the value fits, which lets the delay timer
    // fire. The plain QCOMPARE before it processes no events, so it still sees all three.
    QTRY_COMPARE(shown(scheduler), 1);
    scheduler.cxTextEditSearch->setText(QStringLiteral("llamarpedro"));
    QTRY_COMPARE(shown(scheduler), 1);
    scheduler.cxTextEditSearch->clear();
    QCOMPARE(shown(scheduler), 3);   // the clear button brings everything back at once
}

void tst_TFormScheduler::partyTypeAhead_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("campo");
    for (const QString &b : qv::test::backends()) {
        // The expected code is a letter for the kind of party followed by its key: customer 0003
        // gives C0003 and supplier 0009 gives P0009. An empty code means that the name belongs to
        // nobody on file.
        QTest::addRow("%s customer", qPrintable(b)) << b << "Pedro" << "C0003";
        QTest::addRow("%s supplier", qPrintable(b)) << b << "Suministros Ñ" << "P0009";
        QTest::addRow("%s nobody", qPrintable(b)) << b << "Vecino del quinto" << "";
        QTest::addRow("%s unchanged", qPrintable(b)) << b << "Ana" << "C0001";
    }
}

// Covers the two stages of choosing a party: a pause after typing fills the list with names that
// fit, and accepting turns the complete name into the party's code. A name not on file stays as
// free text in the location.
void tst_TFormScheduler::partyTypeAhead()
{
    QFETCH(QString, backend);
    QFETCH(QString, typed);
    QFETCH(QString, campo);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Ana'), ('0003', 'Pedro')"));
    f.exec(QStringLiteral("INSERT INTO PROVEEDORES (ID_PROVEEDORES, Nombre) VALUES ('0009', 'Suministros Ñ')"));
    qv::scheduler::SchedulerEvent event;
    event.start = QDateTime(QDate(2027, 1, 4), QTime(9, 0));
    event.finish = event.start.addSecs(1800);
    event.location = QStringLiteral("Ana");
    // The appointment starts out tied to Ana. The row with an unknown name thus proves that an old
    // code is removed when the name no longer fits, and the "unchanged" row that it is kept when
    // the name does.
    event.custom.insert(QStringLiteral("Campo"), QStringLiteral("C0001"));
    TQcxSchedulerEventEditorForm editor(event, f.db());
    editor.cxComboBoxPara->lineEdit()->clear();
    // Key clicks behave like a user's typing and emit textEdited, which setText() would not. Three
    // letters are enough to look up: "Ped" for Pedro, "Sum" for the supplier, "Vec" for nobody.
    QTest::keyClicks(editor.cxComboBoxPara->lineEdit(), typed.left(3));
    QVERIFY(editor.TimerLookup->isActive());
    QTRY_VERIFY(!editor.TimerLookup->isActive());
    // The lookup may fill the list but must leave the typed text alone; completing "Ped" to
    // "Pedro" here would interfere with the next key.
    QCOMPARE(editor.cxComboBoxPara->currentText(), typed.left(3));
    // The list has entries exactly in the rows that expect a code, so "Vec" must leave it empty.
    QCOMPARE(editor.cxComboBoxPara->count() > 0, !campo.isEmpty());
    // Sets the full name without waiting for another lookup, so accept() has to find the code by
    // itself.
    editor.cxComboBoxPara->setEditText(typed);
    editor.accept();
    QCOMPARE(editor.event().location, typed);
    QCOMPARE(editor.event().custom.value(QStringLiteral("Campo")).toString(), campo);
}

// Shows what the editor does with a reminder that is off but carries a time missing from the list.
// The combo box stays disabled with nothing chosen, and ticking the check box both enables it and
// selects 15 minutes.
void tst_TFormScheduler::reminderSwitchedOnChoosesFifteenMinutes()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::scheduler::SchedulerEvent event;
    event.start = QDateTime(QDate(2027, 1, 4), QTime(9, 0));
    event.finish = event.start.addSecs(1800);
    event.reminderMinutes = 7;   // no offered time
    TQcxSchedulerEventEditorForm editor(event, f.db());
    QCOMPARE(editor.cxComboBoxAviso->count(), 25);
    QVERIFY(!editor.cxComboBoxAviso->isEnabled());
    QCOMPARE(editor.cxComboBoxAviso->currentIndex(), -1);
    editor.cxCheckBoxAviso->setChecked(true);
    QCOMPARE(editor.cxComboBoxAviso->currentData().toInt(), 15);
    QVERIFY(editor.cxComboBoxAviso->isEnabled());
    QVERIFY(editor.ButtonPeriodicidad->isVisibleTo(&editor));   // offered on a database without series too
    editor.accept();
    // Both parts must reach the event: the flag that the reminder is on and the new 15 minutes in
    // place of the stored 7.
    QVERIFY(editor.event().reminder());
    QCOMPARE(editor.event().reminderMinutes, 15);
}

// Sends the selected appointment by mail and by chat, once with a customer behind it and once
// without. The fixture's data module records the calls instead of carrying them out, so one list
// at the end checks targets, texts and order together.
void tst_TFormScheduler::sendAndChatGoToTheParty()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email, Movil, Pais) "
                          "VALUES ('0001', 'Ana', 'ana@example.com', '+34 600 11 22 33', 'España')"));
    // C0001 leads to customer 0001, from whom the address and the mobile number are taken. The
    // code X9 of the second appointment matches no party.
    insertAppointment(f, QStringLiteral("Revisión"), QStringLiteral("Traer papeles"), QStringLiteral("Ana"),
                      QStringLiteral("C0001"));
    insertAppointment(f, QStringLiteral("Sin parte"), QString(), QString(), QStringLiteral("X9"));
    TFormScheduler scheduler;
    // In agenda mode a cell holds the bare subject, so the exact match in the helper below finds
    // it.
    scheduler.view()->setMode(qv::scheduler::SchedulerView::Mode::Agenda);
    QVERIFY(!scheduler.ActionEnviarCita->isEnabled());
    QTableWidget *grid = scheduler.view()->grid();
    // Clears the old selection first, because the actions work on what is selected and two chosen
    // rows would make the target unclear.
    const auto select = [&](const QString &caption) {
        grid->clearSelection();
        grid->findItems(caption, Qt::MatchExactly).first()->setSelected(true);
    };
    select(QStringLiteral("Revisión"));
    QVERIFY(scheduler.ActionEnviarCita->isEnabled());
    scheduler.ActionEnviarCita->trigger();
    scheduler.ActionWhatsapp->trigger();
    select(QStringLiteral("Sin parte"));
    scheduler.ActionEnviarCita->trigger();
    scheduler.ActionWhatsapp->trigger();   // nothing: no party, no number
    // Four triggers give three calls. The number loses its plus sign and blanks (+34 600 11 22 33
    // becomes 34600112233), and the ó of the subject is sent as %C3%B3, its two UTF-8 bytes.
    // Without a party the mail still opens, with the word Email as the recipient, while the chat
    // does nothing.
    QCOMPARE(f.dm().calls, QStringList({QStringLiteral("SendEmail ana@example.com|Revisión|"),
                                        QStringLiteral("OpenUrl https://wa.me/34600112233?text=Revisi%C3%B3n"),
                                        QStringLiteral("SendEmail Email|Sin parte|")}));
}

// Builds a weekly series through both dialogs: the button of the appointment's editor opens the
// recurrence editor, whose rule comes back as a sentence on the label and, after accept(), as a
// rule in the event.
void tst_TFormScheduler::seriesFromTheRecurrenceEditor()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The language is set before the editor is built, as the sentence describing the series is
    // worded in it.
    f.dm().sLang = QStringLiteral("Español");
    qv::test::ScriptedDialogs dialogs;
    qv::scheduler::SchedulerEvent event;
    event.start = QDateTime(QDate(2027, 1, 4), QTime(9, 0));   // a Monday
    event.finish = event.start.addSecs(3600);
    TQcxSchedulerEventEditorForm editor(event, f.db());
    QVERIFY(!editor.ButtonPeriodicidad->isChecked());
    dialogs.answerExec([](QDialog *dialog) {
        auto *series = qobject_cast<TQcxSchedulerRecurrenceEventEditorForm *>(dialog);
        series->SpinIntervalo->setValue(2);
        // The boxes count from Monday as 0, so 2 is Wednesday and 4 is Friday. Monday is not
        // ticked here; the dialog has it on already because the series starts on a Monday, which
        // is why the rule contains MO.
        series->CheckDias[2]->setChecked(true);
        series->CheckDias[4]->setChecked(true);
        // Invokes the button box's accepted signal, so the dialog takes the same path as with its
        // OK button, without the test having to find that button.
        QMetaObject::invokeMethod(series->findChild<QDialogButtonBox *>(), "accepted");
        return series->result();
    });
    editor.ButtonPeriodicidad->click();
    QVERIFY(editor.ButtonPeriodicidad->isChecked());
    QCOMPARE(editor.LabelPeriodicidad->text(),
             QStringLiteral("Tiene lugar cada 2 semanas en lunes, miércoles y viernes efectiva el lunes, 4 de enero de 2027 de 9:00 a 10:00."));
    editor.accept();
    QCOMPARE(editor.event().recurrence, QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR"));
    // Accepting also turns the appointment into a pattern; the rule text alone would not mark it
    // as a series.
    QCOMPARE(editor.event().type, qv::scheduler::EventType::Pattern);
}

// Takes "the last weekday of each month" from the dialog through its sentence and its rule to the
// database and finally to the days on which the agenda places it.
void tst_TFormScheduler::lastWeekdaySeriesFromTheRecurrenceEditor()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.dm().sLang = QStringLiteral("Español");
    qv::test::ScriptedDialogs dialogs;
    qv::scheduler::SchedulerEvent event = plainEvent();
    event.start = QDateTime(QDate(2027, 1, 29), QTime(9, 0));   // a Friday, January's last weekday
    event.finish = event.start.addSecs(1800);
    TQcxSchedulerEventEditorForm editor(event, f.db());
    dialogs.answerExec([](QDialog *dialog) {
        auto *series = qobject_cast<TQcxSchedulerRecurrenceEventEditorForm *>(dialog);
        // Entry 2 of the frequency list is monthly; the ordinal and day-kind boxes below belong to
        // the choice made with RadioOrdinal.
        series->ComboFrecuencia->setCurrentIndex(2);
        series->RadioOrdinal->setChecked(true);
        series->ComboOrdinal->setCurrentText(QStringLiteral("último"));
        series->ComboDiaSemana->setCurrentText(QStringLiteral("día de la semana"));
        QMetaObject::invokeMethod(series->findChild<QDialogButtonBox *>(), "accepted");
        return series->result();
    });
    editor.ButtonPeriodicidad->click();
    QCOMPARE(editor.LabelPeriodicidad->text(),
             QStringLiteral("Tiene lugar el último día de la semana de cada mes efectiva el viernes, 29 de enero de 2027 "
                            "de 9:00 a 9:30."));
    editor.accept();
    // BYDAY collects Monday to Friday of the whole month and BYSETPOS=-1 keeps the last of that
    // set. With January 2027 ending on a Sunday, that is Friday the 29th.
    QCOMPARE(editor.event().recurrence, QStringLiteral("FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"));
    // The agenda places it on each month's last weekday: a Friday, a Friday, a Wednesday.
    qv::scheduler::SchedulerEvent series = editor.event();
    qv::agenda::CalendarStore(f.db()).save(series);
    qv::scheduler::AgendaModel model;
    model.setEvents(qv::agenda::CalendarStore(f.db()).load());
    QList<QDate> days;
    // The window from 1 January to 1 April covers three months, so exactly three occurrences are
    // expected. February ends on Sunday the 28th, which gives Friday the 26th; 31 March is a
    // Wednesday and counts itself.
    for (const qv::scheduler::Occurrence &o : model.occurrences(QDate(2027, 1, 1).startOfDay(), QDate(2027, 4, 1).startOfDay()))
        days << o.start.date();
    QCOMPARE(days, QList<QDate>({QDate(2027, 1, 29), QDate(2027, 2, 26), QDate(2027, 3, 31)}));
}

// Covers the link between the two times: moving the start carries the end along and keeps the
// duration, while an end set before the start is refused when accepting.
void tst_TFormScheduler::endMovesWithTheStart()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::ScriptedDialogs dialogs;
    qv::scheduler::SchedulerEvent event = plainEvent();   // 4 January 2027, 09:00 for half an hour
    TQcxSchedulerEventEditorForm editor(event, f.db());
    QVERIFY(!editor.EditComienzo->displayFormat().contains(QLatin1Char('s')));
    QVERIFY(!editor.EditFin->displayFormat().contains(QLatin1Char('s')));
    // The appointment has no id yet, so there is nothing to delete and the button is hidden.
    // isVisibleTo() is used because the editor itself is never shown, and isVisible() would then
    // be false in any case.
    QVERIFY(!editor.findChild<QPushButton *>(QStringLiteral("ButtonEliminar"))->isVisibleTo(&editor));
    // The start moves by one day at the same hour, so the half hour must follow: the end goes from
    // the 4th at 9:30 to the 5th at 9:30.
    editor.EditComienzo->setDateTime(QDateTime(QDate(2027, 1, 5), QTime(9, 0)));
    QCOMPARE(editor.EditFin->dateTime(), QDateTime(QDate(2027, 1, 5), QTime(9, 30)));
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(editor.event().start, QDateTime(QDate(2027, 1, 5), QTime(9, 0)));
    QCOMPARE(editor.event().finish, QDateTime(QDate(2027, 1, 5), QTime(9, 30)));

    // An end typed before the start is refused with a word, never shortened to nothing.
    event.id = 7;
    // With an id the same appointment counts as stored, and the delete button is offered.
    TQcxSchedulerEventEditorForm stored(event, f.db());
    QVERIFY(stored.findChild<QPushButton *>(QStringLiteral("ButtonEliminar"))->isVisibleTo(&stored));
    // The start stays on 4 January, so this end lies a full day before it.
    stored.EditFin->setDateTime(QDateTime(QDate(2027, 1, 3), QTime(9, 0)));
    dialogs.answerMessage(QMessageBox::Ok);
    stored.accept();
    // A refused accept() leaves the dialog's result at its initial value, Rejected. The single
    // recorded question shows too that the valid appointment above was accepted without a message.
    QCOMPARE(stored.result(), int(QDialog::Rejected));
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(dialogs.asked().first().contains(QStringLiteral("no puede ser anterior")));
}

// The second column tells whether the dialog's controls can express the rule. Those it can express
// include rules in a spelling it would not write itself, such as another order of the weekdays;
// those it cannot have, for example, two months, two month days or two positions.
void tst_TFormScheduler::recurrenceDialogKeepsRulesItDidNotWrite_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("shown");
    QTest::newRow("last day of the month") << "FREQ=MONTHLY;BYMONTHDAY=-1" << true;
    QTest::newRow("second tuesday") << "FREQ=MONTHLY;BYDAY=2TU" << true;
    QTest::newRow("yearly last sunday of october") << "FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;COUNT=4" << true;
    // WKST=SU has to survive although the rule is shown: with an interval of 2, the first day of
    // the week decides which days fall in the same counted week.
    QTest::newRow("week starting on sunday") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;WKST=SU" << true;
    QTest::newRow("until with a time") << "FREQ=DAILY;UNTIL=20270301T093000" << true;
    QTest::newRow("two months a year") << "FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU" << false;
    QTest::newRow("two month days") << "FREQ=MONTHLY;BYMONTHDAY=1,15" << false;
    QTest::newRow("last weekday") << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1" << true;
    QTest::newRow("weekdays written in another order") << "FREQ=YEARLY;BYMONTH=12;BYDAY=FR,TH,WE,TU,MO;BYSETPOS=-1"
                                                       << true;
    QTest::newRow("two positions") << "FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=1,-1" << false;
    QTest::newRow("position within a week") << "FREQ=WEEKLY;BYDAY=MO,FR;BYSETPOS=1" << false;
    QTest::newRow("refused part") << "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO" << false;
}

// Opening a rule and confirming it without a change must give back the identical text, whether or
// not the dialog can show it. A change hands the rule over to the dialog, and the result must then
// be one that the parser accepts.
void tst_TFormScheduler::recurrenceDialogKeepsRulesItDidNotWrite()
{
    QFETCH(QString, rule);
    QFETCH(bool, shown);
    TQcxSchedulerRecurrenceEventEditorForm dialog(rule, QDate(2027, 1, 4));
    QCOMPARE(dialog.showsRule(), shown);
    // The notice is visible exactly when the controls do not represent the rule; otherwise the
    // user would take the controls for the stored series.
    QCOMPARE(dialog.LabelAviso->isVisibleTo(&dialog), !shown);
    if (!shown)
        QVERIFY(dialog.LabelAviso->text().contains(QStringLiteral("se conserva")));
    QMetaObject::invokeMethod(dialog.findChild<QDialogButtonBox *>(), "accepted");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.rule(), rule);
    // Once the user changes it, the rule is the dialog's (here: every two of whatever it was).
    TQcxSchedulerRecurrenceEventEditorForm changed(rule, QDate(2027, 1, 4));
    // Raises the interval by one from whatever the dialog holds, so the change is real for rules
    // with and without an INTERVAL part.
    changed.SpinIntervalo->setValue(changed.SpinIntervalo->value() + 1);
    QMetaObject::invokeMethod(changed.findChild<QDialogButtonBox *>(), "accepted");
    QVERIFY(changed.rule() != rule);
    QVERIFY(qv::scheduler::RecurrenceRule::parse(changed.rule()));
    // Only rules that the parser refuses go on from here. Those the dialog merely cannot show are
    // still valid series, and the appointment's editor has no error to report for them.
    if (qv::scheduler::RecurrenceRule::parse(rule))
        return;
    // The appointment's dialog tells why such a series shows only once.
    FormsFixture f(QStringLiteral("sqlite"));
    // The type has to be set along with the rule, since plainEvent() returns a single appointment.
    qv::scheduler::SchedulerEvent series = plainEvent();
    series.type = qv::scheduler::EventType::Pattern;
    series.recurrence = rule;
    TQcxSchedulerEventEditorForm editor(series, f.db());
    // isHidden() reports the label's own state, which works although the editor is not on the
    // screen. The text is passed along so that a failure prints it.
    QVERIFY2(!editor.LabelPeriodicidad->isHidden(), qPrintable(editor.LabelPeriodicidad->text()));
    QVERIFY(editor.LabelPeriodicidad->text().startsWith(QStringLiteral("Periodicidad no válida")));
}

// The frequency is the index in the dialog's list, 2 for monthly and 3 for yearly. The pattern is
// a small phrase that the test turns into clicks: "day", "last", "second tuesday", or an ordinal
// followed by a kind of day.
void tst_TFormScheduler::recurrenceDialogWritesMonthlyAndYearlyPatterns_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("rule");
    QTest::newRow("monthly day 13") << 2 << "day" << "FREQ=MONTHLY;BYMONTHDAY=13";
    QTest::newRow("monthly last day") << 2 << "last" << "FREQ=MONTHLY;BYMONTHDAY=-1";
    QTest::newRow("monthly second tuesday") << 2 << "second tuesday" << "FREQ=MONTHLY;BYDAY=2TU";
    QTest::newRow("yearly last day of march") << 3 << "last" << "FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=3";
    QTest::newRow("yearly second tuesday of march") << 3 << "second tuesday" << "FREQ=YEARLY;BYDAY=2TU;BYMONTH=3";
    QTest::newRow("monthly last weekday") << 2 << "last weekday" << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
    QTest::newRow("monthly first day") << 2 << "first day" << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=1";
    // BYSETPOS counts within the set of all Saturdays and Sundays of the month. In March 2027
    // these begin with the 6th, 7th and 13th, so the third is the 13th, a Saturday.
    QTest::newRow("yearly third weekend day of march") << 3 << "third weekend day"
                                                       << "FREQ=YEARLY;BYDAY=SA,SU;BYMONTH=3;BYSETPOS=3";
}

// Checks both directions: the controls must produce the expected rule, and a second dialog opened
// on that rule must show the same choice again.
void tst_TFormScheduler::recurrenceDialogWritesMonthlyAndYearlyPatterns()
{
    QFETCH(int, frequency);
    QFETCH(QString, pattern);
    QFETCH(QString, rule);
    // An empty rule starts a new series, and the start date supplies the defaults: with the
    // pattern "day" nothing more is set, and the 13 in BYMONTHDAY comes from this date.
    TQcxSchedulerRecurrenceEventEditorForm dialog(QString(), QDate(2027, 1, 13));
    dialog.ComboFrecuencia->setCurrentIndex(frequency);
    // The months count from 0, so 2 is March. It is set for monthly rows as well, where the
    // expected rules contain no BYMONTH: the month must only count in a yearly series.
    dialog.ComboMes->setCurrentIndex(2);
    if (pattern == QLatin1String("last")) {
        dialog.RadioUltimoDia->setChecked(true);
    } else if (pattern == QLatin1String("second tuesday")) {
        dialog.RadioOrdinal->setChecked(true);
        // Index 1 is "second" in the list of ordinals and Tuesday in the list of days, which
        // starts with Monday. QLocale counts Monday as 1, hence the 2 in the check.
        dialog.ComboOrdinal->setCurrentIndex(1);
        dialog.ComboDiaSemana->setCurrentIndex(1);
        QCOMPARE(dialog.ComboDiaSemana->currentText(), QLocale().dayName(2));
    } else if (pattern != QLatin1String("day")) {
        // "the <ordinal> <day kind>", as the series' description words it.
        const QStringList words = pattern.split(QLatin1Char(' '));
        const QString kind = words.mid(1).join(QLatin1Char(' '));
        static const QMap<QString, QString> kinds = {{QStringLiteral("day"), QStringLiteral("día")},
                                                     {QStringLiteral("weekday"), QStringLiteral("día de la semana")},
                                                     {QStringLiteral("weekend day"), QStringLiteral("día del fin de semana")}};
        // The order must match the dialog's list, because the position found here is used as its
        // index; "last" gives 4.
        static const QStringList ordinals = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                                             QStringLiteral("fourth"), QStringLiteral("last")};
        dialog.RadioOrdinal->setChecked(true);
        dialog.ComboOrdinal->setCurrentIndex(int(ordinals.indexOf(words.first())));
        // On a list that cannot be edited, setCurrentText() with an unknown text leaves the choice
        // as it was. The comparison after it catches a kind that is not offered.
        dialog.ComboDiaSemana->setCurrentText(kinds.value(kind));
        QCOMPARE(dialog.ComboDiaSemana->currentText(), kinds.value(kind));
    }
    QMetaObject::invokeMethod(dialog.findChild<QDialogButtonBox *>(), "accepted");
    QCOMPARE(dialog.rule(), rule);
    // And the dialog shows what it wrote.
    TQcxSchedulerRecurrenceEventEditorForm again(rule, QDate(2027, 1, 13));
    QVERIFY(again.showsRule());
    QCOMPARE(again.RadioUltimoDia->isChecked(), pattern == QLatin1String("last"));
    // With the pattern "day" neither of these two buttons may be on, since the series then goes by
    // the number of the day.
    QCOMPARE(again.RadioOrdinal->isChecked(), pattern != QLatin1String("last") && pattern != QLatin1String("day"));
    if (again.RadioOrdinal->isChecked()) {
        QCOMPARE(again.ComboOrdinal->currentText(), dialog.ComboOrdinal->currentText());
        QCOMPARE(again.ComboDiaSemana->currentText(), dialog.ComboDiaSemana->currentText());
    }
}

// Checks the window at 1366 by 768 pixels: nothing may demand more room than that, the header must
// not be cut, and the small months must be readable.
void tst_TFormScheduler::agendaFitsTheScreenAndReads()
{
    FormsFixture f(QStringLiteral("sqlite"));
    insertAppointment(f, QStringLiteral("Reunión semanal"), QStringLiteral("Pedro"), QStringLiteral("Oficina"));
    TFormScheduler scheduler;
    scheduler.resize(1366, 768);
    scheduler.show();
    // Sizes and visibility are final only once the window is really on the screen, so the
    // measurements wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(&scheduler));
    // The header's text is whole, not cut at the bottom.
    QVERIFY(scheduler.LabelCabecera->height() >= scheduler.LabelCabecera->sizeHint().height());
    QVERIFY(scheduler.PanelCabeceras->height() >= scheduler.PanelCabeceras->sizeHint().height());
    // The list reads from the start to the end.
    auto *tasks = scheduler.findChild<AgendaTaskGrid *>(QStringLiteral("cxGridTareas"));
    QCOMPARE(tasks->horizontalHeaderItem(3)->text(), QStringLiteral("Comienzo"));
    QCOMPARE(tasks->horizontalHeaderItem(4)->text(), QStringLiteral("Fin"));
    // Every small month has its title; only the month holding the chosen day shows it chosen.
    const qv::scheduler::DateNavigator *navigator = scheduler.cxDateNavigator;
    for (QCalendarWidget *month : navigator->months()) {
        // This name and the one of the calendar view below are the object names QCalendarWidget
        // gives its inner parts; there is no public access to them.
        auto *title = month->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(title && title->isVisible());
        QCOMPARE(title->text(), month->locale().standaloneMonthName(month->monthShown()));
        const QWidget *days = month->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
        // Month and year are both compared, since the same month of another year must not show the
        // choice.
        const bool holdsChoice = month->monthShown() == navigator->selectedDate().month()
                                 && month->yearShown() == navigator->selectedDate().year();
        // A QCalendarWidget always has a selected date. In months without the chosen day the
        // highlight colour equals the background, which makes that selection invisible; in the one
        // that holds it the two colours must differ.
        QCOMPARE(days->palette().color(QPalette::Highlight) != days->palette().color(QPalette::Base), holdsChoice);
    }
    // The first small month is the current one when the window opens, so today is found there, in
    // bold.
    QVERIFY(navigator->months().first()->dateTextFormat(QDate::currentDate()).font().bold());
    QVERIFY(scheduler.view()->grid()->verticalHeader()->isHidden());
    // A minimum larger than the screen would force the window to grow beyond the size asked for.
    // The next check confirms that it kept exactly that size; both print the real numbers when
    // they fail.
    QVERIFY2(scheduler.minimumSizeHint().width() <= 1366 && scheduler.minimumSizeHint().height() <= 768,
             qPrintable(QStringLiteral("%1x%2").arg(scheduler.minimumSizeHint().width()).arg(scheduler.minimumSizeHint().height())));
    QVERIFY2(scheduler.size() == QSize(1366, 768),
             qPrintable(QStringLiteral("%1x%2").arg(scheduler.width()).arg(scheduler.height())));
    // Setting this variable to a file name keeps a picture of the window for inspection by eye;
    // without it nothing is written.
    const QString shot = qEnvironmentVariable("QV_AGENDA_SCREENSHOT");
    if (!shot.isEmpty())
        scheduler.grab().save(shot);
}

// SinSolapar limits a group's users to their own appointments. Group 01 is exempt even with the
// mark set, so its user sees all three.
void tst_TFormScheduler::ownAppointmentsOnly_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("sinSolapar");
    QTest::addColumn<int>("shownCount");
    QTest::newRow("own only") << "02" << true << 1;
    QTest::newRow("all for the group") << "02" << false << 3;
    QTest::newRow("administrators see all") << "01" << true << 3;
}

// Three appointments are stored, one of the user's, one of somebody else's and one without an
// owner. A restricted user sees only the first, before and after a search, and an edit by an
// administrator leaves the owner unchanged.
void tst_TFormScheduler::ownAppointmentsOnly()
{
    QFETCH(QString, group);
    QFETCH(bool, sinSolapar);
    QFETCH(int, shownCount);
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES (:g, 'Ventas')"), {{QStringLiteral("g"), group}});
    // The right hangs on the group's entry for ActionListAgenda: it is allowed in all rows, and
    // only the SinSolapar mark varies.
    f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir, SinSolapar) "
                          "VALUES (:g, 'ActionListAgenda', :t, :s)"),
           {{QStringLiteral("g"), group}, {QStringLiteral("t"), true}, {QStringLiteral("s"), sinSolapar}});
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('U1', 'Ana', :g)"),
           {{QStringLiteral("g"), group}});
    insertAppointment(f, QStringLiteral("Mía"), {}, {});
    insertAppointment(f, QStringLiteral("De otro"), {}, {});
    insertAppointment(f, QStringLiteral("Sin dueño"), {}, {});
    // The helper leaves the owner empty, so two rows receive one here and the third keeps none.
    // The restricted row expects 1, so an appointment without an owner counts as not one's own.
    f.exec(QStringLiteral("UPDATE CALENDARIO SET IdUsuario = 'U1' WHERE Asunto = 'Mía'"));
    f.exec(QStringLiteral("UPDATE CALENDARIO SET IdUsuario = 'U2' WHERE Asunto = 'De otro'"));
    // The login comes before the window is built, because the window loads its appointments for
    // the user of that moment.
    f.login(QStringLiteral("U1"));
    TFormScheduler scheduler;
    QCOMPARE(shown(scheduler), shownCount);
    // The letter o occurs in both of the other subjects but not in "Mía", so the search aims at
    // just what the user must not see. The wait for the timer makes sure that the filter has run
    // before it is cleared.
    scheduler.cxTextEditSearch->setText(QStringLiteral("o"));
    QTRY_VERIFY(!scheduler.TimerDelay->isActive());
    scheduler.cxTextEditSearch->clear();
    QCOMPARE(shown(scheduler), shownCount);   // a search never lifts the restriction

    // An administrator's edit keeps the appointment its owner's.
    if (group != QLatin1String("01")) {
        // In the row for group 01 these records exist already, and a second insert would repeat
        // their keys.
        f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('01', 'Administración')"));
        f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir, SinSolapar) "
                              "VALUES ('01', 'ActionListAgenda', :t, :t)"),
               {{QStringLiteral("t"), true}});
    }
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('AD', 'Admin', '01')"));
    // Changes the user while the window stays open, so the edit below is made by AD on
    // appointments loaded for U1.
    f.login(QStringLiteral("AD"));
    QVERIFY(f.dm().QueryUsuario->recordCount() > 0);
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerExec([](QDialog *dialog) {
        QMetaObject::invokeMethod(dialog, "accept");
        return dialog->result();
    });
    // Looks the appointment up by its subject, as the order of the model's events is not fixed by
    // this test.
    for (const qv::scheduler::SchedulerEvent &event : scheduler.model()->events()) {
        if (event.caption == QStringLiteral("Mía"))
            QVERIFY(scheduler.editEvent(event));
    }
    QCOMPARE(f.value(QStringLiteral("SELECT IdUsuario FROM CALENDARIO WHERE Asunto = 'Mía'")).toString(),
             QStringLiteral("U1"));
}

// Takes one reminder through opening, postponing and dismissing, and compares what the reminder
// window shows with what is stored.
void tst_TFormScheduler::remindersSnoozedAndDismissed()
{
    FormsFixture f(QStringLiteral("sqlite"));
    const QDateTime start = QDateTime::currentDateTime().addSecs(600);
    // The appointment begins in 10 minutes and warns 15 minutes ahead, so its reminder has been
    // due for 5 minutes. Opciones 6 contains bit 2, which switches the reminder on.
    f.exec(QStringLiteral("INSERT INTO CALENDARIO (Tipo, Comienzo, Fin, Opciones, Asunto, AvisoMinutos) "
                          "VALUES (0, :s, :e, 6, 'Llamar al banco', 15)"),
           {{QStringLiteral("s"), start}, {QStringLiteral("e"), start.addSecs(1800)}});
    TFormScheduler tab;   // only the start-up instance raises reminders
    tab.checkReminders();
    QVERIFY(!tab.reminderForm());
    qv::agenda::createStartupScheduler();
    TFormScheduler *startup = TFormScheduler::FormScheduler;
    TQcxSchedulerReminderForm *reminders = startup->reminderForm();
    // The window comes up through the event loop after the scheduler is created, so the check
    // waits for it.
    QTRY_VERIFY(reminders->isVisible());
    QCOMPARE(reminders->ListAvisos->count(), 1);
    QVERIFY(reminders->ListAvisos->item(0)->text().startsWith(QStringLiteral("Llamar al banco")));

    qv::test::ScriptedDialogs dialogs;
    QString opened;
    // Opening the appointment from the reminder brings up its editor. Cancelling there must leave
    // the reminder in the list, as the next steps postpone it.
    dialogs.answerExec([&](QDialog *dialog) {
        opened = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog)->EditAsunto->text();
        return int(QDialog::Rejected);
    });
    reminders->ButtonAbrir->click();
    QCOMPARE(opened, QStringLiteral("Llamar al banco"));

    reminders->ComboPosponer->setCurrentIndex(0);   // 5 minutes
    reminders->ButtonPosponer->click();
    QCOMPARE(reminders->ListAvisos->count(), 0);
    QVERIFY(!reminders->isVisible());
    // Postponing counts from now, not from the appointment: the stored time must be 300 seconds
    // ahead, and 60 seconds of tolerance cover the running time of the test.
    const QDateTime snoozed = f.value(QStringLiteral("SELECT AvisoFecha FROM CALENDARIO")).toDateTime();
    QVERIFY(qAbs(snoozed.secsTo(QDateTime::currentDateTime().addSecs(300))) < 60);

    // Takes the postponement back by SQL to make the reminder due again. The model does not notice
    // such a change, so the window reads the table first and only then is the reminder list
    // refreshed.
    f.exec(QStringLiteral("UPDATE CALENDARIO SET AvisoFecha = NULL"));
    startup->refresh();
    QCOMPARE(reminders->refresh(), 1);
    reminders->ButtonDescartar->click();
    // Dismissing clears the reminder bit in Opciones; the appointment itself stays in the table.
    QCOMPARE(f.value(QStringLiteral("SELECT Opciones FROM CALENDARIO")).toInt() & 2, 0);
    delete startup;
    f.dm().crearAlarmaHandler = nullptr;
}

// The subject stays as stored and only the time is translated. Catalan is expected to give the
// Spanish words.
void tst_TFormScheduler::reminderDueTimeFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Spanish") << QStringLiteral("Español") << QStringLiteral("Llamar al banco — 1 hora vencido");
    QTest::newRow("Catalan") << QStringLiteral("Català") << QStringLiteral("Llamar al banco — 1 hora vencido");
    QTest::newRow("English") << QStringLiteral("English") << QStringLiteral("Llamar al banco — 1 hour overdue");
}

// Checks the wording and the rounding of an overdue reminder in the language of the data module,
// which is set before the window exists.
void tst_TFormScheduler::reminderDueTimeFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    FormsFixture f(QStringLiteral("sqlite"));
    f.dm().sLang = language;
    // Began an hour and a half ago: the reminder is an hour and some minutes overdue.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-5400);
    // With 0 minutes of notice the reminder fell due at the start, 5400 seconds ago. That is an
    // hour and a half, and the text must say 1 hour, since only whole hours are named. The
    // appointment itself runs on for another 30 minutes.
    f.exec(QStringLiteral("INSERT INTO CALENDARIO (Tipo, Comienzo, Fin, Opciones, Asunto, AvisoMinutos) "
                          "VALUES (0, :s, :e, 6, 'Llamar al banco', 0)"),
           {{QStringLiteral("s"), start}, {QStringLiteral("e"), start.addSecs(7200)}});
    qv::agenda::createStartupScheduler();
    TFormScheduler *startup = TFormScheduler::FormScheduler;
    // Calls refresh() directly, which fills the list and returns its length, so there is no need
    // to wait for the window to appear.
    QCOMPARE(startup->reminderForm()->refresh(), 1);
    QCOMPARE(startup->reminderForm()->ListAvisos->item(0)->text(), expected);
    delete startup;
    f.dm().crearAlarmaHandler = nullptr;
}

void tst_TFormScheduler::userFieldsTravelWithTheAppointment_data()
{
    backendRows();
}

// Follows fields defined by the user through the editor: values already stored must be shown,
// changed ones saved, untouched ones kept, and a new appointment must start with them empty.
void tst_TFormScheduler::userFieldsTravelWithTheAppointment()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Four kinds are defined: a free text, a text with a list of choices, a code and a number.
    // They are in place before the window is built, and the values are written after the row
    // exists.
    addCampo(f, QStringLiteral("Zona"), QStringLiteral("Texto"));
    addCampo(f, QStringLiteral("Sala"), QStringLiteral("Texto"), QStringLiteral("Azul\nVerde"));
    addCampo(f, QStringLiteral("Barras"), QStringLiteral("Código"), QStringLiteral("EAN13"));
    addCampo(f, QStringLiteral("Importe"), QStringLiteral("Número"), QStringLiteral("qMoney"));
    insertAppointment(f, QStringLiteral("Visita"), {}, {});
    f.exec(QStringLiteral("UPDATE CALENDARIO SET Zona = 'Norte', Importe = 12.5"));
    TFormScheduler scheduler;
    QCOMPARE(scheduler.model()->events().size(), 1);
    qv::test::ScriptedDialogs dialogs;
    QString shownZona, zonaCaption;
    // Starts as true, so the test also fails if the callback is never run.
    bool hasBarras = true;
    dialogs.answerExec([&](QDialog *dialog) {
        auto *editor = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog);
        // A field's control is named after table and field together, CALENDARIO and Zona; its
        // place in the layout has the same name with Layout in front.
        auto *zona = editor->findChild<qv::forms::DBEdit *>(QStringLiteral("CALENDARIOZona"));
        shownZona = zona->text();
        zonaCaption = editor->dxLayoutControl->item(QStringLiteral("LayoutCALENDARIOZona"))->caption();
        hasBarras = editor->findChild<QWidget *>(QStringLiteral("CALENDARIOBarras")) != nullptr;
        zona->clear();
        QTest::keyClicks(zona, QStringLiteral("Sur"));
        auto *sala = editor->findChild<QComboBox *>(QStringLiteral("CALENDARIOSala"));
        sala->setCurrentIndex(sala->findText(QStringLiteral("Verde")));
        // setCurrentIndex() does not emit activated, which Qt reserves for a choice made by the
        // user. It is emitted here so that the control passes the new value on as it would after a
        // click.
        emit sala->activated(sala->currentIndex());
        QMetaObject::invokeMethod(dialog, "accept");
        return dialog->result();
    });
    QVERIFY(scheduler.editEvent(scheduler.model()->events().first()));
    QCOMPARE(shownZona, QStringLiteral("Norte"));
    QCOMPARE(zonaCaption, QStringLiteral("Zona:"));
    QVERIFY(!hasBarras);   // codes have no place in an appointment
    QCOMPARE(f.value(QStringLiteral("SELECT Zona FROM CALENDARIO")).toString(), QStringLiteral("Sur"));
    QCOMPARE(f.value(QStringLiteral("SELECT Sala FROM CALENDARIO")).toString(), QStringLiteral("Verde"));
    // Importe was not touched in the dialog, so its value must come through the save unchanged.
    QCOMPARE(f.value(QStringLiteral("SELECT Importe FROM CALENDARIO")).toDouble(), 12.5);

    // A new appointment starts with the fields empty and stores what was typed.
    dialogs.answerExec([&](QDialog *dialog) {
        auto *zona = dialog->findChild<qv::forms::DBEdit *>(QStringLiteral("CALENDARIOZona"));
        shownZona = zona->text();
        QTest::keyClicks(zona, QStringLiteral("Este"));
        QMetaObject::invokeMethod(dialog, "accept");
        return dialog->result();
    });
    // This event has no id, so accepting adds a second row; the first keeps its own values. The
    // empty text afterwards shows that nothing is carried over from the appointment edited before.
    QVERIFY(scheduler.editEvent(plainEvent()));
    QCOMPARE(shownZona, QString());
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO WHERE Zona = 'Este'")).toInt(), 1);
}

// A memo field with a packet as its definition is edited as a grid. The test adds a row to it,
// reads the stored packet back on its own and then opens the appointment again.
void tst_TFormScheduler::memoGridRowsTravelWithTheAppointment()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addCampo(f, QStringLiteral("Tareas"), QStringLiteral("Memo"), tasksTemplate());
    insertAppointment(f, QStringLiteral("Visita"), {}, {});
    TFormScheduler scheduler;
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerExec([](QDialog *dialog) {
        // The rows live in a data set that belongs to the dialog and is named after the field with
        // CDS added. The row must be posted before accepting, as an open edit is not yet part of
        // the data.
        auto *rows = dialog->findChild<qv::data::ClientDataSet *>(QStringLiteral("CALENDARIOTareasCDS"));
        rows->append();
        rows->setValue(QStringLiteral("Tarea"), QStringLiteral("Llevar muestras"));
        rows->post();
        QMetaObject::invokeMethod(dialog, "accept");
        return dialog->result();
    });
    QVERIFY(scheduler.editEvent(scheduler.model()->events().first()));
    const QString packet = f.value(QStringLiteral("SELECT Tareas FROM CALENDARIO")).toString();
    QVERIFY(packet.contains(QStringLiteral("Llevar muestras")));
    // Reads the packet with a fresh data set, so the check does not depend on the editor that
    // wrote it.
    qv::data::ClientDataSet stored;
    stored.setXmlData(packet);
    QCOMPARE(stored.recordCount(), 1);
    QCOMPARE(stored.value(QStringLiteral("Tarea")).toString(), QStringLiteral("Llevar muestras"));

    int shownRows = 0;
    dialogs.answerExec([&](QDialog *dialog) {
        // One row has to appear: the stored packet takes the place of the empty template once the
        // appointment has its own.
        shownRows = dialog->findChild<QTableView *>(QStringLiteral("CALENDARIOTareas"))->model()->rowCount();
        return int(QDialog::Rejected);
    });
    scheduler.editEvent(scheduler.model()->events().first());
    QCOMPARE(shownRows, 1);
}

// The width and order of a memo grid's columns are kept in a file of their own when the dialog
// closes, even when it is cancelled. Each reopening reads back what the previous one left.
void tst_TFormScheduler::memoGridColumnsKeptInLayoutIni()
{
    FormsFixture f(QStringLiteral("sqlite"));
    addCampo(f, QStringLiteral("Tareas"), QStringLiteral("Memo"), tasksTemplate());
    TFormScheduler scheduler;
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerExec([](QDialog *dialog) {
        QHeaderView *header = dialog->findChild<QTableView *>(QStringLiteral("CALENDARIOTareas"))->horizontalHeader();
        // Sections are addressed by their logical number, so 1 stays Tarea wherever it is shown.
        // resizeSection() takes that number, while moveSection() takes visible positions; here
        // both agree because nothing has been moved yet.
        header->resizeSection(1, 260);
        header->moveSection(1, 0);
        QMetaObject::invokeMethod(dialog, "reject");
        return dialog->result();
    });
    scheduler.editEvent(plainEvent());
    const QString file = f.dataFolder() + QStringLiteral("/layout.ini");
    QVERIFY(QFile::exists(file));

    int width = 0, place = -1;
    dialogs.answerExec([&](QDialog *dialog) {
        auto *grid = dialog->findChild<QTableView *>(QStringLiteral("CALENDARIOTareas"));
        width = grid->columnWidth(1);
        // Tarea keeps its logical number 1 but is now displayed first, at position 0.
        place = grid->horizontalHeader()->visualIndex(1);
        // Leaves 90 behind as the last width written while the file can still be changed.
        grid->horizontalHeader()->resizeSection(1, 90);
        QMetaObject::invokeMethod(dialog, "reject");
        return dialog->result();
    });
    scheduler.editEvent(plainEvent());
    QCOMPARE(width, 260);
    QCOMPARE(place, 0);

    // A read-only file keeps the arrangement it holds.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    dialogs.answerExec([](QDialog *dialog) {
        dialog->findChild<QTableView *>(QStringLiteral("CALENDARIOTareas"))->horizontalHeader()->resizeSection(1, 150);
        QMetaObject::invokeMethod(dialog, "reject");
        return dialog->result();
    });
    scheduler.editEvent(plainEvent());
    dialogs.answerExec([&](QDialog *dialog) {
        width = dialog->findChild<QTableView *>(QStringLiteral("CALENDARIOTareas"))->columnWidth(1);
        QMetaObject::invokeMethod(dialog, "reject");
        return dialog->result();
    });
    scheduler.editEvent(plainEvent());
    // The width of 150 was set while the file was read-only, so it is lost and the earlier 90
    // comes back.
    QCOMPARE(width, 90);
    // The write permission is restored so that the read-only mark does not outlast the test.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// Follows the editor's layout through F2, which starts and ends the rearranging. Each block
// destroys its editor at the closing brace, so the next one can only know the layout from the
// file.
void tst_TFormScheduler::layoutKeptByF2()
{
    FormsFixture f(QStringLiteral("sqlite"));
    const QString file = TQcxSchedulerEventEditorForm::layoutFileName();
    QCOMPARE(file, f.dataFolder() + QStringLiteral("/LayoutQcxSchedulerEventEditorForm.ini"));
    const QString memo = QStringLiteral("LayoutMemoMensaje");
    {
        TQcxSchedulerEventEditorForm editor(plainEvent(), f.db());
        // The editor has to be shown, because the stored layout is applied at that moment and not
        // in the constructor; the third block checks the item before and after show().
        editor.show();
        editor.reject();
        QVERIFY(!QFile::exists(file));   // nothing is stored without F2
    }
    {
        TQcxSchedulerEventEditorForm editor(plainEvent(), f.db());
        editor.show();
        editor.ActionLayout->trigger();
        QVERIFY(editor.dxLayoutControl->isCustomizing());
        // Hides the message field while rearranging. The call reports whether it had an effect, so
        // it is checked.
        QVERIFY(editor.dxLayoutControl->setItemShown(memo, false));
        editor.reject();   // closing ends the rearrangement and keeps it
        QVERIFY(QFile::exists(file));
    }
    {
        TQcxSchedulerEventEditorForm editor(plainEvent(), f.db());
        QVERIFY(editor.dxLayoutControl->item(memo)->isShown());
        editor.show();
        QVERIFY(!editor.dxLayoutControl->item(memo)->isShown());
        editor.ActionLayout->trigger();
        QVERIFY(editor.dxLayoutControl->setItemShown(memo, true));
        editor.ActionLayout->trigger();   // F2 again ends it and stores
        QVERIFY(!editor.dxLayoutControl->isCustomizing());
    }
    {
        TQcxSchedulerEventEditorForm editor(plainEvent(), f.db());
        editor.show();
        QVERIFY(editor.dxLayoutControl->item(memo)->isShown());
        // Hides the field once more, so the frozen file below holds a layout that differs from the
        // default and can be recognised when read.
        editor.ActionLayout->trigger();
        editor.dxLayoutControl->setItemShown(memo, false);
        editor.ActionLayout->trigger();
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
    // A read-only file counts as frozen: its layout is still applied, but F2 must not start a
    // rearrangement that could not be stored.
    QVERIFY(qv::ui::LayoutControl::isFrozen(file));
    {
        TQcxSchedulerEventEditorForm editor(plainEvent(), f.db());
        editor.show();
        QVERIFY(!editor.dxLayoutControl->item(memo)->isShown());   // a frozen file is still read
        editor.ActionLayout->trigger();
        QVERIFY(!editor.dxLayoutControl->isCustomizing());
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

// Checks the list below the calendar and the small months against the view: both follow the same
// search and the same date, and a change on either side must reach the other.
void tst_TFormScheduler::taskGridAndDateNavigator()
{
    FormsFixture f(QStringLiteral("sqlite"));
    insertAppointment(f, QStringLiteral("Reunión semanal"), QStringLiteral("Pedro"), QStringLiteral("Oficina"));
    insertAppointment(f, QStringLiteral("Factura"), QString(), QStringLiteral("Banco"));
    // A weekly series on Wednesdays, starting on Wednesday 10 February 2027. It is one row in the
    // list however often it takes place, hence the three rows expected below.
    f.exec(QStringLiteral("INSERT INTO CALENDARIO (Tipo, Comienzo, Fin, Opciones, Asunto, Estado, Color, RecurrenciaInfo) "
                          "VALUES (1, :s, :e, 6, 'Consulta', 1, 0, 'FREQ=WEEKLY;BYDAY=WE')"),
           {{QStringLiteral("s"), QDateTime(QDate(2027, 2, 10), QTime(9, 0))},
            {QStringLiteral("e"), QDateTime(QDate(2027, 2, 10), QTime(10, 0))}});
    TFormScheduler scheduler;
    auto *grid = scheduler.findChild<AgendaTaskGrid *>(QStringLiteral("cxGridTareas"));
    QVERIFY(grid);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Asunto"));
    // Finds the row by its subject, so the checks do not depend on how the list is sorted.
    const int consulta = grid->findItems(QStringLiteral("Consulta"), Qt::MatchExactly).first()->row();
    // The list shows words in place of stored numbers: Estado 1 reads "Provisional".
    QCOMPARE(grid->item(consulta, 0)->text(), QStringLiteral("Provisional"));
    QCOMPARE(grid->item(consulta, 5)->text(), QStringLiteral("Sí"));
    QCOMPARE(grid->item(consulta, 8)->text(), QStringLiteral("Importante"));
    QVERIFY(!grid->item(consulta, 9)->text().isEmpty());

    scheduler.cxTextEditSearch->setText(QStringLiteral("banco"));
    QTRY_COMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Factura"));
    // A day finds what starts or ends on it in the list (the calendar shows it by its place).
    scheduler.cxTextEditSearch->setText(QLocale().toString(QDate(2027, 2, 10), QLocale::ShortFormat));
    // The list has one row both before and after this search, so its length cannot show when the
    // filter has run. The end of the delay timer can.
    QTRY_VERIFY(!scheduler.TimerDelay->isActive());
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Consulta"));

    qv::test::ScriptedDialogs dialogs;
    QString opened;
    dialogs.answerExec([&](QDialog *dialog) {
        opened = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog)->EditAsunto->text();
        return int(QDialog::Rejected);
    });
    // Emits the signal a double click would cause, with row 0, which at this moment is the one
    // that matches the date.
    emit grid->cellDoubleClicked(0, 2);
    QCOMPARE(opened, QStringLiteral("Consulta"));
    scheduler.cxTextEditSearch->clear();
    QCOMPARE(grid->rowCount(), 3);

    qv::scheduler::DateNavigator *navigator = scheduler.cxDateNavigator;
    QCOMPARE(navigator->months().size(), 4);
    QCOMPARE(navigator->selectedDate(), QDate::currentDate());
    // Picks the 10th of the fourth month shown: three months on from the first, plus nine days.
    const QDate picked = navigator->firstMonth().addMonths(3).addDays(9);
    emit navigator->months().at(3)->clicked(picked);
    QCOMPARE(scheduler.view()->date(), picked);
    // Choosing a day in the small months moves the view but keeps its mode, here the month.
    QVERIFY(scheduler.ActionMes->isChecked());
    // Now the other way round: the view changes by itself and the small months have to follow. The
    // first becomes May 2030, so the second shows June.
    scheduler.view()->setDate(QDate(2030, 5, 5));
    QCOMPARE(navigator->selectedDate(), QDate(2030, 5, 5));
    QCOMPARE(navigator->firstMonth(), QDate(2030, 5, 1));
    QCOMPARE(navigator->months().at(1)->monthShown(), 6);
}

// Prints the day view to a PDF file and searches the text taken out of it. The text must contain
// today's appointments down to the last one and nothing from other days.
void tst_TFormScheduler::printsTheDaysShown()
{
    FormsFixture f(QStringLiteral("sqlite"));
    insertAppointment(f, QStringLiteral("Reunión semanal"), {}, QStringLiteral("Oficina Ñandú"));
    insertAppointment(f, QStringLiteral("Llamar [al] banco"), {}, {});
    f.exec(QStringLiteral("INSERT INTO CALENDARIO (Tipo, Comienzo, Fin, Opciones, Asunto) "
                          "VALUES (0, :s, :e, 4, 'Dentro de un año')"),
           {{QStringLiteral("s"), QDateTime(QDate::currentDate().addYears(1), QTime(9, 0))},
            {QStringLiteral("e"), QDateTime(QDate::currentDate().addYears(1), QTime(10, 0))}});
    // With the two above, 62 appointments fall on today, enough to need a second page.
    for (int i = 0; i < 60; ++i)   // more than one page
        insertAppointment(f, QStringLiteral("Visita %1").arg(i), {}, {});
    TFormScheduler scheduler;
    scheduler.ActionDia->trigger();
    qv::test::ScriptedDialogs dialogs;
    const QString pdf = f.dataFolder() + QStringLiteral("/agenda.pdf");
    QPageSize paper;
    // The preview is never displayed. Its printer is turned to a PDF file and paintRequested is
    // emitted by hand, so the window's own drawing code runs as it would for the preview. The
    // paper size is read after that, once the drawing code has set up the page.
    dialogs.answerExec([&](QDialog *dialog) {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
        QPrinter *printer = preview->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        emit preview->paintRequested(printer);
        paper = printer->pageLayout().pageSize();
        return int(QDialog::Rejected);
    });
    scheduler.ActionImprimir->trigger();
    QCOMPARE(paper.id(), QPageSize::A4);
    QProcess pdftotext;
    // Needs the pdftotext program on the search path. -layout keeps the words of a line together,
    // and the final dash sends the text to standard output.
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished(30000));
    QCOMPARE(pdftotext.exitCode(), 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("Reunión semanal")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Oficina Ñandú")));
    QVERIFY(text.contains(QStringLiteral("Llamar [al] banco")));   // a subject is text, never a field
    // The last appointment inserted has to be there, so the list is not cut off at the end of the
    // first page.
    QVERIFY(text.contains(QStringLiteral("Visita 59")));
    QVERIFY(!text.contains(QStringLiteral("Dentro de un año")));   // not a day the view shows
    QVERIFY(text.contains(QStringLiteral("Agenda y avisos")));
    QVERIFY(text.contains(QStringLiteral("10:00-11:00")));
    // Looks for "2 / 2" with or without blanks; the word boundaries keep it from matching inside
    // longer numbers such as 12/27.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\b2\\s*/\\s*2\\b"))));   // two pages, numbered
}

void tst_TFormScheduler::calendarMenus_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("allDay");
    QTest::newRow("new appointment") << QStringLiteral("ActionNuevaCita") << false;
    QTest::newRow("new all-day appointment") << QStringLiteral("ActionNuevaCitaTodoElDia") << true;
}

// Opens the menu of a day and runs its entries. The menu remembers the day it was opened on, and
// the actions work on that day, not on today or the date the view is on.
void tst_TFormScheduler::calendarMenus()
{
    QFETCH(QString, action);
    QFETCH(bool, allDay);
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::ScriptedDialogs dialogs;
    TFormScheduler scheduler;
    const QDate day(2027, 3, 15);
    QDateTime start;
    // Starts as the opposite of the expected value, so the comparison fails if the editor never
    // opens.
    bool shownAllDay = !allDay;
    dialogs.answerExec([&](QDialog *dialog) {
        auto *editor = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog);
        start = editor->EditComienzo->dateTime();
        shownAllDay = editor->CheckTodoElDia->isChecked();
        return int(QDialog::Rejected);
    });
    scheduler.showContentMenu(day, QPoint());
    QVERIFY(scheduler.PopupMenuContenido->isVisible());
    scheduler.PopupMenuContenido->findChild<QAction *>(action)->trigger();
    QCOMPARE(start.date(), day);
    QCOMPARE(shownAllDay, allDay);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 0);   // cancelled

    dialogs.answerExec([](QDialog *dialog) {
        auto *editor = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog);
        editor->EditAsunto->setText(QStringLiteral("Inventario"));
        QMetaObject::invokeMethod(dialog, "accept");
        return dialog->result();
    });
    scheduler.showContentMenu(day, QPoint());
    scheduler.findChild<QAction *>(action)->trigger();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT Comienzo FROM CALENDARIO")).toDateTime().date(), day);
    // Only the all-day bit is compared, as Opciones holds other flags too.
    QCOMPARE(bool(f.value(QStringLiteral("SELECT Opciones FROM CALENDARIO")).toInt() & qv::scheduler::AllDay), allDay);
    // The model must have read the new row already, without a refresh() from here.
    QCOMPARE(scheduler.model()->events().size(), 1);

    // "Hoy" brings the view back to today; "Ir a este día" opens the clicked day alone.
    scheduler.view()->setDate(QDate(2030, 5, 5));
    scheduler.ActionHoy->trigger();
    QCOMPARE(scheduler.view()->date(), QDate::currentDate());
    QVERIFY(scheduler.ActionMes->isChecked());
    scheduler.showContentMenu(day, QPoint());
    scheduler.ActionIrAEsteDia->trigger();
    // A jump to a day touches four things that have to agree: the date, the mode, the checked
    // action and the day marked in the small months.
    QCOMPARE(scheduler.view()->date(), day);
    QCOMPARE(scheduler.view()->mode(), qv::scheduler::SchedulerView::Mode::Day);
    QVERIFY(scheduler.ActionDia->isChecked());
    QCOMPARE(scheduler.cxDateNavigator->selectedDate(), day);

    // "Ir a la fecha" asks for the day; cancelling leaves the view where it was.
    const QDate leap(2028, 2, 29);
    // Changes the date and then cancels, so the test can tell a dialog that ignores the new date
    // from one where nothing was entered.
    dialogs.answerExec([&](QDialog *dialog) {
        auto *edit = dialog->findChild<QDateEdit *>(QStringLiteral("cxDateEditFecha"));
        edit->setDate(leap);
        return int(QDialog::Rejected);
    });
    scheduler.ActionIrAFecha->trigger();
    QCOMPARE(scheduler.view()->date(), day);
    QDate offered;
    dialogs.answerExec([&](QDialog *dialog) {
        auto *edit = dialog->findChild<QDateEdit *>(QStringLiteral("cxDateEditFecha"));
        offered = edit->date();
        edit->setDate(leap);
        return int(QDialog::Accepted);
    });
    scheduler.ActionIrAFecha->trigger();
    QCOMPARE(offered, day);   // the dialog opens on the day shown
    QCOMPARE(scheduler.view()->date(), leap);
    QCOMPARE(scheduler.view()->mode(), qv::scheduler::SchedulerView::Mode::Day);
    // No scripted answer may be left over; one that was never asked for would mean that a dialog
    // failed to open.
    QCOMPARE(dialogs.pending(), 0);
    scheduler.PopupMenuContenido->hide();
}

// Maps places in the month grid to days and menus: a day's heading or the blank space under it
// belongs to that day, an appointment has its own menu, and the list below offers the same one.
void tst_TFormScheduler::rightClickOnADay()
{
    FormsFixture f(QStringLiteral("sqlite"));
    insertAppointment(f, QStringLiteral("Reunión semanal"), {}, {});
    TFormScheduler scheduler;
    scheduler.resize(1000, 800);
    scheduler.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scheduler));
    QTableWidget *grid = scheduler.view()->grid();
    // The blank cell beside today's appointment belongs to the day whose heading is above it.
    const QList<QTableWidgetItem *> appointment = grid->findItems(QStringLiteral("Reunión semanal"), Qt::MatchContains);
    QCOMPARE(appointment.size(), 1);
    // The neighbouring cell stays in the same week: from the last column, 6, the sum 7 % 7 leads
    // back to column 0.
    const int row = appointment.first()->row(), column = (appointment.first()->column() + 1) % 7;
    QVERIFY(!grid->item(row, column));
    // There is one appointment, so it sits directly below its week's row of headings; the heading
    // carries its date as item data.
    QTableWidgetItem *heading = grid->item(row - 1, column);
    const QDate day = heading->data(Qt::UserRole + 1).toDate();
    QVERIFY(day.isValid());
    // The blank cell has no item to hold a date, so the view has to work the day out from the
    // heading above it.
    QCOMPARE(scheduler.view()->dayAt(row, column), day);
    // Brings the heading into view first, because the position sent with the signal is in
    // coordinates of the visible area.
    grid->scrollToItem(heading);
    emit grid->customContextMenuRequested(grid->visualItemRect(heading).center());
    QVERIFY(scheduler.PopupMenuContenido->isVisible());
    QVERIFY(!scheduler.PopupMenuEvento->isVisible());
    scheduler.ActionIrAEsteDia->trigger();
    scheduler.PopupMenuContenido->hide();
    QCOMPARE(scheduler.view()->date(), day);

    // On an appointment the appointment's own menu comes up instead.
    scheduler.ActionHoy->trigger();
    // Searches again because the grid was filled anew when the date changed; the items found
    // earlier must not be used any more.
    const QList<QTableWidgetItem *> found = grid->findItems(QStringLiteral("Reunión semanal"), Qt::MatchContains);
    QCOMPARE(found.size(), 1);
    emit grid->customContextMenuRequested(grid->visualItemRect(found.first()).center());
    QVERIFY(scheduler.PopupMenuEvento->isVisible());
    scheduler.PopupMenuEvento->hide();
    // The list below the calendar offers the same menu on its rows.
    qv::test::ScriptedDialogs dialogs;
    QString opened;
    dialogs.answerExec([&](QDialog *dialog) {
        opened = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog)->EditAsunto->text();
        return int(QDialog::Rejected);
    });
    AgendaTaskGrid *tasks = scheduler.cxGridTareas;
    emit tasks->customContextMenuRequested(tasks->visualItemRect(tasks->item(0, 1)).center());
    QVERIFY(scheduler.PopupMenuEvento->isVisible());
    scheduler.ActionAbrirCita->trigger();
    scheduler.PopupMenuEvento->hide();
    QCOMPARE(opened, QStringLiteral("Reunión semanal"));
}

// Runs the entries of an appointment's menu. The menu is opened once, and its appointment stays
// the target for opening, for a deletion that is declined and for one that is confirmed.
void tst_TFormScheduler::appointmentMenu()
{
    FormsFixture f(QStringLiteral("sqlite"));
    insertAppointment(f, QStringLiteral("Reunión semanal"), {}, {});
    TFormScheduler scheduler;
    qv::test::ScriptedDialogs dialogs;
    QString opened;
    dialogs.answerExec([&](QDialog *dialog) {
        opened = qobject_cast<TQcxSchedulerEventEditorForm *>(dialog)->EditAsunto->text();
        return int(QDialog::Rejected);
    });
    scheduler.showEventMenu(0, QPoint());
    scheduler.ActionAbrirCita->trigger();
    QCOMPARE(opened, QStringLiteral("Reunión semanal"));
    dialogs.answerMessage(QMessageBox::No);
    scheduler.ActionEliminarCita->trigger();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 1);
    dialogs.answerMessage(QMessageBox::Yes);
    scheduler.ActionEliminarCita->trigger();
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 0);
    QCOMPARE(scheduler.model()->events().size(), 0);

    // The menu keeps to the appointment it was opened on when the agenda is read again meanwhile.
    insertAppointment(f, QStringLiteral("Primera"), {}, {});
    insertAppointment(f, QStringLiteral("Segunda"), {}, {});
    scheduler.refresh();
    // Finds the position of "Segunda" instead of assuming it, since the order in which the two
    // rows are loaded is not fixed.
    const int second = scheduler.model()->events().at(0).caption == QStringLiteral("Segunda") ? 0 : 1;
    scheduler.showEventMenu(second, QPoint());
    // Removing the other appointment and reading again can move "Segunda" from position 1 to 0. A
    // menu that kept only the position would then point past the end or at a different
    // appointment.
    f.exec(QStringLiteral("DELETE FROM CALENDARIO WHERE Asunto = 'Primera'"));
    scheduler.refresh();
    dialogs.answerMessage(QMessageBox::Yes);
    scheduler.ActionEliminarCita->trigger();
    // One row was deleted by SQL and the other by the menu, so nothing may be left; the question
    // asked must have named "Segunda".
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM CALENDARIO")).toInt(), 0);
    QVERIFY(dialogs.asked().last().contains(QStringLiteral("Segunda")));
    QCOMPARE(dialogs.pending(), 0);
    scheduler.PopupMenuEvento->hide();
}

namespace {
// Makes a small valid PNG of 40 by 20 pixels in memory; the size is checked later on the logo.
// QBuffer writes into the byte array it is given and has to be opened for writing first.
QByteArray pngPicture()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
}

void tst_TFormScheduler::headerFromConfiguration_data()
{
    QTest::addColumn<QVariant>("picture");
    QTest::addColumn<bool>("shown");
    QTest::newRow("picture") << QVariant(pngPicture()) << true;
    // A null value of the byte array type, as an empty column of the configuration would give.
    QTest::newRow("no picture") << QVariant(QMetaType(QMetaType::QByteArray)) << false;
    QTest::newRow("not a picture") << QVariant(QByteArray("<html>logo</html>")) << false;
    // A PNG begins with an 8-byte signature and a 25-byte header block, so 30 bytes end inside
    // that header. The start looks right, but no picture can be read from it.
    QTest::newRow("cut short") << QVariant(pngPicture().left(30)) << false;
}

// Sets up the header in the configuration and checks what the window makes of it. Anything that
// cannot be read as a picture must leave the logo hidden and empty, with the rest of the header
// unaffected.
void tst_TFormScheduler::headerFromConfiguration()
{
    QFETCH(QVariant, picture);
    QFETCH(bool, shown);
    FormsFixture f(QStringLiteral("sqlite"));
    // Colours are stored with red in the lowest byte. 0x0000FF is therefore red and appears as
    // #ff0000 in the style sheet, and 0xFF0000 is blue, #0000ff. The values have to be set before
    // the window is built.
    f.setConfig({{QStringLiteral("ImagenCabecera"), picture},
                 {QStringLiteral("ColorCabeceraA"), 0x0000FF}, {QStringLiteral("ColorCabeceraB"), 0xFF0000},
                 {QStringLiteral("FuenteCabeceraSize"), 17}, {QStringLiteral("FuenteCabeceraBold"), 1},
                 {QStringLiteral("FuenteCabeceraColor"), 0x00FF00}, {QStringLiteral("FuenteCabeceraLeft"), 12},
                 {QStringLiteral("FuenteCabeceraTop"), 5}, {QStringLiteral("ImagenFondoHeight"), 64}});
    TFormScheduler scheduler;
    QCOMPARE(scheduler.findChild<QLabel *>(QStringLiteral("ImageLogo")), scheduler.ImageLogo);
    // Uses isHidden() because the window is not on the screen yet and isVisible() would be false
    // in all rows.
    QCOMPARE(!scheduler.ImageLogo->isHidden(), shown);
    QCOMPARE(!scheduler.ImageLogo->pixmap().isNull(), shown);
    if (shown)
        QCOMPARE(scheduler.ImageLogo->pixmap().size(), QSize(40, 20));
    QVERIFY(scheduler.PanelCabeceras->styleSheet().contains(QStringLiteral("stop:0 #ff0000, stop:1 #0000ff")));
    QCOMPARE(scheduler.PanelCabeceras->height(), 64);
    QCOMPARE(scheduler.LabelCabecera->text(), QStringLiteral("Agenda y avisos"));
    QCOMPARE(scheduler.LabelCabecera->font().pointSize(), 17);
    QVERIFY(scheduler.LabelCabecera->font().bold());
    QVERIFY(scheduler.LabelCabecera->styleSheet().contains(QStringLiteral("#00ff00")));
    // From the panel's corner, wherever the logo is.
    scheduler.resize(1200, 700);
    scheduler.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scheduler));
    QCOMPARE(scheduler.LabelCabecera->parentWidget(), scheduler.PanelCabeceras);
    // The position must be the configured 12 and 5 in rows with and without a logo, so the label
    // may not be pushed aside by the picture.
    QCOMPARE(scheduler.LabelCabecera->pos(), QPoint(12, 5));
    QCOMPARE(scheduler.PanelCabeceras->height(), 64);
    QVERIFY(scheduler.LabelCabecera->geometry().bottom() < 64);
}

// Generates a main() with a QApplication, which the widgets need. The class is declared in a
// source file and not in a header, so the output of moc has to be included after it.
QTEST_MAIN(tst_TFormScheduler)
#include "tst_tformscheduler.moc"
