/*
 * Turns a report's parameter definitions into a grid of editors and passes the user's answers to
 * the report. The definitions come from the report table or, failing that, from a file in the data
 * folder; each gets a row of the grid and fields in a one-record data set. Editors are not bound
 * to that record: values are copied to them while the rows are built and read back when the user
 * presses the view button. The link between a definition and its editor is the editor's object
 * name, so the names given while building must match those looked up later.
 */
#include "reports/tqforminforme.h"

#include "platform/data/databaseerror.h"
#include "platform/data/fielddef.h"
#include "platform/data/memtable.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/i18n/translate.h"
#include "platform/ui/dialogs.h"
#include "reports/reportstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv::reports {

namespace {

qv::data::FieldDef fieldDef(const QString &name, qv::data::FieldType type, int size = 0)
{
    qv::data::FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    return d;
}

// Takes the first name after FROM, in upper or lower case: "select ID, Nombre from CLIENTES order
// by 2" gives CLIENTES. Without a match the result is empty.
QString lookupTable(const QString &sql)
{
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return from.match(sql).captured(1);
}

} // namespace

TQFormInforme::TQFormInforme(const InformeServices &services, QWidget *parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(QStringLiteral("QFormInforme"));
    auto *layout = new QVBoxLayout(this);
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("cxVerticalGrid"));
    m_layout = new QGridLayout(m_grid);
    layout->addWidget(m_grid);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("PanelButtons"));
    auto *row = new QHBoxLayout(buttons);
    row->addStretch();
    auto *ver = new QPushButton(i18n::tr("&Ver"), buttons);
    ver->setObjectName(QStringLiteral("ButtonAceptar"));
    ver->setDefault(true);
    auto *cancel = new QPushButton(i18n::tr("Cancelar"), buttons);
    cancel->setObjectName(QStringLiteral("ButtonCancelar"));
    row->addWidget(ver);
    row->addWidget(cancel);
    layout->addWidget(buttons);
    connect(ver, &QPushButton::clicked, this, &TQFormInforme::ButtonAceptarClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TQFormInforme::~TQFormInforme() = default;

// True means only that the dialog was shown, however the user closed it.
bool TQFormInforme::BuildForm(const QString &sReport, const QString &sDefaultValues)
{
    QString error;
    if (!build(sReport, sDefaultValues, &error)) {
        qv::ui::Dialogs::error(parentWidget(), windowTitle(), error);
        return false;
    }
    // The grid's height is known only once build has added the rows, so the window is sized here
    // and not in the constructor.
    resize(width(), CalcHeight() + 40 + 60);
    qv::ui::Dialogs::instance().exec(this);
    return true;
}

// Stops at the first failure and returns false. `error` is written without a check, so it must not
// be null.
bool TQFormInforme::build(const QString &sReport, const QString &sDefaultValues, QString *error)
{
    // The name becomes part of file paths and of the key in the report table, so it is checked
    // before any of them is made. "Ventas" leads to Ventas.fr3 for the template and Ventas.txt for
    // the parameters.
    if (!isPlainReportName(sReport)) {
        *error = i18n::tr("El nombre del informe \"%1\" no es válido.").arg(sReport);
        return false;
    }
    sFile = QDir(m_services.dataFolder).filePath(sReport + QStringLiteral(".fr3"));
    std::optional<ReportStore::Row> row;
    try {
        row = ReportStore(m_services.connection).read(sReport + QStringLiteral(".txt"));
    } catch (const qv::data::DatabaseError &e) {
        *error = e.message();
        return false;
    }
    if (!row) {
        // A definition kept as a file beside the template (a user command's report) serves
        // when the report table has none.
        QFile copy(QDir(m_services.dataFolder).filePath(sReport + QStringLiteral(".txt")));
        // A copy that cannot be opened leaves `row` empty, and the check below then reports the
        // parameter file as not found.
        if (copy.open(QIODevice::ReadOnly))
            row = ReportStore::Row{0, copy.readAll()};
    }
    if (!row) {
        *error = i18n::tr("No se encuentra el archivo de parámetros %1.").arg(sReport + QStringLiteral(".txt"));
        return false;
    }
    const auto defs = parseParameterFile(row->content, error);
    if (!defs)
        return false;
    m_defs = *defs;
    m_params = std::make_unique<qv::data::MemTable>();
    m_params->setObjectName(QStringLiteral("ClientDataSetParams"));
    // A definition gets a typed field for its value and a text field with LABEL added to its name:
    // "Desde" of type Fecha gives the date Desde and the text DesdeLABEL. A type outside these
    // three gets only the LABEL field, which is why later code asks findField before touching the
    // value.
    for (const ParameterDef &d : m_defs) {
        if (d.tipo == u"Texto")
            m_params->addFieldDef(fieldDef(d.nombre, qv::data::FieldType::String, 255));
        else if (d.tipo == u"Fecha")
            m_params->addFieldDef(fieldDef(d.nombre, qv::data::FieldType::Date));
        else if (d.tipo == u"Sí/No")
            m_params->addFieldDef(fieldDef(d.nombre, qv::data::FieldType::Boolean));
        m_params->addFieldDef(fieldDef(d.nombre + QStringLiteral("LABEL"), qv::data::FieldType::String, 255));
    }
    // The order matters: all fields are defined before the data set is created, and the record is
    // appended before the rows are built, because addRow already writes values into it.
    m_params->createDataSet();
    m_params->append();
    for (const ParameterDef &d : m_defs)
        if (!addRow(d, error))
            return false;
    m_params->post();
    if (!sDefaultValues.isEmpty())
        applyDefaults(sDefaultValues);
    return true;
}

// Adds one definition to the grid: an optional heading, then a label and its editor. The default
// goes into the record first and the editor is filled from there, so a date default is shown as it
// was parsed and not as it was written.
bool TQFormInforme::addRow(const ParameterDef &def, QString *error)
{
    if (!def.header.isEmpty()) {
        // An empty row sets a heading apart from the rows above it; the first heading needs none.
        if (m_rows > 0)
            m_layout->addWidget(new QLabel(m_grid), m_rows++, 0, 1, 2);
        // The text is escaped before it goes between the bold tags, so that a "<" or "&" in a
        // heading shows as itself.
        auto *header = new QLabel(QStringLiteral("<b>%1</b>").arg(i18n::tr(def.header).toHtmlEscaped()), m_grid);
        header->setFocusPolicy(Qt::NoFocus);
        m_layout->addWidget(header, m_rows++, 0, 1, 2);
    }
    QWidget *editor = nullptr;
    if (def.isLookup()) {
        if (!addLookup(def, &editor, error))
            return false;
    } else if (def.isList()) {
        auto *combo = new QComboBox(m_grid);
        // "Uno;Dos;Tres" gives three entries. The first is stored as the value straight away, so
        // the field matches what the combo shows when there is no default.
        for (const QString &item : def.valores.split(u';'))
            combo->addItem(def.localize ? i18n::tr(item) : item);
        m_params->setValue(def.nombre, combo->itemText(0));
        editor = combo;
    } else if (def.tipo == u"Texto") {
        editor = new QLineEdit(m_grid);
    } else if (def.tipo == u"Fecha") {
        // The editor starts at today's date and keeps it when the record holds no valid date.
        auto *date = new QDateEdit(QDate::currentDate(), m_grid);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        editor = date;
    } else if (def.tipo == u"Sí/No") {
        editor = new QCheckBox(m_grid);
    } else {
        editor = new QLabel(m_grid); // a type the dialog does not know: shown, given no value
    }
    // ButtonAceptarClick finds the editor by this name; changing the prefix here means changing it
    // there.
    editor->setObjectName(QStringLiteral("Field") + def.nombre);
    // Label and editor share one grid row, so only the second call moves m_rows on.
    m_layout->addWidget(new QLabel(i18n::tr(def.etiqueta), m_grid), m_rows, 0);
    m_layout->addWidget(editor, m_rows++, 1);
    if (!def.valor.isEmpty() && !setDefault(def, error))
        return false;
    // The editor shows the field's value.
    const QVariant value = m_params->findField(def.nombre) ? m_params->value(def.nombre) : QVariant();
    // A text that is not among a list's entries gives -1 from findText, raised to 0 so that the
    // first entry is selected.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(value.toString());
    else if (auto *combo = qobject_cast<QComboBox *>(editor); combo && !def.isLookup())
        combo->setCurrentIndex(qMax(0, combo->findText(value.toString())));
    else if (auto *date = qobject_cast<QDateEdit *>(editor); date && value.toDate().isValid())
        date->setDate(value.toDate());
    else if (auto *check = qobject_cast<QCheckBox *>(editor))
        check->setChecked(value.toBool());
    return true;
}

// Fills a combo from the SELECT in the definition. The first column is the key, kept as the
// entry's data; the second, when there is one, is the text shown. "SELECT ID, Nombre FROM
// CLIENTES" shows the names and keeps the IDs.
bool TQFormInforme::addLookup(const ParameterDef &def, QWidget **editor, QString *error)
{
    auto query = std::make_unique<qv::data::Query>(m_services.connection);
    query->setSQL(QString(def.valores).replace(QStringLiteral("{sID_IDIOMAS}"), m_services.languageId));
    try {
        qv::data::openReadOnly(*query);
    } catch (const qv::data::DatabaseError &e) {
        *error = e.message();
        return false;
    }
    auto *combo = new QComboBox(m_grid);
    combo->setMinimumHeight(24);
    const int shown = query->fieldCount() > 1 ? 1 : 0;
    for (query->first(); !query->eof(); query->next())
        combo->addItem(query->field(shown)->asString(), query->field(0)->value());
    // A combo selects its first entry by itself when it is filled; -1 undoes that, so nothing
    // counts as chosen until the user picks.
    combo->setCurrentIndex(-1);
    const QString keyColumn = query->fieldCount() > 0 ? query->field(0)->fieldName() : QString();
    // Underscores are dropped from the table's name: LIN_PEDIDOS gives TQDBFormListLINPEDIDOS.
    const QString className = QStringLiteral("TQDBFormList") + lookupTable(def.valores).remove(u'_');
    QWidget *row = combo;
    // Both functions are optional, and calling an empty std::function throws, so they are tested
    // first. Without a list window the combo goes into the grid alone.
    if (m_services.hasListWindow && m_services.hasListWindow(className) && m_services.pickFromList) {
        row = new QWidget(m_grid);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(combo, 1);
        auto *button = new QToolButton(row);
        button->setText(className);
        button->setToolTip(keyColumn);
        button->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
        h->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, combo, className, keyColumn] {
            const QString picked = m_services.pickFromList(className, keyColumn, this);
            if (!picked.isEmpty())
                combo->setCurrentIndex(combo->findData(picked));
        });
        // In this case addRow gives the "Field" name to the surrounding row widget. The combo is
        // then reached as a child of that row, not by its own name.
        combo->setObjectName(QStringLiteral("Combo") + keyColumn);
    }
    m_lookups.push_back(std::move(query));
    *editor = row;
    return true;
}

// A definition without a value field is passed over and counts as success. A date that cannot be
// read returns false, which makes the whole build fail.
bool TQFormInforme::setDefault(const ParameterDef &def, QString *error)
{
    if (!m_params->findField(def.nombre))
        return true;
    if (def.tipo == u"Fecha") {
        const auto date = parameterDate(def.valor, QDate::currentDate().year(), error);
        if (!date)
            return false;
        m_params->setValue(def.nombre, *date);
    } else {
        m_params->setValue(def.nombre, def.valor);
    }
    return true;
}

void TQFormInforme::applyDefaults(const QString &values)
{
    m_params->edit();
    // Pairs with an empty value, or with a name that has no field, are passed over without an
    // error.
    for (const auto &[name, value] : parameterPairs(values))
        if (!value.isEmpty() && m_params->findField(name))
            m_params->setValue(name, value);
    m_params->post();
}

// Reads every editor back into the record, a value and a label for each definition, and then runs
// the report. Nothing here closes the dialog, so the user can change a value and run it again.
void TQFormInforme::ButtonAceptarClick()
{
    m_params->edit();
    for (const ParameterDef &d : m_defs) {
        QWidget *editor = m_grid->findChild<QWidget *>(QStringLiteral("Field") + d.nombre);
        // A look-up with a list button is a row widget around its combo, so when the editor is not
        // a combo itself one is looked for inside it.
        auto *combo = qobject_cast<QComboBox *>(editor);
        if (!combo && editor)
            combo = editor->findChild<QComboBox *>();
        QString label;
        QVariant value;
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            value = label = line->text();
        } else if (combo && d.isList()) {
            // For a fixed list the text is the value and the label is its position from 0:
            // choosing Dos from "Uno;Dos;Tres" stores "Dos" and "1".
            value = combo->currentText();
            label = QString::number(combo->findText(combo->currentText()));
        } else if (combo) {
            // For a look-up the key is the value and the text shown is the label. With nothing
            // chosen, both are empty.
            value = combo->currentData();
            label = combo->currentText();
        } else if (auto *date = qobject_cast<QDateEdit *>(editor)) {
            value = date->date();
            label = date->text();
        } else if (auto *check = qobject_cast<QCheckBox *>(editor)) {
            value = check->isChecked();
            label = check->isChecked() ? i18n::tr("Sí") : i18n::tr("No");
        }
        if (m_params->findField(d.nombre))
            m_params->setValue(d.nombre, value);
        m_params->setValue(d.nombre + QStringLiteral("LABEL"), label);
    }
    // The record is posted before the report runs, so that it reads finished values. The data sets
    // go in a fixed order, configuration first and parameters second.
    m_params->post();
    if (m_services.runReport)
        m_services.runReport(sFile, {m_services.config, m_params.get()}, m_services.preview);
}

int TQFormInforme::CalcHeight() const
{
    return m_grid->sizeHint().height();
}

} // namespace qv::reports
