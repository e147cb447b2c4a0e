#pragma once

#include "forms/base/tqdbform.h"

// The province editor: code, name and the country it belongs to (together with the code, its key).
class TQDBFormProvincias : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormProvincias(QWidget *owner);

protected:
    void FormCloseQuery(bool &canClose) override;
};
