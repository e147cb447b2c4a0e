#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class TQVeriFactu;
namespace qv::data {
class DataSource;
class Field;
}
namespace verifactu {
class TablaCodigos;
}

// "Asistente de codificación": the three operation keys of the configuration row, a customer or
// an invoice, picked from a typical operation or from the agency's code lists, with the rules'
// verdict shown at once. It edits the record of DataSourceMaster in place and leaves it in edit
// mode; saving it is the caller's business.
class TFormVeriFactuClaves : public QDialog
{
    Q_OBJECT
public:
    explicit TFormVeriFactuClaves(QWidget *parent = nullptr);

    TQVeriFactu *qVF = nullptr;
    qv::data::DataSource *DataSourceMaster = nullptr;
    QComboBox *cxCBOperacion = nullptr;
    QComboBox *cxLCBClave = nullptr;
    QComboBox *cxLCBCalificacion = nullptr;
    QComboBox *cxLCBExenta = nullptr;
    QLabel *LabelInfo = nullptr;
    QLabel *LabelError = nullptr;
    QLabel *Label6 = nullptr;
    QPushButton *cxButtonCerrar = nullptr;
    // Closes with the record's keys as they were when the window opened.
    QPushButton *cxButtonCancelar = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void cxCBOperacionPropertiesCloseUp();
    void DataSourceMasterDataChange(qv::data::Field *field);
    void elegirCodigo(QComboBox *box, const QString &column);
    void mostrarCodigos();
    // Grows the window to the height its wrapped texts need at its width.
    void ajustarAlTexto();
    void validar();
    void llenar(QComboBox *box, const verifactu::TablaCodigos &tabla);
    // The record's three keys (régimen, calificación, exenta); empty texts for NULL.
    QStringList clavesActuales() const;
    bool m_shown = false;
    QStringList m_claves;
};
