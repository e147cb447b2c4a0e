#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace qv::data {
class DataSource;
}

namespace qv::forms {

// Red text for a value found wrong, the window's own colour otherwise.
void markWrong(QWidget *control, bool wrong);

// The check of the bank account (`NumeroCuenta`) of a record that keeps its BIC beside it:
// customers, suppliers and every document. The account's text turns red when a line of it is
// not a valid IBAN (no account at all is no wrong account). Leaving a valid Spanish account fills
// the BIC, and the bank's name where the record keeps one (`Entidad`), from the bank list. The BIC
// is the account's bank's: an account changed to one whose bank the list does not know empties
// the BIC it had, which named the earlier account's bank.
class BankAccountCheck : public QObject
{
    Q_OBJECT
public:
    // `control` shows the record's account and is coloured.
    BankAccountCheck(QWidget *control, qv::data::DataSource *record, QObject *parent);

    // At show: the colour only; the account shown is the one the record's BIC belongs to.
    void shown();
    // On leaving the account.
    void left();
    bool isWrong() const { return m_wrong; }

private:
    QString account() const;
    // Colours the control; true when the account is valid and not empty.
    bool colour();

    QPointer<QWidget> m_control;
    QPointer<qv::data::DataSource> m_record;
    QString m_accountOfBic;
    bool m_wrong = false;
};

} // namespace qv::forms
