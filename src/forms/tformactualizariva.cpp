/*
 * Shows the configured VAT rates in a three-row grid beside an empty column for the new ones, and
 * passes the pairs to ActualizarIVA in a single call. Cell text goes back through rate and
 * parseNumber into optional numbers, so an empty cell stays distinct from one that cannot be read.
 * The dialog closes as accepted only when the update returns without a database error; a refused
 * question, a bad cell or an error leaves it open with the typed rates.
 */
#include "forms/tformactualizariva.h"

#include "core/datamodulemain.h"
#include "forms/base/formhelpers.h"
#include "forms/editorkit.h"
#include "forms/productprices.h"
#include "platform/data/databaseerror.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The row number indexes this array and kFilas alike, and the loops run to 3, so both must keep
// the same order and length as the grid.
const char *const kCampos[] = {"IVAGeneral", "IVAReducido", "IVASuperReducido"};
const char *const kFilas[] = {"General:", "Reducido:", "Superreducido:"};

// Tries Spanish notation first and plain C notation second: "21,5" is read at once, while "21.5"
// fails as misplaced digit grouping and is then read as 21.5. Blank text is a success without a
// value, so callers must test ok and not the result.
std::optional<double> parseNumber(QString text, bool &ok)
{
    text = text.trimmed();
    ok = true;
    if (text.isEmpty())
        return std::nullopt;
    double value = QLocale(QLocale::Spanish, QLocale::Spain).toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

TFormActualizarIVA::TFormActualizarIVA(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormActualizarIVA"));
    setWindowTitle(QStringLiteral("Actualizar IVA de productos"));
    TDataModuleMain &dm = qv::forms::dm();
    cxGrid1 = new QTableWidget(3, 2, this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setHorizontalHeaderLabels({QStringLiteral("IVA"), QStringLiteral("Nuevo IVA")});
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    for (int row = 0; row < 3; ++row) {
        cxGrid1->setVerticalHeaderItem(row, new QTableWidgetItem(dm.qLocalize(QString::fromUtf8(kFilas[row]))));
        const QVariant current = dm.ConfigValue(QString::fromLatin1(kCampos[row]));
        // A rate missing from the configuration gives an empty cell, which later reads back as no
        // value and not as 0.
        cxGrid1->setItem(row, 0, new QTableWidgetItem(current.isNull() ? QString() : spanish.toString(current.toDouble())));
        cxGrid1->setItem(row, 1, new QTableWidgetItem);
    }
    QHBoxLayout *buttons = qv::forms::buttonRow(
        *this, {{QStringLiteral("ButtonActualizar"), QStringLiteral("Actualizar")}, {QStringLiteral("ButtonCancelar"), QStringLiteral("Cancelar")}});
    connect(findChild<QPushButton *>(QStringLiteral("ButtonActualizar")), &QPushButton::clicked, this, &TFormActualizarIVA::ButtonActualizarClick);
    connect(findChild<QPushButton *>(QStringLiteral("ButtonCancelar")), &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxGrid1);
    layout->addLayout(buttons);
    qv::forms::dm().SetMainConfig(this, true);
}

bool TFormActualizarIVA::rate(int row, int column, std::optional<double> &out) const
{
    const QTableWidgetItem *item = cxGrid1->item(row, column);
    bool ok = true;
    out = parseNumber(item ? item->text() : QString(), ok);
    // A missing item was parsed as empty text, which succeeds, so item cannot be null when this
    // message is built.
    if (!ok)
        qv::forms::dm().qShowMessage(qv::forms::dm().qLocalize(QStringLiteral("Tipo de IVA no válido: ")) + item->text());
    return ok;
}

void TFormActualizarIVA::ButtonActualizarClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString question = dm.qLocalize(QStringLiteral(
        "Esta herramienta asigna un nuevo tipo de IVA a todos sus productos. ¿Está seguro que desea continuar?."));
    if (!qv::forms::confirmed(this, windowTitle(), question))
        return;
    QList<qv::forms::CambioIVA> cambios;
    for (int row = 0; row < 3; ++row) {
        qv::forms::CambioIVA c{QString::fromLatin1(kCampos[row]), {}, {}};
        // Leaves before ActualizarIVA is reached, so one unreadable cell means that no row is
        // applied; the || stops at the first bad cell, giving one message.
        if (!rate(row, 0, c.actual) || !rate(row, 1, c.nuevo))
            return;
        cambios << c;
    }
    try {
        qv::forms::ActualizarIVA(dm, cambios);
    } catch (const qv::data::DatabaseError &e) {
        dm.qShowMessage(e.message());
        return;
    }
    accept();
}
