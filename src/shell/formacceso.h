#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
namespace qv::shell {
class UserLogin;
}

// The login window: user and password, checked when it closes with "Aceptar"; it closes only
// on a good login or when the user chooses to leave the program.
class TFormAcceso : public QDialog
{
    Q_OBJECT
public:
    TFormAcceso(qv::shell::UserLogin &login, QWidget *parent = nullptr);

    QLineEdit *EditUser = nullptr;
    QLineEdit *EditPassword = nullptr;
    QPushButton *ButtonAceptar = nullptr;
    QPushButton *ButtonCancelar = nullptr;

    // Accepted: the login is checked; otherwise the user is asked whether to leave. Either way
    // the window stays open unless the answer lets it close.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool FormCloseQuery(int result);
    bool checkLogin();

    qv::shell::UserLogin &m_login;
};
