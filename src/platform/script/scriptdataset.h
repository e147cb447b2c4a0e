/*
 * Declares the objects through which scripts drive a dataset, its fields and its query parameters.
 * ScriptDataSet watches the dataset through a QPointer, and live() turns a freed dataset into a
 * script error. ScriptField and ScriptParam hold a name and a bare pointer back to their
 * ScriptDataSet, so they must not outlive it. Scripts see the Q_PROPERTY names and the Q_INVOKABLE
 * methods; the remaining public methods, such as dataSet() and resolve(), can be called from C++
 * alone.
 */
#pragma once

#include "platform/data/dataset.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariant>

namespace qv::script {

class ScriptEngine;
// Declared ahead because ScriptField and ScriptParam store pointers to it before its definition.
class ScriptDataSet;

// A field as scripts use it: ds.FieldByName('Precio').AsFloat, .Value, .AsString = '...'.
// It finds its field again at each use (by its last position, checked by name), so a reopened
// dataset never leaves it dangling.
class ScriptField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ value WRITE setValue)
    Q_PROPERTY(QString AsString READ asString WRITE setAsString)
    Q_PROPERTY(double AsFloat READ asFloat WRITE setValue)
    Q_PROPERTY(double AsCurrency READ asFloat WRITE setValue)
    Q_PROPERTY(int AsInteger READ asInteger WRITE setValue)
    Q_PROPERTY(bool AsBoolean READ asBoolean WRITE setValue)
    Q_PROPERTY(QDateTime AsDateTime READ asDateTime WRITE setValue)
    Q_PROPERTY(bool IsNull READ isNull)
    Q_PROPERTY(QString FieldName READ fieldName)
    Q_PROPERTY(QString DisplayLabel READ displayLabel WRITE setDisplayLabel)
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool Visible READ visible WRITE setVisible)
    Q_PROPERTY(bool Required READ required WRITE setRequired)
    Q_PROPERTY(int Size READ size)
    Q_PROPERTY(QVariant OldValue READ oldValue)
public:
    ScriptField(ScriptDataSet *owner, const QString &name);

    QVariant value();
    // Also the writer behind AsFloat, AsCurrency, AsInteger, AsBoolean and AsDateTime. The
    // property's own type converts first, so a value assigned to AsInteger arrives here as an int
    // inside the variant.
    void setValue(const QVariant &value);
    QString asString();
    void setAsString(const QString &text);
    double asFloat();
    int asInteger();
    bool asBoolean();
    QDateTime asDateTime();
    bool isNull();
    QString fieldName();
    QString displayLabel();
    void setDisplayLabel(const QString &label);
    bool readOnly();
    void setReadOnly(bool on);
    bool visible();
    void setVisible(bool on);
    bool required();
    void setRequired(bool on);
    int size();
    QVariant oldValue();
    Q_INVOKABLE void Clear();
    // The field in the dataset; throws DatabaseError when it has none of that name.
    qv::data::Field &resolve(qv::data::DataSet &ds);

private:
    // Passes the field to f and gives back whatever f returns; the result type is worked out from
    // calling f with a Field&, so f may also return nothing.
    template<typename F>
    auto use(F &&f) -> decltype(f(std::declval<qv::data::Field &>()));

    ScriptDataSet *m_owner;
    QString m_name;
    // -1 is no valid position, so the first use has to search by name.
    int m_index = -1;
};

// A query parameter: Query.ParamByName('ID').Value = 5.
class ScriptParam : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ value WRITE setValue)
    Q_PROPERTY(QVariant AsString READ value WRITE setValue)
    Q_PROPERTY(QVariant AsInteger READ value WRITE setValue)
    Q_PROPERTY(QVariant AsFloat READ value WRITE setValue)
    Q_PROPERTY(QVariant AsDateTime READ value WRITE setValue)
    Q_PROPERTY(QVariant AsBoolean READ value WRITE setValue)
public:
    ScriptParam(ScriptDataSet *owner, const QString &name);
    QVariant value();
    // The As... properties share this writer and are plain variants, so none of them converts:
    // AsInteger = '5' arrives as the text '5'.
    void setValue(const QVariant &value);

private:
    ScriptDataSet *m_owner;
    QString m_name;
};

// A dataset (query, client dataset, memory table) as scripts use it. A dataset freed while a
// script still holds it makes every later use a script error.
class ScriptDataSet : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ active WRITE setActive)
    Q_PROPERTY(bool Eof READ eof)
    Q_PROPERTY(bool Bof READ bof)
    Q_PROPERTY(int RecordCount READ recordCount)
    Q_PROPERTY(int RecNo READ recNo WRITE setRecNo)
    Q_PROPERTY(int FieldCount READ fieldCount)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
    Q_PROPERTY(int State READ state)
    Q_PROPERTY(bool ReadOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool Modified READ modified)
    Q_PROPERTY(QString Name READ name)
    Q_PROPERTY(int ChangeCount READ changeCount)
    Q_PROPERTY(QString XMLData READ xmlData WRITE setXmlData)
    Q_PROPERTY(QString SQL READ sql WRITE setSql)
public:
    ScriptDataSet(ScriptEngine *engine, qv::data::DataSet *dataSet);

    // Null once the dataset was freed, and no error is raised; ScriptEngine::wrap and unwrap test
    // for that themselves.
    qv::data::DataSet *dataSet() const { return m_dataSet; }
    // The live dataset; raises a script error (and returns null) when it was freed.
    qv::data::DataSet *live();
    ScriptEngine *engine() const { return m_engine; }
    void raise(const QString &message);

    bool active();
    void setActive(bool on);
    bool eof();
    bool bof();
    int recordCount();
    int recNo();
    void setRecNo(int recNo);
    int fieldCount();
    int tag();
    void setTag(int tag);
    int state();
    bool readOnly();
    void setReadOnly(bool on);
    bool modified();
    QString name();
    int changeCount();
    QString xmlData();
    void setXmlData(const QString &xml);
    QString sql();
    void setSql(const QString &sql);

    Q_INVOKABLE void Open();
    Q_INVOKABLE void Close();
    Q_INVOKABLE void Refresh();
    Q_INVOKABLE void First();
    Q_INVOKABLE void Last();
    Q_INVOKABLE void Next();
    Q_INVOKABLE void Prior();
    Q_INVOKABLE int MoveBy(int distance);
    Q_INVOKABLE void Edit();
    Q_INVOKABLE void Insert();
    Q_INVOKABLE void Append();
    Q_INVOKABLE void Post();
    Q_INVOKABLE void Cancel();
    Q_INVOKABLE void Delete();
    Q_INVOKABLE bool IsEmpty();
    // The engine takes ownership of a parentless QObject returned from an invokable method, so a
    // field kept in m_fields needs a parent or explicit C++ ownership to survive garbage
    // collection.
    Q_INVOKABLE QObject *FieldByName(const QString &name);
    Q_INVOKABLE QObject *FindField(const QString &name);
    Q_INVOKABLE QObject *Fields(int index);
    Q_INVOKABLE QVariant FieldValues(const QString &name);
    // values is a raw QJSValue so that a script can pass a single value or an array.
    Q_INVOKABLE bool Locate(const QString &fieldNames, const QJSValue &values, bool caseInsensitive = false);
    Q_INVOKABLE void DisableControls();
    Q_INVOKABLE void EnableControls();
    Q_INVOKABLE void MergeChangeLog();
    Q_INVOKABLE void CancelUpdates();
    Q_INVOKABLE void ApplyUpdates();
    Q_INVOKABLE void EmptyDataSet();
    Q_INVOKABLE void ExecSQL();
    Q_INVOKABLE QObject *ParamByName(const QString &name);

private:
    // T appears only as the return type and cannot be deduced, so callers name it, as in
    // run<bool>(...).
    template<typename T, typename F>
    T run(F &&f);
    template<typename Kind>
    Kind *as();

    ScriptEngine *m_engine;
    // Does not own the dataset. It stays null after the dataset is freed, even if a new one is
    // later created at the same address.
    QPointer<qv::data::DataSet> m_dataSet;
    // With lower-case keys, 'Precio' and 'PRECIO' lead to one ScriptField.
    QHash<QString, ScriptField *> m_fields;   // by lower-case name
    QHash<QString, ScriptField *> m_asAsked;  // by the name as scripts spell it
    QHash<QString, ScriptParam *> m_params;
};

} // namespace qv::script
