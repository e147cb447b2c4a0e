/*
 * Lays out a form with a user field, a masked password field and Ok and Cancel buttons, which
 * close the dialog through accept and reject. The getters read the fields as they stand, so they
 * return the typed text after a cancel too, and the dialog's result tells the two cases apart.
 */
#include "core/loginretrydialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

LoginRetryDialog::LoginRetryDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginRetryDialog"));
    setWindowTitle(QStringLiteral("Error de login"));
    // Parented to the dialog, which deletes the fields with itself.
    m_user = new QLineEdit(this);
    m_user->setObjectName(QStringLiteral("EditUsuario"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("EditPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Usuario"), m_user);
    form->addRow(QStringLiteral("Password"), m_password);
    form->addRow(buttons);
}

QString LoginRetryDialog::user() const
{
    return m_user->text();
}

QString LoginRetryDialog::password() const
{
    return m_password->text();
}
