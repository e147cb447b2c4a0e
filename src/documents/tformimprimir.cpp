/*
 * Collects a kind of document and optional filters, builds one query from them and prints each row
 * it returns. kind() ties the parts together: the key pickers, the query and the print loop all
 * take their table, key column, report and list class from it. A filter left empty adds no
 * condition, so with none filled in the whole table is printed. The output goes either to the
 * printer or to one PDF per key in a folder chosen before the query runs.
 */
#include "documents/tformimprimir.h"

#include "core/datamodulemain.h"
#include "documents/tqdbformlistfacturacion.h"
#include "documents/windowhelpers.h"
#include "forms/base/tqdbformlist.h"
#include "forms/base/formhelpers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

using qv::documents::localized;

namespace {



// The edit is made without a parent; adding it to the layout of a group box gives it its owner.
QLineEdit *edit(const char *name)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Captions can carry accents and are read as UTF-8, while object names are plain ASCII.
QRadioButton *radio(const char *name, const char *caption)
{
    auto *r = new QRadioButton(QString::fromUtf8(caption));
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

} // namespace

TFormImprimir::TFormImprimir(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormImprimir"));
    setWindowTitle(QString::fromUtf8("Impresión múltiple"));
    auto *kinds = new QGroupBox(QString::fromUtf8("Imprimir documentos"));
    RadioButtonPresupuestos = radio("RadioButtonPresupuestos", "Presupuestos");
    RadioButtonIngresos = radio("RadioButtonIngresos", "Facturas de venta");
    RadioButtonGastos = radio("RadioButtonGastos", "Facturas de compra");
    RadioButtonIngresos->setChecked(true);
    auto *kl = new QVBoxLayout(kinds);
    kl->addWidget(RadioButtonPresupuestos);
    kl->addWidget(RadioButtonIngresos);
    kl->addWidget(RadioButtonGastos);

    // The loop's list also creates the two edits and assigns the members, so this has to come
    // before the rows that add them to the form.
    for (QLineEdit *key : {EditDesde = edit("EditDesde"), EditHasta = edit("EditHasta")})
        qv::documents::addPicker(key, [this, key] {
            // The kind is read when the picker is used, not when it is set up, so the list that
            // opens follows the radio button checked at that moment.
            const Kind k = kind();
            const QVariant picked = TQDBFormList::Pick(k.listClass, k.key, this);
            // An invalid value means nothing was picked, and the text already typed stays.
            if (picked.isValid())
                key->setText(picked.toString());
        });
    auto *rango = new QGroupBox(QString::fromUtf8("Rango numérico"));
    auto *rl = new QFormLayout(rango);
    rl->addRow(QString::fromUtf8("Desde:"), EditDesde);
    rl->addRow(QString::fromUtf8("Hasta:"), EditHasta);

    auto *fechas = new QGroupBox(QString::fromUtf8("Fechas"));
    EditFechaInicial = edit("EditFechaInicial");
    EditFechaFinal = edit("EditFechaFinal");
    auto *fl = new QFormLayout(fechas);
    fl->addRow(QString::fromUtf8("Fecha inicial:"), EditFechaInicial);
    fl->addRow(QString::fromUtf8("Fecha final:"), EditFechaFinal);

    auto *nombre = new QGroupBox(QString::fromUtf8("Filtrar nombre:"));
    cxTextEditNombre = edit("cxTextEditNombre");
    qv::documents::addPicker(cxTextEditNombre, [this] {
        // Purchase invoices are filtered by supplier; quotes and sales invoices are filtered by
        // customer.
        const QString list = RadioButtonGastos->isChecked() ? QStringLiteral("TQDBFormListProveedores") : QStringLiteral("TQDBFormListClientes");
        const QVariant picked = TQDBFormList::Pick(list, QStringLiteral("Nombre"), this);
        if (picked.isValid())
            cxTextEditNombre->setText(picked.toString());
    });
    (new QFormLayout(nombre))->addRow(QString::fromUtf8("Nombre:"), cxTextEditNombre);

    EditCopias = new QSpinBox;
    EditCopias->setObjectName(QStringLiteral("EditCopias"));
    EditCopias->setRange(1, 999);
    EditCopias->setValue(1);
    // The copies box is hidden here but the print loop still reads its value, which starts at 1.
    EditCopias->hide();
    CheckBoxPDF = new QCheckBox(QString::fromUtf8("Guardar en PDF"));
    CheckBoxPDF->setObjectName(QStringLiteral("CheckBoxPDF"));

    auto *imprimir = new QPushButton(QString::fromUtf8("Imprimir"));
    imprimir->setObjectName(QStringLiteral("ButtonAceptar"));
    qv::ui::setButtonPicture(imprimir, qv::ui::ButtonPicture::Imprimir);
    imprimir->setDefault(true);
    auto *cancelar = new QPushButton(QString::fromUtf8("Cancelar"));
    cancelar->setObjectName(QStringLiteral("ButtonCancelar"));
    qv::ui::setButtonPicture(cancelar, qv::ui::ButtonPicture::Cancelar);
    connect(imprimir, &QPushButton::clicked, this, &TFormImprimir::ButtonAceptarClick);
    // Shown in a tab of the main window too: closing, not just hiding.
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBoxPDF);
    buttons->addStretch();
    buttons->addWidget(imprimir);
    buttons->addWidget(cancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(kinds);
    layout->addWidget(rango);
    layout->addWidget(fechas);
    layout->addWidget(nombre);
    layout->addWidget(EditCopias);
    layout->addLayout(buttons);
    qv::forms::dm().SetMainConfig(this, true);
}

TFormImprimir::Kind TFormImprimir::kind() const
{
    if (RadioButtonPresupuestos->isChecked())
        return {QStringLiteral("PRESUPUESTOS"), QStringLiteral("ID_PRESUPUESTOS"), QStringLiteral("10.fr3"), QStringLiteral("TQDBFormListPresupuestos")};
    if (RadioButtonGastos->isChecked())
        return {QStringLiteral("GASTOS"), QStringLiteral("ID_GASTOS"), QStringLiteral("1.fr3"), QStringLiteral("TQDBFormListGastos")};
    // Sales invoices are the remaining case, and also the button the constructor checks.
    return {QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("2.fr3"), QStringLiteral("TQDBFormListIngresos")};
}

QString TFormImprimir::fileNameOf(const QString &key)
{
    // Each replaced character gives one "_", so "A/2024.7" becomes "A_2024_7".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString name = key;
    name.replace(unsafe, QStringLiteral("_"));
    // An empty key would leave a file name made of the extension alone; with "_" it is saved as
    // "_.pdf".
    return name.isEmpty() ? QStringLiteral("_") : name;
}

void TFormImprimir::ButtonAceptarClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    QString folder;
    // The folder is asked for first, so cancelling that choice ends the job before any query or
    // printing. An empty folder from here on means output to the printer.
    if (CheckBoxPDF->isChecked()) {
        folder = qv::ui::Dialogs::instance().existingDirectory(
            this, localized("Seleccione la carpeta en la que se van a guardar los documentos"), dm.sPath);
        if (folder.isEmpty())
            return;
    }
    const Kind kind = this->kind();
    const bool sales = kind.table == QLatin1String("INGRESOS");
    // The constant condition lets each filter append its own " AND ...", whichever of them are
    // filled in. Rectificativa is selected just for sales invoices, the one kind for which the
    // loop below reads it. Quotes without filters give "SELECT ID_PRESUPUESTOS FROM PRESUPUESTOS
    // WHERE 1 = 1" plus the order.
    QString sql = QStringLiteral("SELECT %1%2 FROM %3 WHERE 1 = 1")
                      .arg(kind.key, sales ? QStringLiteral(", Rectificativa") : QString(), kind.table);
    QVariantMap params;
    // Adds a condition and the value for its placeholder together. The name is given without the
    // colon and must match the one inside the condition: ":desde" goes with "desde".
    auto where = [&](const QString &condition, const QString &name, const QVariant &value) {
        sql += QStringLiteral(" AND ") + condition;
        params.insert(name, value);
    };
    // The wildcards on both sides find the text anywhere in the name: "ana" is sent as "%ana%".
    // The LIKE operator comes from the connection's dialect because it differs between databases.
    if (const QString n = cxTextEditNombre->text().trimmed(); !n.isEmpty())
        where(QStringLiteral("Nombre ") + dm.Connection->dialect().likeOperator() + QStringLiteral(" :nombre"),
              QStringLiteral("nombre"), QString(QLatin1Char('%') + n + QLatin1Char('%')));
    if (const QDate d = qv::documents::typedDate(EditFechaInicial); d.isValid())
        where(QStringLiteral("Fecha >= :desdeFecha"), QStringLiteral("desdeFecha"), QDateTime(d, QTime(0, 0)));
    // The final day counts whole, whatever time a document carries: 31/03/2024 becomes "before
    // 01/04/2024 00:00", which still includes one dated 31/03/2024 18:30. A "<=" against midnight
    // would lose it.
    if (const QDate d = qv::documents::typedDate(EditFechaFinal); d.isValid())
        where(QStringLiteral("Fecha < :hastaFecha"), QStringLiteral("hastaFecha"), QDateTime(d.addDays(1), QTime(0, 0)));
    // Both ends of the key range are inclusive, and either can be left empty for a range open on
    // that side.
    if (const QString k = EditDesde->text().trimmed(); !k.isEmpty())
        where(kind.key + QStringLiteral(" >= :desde"), QStringLiteral("desde"), k);
    if (const QString k = EditHasta->text().trimmed(); !k.isEmpty())
        where(kind.key + QStringLiteral(" <= :hasta"), QStringLiteral("hasta"), k);
    sql += QStringLiteral(" ORDER BY ") + kind.key;

    qv::data::Query rows(dm.Connection);
    rows.setSQL(sql);
    qv::documents::bindParams(rows, params);
    try {
        // A failing query shows its message and nothing is printed.
        rows.open();
    } catch (const qv::data::DatabaseError &e) {
        dm.qShowMessage(e.message());
        return;
    }
    // One list object prints the whole batch. Its no-preview flag is set before the loop, so it
    // holds for each document.
    TQDBFormListFacturacion printer;
    printer.bSinVistaPrevia = true;
    // The lines table follows from the header table: INGRESOS gives INGRESOS_DATOS.
    const QString lines = kind.table + QStringLiteral("_DATOS");
    for (rows.first(); !rows.eof(); rows.next()) {
        const QString key = rows.value(kind.key).toString();
        // Corrective invoices have a layout of their own.
        const QString report = sales && rows.value(QStringLiteral("Rectificativa")).toBool() ? QStringLiteral("3.fr3") : kind.report;
        // With a folder, key "A-7" is written to "A-7.pdf" inside it. Without one the file name
        // stays empty, and so does the "PDF" argument below, which depends on it.
        const QString file = folder.isEmpty() ? QString() : QDir(folder).filePath(fileNameOf(key) + QStringLiteral(".pdf"));
        for (int copy = 0; copy < EditCopias->value(); ++copy)
            printer.ImprimirDocumento(report, kind.table, lines, kind.key, key, QString(), file,
                                      file.isEmpty() ? QString() : QStringLiteral("PDF"));
    }
}

void TFormImprimir::keyPressEvent(QKeyEvent *event)
{
    // QDialog answers Escape by rejecting; closing instead gives the key the same effect as
    // "Cancelar", which matters when the window is shown in a tab.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
