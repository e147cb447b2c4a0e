/*
 * Edits a private copy of one appointment and reports the outcome by its result code; storing or
 * deleting the row is left to the caller. Loading spreads the copy over the controls, and accept
 * checks the dates and gathers the values back before closing. User-defined fields pass through a
 * one-row dataset in memory, to which their controls are bound. The "Para" box looks parties up
 * after a pause in typing, so that a name can be linked to a customer or supplier. The recurrence
 * dialog changes the copy directly.
 */
#include "tools/agenda/tqcxschedulereventeditorform.h"

#include "core/datamodulemain.h"
#include "forms/base/camposcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbform.h"
#include "platform/data/clientdataset.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/scheduler/recurrencetext.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"
#include "tools/agenda/agendarules.h"
#include "tools/agenda/tqcxschedulerrecurrenceeventeditorform.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using qv::forms::dm;
using qv::scheduler::EventType;
using qv::scheduler::SchedulerEvent;

namespace {

// Picks the largest unit that fits and divides without remainder, so it expects whole units as in
// reminderTimes: 1080 gives "18 horas", 2880 "2 días", 20160 "2 semanas". The singular forms are
// chosen at exactly 60, 1440 and 10080.
QString reminderTimeText(int minutes)
{
    if (minutes < 60)
        return QStringLiteral("%1 minutos").arg(minutes);
    if (minutes < 1440)
        return minutes == 60 ? QStringLiteral("1 hora") : QStringLiteral("%1 horas").arg(minutes / 60);
    if (minutes < 10080)
        return minutes == 1440 ? QStringLiteral("1 día") : QStringLiteral("%1 días").arg(minutes / 1440);
    return minutes == 10080 ? QStringLiteral("1 semana") : QStringLiteral("%1 semanas").arg(minutes / 10080);
}

// Returns the widget it names, so that creating, naming and assigning fit in one expression.
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *label(const char *text)
{
    return new QLabel(dm().qLocalize(QString::fromUtf8(text)));
}

}

const QList<int> &TQcxSchedulerEventEditorForm::reminderTimes()
{
    // Minutes, in the order the combo shows them. buildCommands preselects by position 3, which is
    // 15 here; inserting a value before it would change that default.
    static const QList<int> times = {0,   5,   10,  15,  20,  30,  60,   120,  180,   240,   300,  360, 420,
                                     480, 540, 600, 660, 720, 1080, 1440, 2880, 4320, 5760, 10080, 20160};
    return times;
}

// Buttons and fields must exist before the values are loaded, so loading comes last. The event is
// copied into m_event, and the caller's own object stays untouched whatever the user does.
TQcxSchedulerEventEditorForm::TQcxSchedulerEventEditorForm(const SchedulerEvent &event, qv::data::Connection &db,
                                                           QWidget *parent)
    : QDialog(parent), m_event(event), m_db(db)
{
    setObjectName(QStringLiteral("QcxSchedulerEventEditorForm"));
    setWindowTitle(event.caption.isEmpty() ? dm().qLocalize(QStringLiteral("Evento")) : event.caption);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildCommands());
    dxLayoutControl = new qv::ui::LayoutControl(this, QStringLiteral("dxLayoutControlGroup_Root"));
    dxLayoutControl->setObjectName(QStringLiteral("dxLayoutControl"));
    layout->addWidget(dxLayoutControl);
    buildFields();
    ActionLayout = new QAction(QStringLiteral("Layout"), this);
    ActionLayout->setObjectName(QStringLiteral("ActionLayout"));
    ActionLayout->setShortcut(Qt::Key_F2);
    ActionLayout->setShortcutContext(Qt::WindowShortcut);
    connect(ActionLayout, &QAction::triggered, this, &TQcxSchedulerEventEditorForm::ActionLayoutExecute);
    addAction(ActionLayout);
    TimerLookup = new QTimer(this);
    TimerLookup->setSingleShot(true);
    TimerLookup->setInterval(500);
    connect(TimerLookup, &QTimer::timeout, this, &TQcxSchedulerEventEditorForm::lookUpParty);
    // textEdited fires for the user's typing and not for text set by code, so loading or refilling
    // the box starts no lookup. Each key restarts the 500 ms. lineEdit exists because buildFields
    // made the combo editable.
    connect(cxComboBoxPara->lineEdit(), &QLineEdit::textEdited, TimerLookup, qOverload<>(&QTimer::start));
    LoadEventValuesIntoControls();
}

// Adds the editors in their default order; start, end and the all-day box share one row. The
// user-defined fields come last, below the message.
void TQcxSchedulerEventEditorForm::buildFields()
{
    using qv::ui::LayoutGroup;
    // The layout item takes its name from the editor, so EditAsunto becomes LayoutEditAsunto. An
    // editor must therefore be named before it is added.
    const auto add = [this](const char *caption, QWidget *editor, LayoutGroup *group = nullptr) {
        const QString text = caption ? dm().qLocalize(QString::fromUtf8(caption)) : QString();
        dxLayoutControl->addItem(QStringLiteral("Layout") + editor->objectName(), text, editor, group);
    };
    EditAsunto = named(new QLineEdit, "EditAsunto");
    add("Asunto:", EditAsunto);
    cxComboBoxPara = named(new QComboBox, "cxComboBoxPara");
    cxComboBoxPara->setEditable(true);
    // Enter in the box must not add the typed text as a list entry; the list holds what the lookup
    // found.
    cxComboBoxPara->setInsertPolicy(QComboBox::NoInsert);
    add("Para:", cxComboBoxPara);
    LayoutGroup *times = dxLayoutControl->addGroup(QStringLiteral("GroupTiempos"), QString(), LayoutGroup::Kind::Row);
    // Appointments are kept to the minute: no seconds to type or to read.
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm");
    EditComienzo = named(new QDateTimeEdit, "EditComienzo");
    EditComienzo->setDisplayFormat(format);
    EditComienzo->setCalendarPopup(true);
    add("Comienzo:", EditComienzo, times);
    EditFin = named(new QDateTimeEdit, "EditFin");
    EditFin->setDisplayFormat(format);
    EditFin->setCalendarPopup(true);
    add("Fin:", EditFin, times);
    // A moved start takes the end with it, keeping the appointment's length, as calendars do.
    connect(EditComienzo, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &start) {
        // With 10:00 to 10:30 shown, a start moved to 11:15 shifts the end by the same 75 minutes,
        // to 11:45. An invalid m_shownStart marks loading, when the end must not move.
        if (m_shownStart.isValid() && start.isValid())
            EditFin->setDateTime(EditFin->dateTime().addSecs(m_shownStart.secsTo(start)));
        m_shownStart = start;
    });
    CheckTodoElDia = named(new QCheckBox(dm().qLocalize(QStringLiteral("Todo el día"))), "CheckTodoElDia");
    add(nullptr, CheckTodoElDia, times);
    LabelPeriodicidad = named(new QLabel, "LabelPeriodicidad");
    add(nullptr, LabelPeriodicidad);
    MemoMensaje = named(new QPlainTextEdit, "MemoMensaje");
    add(nullptr, MemoMensaje);
    buildCampos();
}

// Offers the user-defined fields of CALENDARIO that have a real column and a suitable control. If
// their definitions cannot be read, the error is shown and m_camposRow stays null; loading and
// saving then skip these fields and the rest of the dialog works.
void TQcxSchedulerEventEditorForm::buildCampos()
{
    using qv::forms::CampoControlKind;
    QList<qv::forms::CampoDef> rows;
    try {
        rows = qv::forms::readCampos(m_db, QStringLiteral("CALENDARIO"));
    } catch (const qv::data::DatabaseError &e) {
        dm().qShowMessage(e.message());
        return;
    }
    m_camposRow = new qv::data::ClientDataSet(this);
    m_camposRow->setObjectName(QStringLiteral("ClientDataSetCampos"));
    const QList<qv::data::FieldDef> columns = m_db.dialect().columns(m_db, QStringLiteral("CALENDARIO"));
    for (const qv::forms::CampoDef &def : rows) {
        // Codes, signatures and colours have no place in an appointment; a row without its
        // column has nothing to show or keep.
        const CampoControlKind kind = qv::forms::campoControlFor(def.tipo, def.valores).kind;
        if (kind == CampoControlKind::Barcode || kind == CampoControlKind::Signature || kind == CampoControlKind::Color)
            continue;
        const auto column = std::find_if(columns.cbegin(), columns.cend(), [&def](const qv::data::FieldDef &c) {
            return c.name.compare(def.campo, Qt::CaseInsensitive) == 0;
        });
        if (column == columns.cend())
            continue;
        // Type and size come from the real column, the name from the definition. The three flags
        // are cleared because this row starts blank and must be posted even when fields have no
        // value.
        qv::data::FieldDef field = *column;
        field.name = def.campo;
        field.required = field.autoIncrement = field.primaryKey = false;
        m_camposRow->addFieldDef(field);
        m_campos.append(def);
    }
    // The fields must be complete before the dataset is created, and the dataset linked to its
    // source before the controls are bound to it.
    m_camposRow->createDataSet();
    m_camposSource = new qv::data::DataSource(this);
    m_camposSource->setObjectName(QStringLiteral("DataSourceCampos"));
    m_camposSource->setDataSet(m_camposRow);
    qv::forms::createCampoControls(m_campos, m_camposSource, dxLayoutControl, {this, m_camposSource, nullptr});
}

QString TQcxSchedulerEventEditorForm::layoutFileName()
{
    return dm().sPath + QStringLiteral("/LayoutQcxSchedulerEventEditorForm.ini");
}

// F2 works as a switch: the first press starts rearranging, the second ends it and stores. A
// frozen layout file stops it from starting.
void TQcxSchedulerEventEditorForm::ActionLayoutExecute()
{
    if (dxLayoutControl->isCustomizing()) {
        storeLayout();
        return;
    }
    if (!qv::ui::LayoutControl::isFrozen(layoutFileName()))
        dxLayoutControl->setCustomizing(true);
}

// Leaves customizing mode first, then writes the file only when something was really moved.
void TQcxSchedulerEventEditorForm::storeLayout()
{
    dxLayoutControl->setCustomizing(false);
    if (dxLayoutControl->isChanged())
        dxLayoutControl->storeTo(layoutFileName(), QStringLiteral("AnyForm"));
}

// The stored arrangement is applied on the first showing alone; m_layoutRestored keeps a later
// show from undoing what the user rearranged meanwhile.
void TQcxSchedulerEventEditorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_layoutRestored)
        return;
    m_layoutRestored = true;
    if (QFileInfo::exists(layoutFileName()))
        dxLayoutControl->restoreFrom(layoutFileName(), QStringLiteral("AnyForm"));
}

// QDialog's accept and reject both end here, and the delete button calls it directly, so layouts
// are kept whichever way the dialog closes.
void TQcxSchedulerEventEditorForm::done(int result)
{
    // Only a rearrangement begun with F2 is kept; closing in the middle of one keeps it too.
    if (dxLayoutControl->isCustomizing())
        storeLayout();
    // The memo grids' columns are kept as the user left them, as in the record editors.
    qv::forms::setGridLayouts(this, objectName(), true);
    QDialog::done(result);
}

// The "Evento" commands: save and close, close, delete; category, show-as, reminder and series.
QWidget *TQcxSchedulerEventEditorForm::buildCommands()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char *name, const char *text, const char *picture) {
        auto *b = new QPushButton(qv::ui::commandIcon(QString::fromLatin1(picture)),
                                  dm().qLocalize(QString::fromUtf8(text)));
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    // accept is virtual, so the button reaches this class's version with its date check, although
    // QDialog is named.
    connect(button("ButtonGuardar", "Guardar y cerrar", "document-save"), &QPushButton::clicked, this, &QDialog::accept);
    connect(button("ButtonCerrar", "Cerrar", "window-close"), &QPushButton::clicked, this, &QDialog::reject);
    // A new appointment has nothing stored to delete: "Cerrar" drops it.
    QPushButton *remove = button("ButtonEliminar", "Eliminar", "edit-delete");
    remove->setVisible(m_event.id.isValid());
    // Bypasses accept: for a deletion the dates are not checked and the controls are not read
    // back.
    connect(remove, &QPushButton::clicked, this, [this] { done(ResultDelete); });
    cxComboBoxCategoria = new QComboBox;
    cxComboBoxCategoria->setObjectName(QStringLiteral("cxComboBoxCategoria"));
    // The entry for -1 comes first, so a label sits one position below its number: label 2 is at
    // index 3. The number itself is kept as item data, and that is what gets read back.
    cxComboBoxCategoria->addItem(dm().qLocalize(qv::agenda::labelName(-1)), -1);
    for (int i = 0; i < qv::agenda::labelCount; ++i)
        cxComboBoxCategoria->addItem(dm().qLocalize(qv::agenda::labelName(i)), i);
    row->addWidget(label("Categoría:"));
    row->addWidget(cxComboBoxCategoria);
    cxComboBoxMostrarComo = new QComboBox;
    cxComboBoxMostrarComo->setObjectName(QStringLiteral("cxComboBoxMostrarComo"));
    // Here the position in the list is the state itself, from 0 to 3; loading and saving rely on
    // this order.
    for (int state = 0; state < 4; ++state)
        cxComboBoxMostrarComo->addItem(dm().qLocalize(qv::agenda::showTimeAsName(state)));
    row->addWidget(label("Mostrar como:"));
    row->addWidget(cxComboBoxMostrarComo);
    cxCheckBoxAviso = new QCheckBox(dm().qLocalize(QStringLiteral("Aviso:")));
    cxCheckBoxAviso->setObjectName(QStringLiteral("cxCheckBoxAviso"));
    cxComboBoxAviso = new QComboBox;
    cxComboBoxAviso->setObjectName(QStringLiteral("cxComboBoxAviso"));
    for (int minutes : reminderTimes())
        cxComboBoxAviso->addItem(reminderTimeText(minutes), minutes);
    // Ticking the box with no time selected chooses one, so a reminder that is switched on here
    // has a time. A time already selected is left alone.
    connect(cxCheckBoxAviso, &QCheckBox::toggled, this, [this](bool on) {
        if (on && cxComboBoxAviso->currentIndex() < 0)
            cxComboBoxAviso->setCurrentIndex(3);   // 15 minutes
        cxComboBoxAviso->setEnabled(on);
    });
    row->addWidget(cxCheckBoxAviso);
    row->addWidget(cxComboBoxAviso);
    // Checkable, so a click flips it before editRecurrence runs; updateRecurrenceButton then sets
    // it to what the appointment really is.
    ButtonPeriodicidad = button("ButtonPeriodicidad", "Periodicidad", "media-playlist-repeat");
    ButtonPeriodicidad->setCheckable(true);
    connect(ButtonPeriodicidad, &QPushButton::clicked, this, &TQcxSchedulerEventEditorForm::editRecurrence);
    return bar;
}

void TQcxSchedulerEventEditorForm::LoadEventValuesIntoControls()
{
    EditAsunto->setText(m_event.caption);
    cxComboBoxPara->setEditText(m_event.location);
    // Cleared so that setting the start does not drag the end along; the real end is set next, and
    // the shown start recorded after both.
    m_shownStart = {};
    EditComienzo->setDateTime(m_event.start);
    EditFin->setDateTime(m_event.finish);
    m_shownStart = EditComienzo->dateTime();
    CheckTodoElDia->setChecked(m_event.allDay());
    MemoMensaje->setPlainText(m_event.message);
    // A label not in the list gives -1 from findData and falls back to the first entry. The state
    // is likewise held between 0 and 3.
    cxComboBoxCategoria->setCurrentIndex(qMax(0, cxComboBoxCategoria->findData(m_event.label)));
    cxComboBoxMostrarComo->setCurrentIndex(qBound(0, m_event.state, 3));
    // Set before the box is ticked, because the toggled handler looks at it. A time not in the
    // list, such as 45, selects nothing, and ticking the box then picks 15 minutes.
    cxComboBoxAviso->setCurrentIndex(cxComboBoxAviso->findData(m_event.reminderMinutes));
    cxCheckBoxAviso->setChecked(m_event.reminder());
    // Needed besides the handler: when the box was already unticked, setChecked signals nothing
    // and the combo would stay enabled.
    cxComboBoxAviso->setEnabled(m_event.reminder());
    updateRecurrenceButton();
    if (!m_camposRow)
        return;
    // The dataset holds exactly one row, made anew on each load. Names are compared without regard
    // to case, and null values are left out, so those fields stay blank.
    m_camposRow->emptyDataSet();
    m_camposRow->append();
    for (const qv::forms::CampoDef &def : m_campos) {
        for (auto it = m_event.custom.cbegin(); it != m_event.custom.cend(); ++it) {
            if (it.key().compare(def.campo, Qt::CaseInsensitive) == 0 && !it.value().isNull())
                m_camposRow->setValue(def.campo, it.value());
        }
    }
    m_camposRow->post();
    qv::forms::moveXmlMemos(this, this, *m_camposRow, false);
    qv::forms::setGridLayouts(this, objectName(), false);
}

// Writes into m_event what accept has already checked. The party comes first, because its
// comparison needs the old location before it is overwritten.
void TQcxSchedulerEventEditorForm::UpdateEventValuesFromControls()
{
    const QString party = cxComboBoxPara->currentText().trimmed();
    // An untouched name keeps its stored link and runs no lookup; only a changed text is matched
    // against the parties again.
    if (party != m_event.location) {
        // A text that names nobody must not leave the previous party linked: mail and chat would go to it.
        const QString key = partyKeyFor(party);
        if (key.isEmpty())
            m_event.custom.remove(QStringLiteral("Campo"));
        else
            m_event.custom.insert(QStringLiteral("Campo"), key);
    }
    m_event.location = party;
    m_event.caption = EditAsunto->text();
    m_event.start = EditComienzo->dateTime();
    m_event.finish = EditFin->dateTime();
    m_event.setOption(qv::scheduler::AllDay, CheckTodoElDia->isChecked());
    m_event.message = MemoMensaje->toPlainText();
    m_event.label = cxComboBoxCategoria->currentData().toInt();
    m_event.state = cxComboBoxMostrarComo->currentIndex();
    m_event.setOption(qv::scheduler::ReminderOn, cxCheckBoxAviso->isChecked());
    // With no time selected, the minutes already in the event are kept.
    if (cxComboBoxAviso->currentIndex() >= 0)
        m_event.reminderMinutes = cxComboBoxAviso->currentData().toInt();
    // A reminder date left over from before means nothing once the reminder is off, so it is
    // cleared.
    if (!m_event.reminder())
        m_event.reminderDate = {};
    // The owner is the user who created it: an administrator's later edit must not hide it from its user.
    const qv::data::Query *user = dm().QueryUsuario;
    if (!m_event.id.isValid() && user && user->isActive() && !user->isEmpty())
        m_event.custom.insert(QStringLiteral("IdUsuario"), user->value(QStringLiteral("ID_USUARIOS")));
    m_event.custom.insert(QStringLiteral("LastModificationTime"), QDateTime::currentDateTime());
    if (!m_camposRow)
        return;
    qv::forms::moveXmlMemos(this, this, *m_camposRow, true);
    m_camposRow->checkBrowseMode();   // the controls hand over what is being typed
    for (const qv::forms::CampoDef &def : m_campos) {
        // The map's keys are case-sensitive, so "Zona" and "ZONA" could stand side by side with
        // different values. Removing every spelling first leaves one entry, under the definition's
        // name.
        m_event.custom.removeIf([&def](auto it) { return it.key().compare(def.campo, Qt::CaseInsensitive) == 0; });
        m_event.custom.insert(def.campo, m_camposRow->value(def.campo));
    }
}

// The check comes before anything is read back, so a refusal leaves m_event as it was and the
// dialog open. Equal start and end times are accepted.
void TQcxSchedulerEventEditorForm::accept()
{
    if (EditFin->dateTime() < EditComienzo->dateTime()) {
        qv::ui::Dialogs::warning(this, windowTitle(),
                                 dm().qLocalize(QStringLiteral("La fecha de fin no puede ser anterior a la de comienzo.")));
        EditFin->setFocus();
        return;
    }
    UpdateEventValuesFromControls();
    QDialog::accept();
}

// Up to eight customers and eight suppliers whose name, trade name or key holds the typed text.
void TQcxSchedulerEventEditorForm::lookUpParty()
{
    const QString text = cxComboBoxPara->currentText();
    const qv::data::Dialect &d = m_db.dialect();
    // Builds one half of the query. The letter goes in front of the key, so customer 12 becomes
    // C12, the form stored in Campo, and it also names the inner select. That inner select is
    // needed so that order and limit apply to each half separately.
    const auto part = [&](const char *letter, const char *table, const char *key) -> QString {
        const QString k = QString::fromLatin1(key);
        return QStringLiteral("SELECT * FROM (SELECT ") + d.concat({QStringLiteral("'%1'").arg(QLatin1String(letter)), k})
               + QStringLiteral(" AS Clave, Nombre FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ")
               + d.foldedText(QStringLiteral("Nombre")) + QStringLiteral(" LIKE :p OR ")
               + d.foldedText(QStringLiteral("NombreComercial")) + QStringLiteral(" LIKE :p OR ") + d.foldedText(k)
               + QStringLiteral(" LIKE :p ORDER BY Nombre") + d.limitClause(8) + QStringLiteral(") ")
               + QLatin1String(letter);
    };
    qv::data::Query q(&m_db);
    q.setSQL(part("C", "CLIENTES", "ID_CLIENTES") + QStringLiteral(" UNION ALL ")
             + part("P", "PROVEEDORES", "ID_PROVEEDORES"));
    // The typed text is folded as the columns are, so both sides compare alike; the percent signs
    // allow a match at any place in the value.
    q.setParam(QStringLiteral("p"), QString(QLatin1Char('%') + qv::data::Dialect::foldText(text) + QLatin1Char('%')));
    q.open();
    m_lookup.clear();
    for (q.first(); !q.eof(); q.next())
        m_lookup.append({q.value(QStringLiteral("Clave")).toString(), q.value(QStringLiteral("Nombre")).toString()});
    // Clearing and filling change the combo's current entry; its signals are held back meanwhile,
    // since the user has chosen nothing.
    const QSignalBlocker block(cxComboBoxPara);
    cxComboBoxPara->clear();
    for (const auto &[key, name] : m_lookup)
        cxComboBoxPara->addItem(name, key);
    // The first item added to an empty combo replaces the edit text, so what the user typed is put
    // back.
    cxComboBoxPara->setEditText(text);
}

// Links a name only when it equals a found one exactly: typing "Gar" may list "García" but gives
// no key. An empty name gives none either, without a query.
QString TQcxSchedulerEventEditorForm::partyKeyFor(const QString &name)
{
    if (name.isEmpty())
        return {};
    // A running timer means the list still belongs to an earlier text, as when the user types and
    // saves at once. The lookup is then done immediately instead of after the pause.
    if (TimerLookup->isActive() || m_lookup.isEmpty()) {
        TimerLookup->stop();
        lookUpParty();
    }
    for (const auto &[key, found] : m_lookup) {
        if (found == name)
            return key;
    }
    return {};
}

// Takes the start day from the control, since the user may have changed it. An accepted empty rule
// turns the series back into a normal appointment; cancelling keeps the old rule.
void TQcxSchedulerEventEditorForm::editRecurrence()
{
    TQcxSchedulerRecurrenceEventEditorForm editor(m_event.recurrence, EditComienzo->date(), this);
    if (qv::ui::Dialogs::instance().exec(&editor) == QDialog::Accepted) {
        m_event.recurrence = editor.rule();
        m_event.type = m_event.recurrence.isEmpty() ? EventType::Normal : EventType::Pattern;
    }
    // Runs after a cancel too, because the click has already flipped the button.
    updateRecurrenceButton();
}

// Derives button and label from m_event, so it must be called after its type or rule changes. A
// normal appointment may have an empty rule to parse; both texts below ask for Pattern, so the
// label stays empty and hidden.
void TQcxSchedulerEventEditorForm::updateRecurrenceButton()
{
    ButtonPeriodicidad->setChecked(m_event.type == EventType::Pattern);
    QString problem;
    const auto rule = qv::scheduler::RecurrenceRule::parse(m_event.recurrence, &problem);
    // A refused rule says why the series shows only once.
    QString text = m_event.type == EventType::Pattern && !rule ? problem : QString();
    if (m_event.type == EventType::Pattern && rule) {
        // The worded description exists in Spanish; for other languages the label shows the rule's
        // own text.
        text = qv::scheduler::usesSpanishSchedulerTexts(dm().sLang)
                   ? qv::scheduler::recurrenceDescription(*rule, EditComienzo->dateTime(), EditFin->dateTime(),
                                                          CheckTodoElDia->isChecked(), true,
                                                          QLocale(QLocale::Spanish, QLocale::Spain))
                   : m_event.recurrence;
    }
    LabelPeriodicidad->setText(text);
    LabelPeriodicidad->setVisible(!text.isEmpty());
    // One occurrence of a series is edited alone; its series is changed from the pattern.
    ButtonPeriodicidad->setEnabled(m_event.type != EventType::ChangedOccurrence);
}
