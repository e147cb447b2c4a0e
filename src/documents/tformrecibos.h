#pragma once

#include <QVariant>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace qv::data {
class ClientDataSet;
class Query;
}

// "Impresión de recibos": collection receipts of sales invoices and the SEPA direct-debit file
// of the ticked ones.
class TFormRecibos : public QWidget
{
    Q_OBJECT
public:
    explicit TFormRecibos(QWidget *parent = nullptr);
    ~TFormRecibos() override;

    QTabWidget *cxPageControl = nullptr;
    QWidget *cxTabSheetLista = nullptr;
    QWidget *cxTabSheetLibre = nullptr;
    QWidget *cxTabSheetSEPA = nullptr;
    QComboBox *EditFormaPago = nullptr;   // data: ID_FORMAS_PAGO; the first entry means any
    QRadioButton *RadioButtonPendientes = nullptr;
    QRadioButton *RadioButtonTodos = nullptr;
    QRadioButton *RadioButtonPagados = nullptr;
    QLineEdit *EditQuien = nullptr;
    QLineEdit *EditFechaInicial = nullptr;   // dd/MM/yyyy, empty: no limit
    QLineEdit *EditFechaFinal = nullptr;
    QTableWidget *cxGrid = nullptr;          // tick, Número, Fecha, Nombre, Total
    QPushButton *cxButtonLista = nullptr;
    QCheckBox *cxCheckBoxVistaPrevia = nullptr;
    QPushButton *cxButtonSEPA19 = nullptr;

    // The free receipt: one row with an invoice's columns joined with its customer's.
    qv::data::ClientDataSet *ClientDataSetLibre = nullptr;
    QLineEdit *EditLibreNumero = nullptr;
    QLineEdit *EditLibreImporte = nullptr;
    QLineEdit *EditLibreFecha = nullptr;
    QLineEdit *EditLibreNombre = nullptr;
    QLineEdit *EditLibreDireccion = nullptr;
    QLineEdit *EditLibreCodigoPostal = nullptr;
    QLineEdit *EditLibreCiudad = nullptr;
    QLineEdit *EditLibreProvincia = nullptr;
    QLineEdit *EditLibreNIF = nullptr;
    QLineEdit *EditLibreEntidad = nullptr;
    QLineEdit *EditLibreNumeroCuenta = nullptr;

    QLineEdit *EditPresentador = nullptr;
    QLineEdit *EditPresentadorNIF = nullptr;
    QLineEdit *EditPresentadorSufijo = nullptr;
    QLineEdit *EditOrdenante = nullptr;
    QLineEdit *EditOrdenanteNIF = nullptr;
    QLineEdit *EditOrdenanteSufijo = nullptr;
    QLineEdit *EditCCC = nullptr;
    QLineEdit *EditFecha = nullptr;
    QLineEdit *EditFechaCobro = nullptr;
    QComboBox *cxComboBoxTipo = nullptr;
    QComboBox *cxComboBoxSchema = nullptr;

    void BitBtnBuscarClick();
    void dxBarButtonCheckAllClick(bool check);
    void cxButtonListaClick();
    void cxButtonLibreClick();
    void cxTextEditClientePropertiesButtonClick();
    // The free receipt takes the customer's name, address, tax ID and account.
    void setFreeCustomer(const QVariant &idClientes);
    void cxButtonSEPA19Click();
    void ButtonCancelarClick();
    void ButtonAceptarClick();

    // The keys of the found invoices whose tick is set, in the grid's order.
    QStringList tickedKeys() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildListTab();
    QWidget *buildFreeTab();
    QWidget *buildSepaTab();
    void fillPaymentMethods();
    void showSepaTab(bool visible);
    std::unique_ptr<qv::data::Query> m_query;
    QVariant m_libreCliente;
};
