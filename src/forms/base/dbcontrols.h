#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include "platform/data/datasource.h"

#include <QPointer>

namespace qv::data {
class DataSource;
class Field;
} // namespace qv::data

namespace qv::forms {

// What a data-aware control shares: the data source and field it shows and edits. A control
// whose field is hidden by the user's rights is unbound (setBinding(nullptr, {})) so its value
// cannot be seen.
class DataBinding
{
public:
    virtual ~DataBinding() = default;
    void setBinding(qv::data::DataSource *source, const QString &fieldName);
    qv::data::DataSource *dataSource() const { return m_source; }
    QString dataField() const { return m_fieldName; }
    // The bound field of the current dataset; null when unbound or missing.
    qv::data::Field *field() const;

protected:
    explicit DataBinding(QWidget *self) : m_self(self) {}
    // Shows the field's value (or nothing when unbound).
    virtual void showValue() = 0;
    // Writes a user's edit into the field, putting the dataset in edit state first.
    void writeValue(const QVariant &value);

private:
    QWidget *m_self;
    QPointer<qv::data::DataSource> m_source;
    QString m_fieldName;
    QMetaObject::Connection m_changed;
    bool m_writing = false;
};

// A text editor bound to a field: text, numbers and dates in their Spanish notation.
class DBEdit : public QLineEdit, public DataBinding
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

protected:
    void showValue() override;

private:
    // The field's value as the box shows it: amounts with their decimals ("1.544,50").
    static QString shownText(const qv::data::Field &f);
};

// A check box bound to a Boolean field.
class DBCheckBox : public QCheckBox, public DataBinding
{
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);

protected:
    void showValue() override;
};

} // namespace qv::forms
