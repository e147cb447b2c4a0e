#pragma once

#include "forms/base/dbcontrols.h"

#include <QComboBox>

namespace qv::configuracion {

// A fixed list of choices shown by their text and stored by their code (TipoIAE: "1" to "5").
class CodeComboBox : public QComboBox, public qv::forms::DataBinding
{
    Q_OBJECT
public:
    // Pairs of code and text.
    explicit CodeComboBox(const QList<std::pair<QString, QString>> &choices, QWidget *parent = nullptr);

protected:
    void showValue() override;
};

} // namespace qv::configuracion
