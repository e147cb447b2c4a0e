#pragma once

#include "documents/tformfacturacion.h"

#include <QDate>

namespace qv::forms {
class CodeComboBox;
}

// The sales-invoice editor: credit notes and corrective invoices made from an issued invoice,
// the corrective data and the operation date.
class TFormIngresos : public TFormFacturacion
{
    Q_OBJECT
public:
    explicit TFormIngresos(QWidget *owner);

    // Set by the list just before it opens the editor for a copy, cleared after the show.
    bool bAbonar = false;
    bool bRectificar = false;
    QString sDocumentoOriginal;
    QDate dFechaOperacionOriginal;
    QDate dFechaExpedicionOriginal;

    qv::forms::DBCheckBox *DBCheckBoxRectificativa = nullptr;
    QWidget *dxLayoutGroupRectificativa = nullptr;
    qv::forms::DBEdit *cxDBTextEditIDRectificativa = nullptr;
    qv::forms::DBEdit *cxDBDateEditFechaRectificacion = nullptr;
    // "Tipo:": the register's kinds of correction by name ("Por sustitución", "Por diferencias").
    qv::forms::CodeComboBox *cxDBLookupComboBoxTipo = nullptr;

    void DBCheckBoxRectificativaClick();
    void cxDBTextEditIDRectificativaDblClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool hasCreditNote(const QString &invoice) const;
};
