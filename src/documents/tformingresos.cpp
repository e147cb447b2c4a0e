/*
 * Turns the general document editor into the one for the INGRESOS table and adds what corrective
 * invoices need. The constructor binds the extra controls to the header; their group is visible
 * only while the header's Rectificativa field is true. To start a credit note or a corrective
 * invoice, bAbonar or bRectificar and the original document's key must be set before the window is
 * shown, and for a corrective invoice its dates too. FormShow then writes the link to the original
 * and, where the case asks for it, inverts the values.
 */
#include "documents/tformingresos.h"

#include "core/datamodulemain.h"
#include "forms/base/codecombobox.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/layoutcontrol.h"
#include "taxregister/codelists.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

using qv::data::DataSet;

TFormIngresos::TFormIngresos(QWidget *owner)
    : TFormFacturacion(owner)
{
    setObjectName(QStringLiteral("FormIngresos"));
    sTabla = QStringLiteral("INGRESOS");
    sClave = QStringLiteral("ID_INGRESOS");
    DBCheckBoxRectificativa = new qv::forms::DBCheckBox(this);
    DBCheckBoxRectificativa->setObjectName(QStringLiteral("DBCheckBoxRectificativa"));
    DBCheckBoxRectificativa->setText(QStringLiteral("Rectificativa"));
    DBCheckBoxRectificativa->setBinding(DataSourceMaster, QStringLiteral("Rectificativa"));
    connect(DBCheckBoxRectificativa, &QCheckBox::toggled, this, [this] { DBCheckBoxRectificativaClick(); });
    dxLayoutControl->addItem(QStringLiteral("LayoutRectificativa"), QString(), DBCheckBoxRectificativa,
                             dxLayoutControl->group(QStringLiteral("dxLayoutGroupCondiciones")));

    auto *group = new QGroupBox(QStringLiteral("Factura rectificativa"), this);
    group->setObjectName(QStringLiteral("dxLayoutGroupRectificativa"));
    dxLayoutGroupRectificativa = group;
    auto *form = new QFormLayout(group);
    // Creates an edit bound to a header field and appends it as a row, so the order of the calls
    // is the order on screen. The edit is returned for the callers that keep it.
    const auto edit = [this, form](const QString &name, const QString &caption, const QString &field) {
        auto *e = new qv::forms::DBEdit(this);
        e->setObjectName(name);
        e->setBinding(DataSourceMaster, field);
        form->addRow(caption, e);
        return e;
    };
    cxDBTextEditIDRectificativa = edit(QStringLiteral("cxDBTextEditIDRectificativa"), QStringLiteral("Número a rectificar:"),
                                       QStringLiteral("ID_INGRESOSRectificacion"));
    // The number is normally filled in by FormShow, so it starts read-only. The event filter
    // catches the double-click that unlocks it.
    cxDBTextEditIDRectificativa->setReadOnly(true);
    cxDBTextEditIDRectificativa->installEventFilter(this);
    edit(QStringLiteral("cxDBTextEditMotivo"), QStringLiteral("Motivo de la rectificación:"), QStringLiteral("MotivoRectificacion"));
    QList<std::pair<QString, QString>> kinds;
    for (const verifactu::CodigoTexto &kind : verifactu::TablaL3TipoRectificativa().rows())
        kinds.append({kind.Id, kind.Texto});
    // The choices are the codes of the tax register's table with their texts. FormShow writes "S"
    // or "I" to the same field.
    cxDBLookupComboBoxTipo = new qv::forms::CodeComboBox(kinds, this);
    cxDBLookupComboBoxTipo->setObjectName(QStringLiteral("cxDBLookupComboBoxTipo"));
    cxDBLookupComboBoxTipo->setBinding(DataSourceMaster, QStringLiteral("TipoRectificativa"));
    form->addRow(QStringLiteral("Tipo:"), cxDBLookupComboBoxTipo);
    cxDBDateEditFechaRectificacion = edit(QStringLiteral("cxDBDateEditFechaRectificacion"), QStringLiteral("Fecha:"),
                                          QStringLiteral("FechaRectificacion"));
    cxDBDateEditFechaRectificacion->setReadOnly(true);
    auto *invert = new QPushButton(qv::ui::commandIcon(QStringLiteral("object-flip-vertical")), QStringLiteral("Invertir valores"), group);
    invert->setObjectName(QStringLiteral("dxBarButtonInvertirRectificativa"));
    // The same inversion FormShow runs by itself, here at the user's request.
    connect(invert, &QPushButton::clicked, this, [this] { dxBarButtonInvertirClick(); });
    form->addRow(invert);
    dxLayoutControl->addItem(QStringLiteral("LayoutGrupoRectificativa"), QString(), group, generalPage(),
                             qv::ui::CaptionPosition::Hidden);
    auto *commercial = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupComercial"), QStringLiteral("Comercial"),
                                                 qv::ui::LayoutGroup::Kind::Box, additionalPage());
    auto *operation = new qv::forms::DBEdit(this);
    operation->setObjectName(QStringLiteral("DBEditFechaOperacion"));
    operation->setBinding(DataSourceMaster, QStringLiteral("FechaOperacion"));
    dxLayoutControl->addItem(QStringLiteral("LayoutFechaOperacion"), QStringLiteral("Fecha operación:"), operation, commercial);
}

// Tells whether a credit note already points at the invoice. Credit notes and corrective invoices
// both store the original's key in ID_INGRESOSRectificacion, so Rectificativa tells them apart:
// FormShow writes false for a credit note. NULL is tested separately because in SQL a comparison
// with NULL is never true. A database error is left to the caller.
bool TFormIngresos::hasCreditNote(const QString &invoice) const
{
    const QVariant found = qv::forms::dm().Connection->selectValue(
        QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOSRectificacion = :k "
                       "AND (Rectificativa IS NULL OR Rectificativa = :no)"),
        {{QStringLiteral("k"), invoice}, {QStringLiteral("no"), false}});
    return found.toInt() > 0;
}

void TFormIngresos::FormShow()
{
    // The base goes first, so the values written below prevail over anything it puts in the
    // header.
    TFormFacturacion::FormShow();
    DataSet *h = header();
    DBCheckBoxRectificativa->setEnabled(Tag() == 1);
    if (Tag() == 1 && h && (bAbonar || bRectificar)) {
        h->edit();
        h->setValue(QStringLiteral("ID_INGRESOSRectificacion"), sDocumentoOriginal);
        bool negate = true;
        // bAbonar wins if both flags are set. The false value stored here, together with the link
        // above, is what hasCreditNote later looks for.
        if (bAbonar) {
            h->setValue(QStringLiteral("Rectificativa"), false);
        } else {
            h->setValue(QStringLiteral("Rectificativa"), true);
            h->setValue(QStringLiteral("FechaRectificacion"), QDateTime(dFechaExpedicionOriginal, QTime(0, 0)));
            h->setValue(QStringLiteral("FechaOperacion"), QDateTime(dFechaOperacionOriginal, QTime(0, 0)));
            // After a credit note the corrective invoice replaces the invoice (substitution) with
            // its own figures; without one it states the differences.
            bool substitution = false;
            // If the lookup fails, the message is shown and the invoice goes on as one by
            // differences, with type "I" and inverted values.
            try {
                substitution = hasCreditNote(sDocumentoOriginal);
            } catch (const qv::data::DatabaseError &e) {
                qv::forms::dm().qShowMessage(e.message());
            }
            // One credit note found gives type "S" and the values stay as they are; none found
            // gives type "I" and they are inverted below. A credit note never reaches this line
            // and is always inverted.
            h->setValue(QStringLiteral("TipoRectificativa"), substitution ? QStringLiteral("S") : QStringLiteral("I"));
            negate = !substitution;
        }
        if (negate)
            dxBarButtonInvertirClick();
        // The kind of document was settled by the flags, so the box enabled above is locked again.
        DBCheckBoxRectificativa->setEnabled(false);
    }
    cxDBLookupComboBoxTipo->setEnabled(!viewMode());
    // Called directly because toggled fires only when the box changes state: one that was
    // unchecked and stays so would leave the group's visibility unset.
    DBCheckBoxRectificativaClick();
}

void TFormIngresos::DBCheckBoxRectificativaClick()
{
    const DataSet *h = header();
    // The field decides, not the box. With no header, a closed one or one without the field, the
    // group is hidden.
    const bool corrective = h && h->isActive() && h->findField(QStringLiteral("Rectificativa"))
                            && h->value(QStringLiteral("Rectificativa")).toBool();
    dxLayoutGroupRectificativa->setVisible(corrective);
}

// Lets the user type the original's number and date by hand. Both are unlocked together because
// they describe the same invoice; a document that is only shown stays locked.
void TFormIngresos::cxDBTextEditIDRectificativaDblClick()
{
    if (viewMode())
        return;
    cxDBTextEditIDRectificativa->setReadOnly(false);
    cxDBDateEditFechaRectificacion->setReadOnly(false);
}

bool TFormIngresos::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cxDBTextEditIDRectificativa && event->type() == QEvent::MouseButtonDblClick)
        cxDBTextEditIDRectificativaDblClick();
    // The event goes on to the base even after unlocking, so the edit keeps its usual double-click
    // behaviour and the base's own filtering still runs.
    return TFormFacturacion::eventFilter(watched, event);
}
