/*
 * Prints payment receipts and saves direct-debit files from one window. The list tab searches
 * invoices and fills a grid whose ticked rows are the input both for printing and for the SEPA
 * tab, which is shown only while in use. The free tab makes a receipt from typed values, with no
 * invoice behind it. Both kinds of receipt follow the same path: a one-row client dataset is
 * shaped from the invoice query, filled, completed with the derived columns, posted and handed to
 * the report. Database errors end the action with a message and leave the window open.
 */
#include "documents/tformrecibos.h"

#include "core/datamodulemain.h"
#include "core/services/amountinwords.h"
#include "core/services/bankhelpers.h"
#include "core/services/texthelpers.h"
#include "documents/sepa/sepadebitsource.h"
#include "documents/windowhelpers.h"
#include "forms/base/tqdbformlist.h"
#include "forms/base/columnpresentation.h"
#include "forms/base/formhelpers.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasetlayout.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>

using qv::documents::SepaError;

using qv::documents::localized;

namespace {

// Used for the dates of the grid and the presentation date. The capital MM matters: in Qt formats
// a small mm means minutes.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");


// Hands the widget back with its own type, so creating, naming and storing it fit in one
// expression. Names are read as Latin-1 and should stay plain ASCII, while captions go through
// fromUtf8 because they carry accents.
template<typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton *button(const char *name, const char *caption, const char *picture)
{
    return named(new QPushButton(qv::ui::commandIcon(QString::fromLatin1(picture)), QString::fromUtf8(caption)), name);
}

// An edit that turns what the user types into capitals. The signal is textEdited, which setText
// does not emit, so the handler does not call itself. For the same reason text set by code is not
// converted, and callers that want capitals must convert it first.
QLineEdit *capitalsEdit(const char *name)
{
    QLineEdit *edit = named(new QLineEdit, name);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        // setText moves the cursor to the end, so its place is kept and restored. Typing b between
        // A and C gives AbC with the cursor at 2; the text becomes ABC and the cursor stays at 2.
        const int pos = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(pos);
    });
    return edit;
}

// The invoice-with-customer query of a receipt; `key` names the invoice.
void prepareReceiptQuery(qv::data::Query &query, const QVariant &key)
{
    // The left join keeps an invoice whose customer is gone. With a null key the comparison
    // matches no row, yet the query still has its columns, which is what the free receipt needs.
    query.setSQL(QStringLiteral("SELECT I.ID_INGRESOS AS Numero, CAST('' AS VARCHAR(1)) AS Tipo, I.*, C.* "
                                "FROM INGRESOS I LEFT JOIN CLIENTES C ON C.ID_CLIENTES = I.ID_CLIENTES "
                                "WHERE I.ID_INGRESOS = :ID_INGRESOS"));
    query.setParam(QStringLiteral("ID_INGRESOS"), key);
}

// A null value gives an empty string. The trim also removes the carriage return that a CR LF line
// end would leave behind.
QString firstLine(const QVariant &value)
{
    return value.toString().section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The configuration's BIC of the company's account `cuenta`: the BIC line beside its account
// line; none for an account that is not one of the company's.
QString creditorBic(const QString &cuenta)
{
    TDataModuleMain &dm = qv::forms::dm();
    // Accounts and BICs are two multi-line settings paired by line number: the third BIC belongs
    // to the third account. A blank line in the BIC setting therefore has to stay, or the later
    // ones would move up to the wrong account.
    const QStringList accounts = dm.ConfigValue(QStringLiteral("NumeroCuenta")).toString().split(QLatin1Char('\n'));
    const QStringList bics = dm.ConfigValue(QStringLiteral("BIC")).toString().split(QLatin1Char('\n'));
    const QString wanted = RemoveEspecialChars(cuenta).toUpper();
    // The loop stops at the shorter list, so an account without a BIC line gives no BIC. Both
    // sides get the same clean-up and capitals, so differences of case do not prevent a match, and
    // an empty account never matches a blank line.
    for (int n = 0; n < accounts.size() && n < bics.size(); ++n)
        if (!wanted.isEmpty() && RemoveEspecialChars(accounts.at(n).trimmed()).toUpper() == wanted)
            return bics.at(n).trimmed();
    return {};
}

// A receipt's one row: the columns of `shape` (an invoice with its customer) and what a receipt
// states that no column holds: the amount in words, the account as an IBAN and the due date.
void defineReceipt(qv::data::ClientDataSet &receipt, const qv::data::DataSet &shape)
{
    // The free tab passes the same dataset on each press, so the earlier row and columns must go
    // before new ones are defined.
    receipt.close();
    receipt.clearFieldDefs();
    for (const auto &field : qv::data::layoutOf(shape).fields) {
        qv::data::FieldDef def = field.def;
        // A receipt is a throwaway copy, not a table row. Without these marks the free receipt can
        // leave columns empty that the tables require, and key columns take the values given to
        // them.
        def.required = def.autoIncrement = def.primaryKey = false;
        receipt.addFieldDef(def);
    }
    // The derived columns come after those of the shape. cxButtonListaClick copies the invoice by
    // field position and depends on that order, so a column put in front would shift every value.
    receipt.addFieldDef({QStringLiteral("ImporteLetras"), qv::data::FieldType::String, 250});
    receipt.addFieldDef({QStringLiteral("IBAN"), qv::data::FieldType::String, 42});
    receipt.addFieldDef({QStringLiteral("Vencimiento"), qv::data::FieldType::DateTime});
    receipt.createDataSet();
}

// The account as a reader expects it on paper: an IBAN in groups of four. A domestic account
// takes its check digits from `paisCode`; what is no valid IBAN is shown as typed.
QString shownIban(const QString &account, const QString &paisCode)
{
    const QString typed = firstLine(account);
    const QString clean = RemoveEspecialChars(typed).toUpper();
    const QString iban = qSEPAIBAN(clean, paisCode);
    // Validation runs on the completed IBAN, not on the typed text, so an account that only lacked
    // its country code and check digits can pass.
    if (iban.isEmpty() || !qValidateIBAN(iban))
        return typed;
    QStringList groups;
    // The last group may be shorter: 24 characters make six groups of four, while 22 make five
    // groups of four and one of two.
    for (qsizetype at = 0; at < iban.size(); at += 4)
        groups << iban.mid(at, 4);
    return groups.join(QLatin1Char(' '));
}

// Fills the receipt's own columns of the row being edited from its TOTAL, NumeroCuenta and
// Fecha; `vencimiento` is the due date when the invoice has instalments.
void completeReceipt(qv::data::ClientDataSet &receipt, const QString &paisCode, const QDate &vencimiento)
{
    const QVariant total = receipt.value(QStringLiteral("TOTAL"));
    receipt.setValue(QStringLiteral("ImporteLetras"),
                     total.isNull() ? QVariant() : QVariant(ImporteEnLetras(std::llround(qRound(total.toDouble(), 2) * 100.0))));
    receipt.setValue(QStringLiteral("IBAN"), shownIban(receipt.value(QStringLiteral("NumeroCuenta")).toString(), paisCode));
    // Without instalments the invoice's own date is the due date; if that is null too, the due
    // date stays null.
    receipt.setValue(QStringLiteral("Vencimiento"), vencimiento.isValid() ? QVariant(QDateTime(vencimiento, QTime(0, 0)))
                                                                          : receipt.value(QStringLiteral("Fecha")));
}

// The country code an account's check digits come from: the invoice's country, else the company's.
QString receiptCountryCode(const QString &pais)
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString name = pais.trimmed().isEmpty() ? dm.ConfigValue(QStringLiteral("Pais")).toString() : pais;
    return qv::documents::sepaCountryCode(*dm.Connection, name);
}

// The first instalment's date of an invoice; invalid when it has none.
QDate firstInstalment(const QVariant &key)
{
    qv::data::Query q(qv::forms::dm().Connection);
    q.setSQL(QStringLiteral("SELECT Fecha FROM INGRESOS_PLAZOS WHERE ID_INGRESOS = :id AND Fecha IS NOT NULL ORDER BY Fecha"));
    q.setParam(QStringLiteral("id"), key);
    q.open();
    // Rows without a date are filtered out and the rest are sorted, so the first row is the
    // earliest instalment, paid or not.
    return q.eof() ? QDate() : q.fieldByName(QStringLiteral("Fecha")).asDate();
}

} // namespace

TFormRecibos::TFormRecibos(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FormRecibos"));
    setWindowTitle(QString::fromUtf8("Impresión de recibos"));
    cxPageControl = named(new QTabWidget(this), "cxPageControl");
    cxTabSheetLista = buildListTab();
    cxTabSheetSEPA = buildSepaTab();
    // All three pages are built here, but only two are added below. The SEPA page waits outside
    // the tab widget until cxButtonSEPA19Click shows it.
    cxTabSheetLibre = buildFreeTab();
    cxPageControl->addTab(cxTabSheetLista, QString::fromUtf8("Recibos en facturas"));
    cxPageControl->addTab(cxTabSheetLibre, QString::fromUtf8("Imprimir recibo libre"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxPageControl);
    // Leaving the SEPA tab for any other hides it again.
    connect(cxPageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // showSepaTab does nothing when the page is already out, so this may run on any change
        // between the other tabs.
        if (cxPageControl->widget(index) != cxTabSheetSEPA)
            showSepaTab(false);
    });
    fillPaymentMethods();
    qv::forms::dm().SetMainConfig(this, true);
}

TFormRecibos::~TFormRecibos() = default;

// Widgets are created without a parent and get one when their layout is installed on the tab or
// group box. The three radio buttons end up in the same group box, which makes them exclude each
// other without a button group.
QWidget *TFormRecibos::buildListTab()
{
    auto *tab = named(new QWidget, "cxTabSheetLista");
    auto *formaPago = new QGroupBox(QString::fromUtf8("Forma de pago"));
    EditFormaPago = named(new QComboBox, "EditFormaPago");
    RadioButtonPendientes = named(new QRadioButton(QString::fromUtf8("Pendientes")), "RadioButtonPendientes");
    RadioButtonTodos = named(new QRadioButton(QString::fromUtf8("Todos")), "RadioButtonTodos");
    RadioButtonPagados = named(new QRadioButton(QString::fromUtf8("Pagados")), "RadioButtonPagados");
    RadioButtonPendientes->setChecked(true);
    auto *fp = new QFormLayout(formaPago);
    fp->addRow(QString::fromUtf8("Nombre:"), EditFormaPago);
    auto *radios = new QHBoxLayout;
    radios->addWidget(RadioButtonPendientes);
    radios->addWidget(RadioButtonTodos);
    radios->addWidget(RadioButtonPagados);
    fp->addRow(radios);

    auto *cliente = new QGroupBox(QString::fromUtf8("Cliente"));
    EditQuien = named(new QLineEdit, "EditQuien");
    qv::documents::addPicker(EditQuien, QStringLiteral("TQDBFormListClientes"), QStringLiteral("Nombre"));
    (new QFormLayout(cliente))->addRow(QString::fromUtf8("Nombre:"), EditQuien);

    auto *fechas = new QGroupBox(QString::fromUtf8("Fechas"));
    EditFechaInicial = named(new QLineEdit, "EditFechaInicial");
    EditFechaFinal = named(new QLineEdit, "EditFechaFinal");
    auto *fl = new QFormLayout(fechas);
    fl->addRow(QString::fromUtf8("Inicial:"), EditFechaInicial);
    fl->addRow(QString::fromUtf8("Final:"), EditFechaFinal);

    QPushButton *buscar = button("BitBtnBuscar", "Buscar vencimientos", "edit-find");
    connect(buscar, &QPushButton::clicked, this, &TFormRecibos::BitBtnBuscarClick);

    cxGrid = named(new QTableWidget(0, 5), "cxGrid");
    // Column order is a contract: column 0 carries the tick and column 1 the invoice key.
    // BitBtnBuscarClick writes them and tickedKeys reads them by number.
    cxGrid->setHorizontalHeaderLabels({QString::fromUtf8("Imprimir"), QString::fromUtf8("Número"), QString::fromUtf8("Fecha"), QString::fromUtf8("Nombre"), QString::fromUtf8("Total")});
    // This blocks text editing only. The check boxes in column 0 can still be toggled, because
    // ticking opens no editor.
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->horizontalHeader()->setStretchLastSection(true);
    QPushButton *marcar = button("dxBarButtonCheckAll", "Marcar todos", "edit-select-all");
    QPushButton *desmarcar = button("dxBarButtonUncheckAll", "Desmarcar todos", "edit-clear");
    connect(marcar, &QPushButton::clicked, this, [this] { dxBarButtonCheckAllClick(true); });
    connect(desmarcar, &QPushButton::clicked, this, [this] { dxBarButtonCheckAllClick(false); });

    cxButtonLista = button("cxButtonLista", "Imprimir", "document-print");
    cxCheckBoxVistaPrevia = named(new QCheckBox(QString::fromUtf8("Vista previa")), "cxCheckBoxVistaPrevia");
    cxCheckBoxVistaPrevia->setChecked(true);
    cxButtonSEPA19 = button("cxButtonSEPA19", "SEPA", "document-save-as");
    QPushButton *cancelar = button("ButtonCancelarLista", "Cancelar", "window-close");
    // Both actions work on ticked rows, so they stay disabled until a search has found some.
    cxButtonLista->setEnabled(false);
    cxButtonSEPA19->setEnabled(false);
    connect(cxButtonLista, &QPushButton::clicked, this, &TFormRecibos::cxButtonListaClick);
    connect(cxButtonSEPA19, &QPushButton::clicked, this, &TFormRecibos::cxButtonSEPA19Click);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);

    auto *filters = new QHBoxLayout;
    filters->addWidget(formaPago);
    filters->addWidget(cliente);
    filters->addWidget(fechas);
    filters->addWidget(buscar);
    auto *bar = new QHBoxLayout;
    bar->addWidget(marcar);
    bar->addWidget(desmarcar);
    bar->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(cxButtonLista);
    bottom->addWidget(cxCheckBoxVistaPrevia);
    bottom->addStretch();
    bottom->addWidget(cxButtonSEPA19);
    bottom->addWidget(cancelar);
    auto *layout = new QVBoxLayout(tab);
    layout->addLayout(filters);
    layout->addWidget(new QLabel(QString::fromUtf8("Lista de vencimientos")));
    layout->addLayout(bar);
    layout->addWidget(cxGrid);
    layout->addLayout(bottom);
    return tab;
}

QWidget *TFormRecibos::buildFreeTab()
{
    auto *tab = named(new QWidget, "cxTabSheetLibre");
    // Owned by the form and kept as a member, unlike the receipts of the list, which live for one
    // pass of the printing loop.
    ClientDataSetLibre = named(new qv::data::ClientDataSet(this), "ClientDataSetLibre");
    auto *form = new QFormLayout;
    // The edit is taken as a reference to the member pointer, so each call creates the widget,
    // stores it in the form and adds its row. The order of the calls is the order on screen.
    auto add = [form](QLineEdit *&edit, const char *name, const char *caption) {
        edit = named(new QLineEdit, name);
        form->addRow(QString::fromUtf8(caption), edit);
    };
    add(EditLibreNumero, "EditLibreNumero", "Número:");
    add(EditLibreImporte, "EditLibreImporte", "Importe:");
    add(EditLibreFecha, "EditLibreFecha", "Fecha:");
    add(EditLibreNombre, "EditLibreNombre", "Cliente:");
    // The callback variant is used here because one choice fills several edits and also stores the
    // customer's key. It must follow the line that creates EditLibreNombre.
    qv::documents::addPicker(EditLibreNombre, [this] { cxTextEditClientePropertiesButtonClick(); });
    add(EditLibreDireccion, "EditLibreDireccion", "Dirección:");
    add(EditLibreCodigoPostal, "EditLibreCodigoPostal", "CP/Ciudad:");
    add(EditLibreCiudad, "EditLibreCiudad", "");
    add(EditLibreProvincia, "EditLibreProvincia", "Provincia:");
    add(EditLibreNIF, "EditLibreNIF", "NIF:");
    add(EditLibreEntidad, "EditLibreEntidad", "Entidad:");
    add(EditLibreNumeroCuenta, "EditLibreNumeroCuenta", "IBAN:");
    QPushButton *ver = button("cxButtonLibre", "Ver", "document-print-preview");
    QPushButton *cancelar = button("ButtonCancelarLibre", "Cancelar", "window-close");
    connect(ver, &QPushButton::clicked, this, &TFormRecibos::cxButtonLibreClick);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ver);
    buttons->addWidget(cancelar);
    auto *layout = new QVBoxLayout(tab);
    layout->addLayout(form);
    layout->addLayout(buttons);
    return tab;
}

QWidget *TFormRecibos::buildSepaTab()
{
    auto *tab = named(new QWidget, "cxTabSheetSEPA");
    EditPresentador = capitalsEdit("EditPresentador");
    EditPresentadorNIF = capitalsEdit("EditPresentadorNIF");
    EditPresentadorSufijo = capitalsEdit("EditPresentadorSufijo");
    EditOrdenante = capitalsEdit("EditOrdenante");
    EditOrdenanteNIF = capitalsEdit("EditOrdenanteNIF");
    EditOrdenanteSufijo = capitalsEdit("EditOrdenanteSufijo");
    EditCCC = capitalsEdit("EditCCC");
    EditFecha = named(new QLineEdit, "EditFecha");
    EditFechaCobro = named(new QLineEdit, "EditFechaCobro");
    // Both suffixes start at 000, so the fields are filled even when the configuration has no
    // suffix; cxButtonSEPA19Click replaces the text only when there is one.
    for (QLineEdit *suffix : {EditPresentadorSufijo, EditOrdenanteSufijo}) {
        suffix->setMaxLength(9);
        suffix->setText(QStringLiteral("000"));
    }
    cxComboBoxTipo = named(new QComboBox, "cxComboBoxTipo");
    // The item texts are data, not captions: ButtonAceptarClick copies the current one into seqTp.
    // They must not be translated.
    cxComboBoxTipo->addItems({QStringLiteral("FNAL"), QStringLiteral("FRST"), QStringLiteral("OOFF"), QStringLiteral("RCUR")});
    cxComboBoxTipo->setCurrentText(QStringLiteral("OOFF"));
    cxComboBoxSchema = named(new QComboBox, "cxComboBoxSchema");
    // These texts are compared literally in ButtonAceptarClick to choose the suggested file name
    // and file type, so a change here needs the same change there.
    cxComboBoxSchema->addItems({QStringLiteral("CORE"), QStringLiteral("B2B"), QStringLiteral("Norma 58")});

    auto pair = [](QLineEdit *a, QLineEdit *b) {
        auto *row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        return row;
    };
    auto *form = new QFormLayout;
    form->addRow(QString::fromUtf8("Presentador:"), EditPresentador);
    form->addRow(QString::fromUtf8("NIF/Sufijo:"), pair(EditPresentadorNIF, EditPresentadorSufijo));
    form->addRow(QString::fromUtf8("Ordenante:"), EditOrdenante);
    form->addRow(QString::fromUtf8("NIF/Sufijo:"), pair(EditOrdenanteNIF, EditOrdenanteSufijo));
    form->addRow(QString::fromUtf8("IBAN:"), EditCCC);
    form->addRow(QString::fromUtf8("Fecha Pres.:"), EditFecha);
    form->addRow(QString::fromUtf8("Fecha cobro:"), EditFechaCobro);
    form->addRow(QString::fromUtf8("Adeudo:"), cxComboBoxTipo);
    form->addRow(QString::fromUtf8("Esquema:"), cxComboBoxSchema);
    QPushButton *continuar = button("ButtonAceptar", "Continuar", "go-next");
    QPushButton *cancelar = button("ButtonCancelar", "Cancelar", "window-close");
    connect(continuar, &QPushButton::clicked, this, &TFormRecibos::ButtonAceptarClick);
    connect(cancelar, &QPushButton::clicked, this, &TFormRecibos::ButtonCancelarClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(continuar);
    buttons->addWidget(cancelar);
    auto *layout = new QVBoxLayout(tab);
    layout->addLayout(form);
    layout->addLayout(buttons);
    return tab;
}

void TFormRecibos::fillPaymentMethods()
{
    // The blank first entry carries an invalid variant, which the search reads as no filter on the
    // payment method. It is added before the connection check, so the box has this entry even with
    // no database open.
    EditFormaPago->addItem(QString(), QVariant());
    qv::data::Connection *db = qv::forms::dm().Connection;
    if (!db || !db->isOpen())
        return;
    try {
        qv::data::Query q(db);
        q.setSQL(QStringLiteral("SELECT ID_FORMAS_PAGO, Nombre FROM FORMAS_PAGO ORDER BY Nombre"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            EditFormaPago->addItem(q.value(QStringLiteral("Nombre")).toString(), q.value(QStringLiteral("ID_FORMAS_PAGO")));
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
    }
}

// Builds the search from the filters that are filled in. Each one adds a condition with a named
// parameter and its value to the map, so typed text never becomes part of the SQL and the two stay
// in step.
void TFormRecibos::BitBtnBuscarClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    const qv::data::Dialect &d = dm.Connection->dialect();
    // Corrective invoices are left out. A null mark counts as not corrective, and a plain
    // comparison with false would drop those rows.
    QString sql = QStringLiteral("SELECT * FROM INGRESOS WHERE (Rectificativa IS NULL OR Rectificativa = :rect)");
    QVariantMap params{{QStringLiteral("rect"), false}};
    if (const QString quien = EditQuien->text().trimmed(); !quien.isEmpty()) {
        sql += QStringLiteral(" AND Nombre ") + d.likeOperator() + QStringLiteral(" :nombre");
        params.insert(QStringLiteral("nombre"), QString(QLatin1Char('%') + quien + QLatin1Char('%')));
    }
    if (const QDate desde = qv::documents::typedDate(EditFechaInicial); desde.isValid()) {
        sql += QStringLiteral(" AND Fecha >= :desde");
        params.insert(QStringLiteral("desde"), QDateTime(desde, QTime(0, 0)));
    }
    if (const QDate hasta = qv::documents::typedDate(EditFechaFinal); hasta.isValid()) {
        // Invoice dates may carry a time: the whole last day counts.
        sql += QStringLiteral(" AND Fecha < :hasta");
        // A typed end date of 31/01/2027 becomes "before 01/02/2027 00:00", so an invoice of the
        // 31st at 18:30 is found and one of the 1st is not.
        params.insert(QStringLiteral("hasta"), QDateTime(hasta.addDays(1), QTime(0, 0)));
    }
    if (!RadioButtonTodos->isChecked()) {
        // An invoice whose Pagado is null counts as pending. The paid filter needs no null test,
        // because only an explicit true is wanted.
        sql += RadioButtonPagados->isChecked() ? QStringLiteral(" AND Pagado = :pagado")
                                               : QStringLiteral(" AND (Pagado IS NULL OR Pagado = :pagado)");
        params.insert(QStringLiteral("pagado"), RadioButtonPagados->isChecked());
    }
    if (const QVariant forma = EditFormaPago->currentData(); forma.isValid()) {
        sql += QStringLiteral(" AND ID_FORMAS_PAGO = :forma");
        params.insert(QStringLiteral("forma"), forma);
    }
    sql += QStringLiteral(" ORDER BY Fecha, ID_INGRESOS");

    auto query = std::make_unique<qv::data::Query>(dm.Connection);
    query->setSQL(sql);
    qv::documents::bindParams(*query, params);
    try {
        query->open();
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
        return;
    }
    // The new query replaces the old one only after it has opened, so a failed search leaves the
    // previous list and its query as they were.
    m_query = std::move(query);
    cxGrid->setRowCount(0);
    for (m_query->first(); !m_query->eof(); m_query->next()) {
        const int row = cxGrid->rowCount();
        cxGrid->insertRow(row);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Every row found starts ticked, so printing right after a search covers the whole list.
        tick->setCheckState(Qt::Checked);
        cxGrid->setItem(row, 0, tick);
        cxGrid->setItem(row, 1, new QTableWidgetItem(m_query->value(QStringLiteral("ID_INGRESOS")).toString()));
        cxGrid->setItem(row, 2, new QTableWidgetItem(m_query->fieldByName(QStringLiteral("Fecha")).asDate().toString(kDateFormat)));
        cxGrid->setItem(row, 3, new QTableWidgetItem(m_query->value(QStringLiteral("Nombre")).toString()));
        cxGrid->setItem(row, 4, new QTableWidgetItem(qv::forms::euroText(m_query->value(QStringLiteral("TOTAL")).toDouble())));
    }
    const bool found = cxGrid->rowCount() > 0;
    cxButtonLista->setEnabled(found);
    cxButtonSEPA19->setEnabled(found);
}

void TFormRecibos::dxBarButtonCheckAllClick(bool check)
{
    for (int row = 0; row < cxGrid->rowCount(); ++row)
        cxGrid->item(row, 0)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
}

// Returns the invoice keys as text, in grid order. Editing is switched off in the grid, so column
// 1 still holds what the search put there.
QStringList TFormRecibos::tickedKeys() const
{
    QStringList keys;
    for (int row = 0; row < cxGrid->rowCount(); ++row)
        if (cxGrid->item(row, 0)->checkState() == Qt::Checked)
            keys << cxGrid->item(row, 1)->text();
    return keys;
}

// Prints one report per ticked invoice. Each pass has its own query and dataset, so nothing
// carries over from one receipt to the next except whether the printer has been asked for.
void TFormRecibos::cxButtonListaClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    bool first = true;
    for (const QString &key : tickedKeys()) {
        qv::data::Query invoice(dm.Connection);
        prepareReceiptQuery(invoice, key);
        qv::data::ClientDataSet receipt;
        receipt.setObjectName(QStringLiteral("ClientDataSetRecibo"));
        try {
            invoice.open();
            // The query has to be open by now, since the receipt takes its columns from it.
            defineReceipt(receipt, invoice);
            receipt.append();
            // Values are copied by position, not by name, because the invoice and customer tables
            // share column names such as ID_CLIENTES.
            for (int i = 0; i < invoice.fieldCount(); ++i)
                receipt.field(i)->setValue(invoice.field(i)->value());
            completeReceipt(receipt, receiptCountryCode(invoice.value(QStringLiteral("Pais")).toString()), firstInstalment(key));
            receipt.post();
        } catch (const qv::data::DatabaseError &e) {
            qv::ui::Dialogs::error(this, windowTitle(), e.message());
            // An error ends the run, but receipts handled in earlier passes have already gone to
            // the report.
            return;
        }
        // Only the first receipt asks for the printer; the rest follow it. A cancelled print
        // dialog or a receipt that could not be made ends the run.
        if (!dm.qPreview(QStringLiteral("16.fr3"), false, QString(), QString(), cxCheckBoxVistaPrevia->isChecked(),
                         {dm.QueryConfiguracion, &receipt}, first))
            return;
        first = false;
    }
}

void TFormRecibos::cxButtonLibreClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    try {
        // The structure of a receipt, no invoice in it: the typed values make the one row.
        qv::data::Query shape(dm.Connection);
        // A null key returns no invoice, only the columns.
        prepareReceiptQuery(shape, QVariant());
        shape.open();
        defineReceipt(*ClientDataSetLibre, shape);
        ClientDataSetLibre->append();
        // Typed as the grid shows amounts: "1.234,50 €".
        QString typed = EditLibreImporte->text();
        // Points are dropped as thousands separators and the Spanish locale reads the comma as the
        // decimal mark: "1.234,50 €" becomes "1234,50" and then 1234.5. Text that cannot be read
        // gives a null total, and so no amount in words.
        typed.remove(QLatin1Char('.')).remove(QStringLiteral("€"));
        bool ok = true;
        const double importe = QLocale(QLocale::Spanish, QLocale::Spain).toDouble(typed.trimmed(), &ok);
        const QDate fecha = qv::documents::typedDate(EditLibreFecha);
        const QList<QPair<const char *, QVariant>> values = {
            {"Numero", EditLibreNumero->text()},
            {"ID_CLIENTES", m_libreCliente},
            {"TOTAL", ok ? QVariant(importe) : QVariant()},
            {"Fecha", fecha.isValid() ? QVariant(QDateTime(fecha, QTime(0, 0))) : QVariant()},
            {"Nombre", EditLibreNombre->text()},
            {"Direccion", EditLibreDireccion->text()},
            {"CodigoPostal", EditLibreCodigoPostal->text()},
            {"Ciudad", EditLibreCiudad->text()},
            {"Provincia", EditLibreProvincia->text()},
            {"NIF", EditLibreNIF->text()},
            {"Entidad", EditLibreEntidad->text()},
            {"NumeroCuenta", EditLibreNumeroCuenta->text()}};
        for (const auto &[name, value] : values)
            if (qv::data::Field *f = ClientDataSetLibre->findField(QString::fromLatin1(name)))
                f->setValue(value);
        // No country is passed, so the company's is used for the account, and the invalid date
        // makes the typed Fecha the due date.
        completeReceipt(*ClientDataSetLibre, receiptCountryCode(QString()), QDate());
        ClientDataSetLibre->post();
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
        return;
    }
    // The setting is negative, so it is inverted; the preview box of the list tab has no effect
    // here.
    const bool preview = !dm.ConfigValue(QStringLiteral("NoVistaPrevia")).toBool();
    dm.qPreview(QDir(dm.sPath).filePath(QStringLiteral("INFORMES/16.fr3")), false, QString(), QString(), preview,
                {dm.QueryConfiguracion, ClientDataSetLibre}, false);
}

void TFormRecibos::cxTextEditClientePropertiesButtonClick()
{
    const QVariant picked = TQDBFormList::Pick(QStringLiteral("TQDBFormListClientes"), QStringLiteral("ID_CLIENTES"), this);
    // An invalid variant means that nothing was picked, and the typed values stay.
    if (picked.isValid())
        setFreeCustomer(picked);
}

void TFormRecibos::setFreeCustomer(const QVariant &idClientes)
{
    qv::data::Query customer(qv::forms::dm().Connection);
    customer.setSQL(QStringLiteral("SELECT * FROM CLIENTES WHERE ID_CLIENTES = :id"));
    customer.setParam(QStringLiteral("id"), idClientes);
    try {
        customer.open();
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
        return;
    }
    if (customer.isEmpty())
        return;
    // The key is stored only once the customer has been found, so after a failed lookup it still
    // matches the earlier state. It goes into the receipt's ID_CLIENTES.
    m_libreCliente = idClientes;
    const QList<QPair<QLineEdit *, const char *>> fields = {
        {EditLibreNombre, "Nombre"}, {EditLibreDireccion, "Direccion"}, {EditLibreCodigoPostal, "CodigoPostal"},
        {EditLibreCiudad, "Ciudad"}, {EditLibreProvincia, "Provincia"}, {EditLibreNIF, "NIF"},
        {EditLibreNumeroCuenta, "NumeroCuenta"}, {EditLibreEntidad, "Entidad"}};
    // All these edits are overwritten, and a column without a value clears its edit. Number,
    // amount and date are left alone because they do not come from the customer.
    for (const auto &[edit, name] : fields)
        edit->setText(customer.value(QString::fromLatin1(name)).toString());
}

// Safe to call in either state: indexOf gives -1 while the page is out, so it is neither added
// twice nor removed twice. removeTab does not delete the page, so its typed values survive being
// hidden.
void TFormRecibos::showSepaTab(bool visible)
{
    const int index = cxPageControl->indexOf(cxTabSheetSEPA);
    if (visible && index < 0)
        cxPageControl->addTab(cxTabSheetSEPA, localized("SEPA"));
    else if (!visible && index >= 0)
        cxPageControl->removeTab(index);
}

// Refills the names, tax numbers and presentation date on each press, replacing earlier edits.
// Account and suffix change only when the configuration has a value, and the collection date is
// not touched. Capitals are applied here because capitalsEdit converts only typed text.
void TFormRecibos::cxButtonSEPA19Click()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString nombre = dm.ConfigValue(QStringLiteral("Nombre")).toString().toUpper();
    const QString nif = dm.ConfigValue(QStringLiteral("NIF")).toString().toUpper();
    EditPresentador->setText(nombre);
    EditOrdenante->setText(nombre);
    EditPresentadorNIF->setText(nif);
    EditOrdenanteNIF->setText(nif);
    if (const QString cuenta = firstLine(dm.ConfigValue(QStringLiteral("NumeroCuenta"))); !cuenta.isEmpty())
        EditCCC->setText(cuenta.toUpper());
    // Without a suffix of its own the company keeps "000", the one a bank uses when it gave none.
    if (const QString sufijo = dm.ConfigValue(QStringLiteral("Sufijo")).toString().trimmed(); !sufijo.isEmpty()) {
        EditPresentadorSufijo->setText(sufijo);
        EditOrdenanteSufijo->setText(sufijo);
    }
    EditFecha->setText(QDate::currentDate().toString(kDateFormat));
    showSepaTab(true);
    // The tab must be added first, since a page outside the tab widget cannot be made current.
    cxPageControl->setCurrentWidget(cxTabSheetSEPA);
}

// Going back to the list is enough: the currentChanged handler set in the constructor then takes
// the SEPA tab out.
void TFormRecibos::ButtonCancelarClick()
{
    cxPageControl->setCurrentWidget(cxTabSheetLista);
}

void TFormRecibos::ButtonAceptarClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    // The file types of the save dialog; the one confirmed decides, with "Esquema:", the scheme.
    static const QStringList types{QStringLiteral("SEPA CORE xml"), QStringLiteral("SEPA COR1 xml"),
                                   QStringLiteral("SEPA B2B xml"), QStringLiteral("Norma 58")};
    const QString pattern = QStringLiteral(" (*.xml)");
    const QString esquema = cxComboBoxSchema->currentText();
    const bool norma58 = esquema == QLatin1String("Norma 58");
    const QString suggested = norma58 ? QStringLiteral("AEB58.xml") : QStringLiteral("SEPA19.xml");
    // This preselects the type that fits the chosen scheme, and the dialog writes the confirmed
    // one back into it. COR1 is not offered in the scheme box, so it can be chosen only in the
    // dialog.
    QString filter = (esquema == QLatin1String("B2B") ? types.at(2) : norma58 ? types.at(3) : types.at(0)) + pattern;
    const QString path = qv::ui::Dialogs::instance().saveFileNameWithFilter(
        this, localized("Guardar recibos en archivo"), QDir(dm.sPath).filePath(suggested),
        QStringList(types).replaceInStrings(QRegularExpression(QStringLiteral("$")), pattern).join(QStringLiteral(";;")),
        &filter, QStringLiteral("xml"));
    if (path.isEmpty())
        return;

    qv::documents::SepaPresentation p;
    p.esquema = esquema;
    // The pattern is cut off again, so "SEPA COR1 xml (*.xml)" is passed on as "SEPA COR1 xml".
    p.fileType = filter.endsWith(pattern) ? filter.chopped(pattern.size()) : filter;
    // The scheme was copied above, so resetting the box does not alter the file being made, only
    // what the box shows afterwards.
    if (!qv::documents::SepaDirectDebit::schemeFor(p.esquema, p.fileType).prefix.isEmpty())
        cxComboBoxSchema->setCurrentText(QStringLiteral("CORE"));
    p.seqTp = cxComboBoxTipo->currentText();
    // A date that was typed but cannot be read is refused: taking another date in its place
    // would collect on a day nobody chose.
    for (QLineEdit *edit : {EditFecha, EditFechaCobro}) {
        if (!edit->text().trimmed().isEmpty() && !qv::documents::typedDate(edit).isValid()) {
            qv::ui::Dialogs::error(this, windowTitle(),
                                   qv::i18n::tr("La fecha «%1» de «%2» no es válida: escríbala como día/mes/año (por ejemplo 1/2/2027).")
                                       .arg(edit->text().trimmed(),
                                            edit == EditFecha ? QStringLiteral("Fecha Pres.") : QStringLiteral("Fecha cobro")));
            return;
        }
    }
    p.fechaPresentacion = qv::documents::typedDate(EditFecha);
    // A blank collection date leaves fechaCobro at its initial value.
    if (const QDate cobro = qv::documents::typedDate(EditFechaCobro); cobro.isValid())
        p.fechaCobro = cobro;
    p.presentador = EditPresentador->text();
    p.presentadorNif = EditPresentadorNIF->text();
    p.sufijo = EditPresentadorSufijo->text();
    p.cuenta = EditCCC->text();
    p.now = QDateTime::currentDateTime();
    try {
        p.paisCode = qv::documents::sepaCountryCode(*dm.Connection, dm.ConfigValue(QStringLiteral("Pais")).toString());
        // The country code has to be set first, because the BIC lookup takes it. The lookup also
        // gets the BIC configured for this account, which is empty when the account is not one of
        // the company's.
        p.bic = qv::documents::sepaBicOf(*dm.Connection, p.cuenta, p.paisCode, creditorBic(p.cuenta));
        const auto debits = qv::documents::loadSepaDebits(*dm.Connection, tickedKeys());
        // build runs before save is entered, so an error while building the content ends here with
        // nothing passed on for saving.
        qv::documents::SepaDirectDebit::save(path, qv::documents::SepaDirectDebit::build(p, debits));
        // The sum is kept in whole cents and divided once at the end, so many small amounts add no
        // rounding error: 1050 and 1995 give 3045, shown as 30.45 in the local format.
        qint64 cents = 0;
        for (const qv::documents::SepaDebit &debit : debits)
            cents += debit.totalCents;
        const QString total = qv::forms::cellText(QStringLiteral("TOTAL"), qv::data::FieldType::Float, double(cents) / 100);
        const QString receipts = debits.size() == 1 ? qv::i18n::tr("1 recibo")
                                                    : qv::i18n::tr("%1 recibos").arg(debits.size());
        qv::ui::Dialogs::information(this, windowTitle(),
                                     qv::i18n::tr("Se ha guardado el archivo %1 con %2 por un total de %3 €.")
                                         .arg(QDir::toNativeSeparators(path), receipts, total));
    } catch (const SepaError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(this, windowTitle(), e.message());
    }
}

// Escape closes the window, which a plain QWidget, unlike a dialog, does not do by itself. It gets
// here only when the focused control has not used the key.
void TFormRecibos::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
