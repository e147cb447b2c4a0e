/*
 * Shows the stored appointments in a calendar and a task list that share one model, and turns the
 * user's actions into changes of the stored rows. CalendarStore fills the model, and two filters
 * built from the search text and the user's rights decide what is shown. Edits pass through the
 * event dialog, then the store, then a reload of the registered instances, so open tabs agree. One
 * hidden start-up instance also runs the reminder timer and answers alarm requests. When the
 * agenda action is disabled the constructor stops early, leaving model and view null.
 */
#include "tools/agenda/tformscheduler.h"

#include "core/classregistry.h"
#include "core/datamodulemain.h"
#include "core/services/texthelpers.h"
#include "forms/base/configheader.h"
#include "forms/base/formhelpers.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/ini/deploysettings.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportexport.h"
#include "platform/scheduler/agendamodel.h"
#include "platform/scheduler/datenavigator.h"
#include "platform/scheduler/schedulerview.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "tools/agenda/agendaprint.h"
#include "tools/agenda/agendarules.h"
#include "tools/agenda/agendataskgrid.h"
#include "tools/agenda/calendarstore.h"
#include "tools/agenda/tqcxschedulereventeditorform.h"
#include "tools/agenda/tqcxschedulerreminderform.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

using qv::forms::dm;
using qv::scheduler::AgendaModel;
using qv::scheduler::SchedulerEvent;
using qv::scheduler::SchedulerView;

// Set by the constructor when startup is true and cleared by that instance's destructor, so it is
// null before start-up and after the instance is gone.
TFormScheduler *TFormScheduler::FormScheduler = nullptr;

namespace {

// Non-owning list of the live windows, kept by the constructor and the destructor. editEvent and
// EliminarCita walk it to reload the windows after a change. As a static inside a function it is
// built on first use, whatever order other statics start in.
QList<TFormScheduler *> &instances()
{
    static QList<TFormScheduler *> list;
    return list;
}

// An action that is found and disabled turns the agenda off. With no main window, or none that
// holds an ActionListAgenda child, the answer is true, so the agenda is built by default.
bool agendaEnabled()
{
    const QWidget *main = qv::forms::mainWindow();
    const auto *action = main ? main->findChild<QAction *>(QStringLiteral("ActionListAgenda")) : nullptr;
    return !main || !action || action->isEnabled();
}

}

// Order matters: the layout must exist before buildCommands adds its bar to it, and the model
// before the view and the grid that take it. The first refresh waits for the search box and the
// grid, because applyFilter reads the one and sets a filter on the other.
TFormScheduler::TFormScheduler(QWidget *parent, bool startup) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFormScheduler"));
    setWindowTitle(dm().qLocalize(QStringLiteral("Agenda y avisos")));
    // A tab frees itself when closed. The start-up instance must survive a close, since its
    // reminder timer and the alarm handler holding its pointer go on using it.
    setAttribute(Qt::WA_DeleteOnClose, !startup);
    if (startup)
        FormScheduler = this;
    // Registered even when the agenda is not built below; refresh copes by returning when there is
    // no model.
    instances().append(this);
    // Without the agenda action nothing is built, and no reminder is ever raised.
    if (!agendaEnabled())
        return;
    m_model = new AgendaModel(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildHeader());
    buildCommands();
    m_view = new SchedulerView(m_model, this);
    cxDateNavigator = new qv::scheduler::DateNavigator(this);
    cxDateNavigator->setObjectName(QStringLiteral("cxDateNavigator"));
    cxGridTareas = new AgendaTaskGrid(m_model, this);
    auto *split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("cxSplitterTareas"));
    split->addWidget(m_view);
    split->addWidget(cxGridTareas);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(cxDateNavigator, 0, Qt::AlignTop);
    body->addWidget(split, 1);
    layout->addLayout(body, 1);
    connect(cxDateNavigator, &qv::scheduler::DateNavigator::selectionChanged, m_view, &SchedulerView::setDate);
    // The index refers to m_model->events(). editEvent takes the appointment by value, so the
    // reload after a save cannot pull it away from the dialog.
    connect(cxGridTareas, &AgendaTaskGrid::editRequested, this, [this](int index) {
        dm().qShowAnimate(true);
        editEvent(m_model->events().at(index));
    });
    connect(m_view, &SchedulerView::eventActivated, this, [this](int index) { editEvent(m_model->events().at(index)); });
    connect(m_view, &SchedulerView::selectionChanged, this, &TFormScheduler::updateSelectionCommands);
    connect(m_view, &SchedulerView::viewChanged, this, &TFormScheduler::updateViewChecks);
    buildMenus();
    cxGridTareas->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is in viewport coordinates, hence the mapping through the viewport. rowAt gives
    // -1 below the last row, where no menu opens; eventAt turns a grid row into the model's index.
    connect(cxGridTareas, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int row = cxGridTareas->rowAt(pos.y());
        if (row >= 0)
            showEventMenu(cxGridTareas->eventAt(row), cxGridTareas->viewport()->mapToGlobal(pos));
    });
    // A negative event number means the click hit free space, and then the day decides what the
    // menu works on.
    connect(m_view, &SchedulerView::menuRequested, this, [this](const QDate &day, int event, const QPoint &at) {
        if (event < 0)
            showContentMenu(day, at);
        else
            showEventMenu(event, at);
    });
    refresh();
    m_view->setDate(QDate::currentDate());
    setView(3);
    dm().SetMainConfig(this, true);
    applyHeader();
    if (FormScheduler == this) {
        m_reminders = new TQcxSchedulerReminderForm(m_model, this);
        // As a window of its own the reminder form can appear while its parent, the start-up
        // instance, stays hidden.
        m_reminders->setWindowFlag(Qt::Window);
        connect(m_reminders, &TQcxSchedulerReminderForm::openEvent, this,
                [this](int index) { editEvent(m_model->events().at(index)); });
        connect(m_reminders, &TQcxSchedulerReminderForm::eventChanged, this, &TFormScheduler::storeChanged);
        m_reminderTimer = new QTimer(this);
        // Due reminders are looked for every 30 seconds, so one may show up to half a minute late.
        m_reminderTimer->setInterval(30000);
        connect(m_reminderTimer, &QTimer::timeout, this, &TFormScheduler::checkReminders);
        m_reminderTimer->start();
        // The first check runs as soon as the event loop does, instead of after the first 30
        // seconds.
        QTimer::singleShot(0, this, &TFormScheduler::checkReminders);
    }
}

// Leaves the list first, so that a later reload does not reach a destroyed window. Child widgets,
// timers and the model go with their Qt parent.
TFormScheduler::~TFormScheduler()
{
    instances().removeAll(this);
    if (FormScheduler == this)
        FormScheduler = nullptr;
}

// Makes the empty panel for the constructor to place; the configured picture and colours come
// later, from applyHeader.
QWidget *TFormScheduler::buildHeader()
{
    PanelCabeceras = new QFrame(this);
    PanelCabeceras->setObjectName(QStringLiteral("PanelCabeceras"));
    auto *row = new QHBoxLayout(PanelCabeceras);
    ImageLogo = new QLabel(PanelCabeceras);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    row->addWidget(ImageLogo);
    row->addStretch(1);
    // The label is placed by the configuration, over the logo if need be: no layout moves it.
    LabelCabecera = new QLabel(dm().qLocalize(QStringLiteral("Agenda y avisos")), PanelCabeceras);
    LabelCabecera->setObjectName(QStringLiteral("LabelCabecera"));
    return PanelCabeceras;
}

void TFormScheduler::applyHeader()
{
    qv::forms::applyConfiguredHeader(PanelCabeceras, ImageLogo, LabelCabecera);
    qv::forms::placeHeaderLabel(PanelCabeceras, LabelCabecera);
}

// Needs the constructor's layout to be installed, and puts the bar under the header. It runs
// before m_view is created, so what it calls must accept a null view.
void TFormScheduler::buildCommands()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBarAgenda"));
    layout()->addWidget(bar);
    auto *views = new QActionGroup(this);
    // Stores the new action in the member passed by reference and also returns it, so that the
    // connect can be written around the call. Texts go through fromUtf8 because some, such as
    // "Día", are not plain ASCII.
    const auto add = [&](QAction *&action, const char *name, const char *text, const char *picture) {
        action = bar->addAction(qv::ui::commandIcon(QString::fromLatin1(picture)),
                                dm().qLocalize(QString::fromUtf8(text)));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // The tag is the number setView understands. triggered fires on the user's click but not on
    // setChecked, so updateViewChecks can move the check marks without changing the view again.
    const auto viewAction = [&](QAction *&action, const char *name, const char *text, const char *picture, int tag) {
        add(action, name, text, picture)->setCheckable(true);
        action->setData(tag);
        views->addAction(action);
        connect(action, &QAction::triggered, this, [this, tag] { setView(tag); });
    };
    viewAction(ActionAgenda, "ActionAgenda", "Agenda", "task-due", 7);
    bar->addSeparator();
    viewAction(ActionDia, "ActionDia", "Día", "appointment-soon", 0);
    viewAction(ActionSemanaLaboral, "ActionSemanaLaboral", "Semana laboral", "x-office-calendar", 1);
    viewAction(ActionSemana, "ActionSemana", "Semana", "view-restore", 2);
    viewAction(ActionMes, "ActionMes", "Mes", "view-fullscreen", 3);
    bar->addSeparator();
    connect(add(ActionCrearCita, "ActionCrearCita", "Crear cita", "appointment-new"), &QAction::triggered, this,
            &TFormScheduler::CrearCita);
    connect(add(ActionEnviarCita, "ActionEnviarCita", "Enviar cita", "mail-send"), &QAction::triggered, this,
            &TFormScheduler::EnviarCita);
    connect(add(ActionWhatsapp, "ActionWhatsapp", "Whatsapp", "call-start"), &QAction::triggered, this,
            &TFormScheduler::Whatsapp);
    bar->addSeparator();
    connect(add(ActionImprimir, "ActionImprimir", "Imprimir", "document-print"), &QAction::triggered, this,
            &TFormScheduler::Imprimir);
    bar->addSeparator();
    connect(add(ActionRefrescar, "ActionRefrescar", "Refrescar", "view-refresh"), &QAction::triggered, this,
            &TFormScheduler::refresh);
    bar->addSeparator();
    cxTextEditSearch = new QLineEdit;
    cxTextEditSearch->setObjectName(QStringLiteral("cxTextEditSearch"));
    cxTextEditSearch->setPlaceholderText(dm().qLocalize(QStringLiteral("Buscar")));
    cxTextEditSearch->setClearButtonEnabled(true);
    cxTextEditSearch->setFixedWidth(170);
    bar->addWidget(cxTextEditSearch);
    // Filtering waits for a pause in typing: each key restarts the 500 ms, so "ana" typed quickly
    // filters once, not three times.
    TimerDelay = new QTimer(this);
    TimerDelay->setObjectName(QStringLiteral("TimerDelay"));
    TimerDelay->setSingleShot(true);
    TimerDelay->setInterval(500);
    connect(TimerDelay, &QTimer::timeout, this, &TFormScheduler::applyFilter);
    connect(cxTextEditSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The clear button empties the box: the whole agenda comes back at once.
        if (text.isEmpty()) {
            TimerDelay->stop();
            applyFilter();
        } else {
            TimerDelay->start();
        }
    });
    updateSelectionCommands();
}

// Gives the id of the user whose appointments alone may be shown, or an empty string for no
// restriction. Group 01 is exempt; for others the flag SinSolapar on the ActionListAgenda row
// decides. A missing user, row or field also means no restriction.
QString TFormScheduler::ownRecordsUser() const
{
    qv::data::Query *user = dm().QueryUsuario;
    if (!user || !user->isActive() || user->isEmpty()
        || user->value(QStringLiteral("ID_GRUPOS")).toString() == QLatin1String("01"))
        return {};
    // Moves the shared user query to the row of this action; both the flag and the user id below
    // are read from it.
    if (!user->locate(QStringLiteral("Objeto"), {QStringLiteral("ActionListAgenda")}, true))
        return {};
    const auto *own = user->findField(QStringLiteral("SinSolapar"));
    return own && own->asBoolean() ? user->value(QStringLiteral("ID_USUARIOS")).toString() : QString();
}

// Gives calendar and task list their own search rule but the same owner rule. Both filters capture
// owner and text by value because they stay in use after this method returns; a change in either
// takes effect at the next call.
void TFormScheduler::applyFilter()
{
    const QString owner = ownRecordsUser();
    const QString text = cxTextEditSearch->text();
    const auto own = [owner](const SchedulerEvent &event) {
        return owner.isEmpty() || event.custom.value(QStringLiteral("IdUsuario")).toString() == owner;
    };
    m_model->setFilter([own, text](const SchedulerEvent &event) {
        return own(event) && qv::agenda::searchMatches(text, event);
    });
    cxGridTareas->setFilter([own, text](const SchedulerEvent &event) {
        return own(event) && qv::agenda::taskGridMatches(text, event, QLocale());
    });
}

// Replaces the model's whole event list, so pointers and indexes taken from it earlier no longer
// hold. The filter is set anew afterwards, which also reads the user's rights again.
void TFormScheduler::refresh()
{
    if (!m_model)
        return;
    m_model->setEvents(qv::agenda::CalendarStore(*dm().Connection).load());
    applyFilter();
}

// Tags 0 to 3 are day, work week, week and month; another value, such as the 7 of ActionAgenda,
// gives the agenda view. The check marks follow through the view's viewChanged signal.
void TFormScheduler::setView(int tag)
{
    using Mode = SchedulerView::Mode;
    const Mode mode = tag == 0 ? Mode::Day : tag == 1 ? Mode::WorkWeek : tag == 2 ? Mode::Week
                                           : tag == 3 ? Mode::Month : Mode::Agenda;
    m_view->setMode(mode);
}

// Brings the date navigator and the view buttons in line with the view. Setting the navigator's
// date can signal back into the view's setDate and from there to this method; bLockUpdate ends
// that loop.
void TFormScheduler::updateViewChecks()
{
    if (bLockUpdate)
        return;
    bLockUpdate = true;
    using Mode = SchedulerView::Mode;
    cxDateNavigator->setSelectedDate(m_view->date());
    ActionDia->setChecked(m_view->mode() == Mode::Day);
    ActionSemanaLaboral->setChecked(m_view->mode() == Mode::WorkWeek);
    ActionSemana->setChecked(m_view->mode() == Mode::Week);
    ActionMes->setChecked(m_view->mode() == Mode::Month);
    ActionAgenda->setChecked(m_view->mode() == Mode::Agenda);
    bLockUpdate = false;
}

// Mail and chat address one party, so they need exactly one selected appointment. The null test
// serves the call from buildCommands, made before the view exists.
void TFormScheduler::updateSelectionCommands()
{
    const bool one = m_view && m_view->selectedEvents().size() == 1;
    ActionEnviarCita->setEnabled(one);
    ActionWhatsapp->setEnabled(one);
}

// The pointer leads into the model's own list and holds until the events are next replaced, so
// callers use it at once and do not keep it.
const SchedulerEvent *TFormScheduler::singleSelection() const
{
    const QList<int> selected = m_view ? m_view->selectedEvents() : QList<int>{};
    return selected.size() == 1 ? &m_model->events().at(selected.first()) : nullptr;
}

// Splits Campo into table, key column and key, then reads that row. An unknown Campo, a missing
// table or a missing row gives an empty map, from which the callers read empty strings.
QVariantMap TFormScheduler::partyOf(const SchedulerEvent &event) const
{
    const qv::agenda::PartyRef party = qv::agenda::partyOf(event.custom.value(QStringLiteral("Campo")).toString());
    qv::data::Connection &db = *dm().Connection;
    if (party.table.isEmpty() || !db.dialect().hasTable(db, party.table))
        return {};
    qv::data::Query q(&db);
    // Table and column names cannot be query parameters, so they are joined into the text; the key
    // is passed as a parameter.
    q.setSQL(QStringLiteral("SELECT * FROM ") + party.table + QStringLiteral(" WHERE ") + party.keyColumn
             + QStringLiteral(" = :key"));
    q.setParam(QStringLiteral("key"), party.key);
    q.open();
    if (q.isEmpty())
        return {};
    QVariantMap row;
    // A party table may lack one of these columns; the map then holds a null value for it.
    for (const QString &field : {QStringLiteral("Email"), QStringLiteral("Movil"), QStringLiteral("Pais")})
        row.insert(field, q.findField(field) ? q.value(field) : QVariant());
    return row;
}

void TFormScheduler::EnviarCita()
{
    const SchedulerEvent *event = singleSelection();
    if (!event)
        return;
    dm().qShowAnimate(true);
    QString to = QStringLiteral("Email");
    const QString email = partyOf(*event).value(QStringLiteral("Email")).toString();
    if (!email.isEmpty())
        to = email;
    // The configured text EmailCuerpo and the appointment's message are combined into the body by
    // the agenda rules; the caption serves as the subject.
    const QString body = qv::agenda::appointmentMailBody(dm().ConfigValue(QStringLiteral("EmailCuerpo")).toString(),
                                                         event->message);
    dm().SendEmail(to, event->caption, body, QString(), true);
}

// Builds the number from the party's mobile and country. Without a usable number it ends silently
// and opens nothing.
void TFormScheduler::Whatsapp()
{
    const SchedulerEvent *event = singleSelection();
    if (!event)
        return;
    dm().qShowAnimate(true);
    const QVariantMap party = partyOf(*event);
    const QString number = ChatPhoneNumber(party.value(QStringLiteral("Movil")).toString(),
                                                       party.value(QStringLiteral("Pais")).toString());
    if (number.isEmpty())
        return;
    // The number is appended directly to this address, so a configured ChatUrl must end with its
    // separator, as the default does.
    const QString base = qv::ini::DeploySettings::value(QStringLiteral("Services"), QStringLiteral("ChatUrl"),
                                                        QStringLiteral("https://wa.me/"));
    QUrl url(base + number);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("text"), event->caption);
    url.setQuery(query);
    dm().OpenUrl(url);
}

// The report is prepared once for the days from firstDay to lastDay, before the preview opens; a
// ReportError is shown as a message and no preview follows.
void TFormScheduler::Imprimir()
{
    dm().qShowAnimate(true);
    qv::report::PreparedReport pages;
    try {
        pages = qv::agenda::agendaReport(*m_model, m_view->firstDay(), m_view->lastDay(), windowTitle());
    } catch (const qv::report::ReportError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Margins of 12.7 mm are half an inch on each side of an upright A4 page.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreviewAgenda"));
    preview.setWindowTitle(windowTitle());
    // The preview asks for painting again when its page settings change, and the same pages are
    // drawn each time. Capturing them by reference works because they outlive the preview, which
    // is declared after them.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&pages](QPrinter *device) { qv::report::paintPages(pages, *device); });
    qv::ui::Dialogs::instance().exec(&preview);
}

void TFormScheduler::CrearCita()
{
    newEvent(m_view->date(), false);
}

// A timed appointment starts at the current full hour and lasts 1800 seconds: made at 14:37, it
// runs from 14:00 to 14:30 on the chosen day. An all-day one runs from midnight to the next
// midnight, so the finish is the start of the following day.
void TFormScheduler::newEvent(const QDate &day, bool allDay)
{
    dm().qShowAnimate(true);
    SchedulerEvent event;
    event.start = allDay ? day.startOfDay() : QDateTime(day, QTime(QTime::currentTime().hour(), 0));
    event.finish = allDay ? day.addDays(1).startOfDay() : event.start.addSecs(1800);
    event.setOption(qv::scheduler::AllDay, allDay);
    event.resources = QStringLiteral("1");
    editEvent(event);
}

// The menus are built once. Their actions read m_menuDay or m_menuEvent when triggered, so
// showContentMenu and showEventMenu must set these before popping a menu up.
void TFormScheduler::buildMenus()
{
    // The pictures of the window's own commands where a command does the same.
    const auto add = [this](QMenu *menu, QAction *&action, const char *name, const char *text, const char *picture,
                            auto slot) {
        action = menu->addAction(qv::ui::commandIcon(QString::fromLatin1(picture)),
                                 dm().qLocalize(QString::fromUtf8(text)));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    PopupMenuContenido = new QMenu(this);
    PopupMenuContenido->setObjectName(QStringLiteral("PopupMenuContenido"));
    add(PopupMenuContenido, ActionNuevaCita, "ActionNuevaCita", "Nueva cita", "appointment-new",
        [this] { newEvent(m_menuDay, false); });
    add(PopupMenuContenido, ActionNuevaCitaTodoElDia, "ActionNuevaCitaTodoElDia", "Nueva cita de todo el día",
        "x-office-calendar", [this] { newEvent(m_menuDay, true); });
    PopupMenuContenido->addSeparator();
    add(PopupMenuContenido, ActionHoy, "ActionHoy", "Hoy", "go-home",
        [this] { m_view->setDate(QDate::currentDate()); });
    add(PopupMenuContenido, ActionIrAFecha, "ActionIrAFecha", "Ir a la fecha...", "go-jump", [this] { IrAFecha(); });
    add(PopupMenuContenido, ActionIrAEsteDia, "ActionIrAEsteDia", "Ir a este día", "appointment-soon", [this] {
        m_view->setDate(m_menuDay);
        setView(0);
    });
    PopupMenuEvento = new QMenu(this);
    PopupMenuEvento->setObjectName(QStringLiteral("PopupMenuEvento"));
    add(PopupMenuEvento, ActionAbrirCita, "ActionAbrirCita", "Abrir", "document-open", [this] {
        if (m_menuEvent)
            editEvent(*m_menuEvent);
    });
    add(PopupMenuEvento, ActionEliminarCita, "ActionEliminarCita", "Eliminar", "edit-delete",
        [this] { EliminarCita(); });
}

// A click that carries no valid day falls back to the day the view shows, so a new appointment
// still gets a date.
void TFormScheduler::showContentMenu(const QDate &day, const QPoint &globalPos)
{
    m_menuDay = day.isValid() ? day : m_view->date();
    PopupMenuContenido->popup(globalPos);
}

void TFormScheduler::showEventMenu(int event, const QPoint &globalPos)
{
    // A copy: the agenda may be read again (a save in another tab) while the menu is open.
    if (event < 0 || event >= m_model->events().size())
        return;
    m_menuEvent = m_model->events().at(event);
    PopupMenuEvento->popup(globalPos);
}

// The edit starts at the view's current date, and the view moves when the dialog is accepted;
// cancelling changes nothing.
void TFormScheduler::IrAFecha()
{
    dm().qShowAnimate(true);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DialogIrAFecha"));
    dialog.setWindowTitle(dm().qLocalize(QStringLiteral("Ir a la fecha")));
    auto *date = new QDateEdit(m_view->date(), &dialog);
    date->setObjectName(QStringLiteral("cxDateEditFecha"));
    date->setCalendarPopup(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *form = new QFormLayout(&dialog);
    form->addRow(dm().qLocalize(QStringLiteral("Fecha:")), date);
    form->addRow(buttons);
    if (qv::ui::Dialogs::instance().exec(&dialog) == QDialog::Accepted)
        m_view->setDate(date->date());
}

void TFormScheduler::EliminarCita()
{
    if (!m_menuEvent)
        return;
    // Copied once more because the question box runs an event loop, during which m_menuEvent could
    // be replaced. What is deleted is then the appointment named in the question.
    const SchedulerEvent event = *m_menuEvent;
    const QString text = dm().qLocalize(QStringLiteral("¿Eliminar la cita \"%1\"?")).arg(event.caption);
    if (qv::ui::Dialogs::question(this, windowTitle(), text) != QMessageBox::Yes)
        return;
    qv::agenda::CalendarStore(*dm().Connection).remove(event.id);
    for (TFormScheduler *instance : instances())
        instance->refresh();
}

// Starts at 8:00 and lasts half an hour, yet is marked all-day, with a reminder of 1440 minutes,
// which is one day. Tabla, Clave and Campo travel in custom and link it to the caller's record. It
// needs no model, so it also works where the agenda was not built.
void TFormScheduler::CrearAlarma(const QString &sTabla, const QString &sClave, const QString &sCampo,
                                 const QDate &dFecha, const QString &sAsunto, const QString &sUbicacion,
                                 const QString &sCuerpo)
{
    SchedulerEvent event;
    event.custom = {{QStringLiteral("Tabla"), sTabla}, {QStringLiteral("Clave"), sClave},
                    {QStringLiteral("Campo"), sCampo}};
    event.start = QDateTime(dFecha, QTime(8, 0));
    event.finish = event.start.addSecs(1800);
    event.setOption(qv::scheduler::AllDay, true);
    event.setOption(qv::scheduler::ReminderOn, true);
    event.reminderMinutes = 1440;
    event.state = int(qv::scheduler::ShowTimeAs::Busy);
    event.resources = QStringLiteral("1");
    event.caption = sAsunto;
    event.location = sUbicacion;
    event.message = sCuerpo;
    editEvent(event);
}

// The dialog's result picks the action: Rejected leaves the store alone, ResultDelete removes the
// row, and what remains is a save. The parameter is a copy because other windows may reload their
// models while the dialog is open.
bool TFormScheduler::editEvent(SchedulerEvent event)
{
    TQcxSchedulerEventEditorForm editor(event, *dm().Connection, this);
    const int result = qv::ui::Dialogs::instance().exec(&editor);
    if (result == QDialog::Rejected)
        return false;
    qv::agenda::CalendarStore store(*dm().Connection);
    if (result == TQcxSchedulerEventEditorForm::ResultDelete) {
        store.remove(event.id);
    } else {
        // save may write the new id into its argument, so it gets a copy that can be changed.
        SchedulerEvent saved = editor.event();
        store.save(saved);
    }
    // Each window holds its own model, so a change made here reaches the other tabs through this
    // loop.
    for (TFormScheduler *instance : instances())
        instance->refresh();
    return true;
}

// Writes the row for an appointment the reminder window reports as changed. The model is not
// reloaded, so the indexes that window works with stay as they are.
void TFormScheduler::storeChanged(int index)
{
    SchedulerEvent event = m_model->events().at(index);
    qv::agenda::CalendarStore(*dm().Connection).save(event);
}

// Updates the due list on each tick, but shows the window only when something is due and it is not
// already open. Tabs, and a start-up instance without an agenda, have no reminder form and do
// nothing.
void TFormScheduler::checkReminders()
{
    if (m_reminders && m_reminders->refresh() > 0 && !m_reminders->isVisible())
        m_reminders->show();
}

// Escape closes the window, which for a tab also deletes it, so the method returns at once instead
// of passing the key on.
void TFormScheduler::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace qv::agenda {

void registerWindowClasses()
{
    ClassRegistry::registerClass<TFormScheduler>();
}

// Meant to run once: a second call would replace both FormScheduler and the alarm handler. The
// window has no parent and is not deleted on close, which keeps the pointer held by the handler
// valid.
void createStartupScheduler()
{
    auto *scheduler = new TFormScheduler(nullptr, true);
    scheduler->hide();
    dm().crearAlarmaHandler = [scheduler](const QString &sTabla, const QString &sClave, const QString &sCampo,
                                          const QDate &dFecha, const QString &sAsunto, const QString &sUbicacion,
                                          const QString &sCuerpo) {
        scheduler->CrearAlarma(sTabla, sClave, sCampo, dFecha, sAsunto, sUbicacion, sCuerpo);
    };
}

}
