#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qv::documents {

// A collection file that cannot be written as asked: the message names the invoice and says
// why; nothing has been written.
class SepaError : public std::runtime_error
{
public:
    explicit SepaError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// One issued sales invoice to collect, read together with its customer.
struct SepaDebit
{
    QString key;            // ID_INGRESOS
    QDate fecha;            // the invoice date
    qint64 totalCents = 0;  // TOTAL in cents
    QString nombre;         // the invoice's debtor name
    QString numeroCuenta;   // the invoice's account: an IBAN or a domestic account number
    QString bic;            // the invoice's BIC; may be empty
    QString pais;           // the invoice's country name
    QString paisCode;       // its ID_PAISES; empty when the country is unknown
    QString clienteId;      // ID_CLIENTES
    QString mandateId;      // the customer's SEPAMndId; may be empty
    QDate mandateDate;      // the customer's SEPAMndDate; may be null
};

// What the receipts window's "SEPA" tab and the configuration row give the file.
struct SepaPresentation
{
    QString esquema = QStringLiteral("CORE");  // "CORE", "B2B" or "Norma 58"
    QString fileType;                          // the save dialog's confirmed type, e.g. "Norma 58"
    QString seqTp = QStringLiteral("RCUR");    // "FRST", "RCUR", "FNAL" or "OOFF"
    QDate fechaPresentacion;                   // "Fecha Pres.:"
    std::optional<QDate> fechaCobro;           // "Fecha cobro:" when given: one block on that date
    QString presentador;                       // "Presentador:"
    QString presentadorNif;                    // the creditor identifier's NIF
    QString sufijo;                            // the presenter's suffix
    QString cuenta;                            // "IBAN:": an IBAN or a domestic account number
    QString paisCode;                          // ID_PAISES of the company's country; empty when unknown
    QString bic;                               // the configuration's BIC (first line used)
    QDateTime now;                             // the clock: the message identifier's instant, today's date
};

// The pain.008.001.02 customer direct-debit initiation: one group header, one payment block per
// collection date, one transaction per invoice, UTF-8 with CR LF line ends and no byte-order
// mark. Names are written in the characters banks accept and cut to their field sizes before
// the writer escapes them; references (invoice keys, mandates) are refused rather than changed.
// Each file gets a message identifier of its own, also when files follow within a second.
class SepaDirectDebit
{
public:
    // The scheme code written as local instrument and the message-identifier prefix.
    struct Scheme
    {
        QString code;
        QString prefix;
    };
    static Scheme schemeFor(const QString &esquema, const QString &fileType);

    // Throws SepaError, naming the invoice, for a file the bank would refuse or collect wrongly:
    // no invoices, no "Fecha Pres.", a draft, an amount that is not positive or does not fit, a
    // debtor without a name, an account that is not one valid IBAN of a SEPA country (several
    // accounts, a Spanish account with wrong control digits, an unknown country for a domestic
    // account included), no BIC for an account outside the European Economic Area, a recurring
    // sequence without a stored mandate, a reference outside the SEPA characters, a collection
    // date missing or not after the presentation day, an invalid creditor identifier.
    static QByteArray build(const SepaPresentation &presentation, const QList<SepaDebit> &debits);

    // Writes the file whole or not at all. Throws SepaError when it cannot.
    static void save(const QString &path, const QByteArray &content);
};

} // namespace qv::documents
