#pragma once

#include "forms/base/dbcontrols.h"

#include <QComboBox>

namespace qv::forms {

// A fixed list of choices shown by their text and stored by their code (TipoIAE: "1" to "5");
// nothing but a choice's code can be stored through it, and a stored code that is not a choice
// shows no choice.
class CodeComboBox : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    // Pairs of code and text.
    explicit CodeComboBox(const QList<std::pair<QString, QString>> &choices, QWidget *parent = nullptr);
    // Typing offers the choices whose text contains what is typed; a text that is no choice's
    // is not taken.
    void setTypingFilters(bool on);

protected:
    void showValue() override;

private:
    void takeTypedText();
};

} // namespace qv::forms
