#pragma once

#include "forms/base/dbcontrols.h"

#include <QComboBox>
#include <QPointer>

namespace qv::forms {

// A choice bound to a key field, listing the rows of another dataset by a readable field (a
// user's group by its name): the chosen row's key is written into the bound field. A key that
// is not in the list shows as no choice.
class DBLookupComboBox : public QComboBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);

    void setListSource(qv::data::DataSource *source, const QString &keyField, const QString &listField);
    // Reads the list's rows again (after its dataset was reopened).
    void reloadList();

protected:
    void showValue() override;

private:
    QPointer<qv::data::DataSource> m_list;
    QString m_keyField;
    QString m_listField;
};

} // namespace qv::forms
