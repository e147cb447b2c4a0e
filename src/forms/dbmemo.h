#pragma once

#include "forms/base/dbcontrols.h"

#include <QPlainTextEdit>

namespace qv::forms {

// A multi-line text bound to a field; line breaks are kept as typed.
class DBMemo : public QPlainTextEdit, public DataBinding
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);

signals:
    // The user left the control (the place for checks that run on leaving a field).
    void editingFinished();

protected:
    void showValue() override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace qv::forms
