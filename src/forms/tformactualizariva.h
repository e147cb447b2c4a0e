#pragma once

#include <QDialog>

#include <optional>

class QTableWidget;

// "Actualizar IVA de productos": the three VAT rates of the configuration, each with a new rate
// to give every product at the current one.
class TFormActualizarIVA : public QDialog
{
    Q_OBJECT
public:
    explicit TFormActualizarIVA(QWidget *parent = nullptr);

    // Rows general, reduced, super-reduced; columns "IVA" and "Nuevo IVA".
    QTableWidget *cxGrid1 = nullptr;

    void ButtonActualizarClick();

private:
    // No value for an empty cell; false when the text is not a number.
    bool rate(int row, int column, std::optional<double> &out) const;
};
