#pragma once

#include "forms/base/tqdbform.h"

// The country editor: code and name; a new country speaks Spanish until changed.
class TQDBFormPaises : public TQDBForm
{
    Q_OBJECT
public:
    explicit TQDBFormPaises(QWidget *owner);

protected:
    void FormShow() override;
    void FormCloseQuery(bool &canClose) override;
};
