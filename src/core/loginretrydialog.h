#pragma once

#include <QDialog>

class QLineEdit;

// The one chance to type another user and password after the stored ones were refused.
class LoginRetryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginRetryDialog(QWidget *parent = nullptr);

    QString user() const;
    QString password() const;

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
};
