#pragma once

#include "documents/tformfacturacion.h"

namespace qv::forms {
class CodeComboBox;
}

// The purchase-invoice editor: the supplier's own number, the deductible expense and tax, the
// expense type and the operation date.
class TFormGastos : public TFormFacturacion
{
    Q_OBJECT
public:
    explicit TFormGastos(QWidget *owner);

    // "Tipo de gasto:": the expense concepts by name, typing filters them.
    qv::forms::CodeComboBox *cxDBLookupComboBoxConceptoGasto = nullptr;

private:
    QWidget *expenseTypes();
};
