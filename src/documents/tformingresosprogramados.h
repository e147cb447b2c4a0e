#pragma once

#include "documents/tformfacturacion.h"

namespace qv::forms {
class DBSpinEdit;
}

// The scheduled-invoice editor: the day of the month, the months in which to issue and the next
// issue date.
class TFormIngresosProgramados : public TFormFacturacion
{
    Q_OBJECT
public:
    explicit TFormIngresosProgramados(QWidget *owner);

    // "Facturar el dia:", 1 to 31, followed by "de cada mes".
    qv::forms::DBSpinEdit *cxDBSpinEditDia = nullptr;

    // Ticks the twelve months.
    void cxButton1Click();

protected:
    void FormShow() override;
};
