#pragma once

#include <QDialog>

class QDoubleSpinBox;

// "Actualizar precios": raises or lowers every product's price by a percentage.
class TFormActualizarPrecios : public QDialog
{
    Q_OBJECT
public:
    explicit TFormActualizarPrecios(QWidget *parent = nullptr);

    // "Nuevo margen:" in percent; a negative margin lowers the prices.
    QDoubleSpinBox *cxCalcEditMargen = nullptr;

    void ButtonActualizarClick();
};
