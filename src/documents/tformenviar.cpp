/*
 * Lists the invoices or quotes that match a filter and hands that same query to a worker that
 * mails them. Each filter control calls one handler, which rebuilds sSQL and mParams, reopens
 * Query and refills the grid; the run receives that text and those parameters, so it covers what
 * was listed. While m_worker is set, the filters are disabled, new listings are refused and the
 * window stays open. The worker reports back through focusRow and runEnded, and stopping is only a
 * flag set here.
 */
#include "documents/tformenviar.h"

#include "core/datamodulemain.h"
#include "core/services/money.h"
#include "documents/tqgenerateandsendenviar.h"
#include "documents/windowhelpers.h"
#include "forms/base/formhelpers.h"
#include "forms/base/tqdbformlist.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/ui/dialogs.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>

using qv::documents::localized;

namespace {

template<typename T>
T *named(T *widget, const char *name)
{
    // Hands the widget back with its own type, so that creating, naming and assigning it fit in
    // one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QDateEdit *dateEdit(const char *name, const QDate &date)
{
    // Made without a parent: the dialog takes it over once its layout is installed.
    auto *edit = named(new QDateEdit(date), name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

} // namespace

// Sets each default before FormCreate connects the signals, so building the window does not run
// the listing query once per control.
TFormEnviar::TFormEnviar(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEnviar"));
    setWindowTitle(QStringLiteral("Envío de documentos por email"));
    cxComboBoxTipo = named(new QComboBox, "cxComboBoxTipo");
    // The code behind each caption is what the rest of the class compares and passes to the
    // worker; the caption itself is localized text and may differ.
    cxComboBoxTipo->addItem(localized("Facturas de venta"), QStringLiteral("FV"));
    cxComboBoxTipo->addItem(localized("Presupuestos"), QStringLiteral("PV"));
    RadioButtonTodos = named(new QRadioButton(QStringLiteral("Todos")), "RadioButtonTodos");
    RadioButtonPagados = named(new QRadioButton(QStringLiteral("Pagados")), "RadioButtonPagados");
    RadioButtonPendientes = named(new QRadioButton(QStringLiteral("Pendientes")), "RadioButtonPendientes");
    RadioButtonTodos->setChecked(true);
    const QDate today = QDate::currentDate();
    // The default range is the whole current month: in February of a leap year it runs from the
    // 1st to the 29th.
    EditFechaInicial = dateEdit("EditFechaInicial", QDate(today.year(), today.month(), 1));
    EditFechaFinal = dateEdit("EditFechaFinal", QDate(today.year(), today.month(), today.daysInMonth()));
    EditDesde = named(new QLineEdit, "EditDesde");
    EditHasta = named(new QLineEdit, "EditHasta");
    cxComboBoxSerie = named(new QComboBox, "cxComboBoxSerie");
    LabelSerie = named(new QLabel(QStringLiteral("Serie:")), "LabelSerie");
    EditNombre = named(new QLineEdit, "EditNombre");
    qv::documents::addPicker(EditNombre, [this] { EditNombrePropertiesButtonClick(); });

    auto *filters = new QFormLayout;
    filters->addRow(QStringLiteral("Tipo:"), cxComboBoxTipo);
    auto *show = new QHBoxLayout;
    for (QRadioButton *r : {RadioButtonTodos, RadioButtonPagados, RadioButtonPendientes})
        show->addWidget(r);
    filters->addRow(QStringLiteral("Mostrar:"), show);
    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Inicial:")));
    dates->addWidget(EditFechaInicial);
    dates->addWidget(new QLabel(QStringLiteral("Final:")));
    dates->addWidget(EditFechaFinal);
    filters->addRow(QStringLiteral("Fecha"), dates);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel(QStringLiteral("Inicial:")));
    numbers->addWidget(EditDesde);
    numbers->addWidget(new QLabel(QStringLiteral("Final:")));
    numbers->addWidget(EditHasta);
    filters->addRow(QStringLiteral("Número"), numbers);
    filters->addRow(LabelSerie, cxComboBoxSerie);
    filters->addRow(QStringLiteral("Nombre:"), EditNombre);

    m_model = new QStandardItemModel(this);
    // Spanish captions: configuring the window presents them.
    m_model->setHorizontalHeaderLabels({QStringLiteral("Número"), QStringLiteral("Fecha"), QStringLiteral("Nombre fiscal"),
                                        QStringLiteral("Nombre comercial"), QStringLiteral("NIF"), QStringLiteral("Total")});
    cxGrid = named(new QTableView, "cxGrid");
    cxGrid->setModel(m_model);
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->verticalHeader()->hide();
    LabelTotales = named(new QLabel, "LabelTotales");

    ButtonAceptar = named(new QPushButton(QStringLiteral("Enviar")), "ButtonAceptar");
    ButtonCancelar = named(new QPushButton(QStringLiteral("Detener")), "ButtonCancelar");
    // Starts disabled because there is nothing to stop; setIdle keeps it the opposite of the
    // filter controls.
    ButtonCancelar->setEnabled(false);
    connect(ButtonAceptar, &QPushButton::clicked, this, &TFormEnviar::ButtonAceptarClick);
    connect(ButtonCancelar, &QPushButton::clicked, this, &TFormEnviar::ButtonCancelarClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelTotales);
    buttons->addStretch();
    buttons->addWidget(ButtonAceptar);
    buttons->addWidget(ButtonCancelar);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(cxGrid, 1);
    layout->addLayout(buttons);
    resize(820, 560);
    FormCreate();
}

TFormEnviar::~TFormEnviar() = default;

void TFormEnviar::FormCreate()
{
    TDataModuleMain &dm = qv::forms::dm();
    // Filled before the signals are connected, or each series added could set off a listing.
    fillSeries();
    const auto changed = [this] { cxDBLookupComboBoxTipoPropertiesEditValueChanged(); };
    connect(cxComboBoxTipo, &QComboBox::currentIndexChanged, this, changed);
    connect(cxComboBoxSerie, &QComboBox::currentIndexChanged, this, changed);
    // Changing the choice toggles two buttons, one off and one on; reacting to the one switched on
    // gives a single refresh.
    for (QRadioButton *r : {RadioButtonTodos, RadioButtonPagados, RadioButtonPendientes})
        connect(r, &QRadioButton::toggled, this, [changed](bool on) { if (on) changed(); });
    for (QDateEdit *d : {EditFechaInicial, EditFechaFinal})
        connect(d, &QDateEdit::dateChanged, this, changed);
    for (QLineEdit *e : {EditDesde, EditHasta, EditNombre})
        connect(e, &QLineEdit::textChanged, this, changed);
    // Created after the connections: until it exists the handler returns at once. The explicit
    // call below then makes the first listing.
    Query = new qv::data::Query(dm.Connection, this);
    changed();
    dm.SetMainConfig(this, true);
}

void TFormEnviar::fillSeries()
{
    // The empty first entry means "no series filter" and is the one selected at the start.
    cxComboBoxSerie->addItem(QString());
    const QString series = qv::forms::dm().ConfigValue(QStringLiteral("Series")).toString();
    // Takes LF and CR LF line ends alike and skips blank lines.
    for (const QString &line : series.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        cxComboBoxSerie->addItem(line.trimmed());
    // The empty entry is always there, so a count of 1 means that no series is configured and the
    // box and its label stay hidden.
    const bool any = cxComboBoxSerie->count() > 1;
    cxComboBoxSerie->setVisible(any);
    LabelSerie->setVisible(any);
}

void TFormEnviar::cxDBLookupComboBoxTipoPropertiesEditValueChanged()
{
    // Without a query there is nothing to fill, and during a run the text, the parameters and the
    // rows must stay as the worker received them.
    if (!Query || running())
        return;
    TDataModuleMain &dm = qv::forms::dm();
    // Table, key and report names come from this choice of two, never from typed text, which is
    // why they can be joined into the SQL.
    const bool quotes = cxComboBoxTipo->currentData().toString() == QLatin1String("PV");
    sTabla = quotes ? QStringLiteral("PRESUPUESTOS") : QStringLiteral("INGRESOS");
    sClave = quotes ? QStringLiteral("ID_PRESUPUESTOS") : QStringLiteral("ID_INGRESOS");
    sInforme = quotes ? QStringLiteral("10.fr3") : QStringLiteral("2.fr3");
    // Closed first, so that with no open database fillGrid finds an inactive query and just
    // empties the grid.
    Query->close();
    // Built by the window registry before any database is open: nothing to list yet.
    if (!dm.Connection || !dm.Connection->isOpen()) {
        fillGrid();
        return;
    }
    // The customer's address is the only column taken from the customer: the document's own
    // name and tax number are the ones it was issued with.
    sSQL = QStringLiteral("SELECT d.*, c.Email FROM %1 d LEFT JOIN CLIENTES c ON c.ID_CLIENTES = d.ID_CLIENTES WHERE 1 = 1")
               .arg(sTabla);
    mParams.clear();
    // "WHERE 1 = 1" lets each condition begin with AND, and the value travels as a parameter. The
    // dates form a half-open range: a final date of 31/01 becomes "before 01/02 00:00", so
    // documents with a time on the last day are included.
    auto where = [this](const QString &condition, const QString &name, const QVariant &value) {
        sSQL += QStringLiteral(" AND ") + condition;
        mParams.insert(name, value);
    };
    where(QStringLiteral("d.Fecha >= :desdeFecha"), QStringLiteral("desdeFecha"), QDateTime(EditFechaInicial->date(), QTime(0, 0)));
    where(QStringLiteral("d.Fecha < :hastaFecha"), QStringLiteral("hastaFecha"), QDateTime(EditFechaFinal->date().addDays(1), QTime(0, 0)));
    // Each bound is compared with the whole key, series letters included, and an empty box leaves
    // its side of the range open.
    if (const QString k = EditDesde->text().trimmed(); !k.isEmpty())
        where(QStringLiteral("d.") + sClave + QStringLiteral(" >= :desde"), QStringLiteral("desde"), k);
    if (const QString k = EditHasta->text().trimmed(); !k.isEmpty())
        where(QStringLiteral("d.") + sClave + QStringLiteral(" <= :hasta"), QStringLiteral("hasta"), k);
    const QString like = QLatin1Char(' ') + dm.Connection->dialect().likeOperator() + QLatin1Char(' ');
    if (const QString n = EditNombre->text().trimmed(); !n.isEmpty())
        where(QStringLiteral("d.Nombre") + like + QStringLiteral(":nombre"), QStringLiteral("nombre"), QString(QLatin1Char('%') + n + QLatin1Char('%')));
    if (const QString s = cxComboBoxSerie->currentText().trimmed(); !s.isEmpty())
        where(QStringLiteral("d.") + sClave + like + QStringLiteral(":serie"), QStringLiteral("serie"), QString(QLatin1Char('%') + s + QLatin1Char('%')));
    if (RadioButtonPagados->isChecked() || RadioButtonPendientes->isChecked())
        where(QStringLiteral("d.Pagado = :pagado"), QStringLiteral("pagado"), RadioButtonPagados->isChecked());
    // The worker gets this same text, order included, so the row it passes to focusRow can be
    // matched with the grid.
    sSQL += QStringLiteral(" ORDER BY d.") + sClave;
    try {
        Query->setSQL(sSQL);
        qv::documents::bindParams(*Query, mParams);
        Query->open();
    } catch (const qv::data::DatabaseError &e) {
        dm.qShowMessage(e.message());
    }
    fillGrid();
}

void TFormEnviar::fillGrid()
{
    // The rows only: the headers keep the captions configured.
    m_model->removeRows(0, m_model->rowCount());
    if (!Query->isActive())
        return;
    // Amounts are written the Spanish way whatever the system locale: 12345.5 appears as
    // "12.345,50".
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    double total = 0;
    for (Query->first(); !Query->eof(); Query->next()) {
        const double amount = Query->value(QStringLiteral("TOTAL")).toDouble();
        // Summed with the money helper instead of a plain floating-point addition, document by
        // document.
        total = qv::money::add(total, amount);
        QList<QStandardItem *> row;
        for (const QString &text : {Query->value(sClave).toString(),
                                    Query->value(QStringLiteral("Fecha")).toDate().toString(QStringLiteral("dd/MM/yyyy")),
                                    Query->value(QStringLiteral("Nombre")).toString(),
                                    Query->value(QStringLiteral("NombreComercial")).toString(),
                                    Query->value(QStringLiteral("NIF")).toString(), spanish.toString(amount, 'f', 2)})
            row << new QStandardItem(text);
        row.last()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_model->appendRow(row);
    }
    Query->first();
    LabelTotales->setText(localized("Documentos: %1  Total: %2").arg(m_model->rowCount()).arg(spanish.toString(total, 'f', 2)));
}

void TFormEnviar::EditNombrePropertiesButtonClick()
{
    const QVariant picked = TQDBFormList::Pick(QStringLiteral("TQDBFormListClientes"), QStringLiteral("Nombre"), this);
    // An invalid value means nothing was picked. Setting the text fires textChanged, which
    // refreshes the list.
    if (picked.isValid())
        EditNombre->setText(picked.toString());
}

void TFormEnviar::setIdle(bool idle)
{
    ButtonCancelar->setEnabled(!idle);
    // The grid is not in this list: it stays usable so that focusRow can show the progress.
    for (QWidget *w : std::initializer_list<QWidget *>{cxComboBoxTipo, EditFechaInicial, EditFechaFinal, ButtonAceptar,
                                                       EditDesde, EditHasta, EditNombre, cxComboBoxSerie,
                                                       RadioButtonTodos, RadioButtonPagados, RadioButtonPendientes})
        w->setEnabled(idle);
    if (idle)
        unsetCursor();
    else
        setCursor(Qt::BusyCursor);
}

void TFormEnviar::ButtonAceptarClick()
{
    // A second worker would replace the pointer to the first, so a new run waits for runEnded.
    if (running())
        return;
    // Moves the focus off the button before setIdle disables it.
    cxGrid->setFocus();
    bStop = false;
    lastRun.clear();
    setIdle(false);
    // From here running() is true. m_worker is a QPointer, so it also turns null by itself if the
    // worker is destroyed.
    m_worker = new TQGenerateAndSendEnviar(this, sSQL, mParams, cxComboBoxTipo->currentData().toString());
}

void TFormEnviar::ButtonCancelarClick()
{
    // Only raises the flag: the controls stay as they are until the worker calls runEnded.
    bStop = true;
}

void TFormEnviar::focusRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        cxGrid->setCurrentIndex(m_model->index(row, 0));
}

void TFormEnviar::runEnded(const QList<Outcome> &outcomes)
{
    // The state is put back before the signal, so a listener to runFinished finds lastRun filled
    // and the window idle. The message comes last because it waits for the user.
    lastRun = outcomes;
    m_worker = nullptr;
    setIdle(true);
    emit runFinished();
    if (!outcomes.isEmpty())
        qv::ui::Dialogs::information(this, windowTitle(), summary(outcomes));
}

QString TFormEnviar::summary(const QList<Outcome> &outcomes) const
{
    // With three outcomes of which two are Sent, the text opens with "Enviados 2 de 3
    // documentos.", followed by a blank line and one line per outcome.
    int sent = 0;
    QStringList lines;
    for (const Outcome &o : outcomes) {
        QString text;
        switch (o.kind) {
        case Outcome::Sent:
            ++sent;
            text = localized("enviado a %1").arg(o.detail);
            break;
        case Outcome::NoAddress:
            text = localized("sin dirección de correo, no enviado");
            break;
        case Outcome::PrintFailed:
            text = localized("no se pudo generar el PDF, no enviado");
            break;
        case Outcome::SigningFailed:
            text = localized("no se pudo firmar, no enviado");
            break;
        case Outcome::MailRefused:
            text = localized("el correo no se pudo enviar: %1").arg(o.detail);
            break;
        case Outcome::Failed:
            text = localized("envío interrumpido: %1").arg(o.detail);
            break;
        }
        // An outcome without a key belongs to no single document, so its text stands alone.
        lines << (o.key.isEmpty() ? text : o.key + QStringLiteral(": ") + text);
    }
    return localized("Enviados %1 de %2 documentos.").arg(sent).arg(outcomes.size()) + QStringLiteral("\n\n")
           + lines.join(QLatin1Char('\n'));
}

void TFormEnviar::closeEvent(QCloseEvent *event)
{
    // A run in progress keeps the dialog open.
    if (running()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFormEnviar::keyPressEvent(QKeyEvent *event)
{
    // QDialog answers Escape with reject(). Going through close() instead leaves the decision to
    // closeEvent, and during a run the key is swallowed.
    if (event->key() == Qt::Key_Escape) {
        if (!running())
            close();
        return;
    }
    QDialog::keyPressEvent(event);
}
