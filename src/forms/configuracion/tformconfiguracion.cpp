// The configuration dialog's pages and the controls bound to the configuration row.
#include "forms/configuracion/tformconfiguracion.h"

#include "core/datamodulemain.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/dbeditors.h"
#include "forms/base/formhelpers.h"
#include "forms/campos/tcamposeditor.h"
#include "forms/base/codecombobox.h"
#include "forms/configuracion/secretedit.h"
#include "mail/tformhtmlmain.h"
#include "platform/data/connection.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/ui/commandicons.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace qv::forms;
using qv::forms::CodeComboBox;
using qv::configuracion::SecretEdit;

namespace {

// Hands back two things: the box as the result and its layout through form. Builders with several
// groups pass the same variable again, so form then points to the newest group, and rows for an
// earlier one must be added before the next call.
QGroupBox *group(const QString &caption, QWidget *parent, QFormLayout *&form)
{
    auto *box = new QGroupBox(caption, parent);
    form = new QFormLayout(box);
    return box;
}

// The object name is what findChild() and style sheets go by, so it is a required argument.
// Without a picture the button gets an empty icon.
QPushButton *button(const QString &name, const QString &caption, QWidget *parent, const QIcon &picture = {})
{
    auto *b = new QPushButton(picture, caption, parent);
    b->setObjectName(name);
    return b;
}

// Puts several widgets side by side so that they can fill one row of a form layout. The widgets
// move to the new container whatever parent they were made with; the container is what the form
// layout then places.
QWidget *row(QWidget *parent, const QList<QWidget *> &widgets)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    // Without this the container would add its own margins and the row would sit out of line with
    // the single editors above and below it.
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *item : widgets) {
        item->setParent(w);
        layout->addWidget(item);
    }
    return w;
}

// The scroll area becomes the owner of the page, and the tab widget of the area. Resizable means
// the page follows the width of the area and scrolls once it no longer fits.
QWidget *scrolled(QWidget *page)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}

} // namespace

// The order matters: the data source, the translations and the theme query come first, because the
// page builders use them while they create the controls.
TFormConfiguracion::TFormConfiguracion(QWidget *parent)
    : QDialog(parent)
{
    // FormCreate
    setObjectName(QStringLiteral("FormConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración"));
    resize(980, 720);
    TDataModuleMain *dm = TDataModuleMain::instance();
    // edit(), check() and the builders bind to this source as each control is made, so setting it
    // later would leave them bound to whatever it held before.
    DataSourceConfiguracion = dm ? dm->DataSourceConfiguracion : nullptr;
    // The translations are read again: the language choices come from them.
    QString error;
    if (dm && !dm->sPath.isEmpty())
        dm->OpenTranslations(&error);
    if (dm && dm->Connection) {
        // Needed before buildApariencia(), which gives the query to the style combo as its list.
        // The themes are filtered by language through the parameter :ID_IDIOMAS.
        dm->SetQuery(QueryTemas, QStringLiteral("SELECT * FROM TEMAS WHERE ID_IDIOMAS = :ID_IDIOMAS ORDER BY Nombre"),
                     this, nullptr, false);
        QueryTemas->setObjectName(QStringLiteral("QueryTemas"));
    }

    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(scrolled(buildFacturacion()), QStringLiteral("Facturación"));
    // Goes in without a scroll area: the body memo and the HTML panel of this page take up the
    // spare height themselves.
    PageControl->addTab(buildComercio(), QStringLiteral("Comercio electrónico"));
    PageControl->addTab(scrolled(buildFactura()), QStringLiteral("Factura electrónica"));
    PageControl->addTab(scrolled(buildSistema()), QStringLiteral("Sistema"));
    PageControl->addTab(scrolled(buildCopias()), QStringLiteral("Copias de seguridad"));
    PageControl->addTab(scrolled(buildApariencia()), QStringLiteral("Apariencia"));
    // Also without a scroll area, since the grid inside the editor scrolls on its own.
    PageControl->addTab(buildCampos(), QStringLiteral("Campos adicionales"));
    layout->addWidget(PageControl, 1);
    // Connected after the pages are in: adding the first tab already changes the current index,
    // and the handler would run on a dialog half built.
    connect(PageControl, &QTabWidget::currentChanged, this, &TFormConfiguracion::PageControlChange);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ButtonAceptar = button(QStringLiteral("ButtonAceptar"), QStringLiteral("Aceptar"), this);
    // Enter in a line edit presses this button unless another button has the focus.
    ButtonAceptar->setDefault(true);
    qv::ui::setButtonPicture(ButtonAceptar, qv::ui::ButtonPicture::Aceptar);
    ButtonCancelar = button(QStringLiteral("ButtonCancelar"), QStringLiteral("Cancelar"), this);
    qv::ui::setButtonPicture(ButtonCancelar, qv::ui::ButtonPicture::Cancelar);
    buttons->addWidget(ButtonAceptar);
    buttons->addWidget(ButtonCancelar);
    layout->addLayout(buttons);
    connect(ButtonAceptar, &QPushButton::clicked, this, &TFormConfiguracion::ButtonAceptarClick);
    // Rows accepted on the page "Campos adicionales" are already in the database by now, so
    // cancelling the dialog does not take them back.
    connect(ButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TFormConfiguracion::~TFormConfiguracion()
{
    // FormDestroy: the embedded composer goes with the dialog (it is one of its children).
    delete FormHTML;
}

// Makes an editor bound to one column of the configuration row. The object name comes from the
// column, so "NIF" gives "DBEditNIF"; callers that need another name set it afterwards.
DBEdit *TFormConfiguracion::edit(const QString &field, QWidget *parent)
{
    auto *e = new DBEdit(parent);
    e->setObjectName(QStringLiteral("DBEdit") + field);
    e->setBinding(DataSourceConfiguracion, field);
    return e;
}

// The counterpart of edit() for yes/no columns: "ConRE" gives a box named "DBCheckConRE". The
// caption sits on the box itself, so the form row needs no label.
DBCheckBox *TFormConfiguracion::check(const QString &field, const QString &caption, QWidget *parent)
{
    auto *c = new DBCheckBox(parent);
    c->setObjectName(QStringLiteral("DBCheck") + field);
    c->setText(caption);
    c->setBinding(DataSourceConfiguracion, field);
    return c;
}

// Builds the pair of buttons under a picture. The column name makes the button names distinct, as
// in "ButtonCambiarImagenCabecera" and "ButtonCambiarImagenFondo".
QWidget *TFormConfiguracion::pictureButtons(DBImage *image, const QString &field, QWidget *parent)
{
    auto *cambiar = button(QStringLiteral("ButtonCambiar") + field, QStringLiteral("Cambiar"), parent, qv::ui::commandIcon(QStringLiteral("insert-image")));
    auto *eliminar = button(QStringLiteral("ButtonEliminar") + field, QStringLiteral("Eliminar"), parent, qv::ui::commandIcon(QStringLiteral("edit-delete")));
    // The lambda copies the pointer and the column name, because it runs long after this call has
    // returned; the image has to live as long as its buttons, which being children of the same
    // dialog ensures.
    connect(cambiar, &QPushButton::clicked, this, [this, image, field] { ChangePicture(image, field); });
    connect(eliminar, &QPushButton::clicked, this, [this, image, field] { ClearPicture(image, field); });
    return row(parent, {cambiar, eliminar});
}

QWidget *TFormConfiguracion::buildFacturacion()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // buildEmpresa() and buildImpuestos() return boxes without a parent; adding them to the layout
    // of the page makes them its children.
    layout->addWidget(buildEmpresa());
    layout->addWidget(buildImpuestos());
    QFormLayout *form = nullptr;
    QGroupBox *logo = group(QStringLiteral("Logo"), page, form);
    ImageLogo = new DBImage(logo);
    ImageLogo->setObjectName(QStringLiteral("ImageLogo"));
    // Keeps a visible area for the logo even when no picture is stored.
    ImageLogo->setMinimumSize(160, 80);
    ImageLogo->setBinding(DataSourceConfiguracion, QStringLiteral("ImagenCabecera"));
    form->addRow(ImageLogo);
    // Takes the same column as the binding above. The two must agree, or the buttons would be told
    // to change a different picture from the one on show.
    form->addRow(pictureButtons(ImageLogo, QStringLiteral("ImagenCabecera"), logo));
    layout->addWidget(logo);
    // From here form is the layout of the RGPD group; the rows of the logo are complete.
    QGroupBox *rgpd = group(QStringLiteral("RGPD"), page, form);
    auto *memo = new DBMemo(rgpd);
    memo->setObjectName(QStringLiteral("DBMemoRGPD"));
    memo->setBinding(DataSourceConfiguracion, QStringLiteral("RGPD"));
    form->addRow(memo);
    layout->addWidget(rgpd);
    return page;
}

// Builds the group with the company's identity, address, contact and bank data. The box has no
// parent yet; buildFacturacion() places it.
QWidget *TFormConfiguracion::buildEmpresa()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = group(QStringLiteral("Datos de la empresa"), nullptr, form);
    TDataModuleMain *dm = TDataModuleMain::instance();
    form->addRow(QStringLiteral("Nombre comercial:"), edit(QStringLiteral("NombreComercial"), box));
    DBEditNombre = edit(QStringLiteral("Nombre"), box);
    form->addRow(QStringLiteral("Nombre fiscal:"), DBEditNombre);
    // The first pair is spelled out so that the type of the list can be deduced; the others
    // convert to it. Captions carry accents and are read as UTF-8, while the column names are
    // plain ASCII.
    for (const auto &[field, caption] : {std::pair{"Direccion", "Dirección:"}, {"CodigoPostal", "Código postal:"},
                                         {"Ciudad", "Población:"}})
        form->addRow(QString::fromUtf8(caption), edit(QString::fromLatin1(field), box));
    // Shared by province and country. It captures by reference, which is fine because it is called
    // before this method returns and is not kept by a connection.
    const auto lookup = [&](const QString &field, qv::data::Query *list) {
        auto *combo = new DBLookupComboBox(box);
        combo->setObjectName(QStringLiteral("Combo") + field);
        combo->setBinding(DataSourceConfiguracion, field);
        // Both columns are "Nombre", so the key and the text shown are the same: the configuration
        // row holds the name itself. The style combo differs, with ID_TEMAS as its key. Without a
        // data module the combo is bound but has no list.
        if (list)
            combo->setListSource(list, QStringLiteral("Nombre"), QStringLiteral("Nombre"));
        return combo;
    };
    ComboProvincia = lookup(QStringLiteral("Provincia"), dm ? dm->QueryProvincias : nullptr);
    ComboPais = lookup(QStringLiteral("Pais"), dm ? dm->QueryPaises : nullptr);
    form->addRow(QStringLiteral("Provincia:"), ComboProvincia);
    form->addRow(QStringLiteral("País:"), ComboPais);
    // The provinces offered are those of the company's country, also after choosing another one.
    connect(ComboPais, &QComboBox::activated, this, &TFormConfiguracion::ShowProvincias);
    DBEditNIF = edit(QStringLiteral("NIF"), box);
    DBEditNIFButton = new QToolButton(box);
    DBEditNIFButton->setObjectName(QStringLiteral("DBEditNIFButton"));
    DBEditNIFButton->setText(QStringLiteral("..."));
    qv::ui::setButtonPicture(DBEditNIFButton, qv::ui::ButtonPicture::Validar);
    LabelNIF = new QLabel(QStringLiteral("NIF:"), box);
    LabelNIF->setObjectName(QStringLiteral("LabelNIF"));
    // row() moves the editor and its button into one container, so both stand behind the label.
    form->addRow(LabelNIF, row(box, {DBEditNIF, DBEditNIFButton}));
    // Sent on Enter and when the editor loses the focus, so the handler sees a finished number and
    // not each key typed.
    connect(DBEditNIF, &QLineEdit::editingFinished, this, &TFormConfiguracion::DBEditNIFExit);
    connect(DBEditNIFButton, &QToolButton::clicked, this, &TFormConfiguracion::DBEditNIFPropertiesButtonClick);
    for (const auto &[field, caption] : {std::pair{"Telefono", "Teléfono:"}, {"Movil", "Móvil:"}, {"Fax", "Fax:"},
                                         {"Web", "Web:"}, {"Email", "E-mail:"}})
        form->addRow(QString::fromUtf8(caption), edit(QString::fromLatin1(field), box));
    DBEditNumeroCuenta = new DBMemo(box);
    DBEditNumeroCuenta->setObjectName(QStringLiteral("DBEditNumeroCuenta"));
    DBEditNumeroCuenta->setBinding(DataSourceConfiguracion, QStringLiteral("NumeroCuenta"));
    DBMemoBIC = new DBMemo(box);
    DBMemoBIC->setObjectName(QStringLiteral("DBMemoBIC"));
    DBMemoBIC->setBinding(DataSourceConfiguracion, QStringLiteral("BIC"));
    // One fixed height keeps the two memos level, as they stand side by side in a single row.
    for (DBMemo *memo : {DBEditNumeroCuenta, DBMemoBIC})
        memo->setFixedHeight(72);
    form->addRow(QStringLiteral("IBAN / BIC:"), row(box, {DBEditNumeroCuenta, DBMemoBIC}));
    connect(DBEditNumeroCuenta, &DBMemo::editingFinished, this, &TFormConfiguracion::DBEditNumeroCuentaExit);
    form->addRow(QStringLiteral("Sufijo SEPA:"), edit(QStringLiteral("Sufijo"), box));
    return box;
}

// Builds the tax group: rates, surcharges, withholding, the names the taxes go by, series and
// activity code. Like buildEmpresa() it returns a box that the caller places.
QWidget *TFormConfiguracion::buildImpuestos()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = group(QStringLiteral("Impuestos"), nullptr, form);
    LabelIVA = new QLabel(QStringLiteral("IVA"), box);
    LabelIVA->setObjectName(QStringLiteral("LabelIVA"));
    QList<QWidget *> rates{LabelIVA};
    // General, reduced, super-reduced: the surcharges below follow the same order, so each
    // surcharge stands in the same sequence as the rate it belongs to. Change both lists together.
    for (const char *field : {"IVAGeneral", "IVAReducido", "IVASuperReducido"})
        rates << edit(QString::fromLatin1(field), box);
    form->addRow(QStringLiteral("Tipos:"), row(box, rates));
    QList<QWidget *> surcharges;
    for (const char *field : {"REGeneral", "REReducido", "RESuperReducido"})
        surcharges << edit(QString::fromLatin1(field), box);
    form->addRow(QStringLiteral("Recargo de equivalencia:"), row(box, surcharges));
    CheckConIRPF = check(QStringLiteral("ConIRPF"), QStringLiteral("Con IRPF:"), box);
    // Replaces the name "DBCheckConIRPF" given by check(), so a search by the derived name does
    // not find this box.
    CheckConIRPF->setObjectName(QStringLiteral("CheckConIRPF"));
    form->addRow(row(box, {CheckConIRPF, edit(QStringLiteral("IRPF"), box)}));
    form->addRow(check(QStringLiteral("ConRE"), QStringLiteral("Con recargo equiv. (RE)"), box));
    form->addRow(check(QStringLiteral("CalcularIRPFGlobal"), QStringLiteral("Aplicar IRPF al Total"), box));
    // Builds a combo for one of the configurable tax names. All four share the handler connected
    // here, so a change of any of them runs the same code.
    const auto labelCombo = [&](const QString &field, const QStringList &choices) {
        auto *combo = new DBComboBox(choices, box);
        combo->setObjectName(QStringLiteral("Combo") + field);
        combo->setBinding(DataSourceConfiguracion, field);
        connect(combo, &QComboBox::activated, this, &TFormConfiguracion::cxDBComboBoxIVAPropertiesChange);
        return combo;
    };
    ComboEtiquetaNIF = labelCombo(QStringLiteral("EtiquetaNIF"), {QStringLiteral("CUIT"), QStringLiteral("IGV"),
                                  QStringLiteral("NIF"), QStringLiteral("NIT"), QStringLiteral("RFC"),
                                  QStringLiteral("RIF"), QStringLiteral("RUC"), QStringLiteral("RUT")});
    cxDBComboBoxIVA = labelCombo(QStringLiteral("EtiquetaIVA"), {QStringLiteral("IGIC"), QStringLiteral("IPSI"),
                                 QStringLiteral("ITE"), QStringLiteral("IVA"), QStringLiteral("MwSt"),
                                 QStringLiteral("TVA"), QStringLiteral("VAT")});
    // The helper has just named it "ComboEtiquetaIVA"; this line gives it the name of its member
    // instead. The other three keep the derived one.
    cxDBComboBoxIVA->setObjectName(QStringLiteral("cxDBComboBoxIVA"));
    ComboEtiquetaIRPF = labelCombo(QStringLiteral("EtiquetaIRPF"), {QStringLiteral("IRPF")});
    ComboEtiquetaLote = labelCombo(QStringLiteral("EtiquetaLote"), {QStringLiteral("Fecha"), QStringLiteral("Garantía"),
                                   QStringLiteral("Lote"), QStringLiteral("Nº Serie"), QStringLiteral("Trazabilidad")});
    form->addRow(QStringLiteral("Identificación fiscal:"), ComboEtiquetaNIF);
    form->addRow(QStringLiteral("Impuesto general:"), cxDBComboBoxIVA);
    form->addRow(QStringLiteral("Retención:"), ComboEtiquetaIRPF);
    form->addRow(QStringLiteral("Trazabilidad:"), ComboEtiquetaLote);
    form->addRow(check(QStringLiteral("IVAPorDefecto"), QStringLiteral("Asignar IVA por defecto"), box));
    auto *series = new DBMemo(box);
    series->setObjectName(QStringLiteral("DBMemoSeries"));
    series->setBinding(DataSourceConfiguracion, QStringLiteral("Series"));
    series->setFixedHeight(60);
    form->addRow(QStringLiteral("Series:"), series);
    form->addRow(QStringLiteral("Registro Mercantil:"), edit(QStringLiteral("RegistroMercantil"), box));
    // This is the CodeComboBox of qv::forms, brought in by the using declaration at the top, not
    // the class of the same name in qv::configuracion. Each choice pairs a digit with the caption
    // that starts with it, such as "4" with "4. Actividades profesionales de carácter artístico o
    // deportivo".
    auto *tipoIAE = new CodeComboBox(
        {{QStringLiteral("1"), QStringLiteral("1. Actividades empresariales de carácter mercantil")},
         {QStringLiteral("2"), QStringLiteral("2. Actividades agrícolas y ganaderas")},
         {QStringLiteral("3"), QStringLiteral("3. Otras actividades empresariales de carácter no mercantil")},
         {QStringLiteral("4"), QStringLiteral("4. Actividades profesionales de carácter artístico o deportivo")},
         {QStringLiteral("5"), QStringLiteral("5. Restantes actividades profesionales")}},
        box);
    tipoIAE->setObjectName(QStringLiteral("ComboTipoIAE"));
    tipoIAE->setBinding(DataSourceConfiguracion, QStringLiteral("TipoIAE"));
    form->addRow(QStringLiteral("IAE / epígrafe:"), row(box, {tipoIAE, edit(QStringLiteral("IAE"), box)}));
    cxButtonAvanzado = button(QStringLiteral("cxButtonAvanzado"), QStringLiteral("Avanzado.."), box);
    qv::ui::setButtonPicture(cxButtonAvanzado, qv::ui::ButtonPicture::Avanzado);
    connect(cxButtonAvanzado, &QPushButton::clicked, this, &TFormConfiguracion::cxButtonAvanzadoClick);
    form->addRow(cxButtonAvanzado);
    return box;
}

// Builds the page for the mail texts. Each of the three tabs holds just its subject; below them
// stands a single body memo for all three, with the column given by bodyColumn().
QWidget *TFormConfiguracion::buildComercio()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    PageControlEmail = new QTabWidget(page);
    PageControlEmail->setObjectName(QStringLiteral("PageControlEmail"));
    // The order is tied to bodyColumn(), which goes by tab index: "Facturas" is tab 1 and its body
    // is EmailCuerpoFactura. A tab inserted between these needs a matching case there.
    const std::pair<const char *, const char *> pages[] = {{"Estándar", "EmailAsunto"},
                                                           {"Facturas", "EmailAsuntoFactura"},
                                                           {"Presupuestos", "EmailAsuntoPresupuesto"}};
    for (const auto &[caption, subject] : pages) {
        auto *sub = new QWidget(PageControlEmail);
        auto *form = new QFormLayout(sub);
        form->addRow(QStringLiteral("Asunto:"), edit(QString::fromLatin1(subject), sub));
        PageControlEmail->addTab(sub, QString::fromUtf8(caption));
    }
    layout->addWidget(PageControlEmail);
    cxRadioButtonHTML = new QRadioButton(QStringLiteral("HTML"), page);
    cxRadioButtonHTML->setObjectName(QStringLiteral("cxRadioButtonHTML"));
    cxRadioButtonText = new QRadioButton(QStringLiteral("Texto"), page);
    cxRadioButtonText->setObjectName(QStringLiteral("cxRadioButtonText"));
    // The page starts in text mode, in line with the visible memo and the hidden panel below. Both
    // buttons have the same parent, so checking one unchecks the other.
    cxRadioButtonText->setChecked(true);
    auto *modes = new QHBoxLayout;
    modes->addWidget(cxRadioButtonHTML);
    modes->addWidget(cxRadioButtonText);
    modes->addStretch();
    layout->addLayout(modes);
    cxDBMemoCuerpo = new DBMemo(page);
    cxDBMemoCuerpo->setObjectName(QStringLiteral("cxDBMemoCuerpo"));
    // Tab 0 is the current one at this point, so the memo starts with the column of the standard
    // text.
    cxDBMemoCuerpo->setBinding(DataSourceConfiguracion, bodyColumn(0));
    layout->addWidget(cxDBMemoCuerpo, 1);
    PanelHTML = new QWidget(page);
    PanelHTML->setObjectName(QStringLiteral("PanelHTML"));
    auto *panel = new QVBoxLayout(PanelHTML);
    panel->setContentsMargins(0, 0, 0, 0);
    // Memo and panel have the same stretch in the layout. A hidden widget takes no room, so the
    // one on show gets the full height.
    PanelHTML->hide();
    layout->addWidget(PanelHTML, 1);
    // clicked is sent for the user's action and not for setChecked(), so checking a button from
    // code does not run these handlers.
    connect(cxRadioButtonHTML, &QRadioButton::clicked, this, &TFormConfiguracion::cxRadioButtonHTMLClick);
    connect(cxRadioButtonText, &QRadioButton::clicked, this, &TFormConfiguracion::cxRadioButtonTextClick);
    // The signal arrives when the tab has already changed, so the page being left has to come from
    // m_emailPage. Going from tab 0 to tab 1, with m_emailPage still 0, runs
    // PageControlEmailPageChanging(0) and then PageControlEmailChange(1). Connected after the
    // three tabs are added, so adding them does not trigger it.
    connect(PageControlEmail, &QTabWidget::currentChanged, this, [this](int index) {
        PageControlEmailPageChanging(m_emailPage);
        PageControlEmailChange(index);
    });
    return page;
}

// Builds the page for electronic invoices in two groups: the signing certificate with the
// signature's details, and the invoice register with its state.
QWidget *TFormConfiguracion::buildFactura()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QFormLayout *form = nullptr;
    QGroupBox *box = group(QStringLiteral("Configuración"), page, form);
    EditFirmaCertificado = edit(QStringLiteral("FirmaCertificado"), box);
    // The column is shown but cannot be typed into; the button beside it runs AbrirCertificado().
    EditFirmaCertificado->setReadOnly(true);
    ButtonAbrirCertificado = button(QStringLiteral("ButtonAbrirCertificado"), QStringLiteral("&Abrir"), box, qv::ui::commandIcon(QStringLiteral("document-open")));
    connect(ButtonAbrirCertificado, &QPushButton::clicked, this, &TFormConfiguracion::AbrirCertificado);
    form->addRow(QStringLiteral("Certificado:"), row(box, {EditFirmaCertificado, ButtonAbrirCertificado}));
    cxEditFirmaPassword = new SecretEdit(box);
    cxEditFirmaPassword->setObjectName(QStringLiteral("cxEditFirmaPassword"));
    // A SecretEdit takes its column through setColumn(), not setBinding(). The call also shows the
    // stored password at once, masked, and from then on each edit goes into the row encrypted.
    cxEditFirmaPassword->setColumn(DataSourceConfiguracion, QStringLiteral("FirmaCertificadoPassword"));
    form->addRow(QStringLiteral("Contraseña:"), cxEditFirmaPassword);
    for (const auto &[field, caption] :
         {std::pair{"FirmaCampo", "Campo firma:"}, {"FirmaRazon", "Razón:"}, {"FirmaLocalizacion", "Localización:"},
          {"FirmaContacto", "Contacto:"}, {"FirmaNombre", "Nombre:"}, {"FirmaApellidos", "Apellidos:"}})
        form->addRow(QString::fromUtf8(caption), edit(QString::fromLatin1(field), box));
    layout->addWidget(box);

    // The tax register: switched on by the system "VERI*FACTU" from the given date and time.
    QGroupBox *registro = group(QStringLiteral("Registro de facturación (VERI*FACTU)"), page, form);
    registro->setObjectName(QStringLiteral("GroupVeriFactu"));
    // The empty first choice lets the user leave the register without a system.
    ComboRRSIF = new DBComboBox({QString(), QStringLiteral("VERI*FACTU")}, registro);
    ComboRRSIF->setObjectName(QStringLiteral("ComboRRSIF"));
    ComboRRSIF->setBinding(DataSourceConfiguracion, QStringLiteral("RRSIF"));
    form->addRow(QStringLiteral("Sistema:"), ComboRRSIF);
    EditVeriFactuActivo = new DBDateEdit(true, registro);
    EditVeriFactuActivo->setObjectName(QStringLiteral("EditVeriFactuActivo"));
    EditVeriFactuActivo->setBinding(DataSourceConfiguracion, QStringLiteral("VeriFactuActivo"));
    form->addRow(QStringLiteral("Activo desde:"), EditVeriFactuActivo);
    // A plain line edit with no binding: its text is not a column of the configuration row and has
    // to be set by code.
    EditInstalacion = new QLineEdit(registro);
    EditInstalacion->setObjectName(QStringLiteral("EditInstalacion"));
    EditInstalacion->setReadOnly(true);
    form->addRow(QStringLiteral("Instalación:"), EditInstalacion);
    LabelEstadoVeriFactu = new QLabel(registro);
    LabelEstadoVeriFactu->setObjectName(QStringLiteral("LabelEstadoVeriFactu"));
    // The state text may be longer than the column is wide; wrapping keeps it from stretching the
    // page.
    LabelEstadoVeriFactu->setWordWrap(true);
    form->addRow(QStringLiteral("Estado:"), LabelEstadoVeriFactu);
    // The state depends on the system as well as on the starting date, so a change of either one
    // shows it again.
    connect(ComboRRSIF, &QComboBox::activated, this, &TFormConfiguracion::ShowVeriFactuState);
    connect(EditVeriFactuActivo, &QLineEdit::editingFinished, this, &TFormConfiguracion::ShowVeriFactuState);
    layout->addWidget(registro);
    // Spare height goes below the groups instead of pulling them apart.
    layout->addStretch();
    return page;
}

// Builds the page of program settings: decimals, language, general switches, mail and PDF. form is
// reused for each group, so every group is filled before the next one is made.
QWidget *TFormConfiguracion::buildSistema()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QFormLayout *form = nullptr;
    QGroupBox *decimales = group(QStringLiteral("Decimales"), page, form);
    form->addRow(QStringLiteral("Moneda:"), edit(QStringLiteral("DecimalesMoneda"), decimales));
    form->addRow(QStringLiteral("Total moneda:"), edit(QStringLiteral("DecimalesTotalMoneda"), decimales));
    layout->addWidget(decimales);

    QGroupBox *idioma = group(QStringLiteral("Idioma"), page, form);
    TDataModuleMain *dm = TDataModuleMain::instance();
    // The list is taken once, here, which is why the constructor reads the translations before it
    // builds the pages. Without a data module the combo is empty.
    cxDBComboBoxIdioma = new DBComboBox(dm ? dm->OfferedLanguages() : QStringList(), idioma);
    cxDBComboBoxIdioma->setObjectName(QStringLiteral("cxDBComboBoxIdioma"));
    cxDBComboBoxIdioma->setBinding(DataSourceConfiguracion, QStringLiteral("Idioma"));
    connect(cxDBComboBoxIdioma, &QComboBox::activated, this, &TFormConfiguracion::cxDBComboBoxIdiomaPropertiesChange);
    form->addRow(cxDBComboBoxIdioma);
    layout->addWidget(idioma);

    QGroupBox *base = group(QStringLiteral("Base de datos"), page, form);
    // Each entry is a column of the configuration row and its caption, and becomes a check box on
    // a row of its own. A new switch needs just an entry here and a column of that name.
    const std::pair<const char *, const char *> switches[] = {
        {"VerTodos", "Ver todos los registros al abrir"}, {"MaximizarVentanas", "Maximizar ventanas"},
        {"VerDetalles", "Ver detalles de los documentos"}, {"NoListaProductos", "Sin lista de productos en las líneas"},
        {"UsarRTF", "Texto enriquecido ilimitado en productos"}, {"RTFPlano", "Texto sin formato"},
        {"DesactivarDics", "Desactivar diccionarios"}, {"NoExportar", "No permitir exportar"},
        {"NoVistaPrevia", "Imprimir sin vista previa"}, {"Touch", "Listas táctiles"},
        {"GenerarBorrador", "Facturas automáticas como borrador"}, {"OtrasCantidades", "Otras cantidades"}};
    for (const auto &[field, caption] : switches)
        form->addRow(check(QString::fromLatin1(field), QString::fromUtf8(caption), base));
    layout->addWidget(base);
    // The mail settings are a box of their own, returned without a parent and taken over by this
    // layout.
    layout->addWidget(buildCorreo());

    QGroupBox *pdf = group(QStringLiteral("Opciones PDF"), page, form);
    form->addRow(QStringLiteral("Excluir fuentes:"), edit(QStringLiteral("FuentesPDF"), pdf));
    layout->addWidget(pdf);
    return page;
}

// Builds the group for outgoing mail: sender, server, encryption and copies, with the login data
// in a nested box. The editors used elsewhere in the class are kept in members and renamed after
// them.
QWidget *TFormConfiguracion::buildCorreo()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = group(QStringLiteral("Configuración email"), nullptr, form);
    cxEditSMTPEmail = edit(QStringLiteral("SMTPEmail"), box);
    // edit() has named it "DBEditSMTPEmail"; the members of this group replace the derived name
    // with their own.
    cxEditSMTPEmail->setObjectName(QStringLiteral("cxEditSMTPEmail"));
    connect(cxEditSMTPEmail, &QLineEdit::editingFinished, this, &TFormConfiguracion::cxEditSMTPEmailPropertiesValidate);
    cxEditSMTPServidor = edit(QStringLiteral("SMTPServidor"), box);
    cxEditSMTPServidor->setObjectName(QStringLiteral("cxEditSMTPServidor"));
    cxEditSMTPPuerto = edit(QStringLiteral("SMTPPuerto"), box);
    cxEditSMTPPuerto->setObjectName(QStringLiteral("cxEditSMTPPuerto"));
    cxEditSMTPNombre = edit(QStringLiteral("SMTPNombre"), box);
    cxEditSMTPNombre->setObjectName(QStringLiteral("cxEditSMTPNombre"));
    // "SSL" and "TLS" are the same texts that smtpPresetFor() returns, for instance "TLS" with
    // port 587 for gmail.com, so keep the two in step. "OA2" is the choice that brings up the
    // token button below.
    cxEditSMTPTLS = new DBComboBox({QString(), QStringLiteral("SSL"), QStringLiteral("TLS"), QStringLiteral("OA2")}, box);
    cxEditSMTPTLS->setObjectName(QStringLiteral("cxEditSMTPTLS"));
    cxEditSMTPTLS->setBinding(DataSourceConfiguracion, QStringLiteral("SMTPTLS"));
    form->addRow(QStringLiteral("Email:"), cxEditSMTPEmail);
    form->addRow(QStringLiteral("Servidor / puerto:"), row(box, {cxEditSMTPServidor, cxEditSMTPPuerto}));
    form->addRow(QStringLiteral("Nombre:"), cxEditSMTPNombre);
    form->addRow(QStringLiteral("Conexión cifrada:"), cxEditSMTPTLS);
    form->addRow(QStringLiteral("CC:"), edit(QStringLiteral("SMTPEmailCC"), box));
    form->addRow(QStringLiteral("BCC:"), edit(QStringLiteral("SMTPEmailBCC"), box));
    form->addRow(check(QStringLiteral("SMTPConfirmacion"), QStringLiteral("Confirmación de lectura"), box));
    form->addRow(check(QStringLiteral("SMTPPrioridadAlta"), QStringLiteral("Prioridad alta"), box));
    cxEditSMTPNativo = check(QStringLiteral("SMTPNativo"), QStringLiteral("Deseo enviar mediante mi programa de correo,..."), box);
    cxEditSMTPNativo->setObjectName(QStringLiteral("cxEditSMTPNativo"));
    connect(cxEditSMTPNativo, &QCheckBox::clicked, this, &TFormConfiguracion::cxEditSMTPNativoClick);
    form->addRow(cxEditSMTPNativo);

    // A second layout variable, because rows are still added to the outer group after this one is
    // made: form must go on pointing to it.
    QFormLayout *auth = nullptr;
    QGroupBox *authBox = group(QStringLiteral("Mi correo requiere autentificación"), box, auth);
    cxEditSMTPUsuario = edit(QStringLiteral("SMTPUsuario"), authBox);
    cxEditSMTPUsuario->setObjectName(QStringLiteral("cxEditSMTPUsuario"));
    cxEditSMTPPassword = new SecretEdit(authBox);
    cxEditSMTPPassword->setObjectName(QStringLiteral("cxEditSMTPPassword"));
    cxEditSMTPPassword->setColumn(DataSourceConfiguracion, QStringLiteral("SMTPPassword"));
    // clicked is a signal of SecretEdit itself, sent on each mouse press in the field.
    connect(cxEditSMTPPassword, &SecretEdit::clicked, this, &TFormConfiguracion::cxEditSMTPPasswordClick);
    cxButtonGetToken = button(QStringLiteral("cxButtonGetToken"), QStringLiteral("Obtener token"), authBox, qv::ui::commandIcon(QStringLiteral("dialog-password")));
    // Hidden before it is placed in its row; the connection below shows it when "OA2" is chosen.
    cxButtonGetToken->hide();
    connect(cxButtonGetToken, &QPushButton::clicked, this, &TFormConfiguracion::cxButtonGetTokenClick);
    // Compares the SMTPTLS value of the row, not the text of the combo, so it relies on the new
    // choice being in the row by the time it runs. Choosing "SSL" after "OA2" hides the button
    // again.
    connect(cxEditSMTPTLS, &QComboBox::activated, this,
            [this] { cxButtonGetToken->setVisible(rowText(QStringLiteral("SMTPTLS")) == QLatin1String("OA2")); });
    auth->addRow(QStringLiteral("Usuario:"), cxEditSMTPUsuario);
    auth->addRow(QStringLiteral("Contraseña:"), row(authBox, {cxEditSMTPPassword, cxButtonGetToken}));
    form->addRow(authBox);
    return box;
}

// Builds the page for automatic backups: the interval, the folder and the date of the next copy,
// all bound to the configuration row.
QWidget *TFormConfiguracion::buildCopias()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QFormLayout *form = nullptr;
    QGroupBox *box = group(QStringLiteral("Realizar copias de seguridad automáticas"), page, form);
    form->addRow(QStringLiteral("Cada:"), edit(QStringLiteral("CopiasDias"), box));
    form->addRow(QStringLiteral("Guardar las copias en:"), edit(QStringLiteral("CopiasRuta"), box));
    // Not kept in a member: the parent owns it, and other code can reach it by its object name.
    auto *fecha = new DBDateEdit(false, box);
    fecha->setObjectName(QStringLiteral("DBEditCopiasFecha"));
    fecha->setBinding(DataSourceConfiguracion, QStringLiteral("CopiasFecha"));
    form->addRow(QStringLiteral("Próxima copia:"), fecha);
    layout->addWidget(box);
    layout->addStretch();
    return page;
}

// Builds the page for the look of the program: background picture, headers, style and native
// editors.
QWidget *TFormConfiguracion::buildApariencia()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    QFormLayout *form = nullptr;
    QGroupBox *imagenes = group(QStringLiteral("Imágenes"), page, form);
    ImageFondo = new DBImage(imagenes);
    ImageFondo->setObjectName(QStringLiteral("ImageFondo"));
    ImageFondo->setMinimumSize(160, 80);
    ImageFondo->setBinding(DataSourceConfiguracion, QStringLiteral("ImagenFondo"));
    form->addRow(QStringLiteral("Fondo:"), ImageFondo);
    // Same column as the binding of ImageFondo, so the buttons act on the picture shown above
    // them.
    form->addRow(pictureButtons(ImageFondo, QStringLiteral("ImagenFondo"), imagenes));
    layout->addWidget(imagenes);
    layout->addWidget(buildCabeceras());

    QGroupBox *general = group(QStringLiteral("Apariencia general"), page, form);
    cxDBComboBoxEstilo = new DBLookupComboBox(general);
    cxDBComboBoxEstilo->setObjectName(QStringLiteral("cxDBComboBoxEstilo"));
    // Limits the user to the themes in the list; a typed name would have no ID_TEMAS to store.
    cxDBComboBoxEstilo->setEditable(false);
    cxDBComboBoxEstilo->setBinding(DataSourceConfiguracion, QStringLiteral("Apariencia"));
    // The query is made when there is a connection; without one the combo keeps its binding and
    // has no list.
    if (QueryTemas)
        cxDBComboBoxEstilo->setListSource(QueryTemas, QStringLiteral("ID_TEMAS"), QStringLiteral("Nombre"));
    connect(cxDBComboBoxEstilo, &QComboBox::activated, this, &TFormConfiguracion::cxDBComboBoxEstiloPropertiesChange);
    form->addRow(QStringLiteral("Estilo:"), cxDBComboBoxEstilo);
    CheckAparienciaNativa = check(QStringLiteral("AparienciaNativa"), QStringLiteral("Usar editores nativos"), general);
    form->addRow(CheckAparienciaNativa);
    layout->addWidget(general);
    layout->addStretch();
    return page;
}

// Builds the header group: two colours, height, text position and font. The box is returned
// without a parent for buildApariencia() to place.
QWidget *TFormConfiguracion::buildCabeceras()
{
    QFormLayout *form = nullptr;
    QGroupBox *box = group(QStringLiteral("Cabeceras"), nullptr, form);
    ButtonColorCabeceraA = button(QStringLiteral("ButtonColorCabeceraA"), QStringLiteral("Ninguno"), box, qv::ui::commandIcon(QStringLiteral("preferences-desktop-theme")));
    ButtonColorCabeceraB = button(QStringLiteral("ButtonColorCabeceraB"), QStringLiteral("Ninguno"), box, qv::ui::commandIcon(QStringLiteral("preferences-desktop-theme")));
    // Both colour buttons share one handler, and the column name passed in tells it which colour
    // is meant.
    connect(ButtonColorCabeceraA, &QPushButton::clicked, this,
            [this] { ButtonColorCabeceraClick(QStringLiteral("ColorCabeceraA")); });
    connect(ButtonColorCabeceraB, &QPushButton::clicked, this,
            [this] { ButtonColorCabeceraClick(QStringLiteral("ColorCabeceraB")); });
    form->addRow(QStringLiteral("Color A:"), ButtonColorCabeceraA);
    form->addRow(QStringLiteral("Color B:"), ButtonColorCabeceraB);
    form->addRow(QStringLiteral("Altura:"), edit(QStringLiteral("ImagenFondoHeight"), box));
    // Left comes first and top second, to match the "(x, y)" of the label.
    form->addRow(QStringLiteral("Alineación (x, y):"),
                 row(box, {edit(QStringLiteral("FuenteCabeceraLeft"), box), edit(QStringLiteral("FuenteCabeceraTop"), box)}));
    LabelFuente = new QLabel(QStringLiteral("Fuente"), box);
    LabelFuente->setObjectName(QStringLiteral("LabelFuente"));
    auto *fuente = button(QStringLiteral("ButtonFuente"), QStringLiteral("Fuente"), box, qv::ui::commandIcon(QStringLiteral("preferences-desktop-font")));
    auto *color = button(QStringLiteral("ButtonColor"), QStringLiteral("Color"), box, qv::ui::commandIcon(QStringLiteral("preferences-desktop-theme")));
    // These two buttons are local variables because the box owns them; LabelFuente is a member, so
    // other methods can reach the label they stand beside.
    connect(fuente, &QPushButton::clicked, this, &TFormConfiguracion::ButtonFuenteClick);
    connect(color, &QPushButton::clicked, this, &TFormConfiguracion::ButtonColorClick);
    form->addRow(row(box, {LabelFuente, fuente, color}));
    return box;
}

QWidget *TFormConfiguracion::buildCampos()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    // The field definitions are read as the editor is made: without a database there are none.
    if (!dm || !dm->Connection || !dm->Connection->isOpen())
        return new QWidget;
    // The editor's service keeps a reference to this connection, so the connection object must
    // outlive the dialog. The editor has no parent here and gets one when it is added as a tab.
    auto *editor = new qv::campos::TCamposEditor(*dm->Connection);
    editor->setObjectName(QStringLiteral("TCamposEditor"));
    return editor;
}

// Maps a tab of PageControlEmail to the column of its body text: 1 gives EmailCuerpoFactura and 2
// EmailCuerpoPresupuesto. Tab 0 falls under the default, as does any other index, -1 for no tab
// included, so the result is never empty.
QString TFormConfiguracion::bodyColumn(int subPage)
{
    switch (subPage) {
    case 1:
        return QStringLiteral("EmailCuerpoFactura");
    case 2:
        return QStringLiteral("EmailCuerpoPresupuesto");
    default:
        return QStringLiteral("EmailCuerpo");
    }
}
