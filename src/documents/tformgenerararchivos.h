#pragma once

#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;

// "Traspaso de documentos": asks for the operation date of the invoice a quote becomes. Only
// valid dates up to the server's date are taken; anything else leaves the date empty.
class TFormGenerarArchivos : public QDialog
{
    Q_OBJECT
public:
    explicit TFormGenerarArchivos(QWidget *parent = nullptr);

    QLineEdit *DateEditFO = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

    // The mode tag: "Facturar" closes with OK only in mode 1.
    int tag = 0;
    QDate maxDate;

    // The date typed, or an invalid date when the text is no date or is after maxDate.
    QDate date() const;
    void ButtonAceptarClick();
};
