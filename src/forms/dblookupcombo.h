#pragma once

#include "forms/base/dbcontrols.h"

#include <QComboBox>
#include <QPointer>

namespace qv::data {
class DataSet;
}

namespace qv::forms {

// A picker bound to a field: its items are the rows of a look-up dataset (a query of the data
// module), it stores the row's key field and shows its display field, and typed text is matched
// anywhere in the names. The items follow the look-up dataset when it is opened again, so a row
// added elsewhere is offered at once.
class DBLookupCombo : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget *parent = nullptr);

    void setLookup(qv::data::DataSet *list, const QString &keyField, const QString &displayField);
    // The look-up dataset follows the chosen row (a master whose details other pickers show).
    void setMovesLookup(bool on) { m_movesLookup = on; }
    // Moves the look-up dataset to the row of the field's value (a re-attach after a new record).
    void moveLookupToValue();
    // Writes a value picked elsewhere (a picker list) into the field.
    void setFieldValue(const QVariant &value);

protected:
    void showValue() override;

private:
    void reloadItems();
    void choose(int index);
    void takeTypedText();
    QVariant rowValue(int row, const QString &fieldName) const;

    QPointer<qv::data::DataSet> m_list;
    qv::data::DataSource *m_listSource = nullptr;
    QString m_keyField;
    QString m_displayField;
    bool m_movesLookup = false;
    bool m_reloading = false;
};

} // namespace qv::forms
