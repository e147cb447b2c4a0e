#pragma once

#include "documents/tformfacturacion.h"

// The scheduled-invoice editor: the day of the month, the months in which to issue and the next
// issue date.
class TFormIngresosProgramados : public TFormFacturacion
{
    Q_OBJECT
public:
    explicit TFormIngresosProgramados(QWidget *owner);

    // Ticks the twelve months.
    void cxButton1Click();

protected:
    void FormShow() override;
};
