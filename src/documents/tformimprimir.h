#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// "Impresión múltiple": prints, or saves as one PDF file per document, every document of one kind
// within a key range, a date range and a party name.
class TFormImprimir : public QDialog
{
    Q_OBJECT
public:
    explicit TFormImprimir(QWidget *parent = nullptr);

    QRadioButton *RadioButtonPresupuestos = nullptr;
    QRadioButton *RadioButtonIngresos = nullptr;
    QRadioButton *RadioButtonGastos = nullptr;
    QLineEdit *EditDesde = nullptr;
    QLineEdit *EditHasta = nullptr;
    QLineEdit *EditFechaInicial = nullptr;   // dd/MM/yyyy, empty: no limit
    QLineEdit *EditFechaFinal = nullptr;
    QLineEdit *cxTextEditNombre = nullptr;
    QSpinBox *EditCopias = nullptr;
    QCheckBox *CheckBoxPDF = nullptr;

    void ButtonAceptarClick();

    // A document key as a file name: anything but letters, digits, "-" and "_" becomes "_", so a
    // key never reaches outside the chosen folder.
    static QString fileNameOf(const QString &key);

protected:
    // The checked kind of document: its table, key column, report and list window.
    struct Kind
    {
        QString table;
        QString key;
        QString report;
        QString listClass;
    };
    Kind kind() const;

    void keyPressEvent(QKeyEvent *event) override;
};
