/*
 * Shows the modal login window and decides whether it may close. Accepting, cancelling, Escape and
 * the title bar's close button all end in one closing step, which either checks the login or asks
 * whether to leave. A refusal there keeps the window open for another try. The login checker is
 * held by reference, so it must outlive the window.
 */
#include "shell/formacceso.h"

#include "core/datamodulemain.h"
#include "shell/userlogin.h"
#include "platform/data/databaseerror.h"
#include "platform/ui/commandicons.h"
#include "platform/ui/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The window can be open while there is no main data module; the fixed name then serves as the
// title of its messages.
QString productName()
{
    const TDataModuleMain *dm = TDataModuleMain::instance();
    return dm ? dm->sSoftware : QStringLiteral("Quorvel Cloud");
}

} // namespace

TFormAcceso::TFormAcceso(qv::shell::UserLogin &login, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
    , m_login(login)
{
    setObjectName(QStringLiteral("FormAcceso"));
    setWindowTitle(QStringLiteral("Acceso"));
    auto *prompt = new QLabel(QStringLiteral("Introduzca la contraseña:"), this);
    prompt->setObjectName(QStringLiteral("LabelIntroduzca"));
    EditUser = new QLineEdit(this);
    EditUser->setObjectName(QStringLiteral("EditUser"));
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setEchoMode(QLineEdit::Password);
    auto *fields = new QFormLayout;
    auto *userLabel = new QLabel(QStringLiteral("Usuario:"), this);
    userLabel->setObjectName(QStringLiteral("LabelUsuario"));
    // "Clave" alone is a record's key in the translation table.
    auto *passwordLabel = new QLabel(QStringLiteral("Contraseña:"), this);
    passwordLabel->setObjectName(QStringLiteral("LabelClave"));
    fields->addRow(userLabel, EditUser);
    fields->addRow(passwordLabel, EditPassword);

    auto *buttons = new QDialogButtonBox(this);
    ButtonAceptar = buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    ButtonAceptar->setObjectName(QStringLiteral("ButtonAceptar"));
    qv::ui::setButtonPicture(ButtonAceptar, qv::ui::ButtonPicture::Aceptar);
    ButtonAceptar->setDefault(true);
    ButtonCancelar = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    ButtonCancelar->setObjectName(QStringLiteral("ButtonCancelar"));
    qv::ui::setButtonPicture(ButtonCancelar, qv::ui::ButtonPicture::Cancelar);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    // Ties the window to the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setModal(true);
    if (TDataModuleMain *dm = TDataModuleMain::instance())
        dm->SetMainConfig(this, true);
    EditUser->setFocus();
}

void TFormAcceso::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window's own half size is taken from the middle of the free screen area. On 1920 x 1040
    // a window of 300 x 200 goes to 810, 420.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    EditUser->setFocus();
}

// QDialog's accept and reject both come through here, so this one check covers every way of
// closing. When it refuses, QDialog::done is not called and a running exec goes on.
void TFormAcceso::done(int result)
{
    if (FormCloseQuery(result))
        QDialog::done(result);
}

bool TFormAcceso::FormCloseQuery(int result)
{
    if (result == QDialog::Accepted)
        return checkLogin();
    // Only Yes lets the window close. No, the default, and Cancel both return to the login.
    const QMessageBox::StandardButton answer =
        qv::ui::Dialogs::question(this, productName(), QStringLiteral("¿Desea salir de la aplicación?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool TFormAcceso::checkLogin()
{
    bool granted = false;
    // The window takes no input while the login is checked. It is enabled again on both paths
    // before a message appears.
    setEnabled(false);
    try {
        granted = m_login.check(EditUser->text(), EditPassword->text());
    } catch (const qv::data::DatabaseError &e) {
        setEnabled(true);
        // After a database error both fields keep their text, since the login was not judged and
        // can be tried again as it stands.
        qv::ui::Dialogs::error(this, productName(), e.message());
        return false;
    }
    setEnabled(true);
    if (granted)
        return true;
    qv::ui::Dialogs::error(this, productName(), QStringLiteral("Aceso denegado."));
    // A refused login clears the password and keeps the user name. The focus can move there only
    // because the window is enabled again; a disabled field does not take it.
    EditPassword->clear();
    EditPassword->setFocus();
    return false;
}
