/*
 * Keeps a record's BIC in step with its account number and colours the control when the IBAN is
 * not valid. shown and the record's change signal note which account the present BIC belongs to,
 * in m_accountOfBic. left compares the account with that note to decide whether a BIC that cannot
 * be looked up has become stale.
 */
#include "forms/bankaccountcheck.h"

#include "core/datamodulemain.h"
#include "core/services/bankhelpers.h"
#include "core/services/datasethelpers.h"
#include "forms/base/formhelpers.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/field.h"

#include <QApplication>
#include <QWidget>

namespace qv::forms {

namespace {

bool writable(const qv::data::DataSet &set, const QString &field)
{
    const qv::data::Field *f = set.findField(field);
    return f && !f->readOnly;
}

} // namespace

void markWrong(QWidget *control, bool wrong)
{
    QPalette p = control->palette();
    // The normal colour comes from the application's palette for this control, since the control's
    // own palette may still hold the red.
    p.setColor(QPalette::Text, wrong ? QColor(Qt::red) : QApplication::palette(control).color(QPalette::Text));
    control->setPalette(p);
}

BankAccountCheck::BankAccountCheck(QWidget *control, qv::data::DataSource *record, QObject *parent)
    : QObject(parent)
    , m_control(control)
    , m_record(record)
{
    // The BIC belongs to the account the record held when it was last set: by a party picked, by
    // hand, by this check, or as read.
    connect(record, &qv::data::DataSource::dataChange, this, [this](qv::data::Field *field) {
        // No field means the record as a whole changed. An edit of the account alone must not move
        // the note, or left would see no change.
        if (!field || field->fieldName().compare(QLatin1String("BIC"), Qt::CaseInsensitive) == 0)
            m_accountOfBic = account();
    });
}

QString BankAccountCheck::account() const
{
    const qv::data::DataSet *set = m_record ? m_record->dataSet() : nullptr;
    const qv::data::Field *f = set && set->isActive() ? set->findField(QStringLiteral("NumeroCuenta")) : nullptr;
    return f ? f->asString() : QString();
}

bool BankAccountCheck::colour()
{
    const QString cuenta = account();
    // A blank account is not marked wrong, yet the function returns false for it, so left does not
    // look up a bank.
    m_wrong = !cuenta.trimmed().isEmpty() && !qValidateIBAN(cuenta);
    if (m_control)
        markWrong(m_control, m_wrong);
    return !m_wrong && !cuenta.trimmed().isEmpty();
}

void BankAccountCheck::shown()
{
    colour();
    m_accountOfBic = account();
}

void BankAccountCheck::left()
{
    const bool valid = colour();
    const QString cuenta = account();
    qv::data::DataSet *set = m_record ? m_record->dataSet() : nullptr;
    const qv::data::Field *bic = set ? set->findField(QStringLiteral("BIC")) : nullptr;
    // An invalid or blank account leaves both the BIC and the note alone. If a valid account
    // follows, it is still compared with the one the BIC came from.
    if (!valid || !bic || bic->readOnly)
        return;
    // Worked out before any write, because setting the BIC can signal a change that moves the
    // note. Accounts differing only in case or in the characters RemoveEspecialChars strips count
    // as the same.
    const bool changed = RemoveEspecialChars(cuenta).compare(RemoveEspecialChars(m_accountOfBic), Qt::CaseInsensitive) != 0;
    const std::optional<SpanishBank> bank = SpanishBankOf(*dm().Connection, cuenta);
    // A bank known by its code only (no BIC) tells nothing more than an unknown one.
    if (bank && !bank->bic.isEmpty()) {
        set->edit();
        if (writable(*set, QStringLiteral("Entidad")))
            set->setValue(QStringLiteral("Entidad"), bank->nombre);
        // A known bank writes its BIC even if the account is unchanged; with an unknown bank, a
        // BIC typed by hand survives until the account changes.
        set->setValue(QStringLiteral("BIC"), bank->bic);
    } else if (changed) {
        set->edit();
        if (writable(*set, QStringLiteral("Entidad")))
            set->setValue(QStringLiteral("Entidad"), QVariant());
        set->setValue(QStringLiteral("BIC"), QVariant());
    }
    m_accountOfBic = cuenta;
}

} // namespace qv::forms
