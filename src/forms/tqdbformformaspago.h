#pragma once

#include "forms/base/tqdbform.h"

// The payment method editor: code and name.
class TQDBFormFormasPago : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormFormasPago(QWidget *owner);

protected:
    void FormCloseQuery(bool &canClose) override;
};
