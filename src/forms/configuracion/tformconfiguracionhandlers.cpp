// What the configuration dialog does with the row: checks, presets, mail bodies, look and closing.
#include "forms/configuracion/tformconfiguracion.h"

#include "core/datamodulemain.h"
#include "core/mainwindowhost.h"
#include "core/services/bankhelpers.h"
#include "core/services/datasethelpers.h"
#include "core/services/tqemail.h"
#include "core/spelldictionaries.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/dbeditors.h"
#include "forms/base/formhelpers.h"
#include "forms/configuracion/mailpresets.h"
#include "forms/configuracion/secretedit.h"
#include "mail/tformhtmlmain.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/layoutcontrol.h"
#include "platform/ui/ribbon.h"
#include "taxregister/nif.h"
#include "taxregister/tqverifactu.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

using namespace qv::forms;

namespace {

// Position of the mail texts tab in PageControl. PageControlChange compares tab indexes with it,
// so it has to change if the tabs are put in another order.
constexpr int kComercioPage = 1;

// Marks a box whose content failed a check. Only the text role of its palette changes, and the
// normal colour is taken from the application's palette, so unmarking follows the look in use and
// not a remembered colour.
void setTextColor(QWidget *w, bool red)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Text, red ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    w->setPalette(p);
}

// Configuration rows keep colours as integers: blue, green and red from the high byte down.
QColor colorOfRow(int value)
{
    // The lowest byte is red: 33023 is 0x0080FF, which gives red 255, green 128 and blue 0, an
    // orange.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The inverse of colorOfRow: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. Alpha is
// not kept.
int rowOfColor(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

} // namespace

// Gives an invalid QVariant when there is no data set, it is not open or it has no such column. An
// invalid value reads as false through toBool(), so a missing flag counts as not set.
QVariant TFormConfiguracion::rowValue(const QString &field) const
{
    const qv::data::DataSet *row = DataSourceConfiguracion ? DataSourceConfiguracion->dataSet() : nullptr;
    const qv::data::Field *f = row && row->isActive() ? row->findField(field) : nullptr;
    return f ? f->value() : QVariant();
}

// The same lookup as rowValue, as text. A missing column and an empty one both give an empty
// string, so callers cannot tell them apart.
QString TFormConfiguracion::rowText(const QString &field) const
{
    const qv::data::DataSet *row = DataSourceConfiguracion ? DataSourceConfiguracion->dataSet() : nullptr;
    const qv::data::Field *f = row && row->isActive() ? row->findField(field) : nullptr;
    return f ? f->asString() : QString();
}

// A row being inserted counts as being edited too, as the first configuration of a new database
// would be.
bool TFormConfiguracion::rowEditing() const
{
    const qv::data::DataSet *row = DataSourceConfiguracion ? DataSourceConfiguracion->dataSet() : nullptr;
    return row && (row->state() == qv::data::DataSetState::Edit || row->state() == qv::data::DataSetState::Insert);
}

// Every write to the row from these handlers goes through here. It asks for edit mode first, so
// callers need not check the state, but it needs a data source with a data set behind it.
void TFormConfiguracion::setRow(const QString &field, const QVariant &value)
{
    DataSourceConfiguracion->edit();
    DataSourceConfiguracion->dataSet()->setValue(field, value);
}

void TFormConfiguracion::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown again. A second FormShow would take
    // values already edited for the ones to restore on cancel.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFormConfiguracion::FormShow()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    qv::data::DataSet *row = DataSourceConfiguracion ? DataSourceConfiguracion->dataSet() : nullptr;
    // Leaving here keeps m_prepared false, and done() then closes the dialog without posting or
    // cancelling anything.
    if (!dm || !row || !row->isActive())
        return;
    // What the main window does before the dialog shows: the look and the language to put back
    // on cancel, the row in edit mode.
    m_oldApariencia = rowText(QStringLiteral("Apariencia"));
    DataSourceConfiguracion->edit();
    m_oldIdioma = rowText(QStringLiteral("Idioma"));
    // From here on done() owes the row a post or a cancel.
    m_prepared = true;
    // These lists belong to the data module and may already be open, so only closed ones are
    // opened. It must come before the combos reload and before ShowProvincias, which moves within
    // the countries list only if it is active.
    for (qv::data::Query *lookup : {dm->QueryPaises, dm->QueryProvincias})
        if (lookup && !lookup->isActive())
            lookup->open();
    ComboPais->reloadList();
    ShowProvincias();
    ShowVeriFactuState();
    FilterStyles();
    dm->SetMainConfig(this, true);

    // A row being inserted gets its key here, fixed at 1 because there is a single configuration
    // row. It has no stored header font or colours to show yet.
    if (row->state() == qv::data::DataSetState::Insert)
        setRow(QStringLiteral("Codigo"), QStringLiteral("1"));
    else
        ShowHeaderFont();
    // A company already known by its name and NIF keeps its identity.
    if (!rowText(QStringLiteral("Nombre")).isEmpty() && !rowText(QStringLiteral("NIF")).isEmpty())
        for (QWidget *w : std::initializer_list<QWidget *>{DBEditNombre, DBEditNIF, DBEditNIFButton, ComboPais,
                                                           ComboProvincia, cxDBComboBoxIVA})
            w->setEnabled(false);
    // Only colours the accounts box: opening the dialog must not rewrite the BIC column.
    CheckCuentas(false);
    // The change handlers are called by hand so that the labels and the enabled boxes match the
    // stored row before the user touches anything.
    cxDBComboBoxIVAPropertiesChange();
    cxEditSMTPNativoClick();
    // Only the OA2 mode signs in with a token, so the button that fetches one is hidden for the
    // others.
    cxButtonGetToken->setVisible(rowText(QStringLiteral("SMTPTLS")) == QLatin1String("OA2"));
    for (auto *secret : {cxEditSMTPPassword, cxEditFirmaPassword})
        secret->showValue();
    PageControl->setCurrentIndex(0);
    // On a screen narrower than the dialog, maximizing keeps its edges within reach.
    if (screen() && screen()->availableGeometry().width() < width())
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Company and tax data

void TFormConfiguracion::ShowVeriFactuState()
{
    TDataModuleMain *dm = TDataModuleMain::instance();
    EditInstalacion->setText(dm ? dm->sIDInstalacion : QString());
    const QDateTime activo = DataSourceConfiguracion && DataSourceConfiguracion->dataSet()
        ? DataSourceConfiguracion->dataSet()->value(QStringLiteral("VeriFactuActivo")).toDateTime()
        : QDateTime();
    const QString desde = QLocale().toString(activo, QStringLiteral("dd/MM/yyyy HH:mm"));
    QString estado;
    // The cases go from the most basic one down: wrong system, no start date, then a date that is
    // either past or still to come. Only the last two need the date formatted above.
    if (rowText(QStringLiteral("RRSIF")) != QLatin1String("VERI*FACTU"))
        estado = qv::i18n::tr("Desactivado: el sistema no es VERI*FACTU.");
    else if (!activo.isValid() || activo.date().year() < 1900)
        estado = qv::i18n::tr("Desactivado: falta la fecha de activación.");
    else {
        // The register runs by the database server's clock, as the engine decides it.
        bool activado = activo <= QDateTime::currentDateTime();
        // The register's own answer replaces the comparison with this computer's clock. If asking
        // it throws, the local comparison stands and the dialog still opens.
        if (dm && dm->qVeriFactu) {
            try {
                activado = dm->qVeriFactu->VeriFactuActivado();
            } catch (const std::exception &) {
            }
        }
        estado = activado ? qv::i18n::tr("Activo desde el %1.").arg(desde) : qv::i18n::tr("Se activará el %1.").arg(desde);
        // The count of pending records is an extra: if it cannot be read, the exception leaves the
        // text as it was, with the activation date only.
        if (activado && dm && dm->qVeriFactu) {
            try {
                estado += u' ' + qv::i18n::tr("Registros pendientes de envío: %1.").arg(dm->qVeriFactu->ObtenerPendientes());
            } catch (const std::exception &) {
            }
        }
    }
    LabelEstadoVeriFactu->setText(estado);
}

void TFormConfiguracion::ShowProvincias()
{
    // The province list is the detail of the shared countries list: it follows that list's
    // current row, which must therefore be the company's country.
    TDataModuleMain *dm = TDataModuleMain::instance();
    const QString pais = rowText(QStringLiteral("Pais")).trimmed();
    // A blank country leaves the shared list on its current row.
    if (dm && dm->QueryPaises && dm->QueryPaises->isActive() && !pais.isEmpty())
        dm->QueryPaises->locate(QStringLiteral("Nombre"), {pais}, true);
    // Has to follow the locate above, or the combo would list the provinces of the previous
    // country.
    ComboProvincia->reloadList();
}

void TFormConfiguracion::CheckNIF(bool bShowResult)
{
    // The mark is cleared before anything else, so a NIF marked red earlier turns plain again when
    // the country is no longer Spain and the check stops below.
    setTextColor(DBEditNIF, false);
    if (rowText(QStringLiteral("Pais")).trimmed().compare(QStringLiteral("España"), Qt::CaseInsensitive) != 0)
        return;
    TDataModuleMain &dm = qv::forms::dm();
    // Without the register object only the form of the number can be checked, and the result is
    // shown by colour alone.
    if (!dm.qVeriFactu) {
        setTextColor(DBEditNIF, !verifactu::ValidarSintaxisNIF(DBEditNIF->text()));
        return;
    }
    // The number comes from the box and the name from the row, so the pair is checked with the NIF
    // as it stands on screen.
    const TQVeriFactu::ComprobacionNIF check = dm.qVeriFactu->ComprobarNIF(DBEditNIF->text(), rowText(QStringLiteral("Nombre")));
    setTextColor(DBEditNIF, check.erroneo());
    // A question the agency could not be asked is said, so that the plain colour is not taken
    // for the agency's word.
    if (bShowResult || check.estado == TQVeriFactu::ComprobacionNIF::Estado::SinRespuesta)
        dm.qShowMessage(check.texto);
}

void TFormConfiguracion::DBEditNIFExit()
{
    // Leaving the box checks quietly: a wrong number only turns red, and a message appears only if
    // no answer came back. The button next to the box passes true and shows the result whatever it
    // is.
    CheckNIF(false);
}

void TFormConfiguracion::DBEditNIFPropertiesButtonClick()
{
    CheckNIF(true);
}

void TFormConfiguracion::CheckCuentas(bool bFillBIC)
{
    // One account per line. Empty lines are dropped here, and lines holding only spaces are passed
    // over in the check below.
    const QStringList cuentas = DBEditNumeroCuenta->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    setTextColor(DBEditNumeroCuenta, false);
    // One bad IBAN marks the whole box and ends the method, so no BIC is looked up from a list
    // that is still wrong.
    for (const QString &cuenta : cuentas) {
        if (!cuenta.trimmed().isEmpty() && !qValidateIBAN(cuenta)) {
            setTextColor(DBEditNumeroCuenta, true);
            return;
        }
    }
    TDataModuleMain &dm = qv::forms::dm();
    if (!bFillBIC || cuentas.isEmpty() || !dm.Connection)
        return;
    // The list runs in step with the accounts: one without a known bank adds an empty entry, so
    // later codes keep their place. For accounts ES, DE, ES with both Spanish banks known, the
    // column gets the first code, an empty line and the second code.
    QStringList bics;
    bool found = false;
    for (const QString &cuenta : cuentas) {
        // The bank list holds Spanish banks: another country's bank code could match one by chance.
        QString bic;
        if (RemoveEspecialChars(cuenta).toUpper().startsWith(QLatin1String("ES")))
            bic = qGetSWIFT(cuenta, [&](const QString &bank) { return BicOfBank(*dm.Connection, bank); }).trimmed();
        found = found || !bic.isEmpty();
        bics << bic;
    }
    // If no bank was found the column is left alone, so codes typed by hand are not wiped by a
    // list of empty lines.
    if (found)
        setRow(QStringLiteral("BIC"), bics.join(QLatin1Char('\n')));
}

void TFormConfiguracion::DBEditNumeroCuentaExit()
{
    CheckCuentas(true);
}

// The captions use the company's own tax names from the row, not fixed words. FormShow also calls
// this to set them at the start.
void TFormConfiguracion::cxDBComboBoxIVAPropertiesChange()
{
    TDataModuleMain &dm = qv::forms::dm();
    LabelIVA->setText(rowText(QStringLiteral("EtiquetaIVA")));
    CheckConIRPF->setText(dm.qLocalize(QStringLiteral("Con")) + QLatin1Char(' ') + rowText(QStringLiteral("EtiquetaIRPF")) + QLatin1Char(':'));
    LabelNIF->setText(rowText(QStringLiteral("EtiquetaNIF")) + QLatin1Char(':'));
}

void TFormConfiguracion::cxButtonAvanzadoClick()
{
    if (DataSourceConfiguracion)
        qv::forms::dm().qVeriFactuAsistenteClaves(DataSourceConfiguracion->dataSet());
}

// Mail settings

void TFormConfiguracion::cxEditSMTPEmailPropertiesValidate()
{
    // The address is kept trimmed and in lower case, and an empty box is stored as null. The row
    // is written only when the result differs from what it holds.
    const QString address = cxEditSMTPEmail->text().trimmed().toLower();
    if (address != rowText(QStringLiteral("SMTPEmail")))
        setRow(QStringLiteral("SMTPEmail"), address.isEmpty() ? QVariant() : QVariant(address));
    const std::optional<qv::configuracion::SmtpPreset> preset = qv::configuracion::smtpPresetFor(address);
    // An address without a preset leaves the server, TLS and port as the user typed them. One with
    // a preset overwrites all three.
    if (!preset)
        return;
    setRow(QStringLiteral("SMTPServidor"), preset->server);
    setRow(QStringLiteral("SMTPTLS"), preset->tls);
    setRow(QStringLiteral("SMTPPuerto"), preset->port);
    cxButtonGetToken->setVisible(false);
}

// With the desktop mail program in use the SMTP boxes serve no purpose and are disabled. Their
// values stay in the row, and FormCloseQuery does not ask for them in that mode.
void TFormConfiguracion::cxEditSMTPNativoClick()
{
    const bool native = cxEditSMTPNativo->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{cxEditSMTPNombre, cxEditSMTPEmail, cxEditSMTPServidor,
                                                       cxEditSMTPPuerto, cxEditSMTPTLS, cxEditSMTPUsuario,
                                                       cxEditSMTPPassword})
        w->setEnabled(!native);
}

void TFormConfiguracion::cxEditSMTPPasswordClick()
{
    // In OA2 mode a click on the password box starts the web sign-in for the stored address. The
    // token itself is fetched afterwards by cxButtonGetTokenClick.
    if (rowText(QStringLiteral("SMTPTLS")) == QLatin1String("OA2"))
        qv::forms::dm().qEmail().GetTokenMicrosoftOAUTH2Web(rowText(QStringLiteral("SMTPEmail")));
}

void TFormConfiguracion::cxButtonGetTokenClick()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString address = rowText(QStringLiteral("SMTPEmail"));
    if (address.isEmpty()) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("Escriba primero la dirección de email.")));
        return;
    }
    // The sign-in relay is the installation's own service: without one there is nothing to ask.
    if (qv::ini::DeploySettings::value(QStringLiteral("Mail"), QStringLiteral("RelayUrl")).trimmed().isEmpty()) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("No hay servicio de inicio de sesión configurado.")));
        return;
    }
    dm.qShowAnimate(true);
    const QString token = dm.qEmail().GetTokenMicrosoftOAUTH2WebCompleted(address);
    dm.qShowAnimate(false);
    // An empty token means the sign-in gave nothing. The secret already stored is then left
    // untouched.
    if (token.isEmpty()) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("No se ha obtenido el token de %1.")).arg(address));
        return;
    }
    // The token takes the place of the password, in the same column. The box is refreshed only
    // when storing worked.
    if (cxEditSMTPPassword->storeSecret(token))
        cxEditSMTPPassword->showValue();
}

// Mail texts

void TFormConfiguracion::PageControlChange(int index)
{
    // Leaving the mail texts keeps what the editor holds: entering them again reloads the column.
    if (m_page == kComercioPage && index != kComercioPage)
        StoreHTML(PageControlEmail->currentIndex());
    // The tab signal gives only the new index, so the page being left is known only from this
    // field. It must be updated after the test above.
    m_page = index;
    if (index == kComercioPage)
        PageControlEmailChange(PageControlEmail->currentIndex());
}

void TFormConfiguracion::PageControlEmailPageChanging(int leaving)
{
    // The sub-pages share one HTML editor, so the text of the one being left must be stored before
    // PageControlEmailChange loads the next one into it.
    StoreHTML(leaving);
}

void TFormConfiguracion::PageControlEmailChange(int index)
{
    m_emailPage = index;
    const QString column = bodyColumn(index);
    // One memo serves all the sub-pages: it is bound again to the column of the page shown.
    cxDBMemoCuerpo->setBinding(DataSourceConfiguracion, column);
    // A closing tag is what marks a body as HTML: "<p>Hola</p>" opens the editor, while "Hola" or
    // "a < b" stays in the plain memo.
    if (rowText(column).toUpper().contains(QLatin1String("</"))) {
        // Checking a button that is already checked sets off nothing, so the handler is called
        // directly to load this page's body in any case.
        cxRadioButtonHTML->setChecked(true);
        cxRadioButtonHTMLClick();
    } else {
        cxRadioButtonText->setChecked(true);
        cxRadioButtonTextClick();
    }
}

bool TFormConfiguracion::StoreHTML(int subPage)
{
    // The editor holds the current text only while its panel is visible. In plain text mode there
    // is nothing to store, which counts as success.
    if (!FormHTML || !PanelHTML->isVisible() || !DataSourceConfiguracion)
        return true;
    try {
        // If the write fails the user is told why, and the false result lets FormCloseQuery keep
        // the dialog open with the text still in the editor.
        setRow(bodyColumn(subPage), FormHTML->GetHTML());
    } catch (const std::exception &e) {
        qv::forms::dm().qShowMessage(TDataModuleMain::ErrorMessage(e));
        return false;
    }
    return true;
}

void TFormConfiguracion::CreateHTMLEditor()
{
    // Built at the first use of HTML and then kept for all the sub-pages. The dialog is its
    // parent, so Qt deletes it with the dialog.
    FormHTML = new TFormHTMLMain(this);
    FormHTML->setObjectName(QStringLiteral("FormHTMLMain"));
    qv::forms::dm().SetMainConfig(FormHTML, true);
    FormHTML->EmbedIn(PanelHTML);
    // Only the body editor: no addresses, no send button, no application menu or quick bar.
    FormHTML->EditPara->parentWidget()->hide();
    // Hiding the button's parent removes the whole strip it sits on. The lookup goes by object
    // name, so the strip would stay visible if the button were renamed.
    if (auto *send = FormHTML->findChild<QPushButton *>(QStringLiteral("ButtonEnviar")))
        send->parentWidget()->hide();
    FormHTML->dxRibbon1->quickAccess()->hide();
    FormHTML->dxRibbon1->applicationButton()->hide();
    FormHTML->dxRibbon1->tabs()->setTabVisible(FormHTML->dxRibbon1TabHTML, false);
}

void TFormConfiguracion::cxRadioButtonHTMLClick()
{
    cxDBMemoCuerpo->hide();
    if (!FormHTML)
        CreateHTMLEditor();
    // The editor is filled from the row's column each time, so whatever it held for another
    // sub-page is replaced.
    const QString body = rowText(bodyColumn(PageControlEmail->currentIndex()));
    FormHTML->SetHTML(body);
    PanelHTML->show();
}

void TFormConfiguracion::cxRadioButtonTextClick()
{
    // Hiding the panel also stops StoreHTML from writing the editor's content, so from here the
    // memo alone feeds the column.
    PanelHTML->hide();
    cxDBMemoCuerpo->show();
}

// Look

void TFormConfiguracion::ApplyLook(const QString &apariencia)
{
    // The style belongs to the main window. If no host is found from the parent, nothing happens.
    if (qv::core::MainWindowHost *host = qv::core::mainWindowHost(parentWidget()))
        host->ChangeStyle(apariencia);
}

void TFormConfiguracion::cxDBComboBoxEstiloPropertiesChange()
{
    // The combo may report a change while its list is being filled. Outside an edit that must
    // neither write to the row nor restyle the application.
    if (!rowEditing())
        return;
    setRow(QStringLiteral("AparienciaNativa"), CheckAparienciaNativa->isChecked());
    // Tells FinishCancelled that the live look no longer matches the one remembered at the start.
    m_lookChanged = true;
    ApplyLook(rowText(QStringLiteral("Apariencia")));
    // Restyling the main window can take the focus away, so the dialog asks for it back.
    activateWindow();
}

void TFormConfiguracion::cxDBComboBoxIdiomaPropertiesChange()
{
    TDataModuleMain &dm = qv::forms::dm();
    // The language is applied at once, before OK, and must be set before the styles are filtered,
    // because that query uses the data module's language id. FinishCancelled undoes it.
    dm.SetLocalize(rowText(QStringLiteral("Idioma")));
    FilterStyles();
}

void TFormConfiguracion::FilterStyles()
{
    if (!QueryTemas)
        return;
    // Closed and opened again so that the query runs with the new language, and only then does the
    // combo read the list.
    QueryTemas->close();
    QueryTemas->setParam(QStringLiteral("ID_IDIOMAS"), qv::forms::dm().sID_IDIOMAS);
    QueryTemas->open();
    cxDBComboBoxEstilo->reloadList();
}

void TFormConfiguracion::ShowHeaderFont()
{
    QFont font(rowText(QStringLiteral("FuenteCabeceraName")));
    // An empty or unreadable size converts to 0, and the font then keeps its default size, since
    // Qt accepts only sizes above zero.
    if (const int size = rowText(QStringLiteral("FuenteCabeceraSize")).toInt(); size > 0)
        font.setPointSize(size);
    font.setBold(rowText(QStringLiteral("FuenteCabeceraBold")).toInt() != 0);
    LabelFuente->setFont(font);
    LabelFuente->setStyleSheet(
        QStringLiteral("color: %1;").arg(colorOfRow(rowText(QStringLiteral("FuenteCabeceraColor")).toInt()).name()));
    for (auto [button, field] : {std::pair{ButtonColorCabeceraA, QStringLiteral("ColorCabeceraA")},
                                 std::pair{ButtonColorCabeceraB, QStringLiteral("ColorCabeceraB")}}) {
        // Read as text because an empty column and 0 differ here: empty means no colour chosen,
        // while 0 is black.
        const QString value = rowText(field);
        if (value.isEmpty()) {
            // No colour yet: the header keeps the style's own background.
            button->setText(QStringLiteral("Ninguno"));
            button->setStyleSheet(QString());
            continue;
        }
        const QColor color = colorOfRow(value.toInt());
        button->setText(color.name());
        // The caption has to stay readable on its own colour: #000080 has lightness 64 and gets
        // white text, #c0c0c0 has 192 and gets black.
        button->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                                  .arg(color.name(), color.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
    }
}

void TFormConfiguracion::ButtonColorCabeceraClick(const QString &field)
{
    // With no colour stored the text converts to 0, so the picker starts on black.
    QColorDialog dialog(colorOfRow(rowText(field).toInt()), this);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
        return;
    setRow(field, rowOfColor(dialog.selectedColor()));
    ShowHeaderFont();
}

void TFormConfiguracion::ButtonFuenteClick()
{
    // Starts from the sample label, whose font ShowHeaderFont built from the row.
    QFontDialog dialog(LabelFuente->font(), this);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
        return;
    const QFont font = dialog.selectedFont();
    // Family, size and bold are the only parts kept. Italic or underline chosen in the dialog is
    // not stored.
    setRow(QStringLiteral("FuenteCabeceraName"), font.family());
    setRow(QStringLiteral("FuenteCabeceraSize"), font.pointSize());
    setRow(QStringLiteral("FuenteCabeceraBold"), font.bold() ? 1 : 0);
    ShowHeaderFont();
}

void TFormConfiguracion::ButtonColorClick()
{
    QColorDialog dialog(colorOfRow(rowText(QStringLiteral("FuenteCabeceraColor")).toInt()), this);
    if (qv::ui::Dialogs::instance().exec(&dialog) != QDialog::Accepted)
        return;
    setRow(QStringLiteral("FuenteCabeceraColor"), rowOfColor(dialog.selectedColor()));
    ShowHeaderFont();
}

void TFormConfiguracion::ChangePicture(DBImage *image, const QString &field)
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString file = qv::ui::Dialogs::instance().openFileName(
        this, dm.qLocalize(QStringLiteral("Abrir imagen ")), QString(),
        dm.qLocalize(QStringLiteral("Imágenes")) + QStringLiteral(" (*.jpg *.jpeg *.png *.bmp *.gif)"));
    if (file.isEmpty())
        return;
    QFile in(file);
    // A file that cannot be opened gives no bytes, which do not decode as an image either, so both
    // cases end in the same message.
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    if (QImage::fromData(bytes).isNull()) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("%1 no es una imagen.")).arg(QFileInfo(file).fileName()));
        return;
    }
    // The file's own bytes are stored, not a re-encoded picture, so its format and quality stay as
    // they were.
    setRow(field, bytes);
    image->setBinding(DataSourceConfiguracion, field);
}

void TFormConfiguracion::ClearPicture(DBImage *image, const QString &field)
{
    Q_UNUSED(field)
    image->clearPicture();
}

void TFormConfiguracion::AbrirCertificado()
{
    TDataModuleMain &dm = qv::forms::dm();
    const QString file = qv::ui::Dialogs::instance().openFileName(
        this, dm.qLocalize(QStringLiteral("Seleccionar certificado")), QString(),
        dm.qLocalize(QStringLiteral("Certificados")) + QStringLiteral(" (*.pfx *.p12);;*"));
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        dm.qShowMessage(dm.qLocalize(QStringLiteral("No se puede leer %1.")).arg(file));
        return;
    }
    // Written only once the file has opened, so a failed choice leaves the previous certificate in
    // place. The path and the content go into the row together.
    setRow(QStringLiteral("FirmaCertificado"), file);
    setRow(QStringLiteral("FirmaCertificadoBlob"), in.readAll());
}

// Closing

void TFormConfiguracion::ButtonAceptarClick()
{
    // accept() leads to done(), where the checks and the save take place. Escape arrives there
    // too, as a rejection, so done() is the one place that settles the row.
    accept();
}

bool TFormConfiguracion::FormCloseQuery()
{
    // Sending through a server needs an address, a server and a port. The boxes are tried in that
    // order and the first empty one is reported, judged by the row's value and not by the text on
    // screen.
    if (!rowValue(QStringLiteral("SMTPNativo")).toBool())
        for (qv::forms::DBEdit *box : {cxEditSMTPEmail, cxEditSMTPServidor, cxEditSMTPPuerto})
            if (rowText(box->dataField()).trimmed().isEmpty()) {
                refuseWithoutMailServer(box);
                return false;
            }
    // The last HTML body goes into the row here, just before done() posts it.
    return StoreHTML(PageControlEmail->currentIndex());
}

void TFormConfiguracion::refuseWithoutMailServer(QWidget *empty)
{
    TDataModuleMain &dm = qv::forms::dm();
    // The other way on is the desktop mail program, on the page that shows these settings.
    QString page;
    // The page is found by looking for the checkbox inside each tab, so the message names the
    // right one even if the box moves to another page.
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->widget(i)->isAncestorOf(cxEditSMTPNativo))
            page = PageControl->tabText(i);
    // The caption may end in ",...", which would read badly inside the quotes. Those four
    // characters are cut, so "Correo,..." is shown as "Correo".
    QString choice = cxEditSMTPNativo->text();
    if (choice.endsWith(QStringLiteral(",...")))
        choice.chop(4);
    // The empty box is brought up before the message, so the user sees what is meant while reading
    // it.
    qv::ui::bringToFront(empty);
    empty->setFocus();
    dm.qShowMessage(dm.qLocalize(QStringLiteral("Debe especificar email, servidor y puerto en la configuración email."))
                    + QLatin1Char(' ')
                    + dm.qLocalize(QStringLiteral("Para enviar mediante su programa de correo, marque «%1» en la página «%2»."))
                          .arg(choice, page));
}

void TFormConfiguracion::done(int result)
{
    if (!m_prepared) {
        QDialog::done(result);
        return;
    }
    if (result == QDialog::Accepted) {
        // Returning without the base class call keeps the dialog open and the row still in edit.
        if (!FormCloseQuery())
            return;
        try {
            DataSourceConfiguracion->dataSet()->post();
        } catch (const std::exception &e) {
            // The edit stays for the user to mend or cancel.
            qv::forms::dm().qShowMessage(qv::forms::dm().qLocalize(QStringLiteral("Error aplicando cambios: "))
                                         + TDataModuleMain::ErrorMessage(e));
            return;
        }
        // Comes after the post, so the main window follows only settings that were really saved.
        FinishAccepted();
    } else {
        FinishCancelled();
    }
    // The row is settled, so another call to done() must not post or cancel it again.
    m_prepared = false;
    QDialog::done(result);
}

void TFormConfiguracion::FinishAccepted()
{
    TDataModuleMain &dm = qv::forms::dm();
    QWidget *main = parentWidget();
    // Choosing a language in the combo already changed the data module's language without passing
    // the main window through SetMainConfig. The window is therefore passed once under the old
    // language and again after the saved one is set.
    dm.sLang = m_oldIdioma;
    if (main)
        dm.SetMainConfig(main, true);
    dm.SetLocalize(rowText(QStringLiteral("Idioma")));
    if (main)
        dm.SetMainConfig(main, true);
    if (dm.dxSpellChecker1) {
        if (rowValue(QStringLiteral("DesactivarDics")).toBool())
            dm.dxSpellChecker1->unload();
        else
            dm.dxSpellChecker1->load();
    }
    // An unchanged style is not applied again. If the user tried others and came back, the combo's
    // handler has already restored the look.
    if (rowText(QStringLiteral("Apariencia")) != m_oldApariencia)
        ApplyLook(rowText(QStringLiteral("Apariencia")));
}

void TFormConfiguracion::FinishCancelled()
{
    TDataModuleMain &dm = qv::forms::dm();
    // Read before the row is dropped, so that a control reacting to the returning values cannot
    // change what is compared below.
    const QString liveLanguage = dm.sLang;
    DataSourceConfiguracion->dataSet()->cancel();
    // What the dialog applied while open goes back with the row.
    if (liveLanguage != m_oldIdioma) {
        dm.SetLocalize(m_oldIdioma);
        if (parentWidget())
            dm.SetMainConfig(parentWidget(), true);
    }
    // Set by any style change made while open, even one that ended on the first style. The
    // remembered look is then simply applied once more.
    if (m_lookChanged)
        ApplyLook(m_oldApariencia);
}
