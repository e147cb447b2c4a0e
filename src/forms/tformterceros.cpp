/*
 * Builds the shared editor for a party: identity, contact, invoicing terms, notes, a map and
 * attached documents. The constructor makes the first pages, and addTrailingPages must run before
 * the form is shown, because FormShow uses the documents tab it creates. FormShow fills defaults
 * for a new record, clears old marks and hooks the pages, after which pageShown starts the map
 * when its page is opened. The tax number and the bank account are checked when their fields are
 * left, and the result shows mainly as a mark on the field.
 */
#include "forms/tformterceros.h"

#include "core/datamodulemain.h"
#include "forms/bankaccountcheck.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/formhelpers.h"
#include "forms/dblookupcombo.h"
#include "forms/base/dbeditors.h"
#include "forms/documentstab.h"
#include "forms/editorkit.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/ini/deploysettings.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/layoutcontrol.h"
#include "taxregister/nif.h"
#include "taxregister/tqverifactu.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>
#include <QWebEngineView>

namespace {

// A NIF is typed in capitals.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Rewrites the text in place, so small letters turn into capitals as they are typed. Returning
    // Acceptable for everything means that no input is refused; whether the number is right is
    // left to CheckNIF.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// The caller names the key field shown as code and says whether the tax number is forced to
// capitals. The pages made here come first; map, documents and close buttons wait for
// addTrailingPages.
TFormTerceros::TFormTerceros(QWidget *owner, const QString &keyField, bool nifUpperCase)
    : TQDBForm(owner)
{
    qv::forms::addMasterSource(*this);
    TDataModuleMain &dm = qv::forms::dm();
    pageGeneral = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupGeneral"), QStringLiteral("Datos generales"));
    // Two columns: who the party is and where, then how to reach it and how it is invoiced.
    auto *columns = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupColumnas"), QString(),
                                              qv::ui::LayoutGroup::Kind::Row, pageGeneral);
    auto *identity = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupIdentidad"), QString(),
                                               qv::ui::LayoutGroup::Kind::Plain, columns);
    auto *contact = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupContacto"), QString(),
                                              qv::ui::LayoutGroup::Kind::Plain, columns);
    qv::forms::addEdit(*this, keyField, QStringLiteral("Código:"), identity);
    qv::forms::addEdit(*this, QStringLiteral("Nombre"), QStringLiteral("Nombre fiscal:"), identity);
    qv::forms::addEdit(*this, QStringLiteral("NombreComercial"), QStringLiteral("Nombre comercial:"), identity);

    auto *nifBox = new QWidget;
    auto *nifRow = new QHBoxLayout(nifBox);
    nifRow->setContentsMargins(0, 0, 0, 0);
    EditNIF = new qv::forms::DBEdit(nifBox);
    EditNIF->setObjectName(QStringLiteral("EditNIF"));
    EditNIF->setBinding(dataSourceMaster(), QStringLiteral("NIF"));
    if (nifUpperCase)
        EditNIF->setValidator(new UpperCaseValidator(EditNIF));
    ButtonNIF = new QPushButton(QStringLiteral("…"), nifBox);
    ButtonNIF->setObjectName(QStringLiteral("ButtonNIF"));
    qv::ui::setButtonPicture(ButtonNIF, qv::ui::ButtonPicture::Validar);
    nifRow->addWidget(EditNIF, 1);
    nifRow->addWidget(ButtonNIF);
    dxLayoutControl->addItem(QStringLiteral("LayoutEditNIF"), QStringLiteral("NIF:"), nifBox, identity);
    // Leaving the field checks quietly, while the button asks for the result in words.
    connect(EditNIF, &QLineEdit::editingFinished, this, [this] { CheckNIF(false); });
    connect(ButtonNIF, &QPushButton::clicked, this, [this] { CheckNIF(true); });

    qv::forms::addEdit(*this, QStringLiteral("Direccion"), QStringLiteral("Dirección:"), identity);
    qv::forms::addEdit(*this, QStringLiteral("CodigoPostal"), QStringLiteral("CP:"), identity);
    qv::forms::addEdit(*this, QStringLiteral("Ciudad"), QStringLiteral("Ciudad:"), identity);
    ComboProvincia = qv::forms::addLookup(*this, QStringLiteral("Provincia"), QStringLiteral("Prov.:"), dm.QueryProvincias,
                                          QStringLiteral("Nombre"), QStringLiteral("Nombre"), identity);
    ComboPais = qv::forms::addLookup(*this, QStringLiteral("Pais"), QStringLiteral("País:"), dm.QueryPaises,
                                     QStringLiteral("Nombre"), QStringLiteral("Nombre"), identity);
    ComboPais->setMovesLookup(true);
    for (const auto &[field, caption] : {std::pair{"Telefono", "Teléfono:"}, std::pair{"Movil", "Móvil:"}, std::pair{"Fax", "Fax:"}})
        qv::forms::addEdit(*this, QString::fromLatin1(field), QString::fromUtf8(caption), contact);
    qv::forms::addMailEdit(*this, QStringLiteral("Email"), QStringLiteral("Email:"), contact);
    qv::forms::addMailEdit(*this, QStringLiteral("Web"), QStringLiteral("Web:"), contact);
    qv::forms::addEdit(*this, QStringLiteral("Contacto"), QStringLiteral("Contacto:"), contact);

    groupFacturacion = dxLayoutControl->addGroup(QStringLiteral("dxLayoutGroupFacturacion"), QStringLiteral("Condiciones de facturación"),
                                                 qv::ui::LayoutGroup::Kind::Box, contact);
    qv::forms::addLookup(*this, QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Forma de pago:"), dm.QueryFormasPago,
                         QStringLiteral("ID_FORMAS_PAGO"), QStringLiteral("Nombre"), groupFacturacion);
    qv::forms::addEdit(*this, QStringLiteral("Entidad"), QStringLiteral("Banco:"), groupFacturacion);
    MemoNumeroCuenta = qv::forms::addMemo(*this, QStringLiteral("NumeroCuenta"), QStringLiteral("IBAN / BIC:"), groupFacturacion);
    MemoNumeroCuenta->setMaximumHeight(60);
    // Has to exist before the form is shown, since CheckCuenta uses it without a test.
    m_accountCheck = new qv::forms::BankAccountCheck(MemoNumeroCuenta, dataSourceMaster(), this);
    connect(MemoNumeroCuenta, &qv::forms::DBMemo::editingFinished, this, [this] { CheckCuenta(true); });
    qv::forms::addEdit(*this, QStringLiteral("BIC"), QStringLiteral("BIC:"), groupFacturacion);

    pageAdicional = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupAdicional"), QStringLiteral("Datos adicionales"));
    qv::forms::addMemo(*this, QStringLiteral("Observaciones"), QStringLiteral("Observaciones:"), pageAdicional);
}

// Kept apart from the constructor so that other pages can be added between the two and come before
// the map.
void TFormTerceros::addTrailingPages()
{
    qv::ui::LayoutGroup *mapa = qv::forms::addPage(*this, QStringLiteral("dxLayoutGroupMapa"), QStringLiteral("Mapa"));
    m_mapPanel = new QWidget;
    m_mapPanel->setObjectName(QStringLiteral("PanelMapa"));
    // Giving the panel as parent installs the layout on it, which is why the pointer is not kept
    // and layout() finds it afterwards. The panel stays empty until its page is first opened.
    new QVBoxLayout(m_mapPanel);
    m_mapPanel->layout()->setContentsMargins(0, 0, 0, 0);
    dxLayoutControl->addItem(QStringLiteral("LayoutPanelMapa"), QString(), m_mapPanel, mapa);
    Documentos = new qv::forms::DocumentsTab(*this);
    qv::forms::addCloseButtons(*this);
}

// Gives an empty string when there is no data set, no open record or no such field, so callers
// need no tests of their own.
QString TFormTerceros::recordText(const QString &field) const
{
    const qv::data::DataSet *record = dataSourceMaster()->dataSet();
    const qv::data::Field *f = record && record->isActive() ? record->findField(field) : nullptr;
    return f ? f->asString() : QString();
}

void TFormTerceros::CheckNIF(bool bShowResult)
{
    // Cleared first, so each early return below leaves the field unmarked.
    qv::forms::markWrong(EditNIF, false);
    // Only Spanish parties are checked. Case and outer blanks do not matter, so " españa " passes,
    // but a record with an empty country is left unchecked.
    if (recordText(QStringLiteral("Pais")).trimmed().compare(QStringLiteral("España"), Qt::CaseInsensitive) != 0)
        return;
    TDataModuleMain &dm = qv::forms::dm();
    // With no qVeriFactu object only the syntax can be judged; the mark is then the whole answer
    // and no message appears, even from the button.
    if (!dm.qVeriFactu) {
        qv::forms::markWrong(EditNIF, !verifactu::ValidarSintaxisNIF(EditNIF->text()));
        return;
    }
    // The number comes from the edit box, so it is the one on screen, while the name comes from
    // the record.
    const TQVeriFactu::ComprobacionNIF check = dm.qVeriFactu->ComprobarNIF(EditNIF->text(), recordText(QStringLiteral("Nombre")));
    qv::forms::markWrong(EditNIF, check.erroneo());
    // A question the agency could not be asked is said, so that the plain colour is not taken
    // for the agency's word.
    if (bShowResult || check.estado == TQVeriFactu::ComprobacionNIF::Estado::SinRespuesta)
        dm.qShowMessage(check.texto);
}

// True after the user has edited the account, false when the form merely shows a record; the
// checker has a separate call for each case.
void TFormTerceros::CheckCuenta(bool bFill)
{
    if (bFill)
        m_accountCheck->left();
    else
        m_accountCheck->shown();
}

// Joins the address parts into one search text, such as "Calle Mayor 1, 28013, Madrid, Madrid,
// España". A missing part still keeps its place between commas.
QUrl TFormTerceros::mapUrl() const
{
    QStringList parts;
    for (const char *field : {"Direccion", "CodigoPostal", "Ciudad", "Provincia", "Pais"})
        parts << recordText(QString::fromLatin1(field));
    const QString base = qv::ini::DeploySettings::value(QStringLiteral("Services"), QStringLiteral("MapUrl"),
                                                        QStringLiteral("https://maps.google.com/maps"));
    // A configured address may already carry a query: one ending in "maps?z=5" goes on with "&q=",
    // one without a question mark with "?q=".
    const QString separator = base.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    // The search text is already encoded by NetEncode, and fromEncoded takes it as such, so it is
    // not encoded a second time.
    return QUrl::fromEncoded((base + separator + QStringLiteral("q=") + TDataModuleMain::NetEncode(parts.join(QStringLiteral(", "))))
                                 .toUtf8());
}

// Each name serves as both the record's field and the configuration key in FormShow, so an added
// name must exist in both.
QStringList TFormTerceros::newRecordDefaults() const
{
    return {QStringLiteral("Pais")};
}

void TFormTerceros::FormShow()
{
    TQDBForm::FormShow();
    qv::data::DataSet *record = dataSourceMaster()->dataSet();
    // Only a form opened with Tag 1 gets the configured defaults; other records keep their own
    // values.
    if (Tag() == 1 && record && record->isActive()) {
        record->edit();
        for (const QString &field : newRecordDefaults())
            record->setValue(field, qv::forms::dm().ConfigValue(field));
    }
    // Comes after the defaults, so that the lookup moves to a country that was just filled in.
    ComboPais->moveLookupToValue();
    // Removes the mark a previous record may have left; the tax number is not checked again until
    // the field is left or the button pressed.
    qv::forms::markWrong(EditNIF, false);
    CheckCuenta(false);
    Documentos->FormShow();
    qv::forms::hookPages(*this, [this](const QString &page) { pageShown(page); });
}

void TFormTerceros::pageShown(const QString &page)
{
    if (page == QLatin1String("dxLayoutGroupMapa")) {
        // The web view is made on the first visit to the map page, so a form whose map is never
        // opened does not create one. Later visits use it again.
        if (!m_map) {
            m_map = new QWebEngineView(m_mapPanel);
            m_map->setObjectName(QStringLiteral("WebBrowserMapa"));
            m_mapPanel->layout()->addWidget(m_map);
        }
        // Worked out on every visit, so the map follows changes made to the address in the
        // meantime.
        m_map->setUrl(mapUrl());
    } else if (page == qv::forms::DocumentsTab::pageName()) {
        Documentos->pageShown();
    }
}
