#pragma once

#include "forms/base/dbcontrols.h"

#include <QTextEdit>

namespace qv::forms {

// A rich-text field (RTF in the column) edited in place; in plain mode the column holds plain
// text, and RTF stored before is shown as its text.
class DBRichEdit : public QTextEdit, public DataBinding
{
    Q_OBJECT
public:
    explicit DBRichEdit(QWidget *parent = nullptr);

    bool plainMode() const { return m_plain; }
    void setPlainMode(bool on);

protected:
    void showValue() override;

private:
    void storeText();

    bool m_plain = false;
};

} // namespace qv::forms
