/*
 * Connects datasets and the bank table to the services that work on plain texts and values. Record
 * contents are either flattened to name and text pairs for FillVars or copied value by value into
 * another record. Bank lookups take the code from the account text and pass it as a parameter.
 * DataSetConfigurationRow holds a dataset it does not own, which must outlive it, and turns
 * database refusals into a plain false.
 */
#include "core/services/datasethelpers.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/query.h"
#include "core/services/bankhelpers.h"

FieldTexts FieldTextsOf(const qv::data::DataSet &pQuery)
{
    FieldTexts out;
    for (int i = 0; i < pQuery.fieldCount(); ++i) {
        const qv::data::Field *f = pQuery.field(i);
        out.append({f->fieldName(), f->asString()});
    }
    return out;
}

std::optional<QString> FillVars(const qv::data::DataSet &pQuery, const QString &sText, const QString &companyEmail,
                                const QString &paymentHost)
{
    return FillVars(FieldTextsOf(pQuery), sText, companyEmail, paymentHost);
}

void FillInDataSet(const qv::data::DataSet &pO, qv::data::DataSet &pD, const QString &sFieldIgnore)
{
    // The target's columns lead, so source columns it lacks are passed over, and target columns
    // without a source keep their value. Nothing is posted; that is left to the caller.
    for (int i = 0; i < pD.fieldCount(); ++i) {
        qv::data::Field *target = pD.field(i);
        const qv::data::Field *source = pO.findField(target->fieldName());
        if (!source || target->autoIncrement || sFieldIgnore.contains(target->fieldName(), Qt::CaseInsensitive))
            continue;
        target->setValue(source->value());
    }
}

QString BicOfBank(qv::data::Connection &db, const QString &bankCode)
{
    return db.selectValue(QStringLiteral("SELECT BIC FROM BANCOS WHERE ID_BANCOS = :id"),
                          QVariantMap{{QStringLiteral("id"), bankCode}})
        .toString();
}

std::optional<SpanishBank> SpanishBankOf(qv::data::Connection &db, const QString &iban)
{
    // trimmed() also removes the carriage return left when lines end in CR LF.
    const QString clean = RemoveEspecialChars(iban.section(QLatin1Char('\n'), 0, 0).trimmed()).toUpper();
    // Eight characters are the least that hold a whole bank code: in "ES912100" it is "2100", at
    // positions 4 to 7.
    if (!clean.startsWith(QLatin1String("ES")) || clean.size() < 8)
        return std::nullopt;
    const QString code = clean.mid(4, 4);
    qv::data::Query q(&db);
    q.setSQL(QStringLiteral("SELECT Nombre, BIC FROM BANCOS WHERE ID_BANCOS = :id"));
    q.setParam(QStringLiteral("id"), code);
    q.open();
    if (q.eof())
        return std::nullopt;
    return SpanishBank{code, q.value(QStringLiteral("Nombre")).toString().trimmed(), q.value(QStringLiteral("BIC")).toString().trimmed()};
}

QVariant DataSetConfigurationRow::value(const QString &column) const
{
    const qv::data::Field *f = m_dataSet ? m_dataSet->findField(column) : nullptr;
    return f ? f->value() : QVariant();
}

bool DataSetConfigurationRow::setValue(const QString &column, const QVariant &value)
{
    // An unknown column is refused before the dataset changes state.
    if (!m_dataSet || !m_dataSet->findField(column))
        return false;
    try {
        // A dataset already being edited or inserted into is not switched again; the new value
        // joins that pending record and is posted with it.
        if (m_dataSet->state() == qv::data::DataSetState::Browse)
            m_dataSet->edit();
        m_dataSet->setValue(column, value);
        m_dataSet->post();
        return true;
    } catch (const qv::data::DatabaseError &) {
        // The edit is cancelled so that the dataset is not left in edit state with a value that
        // was not stored. Exceptions of other types pass through to the caller.
        m_dataSet->cancel();
        return false;
    } catch (const qv::data::Abort &) {
        m_dataSet->cancel();
        return false;
    }
}

void DataSetConfigurationRow::refresh()
{
    if (m_dataSet && m_dataSet->isActive())
        m_dataSet->refresh();
}
