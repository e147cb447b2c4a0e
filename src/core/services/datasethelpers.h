#pragma once

#include "core/services/configurationrow.h"
#include "core/services/texthelpers.h"

namespace qv::data {
class DataSet;
class Connection;
}

// The current record's columns as texts, in the program's own notation ("1234,5", "True").
FieldTexts FieldTextsOf(const qv::data::DataSet &pQuery);

// FillVars on the current record of a dataset.
std::optional<QString> FillVars(const qv::data::DataSet &pQuery, const QString &sText, const QString &companyEmail,
                                const QString &paymentHost);

// Copies into the current record of `pD` (in edit or insert state) every value of `pO`'s current
// record whose column has the same name, is not an identity column of `pD` and whose name does
// not occur inside `sFieldIgnore` ("ID" is skipped when "ID_INGRESOS" is ignored).
void FillInDataSet(const qv::data::DataSet &pO, qv::data::DataSet &pD, const QString &sFieldIgnore);

// The BIC of a four-digit bank code from table BANCOS; empty when not listed.
QString BicOfBank(qv::data::Connection &db, const QString &bankCode);

// The bank of a Spanish IBAN (the first line of `iban`) in table BANCOS. Nothing for another
// country's account, whose bank code the list does not hold, nor for a bank the list lacks.
struct SpanishBank
{
    QString code;
    QString nombre;
    QString bic;
};
std::optional<SpanishBank> SpanishBankOf(qv::data::Connection &db, const QString &iban);

// The configuration row over the data module's configuration dataset.
class DataSetConfigurationRow : public ConfigurationRow
{
public:
    explicit DataSetConfigurationRow(qv::data::DataSet *dataSet)
        : m_dataSet(dataSet)
    {
    }
    QVariant value(const QString &column) const override;
    bool setValue(const QString &column, const QVariant &value) override;
    void refresh() override;

private:
    qv::data::DataSet *m_dataSet;
};
