#pragma once

#include "forms/tformterceros.h"

// The customer editor: the shared party editor with the customer's billing terms, SEPA mandate,
// public-administration codes and tax-register keys.
class TQDBFormClientes : public TFormTerceros
{
    Q_OBJECT
public:
    explicit TQDBFormClientes(QWidget *owner);

    // "Avanzado": the operation-key assistant on this customer.
    void ButtonAvanzadoClick();

protected:
    QStringList newRecordDefaults() const override;
};
