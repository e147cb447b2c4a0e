#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QWidget;
class TFormHTMLMain;

namespace qv::data {
class DataSource;
class Query;
} // namespace qv::data
namespace qv::forms {
class DBCheckBox;
class DBComboBox;
class DBDateEdit;
class DBEdit;
class DBImage;
class DBLookupComboBox;
class DBMemo;
} // namespace qv::forms

namespace qv::configuracion {
class SecretEdit;
}

// The company's configuration: the one CONFIGURACION row edited in place through the data
// module's DataSourceConfiguracion, and the user-defined field definitions. Modal; owned by the
// main window, which opens it from "Configuración general...".
//
// The dialog itself carries the main window's part of the edit: at its first show it remembers
// the look and the language and puts the row in edit mode; closed with OK it posts the row and
// applies the language, the look and the dictionaries; cancelled, it drops the changes and puts
// back the look and language that were live before it opened.
class TFormConfiguracion : public QDialog
{
    Q_OBJECT
public:
    explicit TFormConfiguracion(QWidget *parent = nullptr);
    ~TFormConfiguracion() override;

    // The configuration row's data source (the data module's), the dialog's own queries.
    qv::data::DataSource *DataSourceConfiguracion = nullptr;
    qv::data::Query *QueryTemas = nullptr;

    QTabWidget *PageControl = nullptr;
    QTabWidget *PageControlEmail = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

    // "Facturación"
    qv::forms::DBEdit *DBEditNombre = nullptr;
    qv::forms::DBEdit *DBEditNIF = nullptr;
    QToolButton *DBEditNIFButton = nullptr;
    QLabel *LabelNIF = nullptr;
    // The tax register's switch, its start and the state they give.
    qv::forms::DBComboBox *ComboRRSIF = nullptr;
    qv::forms::DBDateEdit *EditVeriFactuActivo = nullptr;
    QLineEdit *EditInstalacion = nullptr;
    QLabel *LabelEstadoVeriFactu = nullptr;
    qv::forms::DBLookupComboBox *ComboPais = nullptr;
    qv::forms::DBLookupComboBox *ComboProvincia = nullptr;
    qv::forms::DBMemo *DBEditNumeroCuenta = nullptr;
    qv::forms::DBMemo *DBMemoBIC = nullptr;
    QLabel *LabelIVA = nullptr;
    qv::forms::DBCheckBox *CheckConIRPF = nullptr;
    qv::forms::DBComboBox *cxDBComboBoxIVA = nullptr;
    qv::forms::DBComboBox *ComboEtiquetaNIF = nullptr;
    qv::forms::DBComboBox *ComboEtiquetaIRPF = nullptr;
    qv::forms::DBComboBox *ComboEtiquetaLote = nullptr;
    QPushButton *cxButtonAvanzado = nullptr;
    qv::forms::DBImage *ImageLogo = nullptr;

    // "Comercio electrónico"
    qv::forms::DBMemo *cxDBMemoCuerpo = nullptr;
    QRadioButton *cxRadioButtonHTML = nullptr;
    QRadioButton *cxRadioButtonText = nullptr;
    QWidget *PanelHTML = nullptr;
    // The embedded mail composer, created at the first "HTML".
    TFormHTMLMain *FormHTML = nullptr;

    // "Factura electrónica"
    qv::forms::DBEdit *EditFirmaCertificado = nullptr;
    QPushButton *ButtonAbrirCertificado = nullptr;
    qv::configuracion::SecretEdit *cxEditFirmaPassword = nullptr;

    // "Sistema"
    qv::forms::DBComboBox *cxDBComboBoxIdioma = nullptr;
    qv::forms::DBEdit *cxEditSMTPEmail = nullptr;
    qv::forms::DBEdit *cxEditSMTPNombre = nullptr;
    qv::forms::DBEdit *cxEditSMTPServidor = nullptr;
    qv::forms::DBEdit *cxEditSMTPPuerto = nullptr;
    qv::forms::DBComboBox *cxEditSMTPTLS = nullptr;
    qv::forms::DBEdit *cxEditSMTPUsuario = nullptr;
    qv::configuracion::SecretEdit *cxEditSMTPPassword = nullptr;
    qv::forms::DBCheckBox *cxEditSMTPNativo = nullptr;
    QPushButton *cxButtonGetToken = nullptr;

    // "Apariencia"
    qv::forms::DBImage *ImageFondo = nullptr;
    qv::forms::DBLookupComboBox *cxDBComboBoxEstilo = nullptr;
    qv::forms::DBCheckBox *CheckAparienciaNativa = nullptr;
    QLabel *LabelFuente = nullptr;
    // The header's two gradient colours, each showing its colour and opening a colour picker.
    QPushButton *ButtonColorCabeceraA = nullptr, *ButtonColorCabeceraB = nullptr;

    // The body column of a mail sub-page: EmailCuerpo, EmailCuerpoFactura, EmailCuerpoPresupuesto.
    static QString bodyColumn(int subPage);

    void ButtonAceptarClick();
    void ButtonFuenteClick();
    void ButtonColorClick();
    void ButtonColorCabeceraClick(const QString &field);
    void cxButtonAvanzadoClick();
    void cxButtonGetTokenClick();
    void cxDBComboBoxEstiloPropertiesChange();
    void cxDBComboBoxIdiomaPropertiesChange();
    void cxDBComboBoxIVAPropertiesChange();
    void cxEditSMTPEmailPropertiesValidate();
    void cxEditSMTPNativoClick();
    void cxEditSMTPPasswordClick();
    void cxRadioButtonHTMLClick();
    void cxRadioButtonTextClick();
    void DBEditNIFExit();
    void DBEditNIFPropertiesButtonClick();
    void DBEditNumeroCuentaExit();
    void PageControlChange(int index);
    void PageControlEmailChange(int index);
    void PageControlEmailPageChanging(int leaving);

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void FormShow();
    // False keeps the dialog open.
    bool FormCloseQuery();
    // Refuses the save for want of a mail server: the empty box in front with the cursor in it,
    // and the message names the other way on, the desktop mail program.
    void refuseWithoutMailServer(QWidget *empty);

private:
    QWidget *buildFacturacion();
    QWidget *buildEmpresa();
    QWidget *buildImpuestos();
    QWidget *buildComercio();
    QWidget *buildFactura();
    QWidget *buildSistema();
    QWidget *buildCorreo();
    QWidget *buildCopias();
    QWidget *buildApariencia();
    QWidget *buildCabeceras();
    QWidget *buildCampos();
    qv::forms::DBEdit *edit(const QString &field, QWidget *parent);
    qv::forms::DBCheckBox *check(const QString &field, const QString &caption, QWidget *parent);
    QWidget *pictureButtons(qv::forms::DBImage *image, const QString &field, QWidget *parent);

    QVariant rowValue(const QString &field) const;
    QString rowText(const QString &field) const;
    bool rowEditing() const;
    void setRow(const QString &field, const QVariant &value);
    void CheckNIF(bool bShowResult);
    void ShowProvincias();
    void ShowVeriFactuState();
    void CheckCuentas(bool bFillBIC);
    void ChangePicture(qv::forms::DBImage *image, const QString &field);
    void ClearPicture(qv::forms::DBImage *image, const QString &field);
    void AbrirCertificado();
    void ShowHeaderFont();
    void FilterStyles();
    void CreateHTMLEditor();
    bool StoreHTML(int subPage);
    void ApplyLook(const QString &apariencia);
    void FinishAccepted();
    void FinishCancelled();

    bool m_shown = false;
    bool m_prepared = false;
    bool m_lookChanged = false;   // a style was applied while the dialog was open      // the row was put in edit mode and the look remembered
    QString m_oldApariencia;
    QString m_oldIdioma;
    int m_emailPage = 0;
    int m_page = 0;
};
