/*
 * A dialog that writes three operation keys straight into the current record of DataSourceMaster.
 * The code lists and the help text load on the first show, so qVF and the data set must be in
 * place by then. A typical operation fills the three keys at once from a small table, while each
 * code box writes just its own key. Neither path refreshes the window: the source's dataChange
 * signal brings the new values back to the boxes and the verdict label. A snapshot taken at the
 * first show lets a cancel put the keys back.
 */
#include "taxregister/formverifactuclaves.h"

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/i18n/translate.h"
#include "platform/ui/commandicons.h"
#include "taxregister/tqverifactu.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// clavesActuales() and reject() both walk these columns in this order, so entry i of m_claves
// belongs to column i. A change of order must be made in both.
const QString kClave = u"ClaveRegimen"_s;
const QString kCalificacion = u"CalificacionOperacion"_s;
const QString kExenta = u"OperacionExenta"_s;

// One typical operation: a fragment to look for in the item's text and the keys it sets. An empty
// key leaves its column NULL. No row fills both calificacion and exenta, a pair GenerarRegistro
// refuses with an error.
struct Operacion
{
    QString fragmento;
    QString clave;
    QString calificacion;
    QString exenta;
};

// Tested in this order on the chosen item in lower case; REBU is regime "03".
const QList<Operacion> &operaciones()
{
    // Fragments must be lower case, since the item is lowered before the search. "servicios a"
    // stops short of the place names so that it also matches the text FormShow() puts in the last
    // item for tax "3".
    static const QList<Operacion> list{
        {u"habitual"_s, u"01"_s, u"S1"_s, {}},
        {u"vivienda"_s, u"01"_s, {}, u"E1"_s},
        {u"alquiler de local"_s, u"11"_s, u"S1"_s, {}},
        {u"sujeto pasivo"_s, u"01"_s, u"S2"_s, {}},
        {u"rebu"_s, u"03"_s, u"S1"_s, {}},
        {u"servicios a"_s, u"08"_s, u"N2"_s, {}},
    };
    return list;
}

QLabel *etiqueta(const QString &text, QWidget *parent)
{
    return new QLabel(qv::i18n::tr(text), parent);
}

} // namespace

TFormVeriFactuClaves::TFormVeriFactuClaves(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"FormVeriFactuClaves"_s);
    setWindowTitle(qv::i18n::tr(u"Asistente de codificación"_s));
    DataSourceMaster = new qv::data::DataSource(this);
    DataSourceMaster->setObjectName(u"DataSourceMaster"_s);

    cxCBOperacion = new QComboBox(this);
    cxCBOperacion->setObjectName(u"cxCBOperacion"_s);
    // These texts are also what operaciones() is matched against, so rewording one can break its
    // match. The empty item matches no fragment and so just clears the keys. The services item
    // must stay last, because FormShow() renames it by position.
    cxCBOperacion->addItems({QString(), u"Habitual"_s, u"Alquiler de vivienda"_s, u"Alquiler de local de negocio"_s,
                             u"Con inversión sujeto pasivo"_s, u"Rebu"_s, u"Servicios a Canarias, Ceuta y Melilla"_s});
    const auto lookup = [this](const QString &name) {
        auto *box = new QComboBox(this);
        box->setObjectName(name);
        // The box has a completer only once it is editable, so this comes before the completer()
        // calls. NoInsert keeps typed text from becoming a list entry without a code.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->completer()->setFilterMode(Qt::MatchContains);
        box->completer()->setCompletionMode(QCompleter::PopupCompletion);
        return box;
    };
    cxLCBClave = lookup(u"cxLCBClave"_s);
    cxLCBCalificacion = lookup(u"cxLCBCalificacion"_s);
    cxLCBExenta = lookup(u"cxLCBExenta"_s);

    LabelInfo = new QLabel(qv::i18n::tr(u"Defina la factura habitual con cliente"_s), this);
    LabelInfo->setObjectName(u"LabelInfo"_s);
    LabelInfo->setWordWrap(true);
    LabelError = new QLabel(this);
    LabelError->setObjectName(u"LabelError"_s);
    LabelError->setWordWrap(true);
    // Without this the Window colour that validar() sets in the palette would not be painted.
    LabelError->setAutoFillBackground(true);
    Label6 = new QLabel(qv::i18n::tr(u"(Dejar todo vacío en caso de duda)"_s), this);
    Label6->setObjectName(u"Label6"_s);
    Label6->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter() picks up the mouse release.
    Label6->installEventFilter(this);
    cxButtonCerrar = new QPushButton(qv::i18n::tr(u"Aceptar"_s), this);
    cxButtonCerrar->setObjectName(u"cxButtonCerrar"_s);
    qv::ui::setButtonPicture(cxButtonCerrar, qv::ui::ButtonPicture::Aceptar);
    cxButtonCerrar->setDefault(true);
    cxButtonCancelar = new QPushButton(qv::i18n::tr(u"Cancelar"_s), this);
    cxButtonCancelar->setObjectName(u"cxButtonCancelar"_s);
    qv::ui::setButtonPicture(cxButtonCancelar, qv::ui::ButtonPicture::Cancelar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cxButtonCerrar);
    buttons->addWidget(cxButtonCancelar);

    auto *grid = new QGridLayout(this);
    grid->addWidget(LabelInfo, 0, 0, 1, 2);
    grid->addWidget(etiqueta(u"Operación:"_s, this), 1, 0);
    grid->addWidget(cxCBOperacion, 1, 1);
    grid->addWidget(Label6, 2, 1);
    grid->addWidget(etiqueta(u"Clave régimen:"_s, this), 3, 0);
    grid->addWidget(cxLCBClave, 3, 1);
    grid->addWidget(etiqueta(u"Calificación:"_s, this), 4, 0);
    grid->addWidget(cxLCBCalificacion, 4, 1);
    grid->addWidget(etiqueta(u"Operación exenta:"_s, this), 5, 0);
    grid->addWidget(cxLCBExenta, 5, 1);
    grid->addWidget(etiqueta(u"Validación propuesta:"_s, this), 6, 0);
    grid->addWidget(LabelError, 6, 1);
    grid->addLayout(buttons, 7, 0, 1, 2);
    setMinimumWidth(520);

    // Choosing an item runs even when it is the one already shown: the empty item clears the keys.
    connect(cxCBOperacion, &QComboBox::activated, this, &TFormVeriFactuClaves::cxCBOperacionPropertiesCloseUp);
    connect(cxLCBClave, &QComboBox::activated, this, [this] { elegirCodigo(cxLCBClave, kClave); });
    connect(cxLCBCalificacion, &QComboBox::activated, this, [this] { elegirCodigo(cxLCBCalificacion, kCalificacion); });
    connect(cxLCBExenta, &QComboBox::activated, this, [this] { elegirCodigo(cxLCBExenta, kExenta); });
    connect(DataSourceMaster, &qv::data::DataSource::dataChange, this, &TFormVeriFactuClaves::DataSourceMasterDataChange);
    connect(cxButtonCerrar, &QPushButton::clicked, this, &QDialog::accept);
    // reject() is virtual, so this reaches the override that restores the keys, as the Escape key
    // does.
    connect(cxButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormVeriFactuClaves::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come more than once, but the lists and the snapshot in m_claves are taken at
    // the first. The flag is set before FormShow() so that validar() may already resize the
    // window.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TFormVeriFactuClaves::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the label applies whatever item cxCBOperacion shows at that moment; with the
    // empty item it clears the three keys.
    if (watched == Label6 && event->type() == QEvent::MouseButtonRelease) {
        cxCBOperacionPropertiesCloseUp();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormVeriFactuClaves::llenar(QComboBox *box, const verifactu::TablaCodigos &tabla)
{
    box->clear();
    // Row 0 stands for "no code": mostrarCodigos() falls back to it and elegirCodigo() clears the
    // key when it is picked.
    box->addItem(QString(), QString());
    for (const verifactu::CodigoTexto &row : tabla.rows())
        box->addItem(row.Texto, row.Id);
}

void TFormVeriFactuClaves::FormShow()
{
    if (qVF) {
        llenar(cxLCBClave, qVF->FDTableL8ClaveRegimen());
        llenar(cxLCBCalificacion, qVF->FDTableL9CalificacionOperacion);
        llenar(cxLCBExenta, qVF->FDTableL10OperacionExenta);
        if (qVF->Impuesto() == u"3"_s)
            cxCBOperacion->setItemText(cxCBOperacion->count() - 1, u"Servicios a Península y Baleares"_s);
    }
    // The first column found decides, so the order matters: a record with both ID_INGRESOS and
    // ID_CLIENTES gets the invoice text, not the customer one.
    if (const qv::data::DataSet *ds = DataSourceMaster->dataSet()) {
        if (ds->findField(u"ImagenCabecera"_s))
            LabelInfo->setText(qv::i18n::tr(u"Define la operación habitual de facturación para tu empresa, si procede exención y/o régimen especial."_s));
        else if (ds->findField(u"ID_INGRESOS"_s))
            LabelInfo->setText(qv::i18n::tr(u"Define la operación para esta factura en concreto, si procede exención y/o régimen especial."_s));
        else if (ds->findField(u"ID_CLIENTES"_s))
            LabelInfo->setText(qv::i18n::tr(u"Define la operación habitual para las facturas emitidas a este cliente."_s));
    }
    m_claves = clavesActuales();
    mostrarCodigos();
    validar();
    // validar() returns early without an active data set, so the new LabelInfo text needs its own
    // resize here.
    ajustarAlTexto();
}

QStringList TFormVeriFactuClaves::clavesActuales() const
{
    const qv::data::DataSet *ds = DataSourceMaster->dataSet();
    QStringList claves;
    for (const QString &column : {kClave, kCalificacion, kExenta}) {
        // A missing column or an inactive data set gives an empty text, as NULL does, so the list
        // has three entries in every case.
        const qv::data::Field *f = ds && ds->isActive() ? ds->findField(column) : nullptr;
        claves << (f ? f->value().toString() : QString());
    }
    return claves;
}

void TFormVeriFactuClaves::reject()
{
    // The keys go back to what the record held when the window opened.
    qv::data::DataSet *ds = DataSourceMaster->dataSet();
    // Before the first show m_claves is an empty list and at(i) would be out of range, hence
    // m_shown. Unchanged keys cause no write.
    if (m_shown && ds && ds->isActive() && clavesActuales() != m_claves) {
        ds->edit();
        const QStringList columns{kClave, kCalificacion, kExenta};
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (m_claves.at(i).isEmpty())
                ds->fieldByName(columns.at(i)).clear();
            else
                ds->fieldByName(columns.at(i)).setValue(m_claves.at(i));
        }
        ds->post();
        ds->edit();
    }
    QDialog::reject();
}

void TFormVeriFactuClaves::ajustarAlTexto()
{
    // Wrapped texts need more lines than the window was sized for before they were set: the
    // window grows to the height its width needs, so no line is cut off.
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    // The window only grows; a shorter verdict later leaves its height alone.
    if (needed > height())
        resize(width(), needed);
}

void TFormVeriFactuClaves::cxCBOperacionPropertiesCloseUp()
{
    qv::data::DataSet *ds = DataSourceMaster->dataSet();
    if (!ds || !ds->isActive())
        return;
    ds->edit();
    // All three are cleared first so that no key of an earlier choice survives. "Alquiler de
    // vivienda" matches "vivienda" and sets "01" and "E1", leaving CalificacionOperacion NULL even
    // if it held "S1" before.
    for (const QString &column : {kClave, kCalificacion, kExenta})
        ds->fieldByName(column).clear();
    const QString chosen = cxCBOperacion->currentText().toLower();
    for (const Operacion &op : operaciones()) {
        if (!chosen.contains(op.fragmento))
            continue;
        ds->fieldByName(kClave).setValue(op.clave);
        if (!op.calificacion.isEmpty())
            ds->fieldByName(kCalificacion).setValue(op.calificacion);
        if (!op.exenta.isEmpty())
            ds->fieldByName(kExenta).setValue(op.exenta);
        break;
    }
    ds->post();
    // Posting ends edit mode, so the record is put back into it, as callers of this dialog expect.
    ds->edit();
}

void TFormVeriFactuClaves::elegirCodigo(QComboBox *box, const QString &column)
{
    qv::data::DataSet *ds = DataSourceMaster->dataSet();
    if (!ds || !ds->isActive())
        return;
    // A typed text that matches no code leaves the key as it was.
    const int index = box->findText(box->currentText());
    if (index < 0) {
        // Puts the box back to the code the record still holds, replacing the unmatched text.
        mostrarCodigos();
        return;
    }
    ds->edit();
    const QString id = box->itemData(index).toString();
    if (id.isEmpty())
        ds->fieldByName(column).clear();
    else
        ds->fieldByName(column).setValue(id);
    ds->post();
    ds->edit();
}

void TFormVeriFactuClaves::DataSourceMasterDataChange(qv::data::Field *field)
{
    mostrarCodigos();
    // A change that names no field refreshes the boxes but leaves the verdict as it was;
    // FormShow() makes the first one itself.
    if (field)
        validar();
}

void TFormVeriFactuClaves::mostrarCodigos()
{
    const qv::data::DataSet *ds = DataSourceMaster->dataSet();
    for (const auto &[box, column] : {std::pair{cxLCBClave, kClave}, std::pair{cxLCBCalificacion, kCalificacion},
                                      std::pair{cxLCBExenta, kExenta}}) {
        const qv::data::Field *f = ds && ds->isActive() ? ds->findField(column) : nullptr;
        const int index = box->findData(f ? f->value().toString() : QString());
        // A code absent from the list gives -1 and shows the empty row, while the record keeps its
        // value. Setting the index in code does not emit activated, so this never writes back
        // through elegirCodigo().
        box->setCurrentIndex(qMax(0, index));
    }
}

void TFormVeriFactuClaves::validar()
{
    const qv::data::DataSet *ds = DataSourceMaster->dataSet();
    if (!ds || !ds->isActive())
        return;
    QPalette palette = LabelError->palette();
    palette.setColor(QPalette::Window, QColor(u"lime"_s));
    // Black is set again on each run, otherwise the red of an earlier error would stay after the
    // keys are corrected. The background is lime in both cases.
    palette.setColor(QPalette::WindowText, Qt::black);
    const auto value = [ds](const QString &column) {
        const qv::data::Field *f = ds->findField(column);
        return f ? f->value().toString() : QString();
    };
    // The keys are checked as for "F1", the type GenerarRegistro gives a non-ticket invoice that
    // corrects nothing, whatever record is being edited.
    const QString messages = TQVeriFactu::ValidarClavesAEAT(value(kClave), value(kCalificacion), value(kExenta), u"F1"_s,
                                                            QString(), QString(), 0, 0, 0);
    if (messages.isEmpty()) {
        LabelError->setText(qv::i18n::tr(u"Sin errores de clave compatibles"_s));
    } else {
        palette.setColor(QPalette::WindowText, Qt::red);
        LabelError->setText(messages.trimmed());
    }
    LabelError->setPalette(palette);
    if (m_shown)
        ajustarAlTexto();
}
