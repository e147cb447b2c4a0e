/*
 * Wraps datasets, their fields and query parameters as objects that scripts can use. Field and
 * parameter wrappers hold a name and reach the data through their ScriptDataSet, whose live() is
 * asked for the dataset at each use. Errors found here are passed to the engine through
 * ScriptDataSet::raise(), which the callbacks given to guarded() also call. Wrappers are created
 * on first request, kept in maps and owned by the dataset wrapper, so repeated requests return the
 * same object.
 */
#include "platform/script/scriptdataset.h"

#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/script/scriptengine.h"
#include "platform/script/scriptguard.h"

namespace qv::script {

namespace {

// JavaScript null and undefined reach setters as a null QVariant of several types; the data
// layer knows only the invalid QVariant as NULL.
QVariant normalized(const QVariant &v)
{
    if (!v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr)
        return {};
    return v;
}

// These overloads are picked by pointer type alone; the pointer itself is never used. as() fills
// %1 with the dataset's name, and using as() with another dataset class needs an overload here.
QString notOfKind(const qv::data::ClientDataSet *)
{
    return qv::i18n::tr("%1 no es un TClientDataSet.");
}

QString notOfKind(const qv::data::Query *)
{
    return qv::i18n::tr("%1 no es una consulta.");
}

} // namespace

// --- ScriptField --------------------------------------------------------------------------

ScriptField::ScriptField(ScriptDataSet *owner, const QString &name)
    : QObject(owner)
    , m_owner(owner)
    , m_name(name)
{
}

// Common path of the field accessors: get the dataset, find the field, apply f. If the dataset is
// gone, live() has already raised the error and the result is a default value, such as 0, false or
// an empty string. The field is resolved on each call, so no reference to it outlives the call.
template<typename F>
auto ScriptField::use(F &&f) -> decltype(f(std::declval<qv::data::Field &>()))
{
    using R = decltype(f(std::declval<qv::data::Field &>()));
    return guarded([this](const QString &m) { m_owner->raise(m); }, [&]() -> R {
        qv::data::DataSet *ds = m_owner->live();
        if (!ds)
            return R();
        return f(resolve(*ds));
    });
}

// The comparison with m_name is exact, so m_name must have the dataset's own spelling, which
// FieldByName() makes sure of. With another spelling the shortcut would never match and each read
// would search by name. The null test covers a stored position that no longer has a field.
qv::data::Field &ScriptField::resolve(qv::data::DataSet &ds)
{
    // Reads happen on every keystroke of a document: the position found last time is checked
    // first, the name search runs only when the dataset's structure changed.
    if (qv::data::Field *f = ds.field(m_index); f && f->fieldName() == m_name)
        return *f;
    qv::data::Field &f = ds.fieldByName(m_name);
    m_index = f.index();
    return f;
}

QVariant ScriptField::value() { return use([](qv::data::Field &f) { return f.value(); }); }
// A script's null has to become the invalid QVariant before it reaches the field.
void ScriptField::setValue(const QVariant &value) { use([&](qv::data::Field &f) { f.setValue(normalized(value)); }); }
QString ScriptField::asString() { return use([](qv::data::Field &f) { return f.asString(); }); }
void ScriptField::setAsString(const QString &text) { use([&](qv::data::Field &f) { f.setAsString(text); }); }
double ScriptField::asFloat() { return use([](qv::data::Field &f) { return f.asFloat(); }); }
int ScriptField::asInteger() { return use([](qv::data::Field &f) { return f.asInteger(); }); }
bool ScriptField::asBoolean() { return use([](qv::data::Field &f) { return f.asBoolean(); }); }
QDateTime ScriptField::asDateTime() { return use([](qv::data::Field &f) { return f.asDateTime(); }); }
bool ScriptField::isNull() { return use([](qv::data::Field &f) { return f.isNull(); }); }
QString ScriptField::fieldName() { return use([](qv::data::Field &f) { return f.fieldName(); }); }
QString ScriptField::displayLabel() { return use([](qv::data::Field &f) { return f.displayLabel; }); }
void ScriptField::setDisplayLabel(const QString &label) { use([&](qv::data::Field &f) { f.displayLabel = label; }); }
bool ScriptField::readOnly() { return use([](qv::data::Field &f) { return f.readOnly; }); }
void ScriptField::setReadOnly(bool on) { use([&](qv::data::Field &f) { f.readOnly = on; }); }
bool ScriptField::visible() { return use([](qv::data::Field &f) { return f.visible; }); }
void ScriptField::setVisible(bool on) { use([&](qv::data::Field &f) { f.visible = on; }); }
bool ScriptField::required() { return use([](qv::data::Field &f) { return f.required; }); }
void ScriptField::setRequired(bool on) { use([&](qv::data::Field &f) { f.required = on; }); }
int ScriptField::size() { return use([](qv::data::Field &f) { return f.size(); }); }
QVariant ScriptField::oldValue() { return use([](qv::data::Field &f) { return f.oldValue(); }); }
void ScriptField::Clear() { use([](qv::data::Field &f) { f.clear(); }); }

// --- ScriptParam --------------------------------------------------------------------------

ScriptParam::ScriptParam(ScriptDataSet *owner, const QString &name)
    : QObject(owner)
    , m_owner(owner)
    , m_name(name)
{
}

// ParamByName() creates these wrappers only after the dataset has proved to be a Query. If the
// dataset has gone since then, live() raises the error, the cast of null gives null, and the
// script reads an invalid value.
QVariant ScriptParam::value()
{
    auto *q = qobject_cast<qv::data::Query *>(m_owner->live());
    return q ? q->param(m_name) : QVariant();
}

void ScriptParam::setValue(const QVariant &value)
{
    if (auto *q = qobject_cast<qv::data::Query *>(m_owner->live()))
        q->setParam(m_name, normalized(value));
}

// --- ScriptDataSet ------------------------------------------------------------------------

ScriptDataSet::ScriptDataSet(ScriptEngine *engine, qv::data::DataSet *dataSet)
    : QObject(engine)
    , m_engine(engine)
    , m_dataSet(dataSet)
{
}

void ScriptDataSet::raise(const QString &message)
{
    m_engine->raise(message);
}

// Still returns null after raising, so callers have to test the result before using it.
qv::data::DataSet *ScriptDataSet::live()
{
    if (!m_dataSet)
        raise(qv::i18n::tr("El conjunto de datos ya no existe: se liberó antes de usarlo."));
    return m_dataSet;
}

// Runs f on the live dataset, or returns T() when there is none: 0 for int, null for a pointer.
// The callers name T explicitly because it cannot be deduced from the argument f.
template<typename T, typename F>
T ScriptDataSet::run(F &&f)
{
    return guarded([this](const QString &m) { raise(m); }, [&]() -> T {
        qv::data::DataSet *ds = live();
        if (!ds)
            return T();
        return f(*ds);
    });
}

// Gives the dataset as the wanted class. Null means either that it is gone or that it is of
// another class; the error has been raised in both cases, so callers just skip their work. Calling
// Open-query methods on a client dataset named Clientes, for example, raises "Clientes no es una
// consulta."
template<typename Kind>
Kind *ScriptDataSet::as()
{
    qv::data::DataSet *ds = live();
    if (!ds)
        return nullptr;
    auto *k = qobject_cast<Kind *>(ds);
    if (!k)
        raise(notOfKind(static_cast<const Kind *>(nullptr)).arg(ds->objectName()));
    return k;
}

bool ScriptDataSet::active() { return run<bool>([](auto &ds) { return ds.isActive(); }); }
void ScriptDataSet::setActive(bool on) { run<void>([&](auto &ds) { ds.setActive(on); }); }
bool ScriptDataSet::eof() { return run<bool>([](auto &ds) { return ds.eof(); }); }
bool ScriptDataSet::bof() { return run<bool>([](auto &ds) { return ds.bof(); }); }
int ScriptDataSet::recordCount() { return run<int>([](auto &ds) { return ds.recordCount(); }); }
int ScriptDataSet::recNo() { return run<int>([](auto &ds) { return ds.recNo(); }); }
void ScriptDataSet::setRecNo(int recNo) { run<void>([&](auto &ds) { ds.setRecNo(recNo); }); }
int ScriptDataSet::fieldCount() { return run<int>([](auto &ds) { return ds.fieldCount(); }); }
int ScriptDataSet::tag() { return run<int>([](auto &ds) { return ds.tag(); }); }
void ScriptDataSet::setTag(int tag) { run<void>([&](auto &ds) { ds.setTag(tag); }); }
// Scripts receive the enumerator's number, so renumbering the state enum would change what their
// comparisons mean.
int ScriptDataSet::state() { return run<int>([](auto &ds) { return int(ds.state()); }); }
bool ScriptDataSet::readOnly() { return run<bool>([](auto &ds) { return ds.readOnly(); }); }
void ScriptDataSet::setReadOnly(bool on) { run<void>([&](auto &ds) { ds.setReadOnly(on); }); }
bool ScriptDataSet::modified() { return run<bool>([](auto &ds) { return ds.modified(); }); }
QString ScriptDataSet::name() { return run<QString>([](auto &ds) { return ds.objectName(); }); }
int ScriptDataSet::changeCount() { return run<int>([](auto &ds) { return ds.changeCount(); }); }

// Uses guarded() directly instead of run(), because as() already does the live() check and run()
// would hand over only the base class.
QString ScriptDataSet::xmlData()
{
    return guarded([this](const QString &m) { raise(m); }, [&]() -> QString {
        auto *cds = as<qv::data::ClientDataSet>();
        return cds ? cds->xmlData() : QString();
    });
}

void ScriptDataSet::setXmlData(const QString &xml)
{
    guarded([this](const QString &m) { raise(m); }, [&] {
        if (auto *cds = as<qv::data::ClientDataSet>())
            cds->setXmlData(xml);
    });
}

QString ScriptDataSet::sql()
{
    auto *q = as<qv::data::Query>();
    return q ? q->sql() : QString();
}

void ScriptDataSet::setSql(const QString &sql)
{
    guarded([this](const QString &m) { raise(m); }, [&] {
        if (auto *q = as<qv::data::Query>())
            q->setSQL(sql);
    });
}

void ScriptDataSet::Open() { run<void>([](auto &ds) { ds.open(); }); }
void ScriptDataSet::Close() { run<void>([](auto &ds) { ds.close(); }); }
void ScriptDataSet::Refresh() { run<void>([](auto &ds) { ds.refresh(); }); }
void ScriptDataSet::First() { run<void>([](auto &ds) { ds.first(); }); }
void ScriptDataSet::Last() { run<void>([](auto &ds) { ds.last(); }); }
void ScriptDataSet::Next() { run<void>([](auto &ds) { ds.next(); }); }
void ScriptDataSet::Prior() { run<void>([](auto &ds) { ds.prior(); }); }
int ScriptDataSet::MoveBy(int distance) { return run<int>([&](auto &ds) { return ds.moveBy(distance); }); }
void ScriptDataSet::Edit() { run<void>([](auto &ds) { ds.edit(); }); }
void ScriptDataSet::Insert() { run<void>([](auto &ds) { ds.insert(); }); }
void ScriptDataSet::Append() { run<void>([](auto &ds) { ds.append(); }); }
void ScriptDataSet::Post() { run<void>([](auto &ds) { ds.post(); }); }
void ScriptDataSet::Cancel() { run<void>([](auto &ds) { ds.cancel(); }); }
void ScriptDataSet::Delete() { run<void>([](auto &ds) { ds.deleteRecord(); }); }
bool ScriptDataSet::IsEmpty() { return run<bool>([](auto &ds) { return ds.isEmpty(); }); }
void ScriptDataSet::DisableControls() { run<void>([](auto &ds) { ds.disableControls(); }); }
void ScriptDataSet::EnableControls() { run<void>([](auto &ds) { ds.enableControls(); }); }
void ScriptDataSet::MergeChangeLog() { run<void>([](auto &ds) { ds.mergeChangeLog(); }); }
void ScriptDataSet::CancelUpdates() { run<void>([](auto &ds) { ds.cancelUpdates(); }); }

// Looks up in two steps. m_asAsked maps each spelling a script has used straight to its wrapper;
// m_fields holds one wrapper per field under its lower-case name. If the dataset finds the field
// Codigo for both "codigo" and "CODIGO", m_asAsked gets two entries that share one ScriptField.
QObject *ScriptDataSet::FieldByName(const QString &name)
{
    return run<QObject *>([&](auto &ds) -> QObject * {
        if (ScriptField *known = m_asAsked.value(name)) {
            // The result is dropped on purpose: the call checks that the field can still be found
            // before its wrapper is handed out, and refreshes the stored position.
            known->resolve(ds);
            return known;
        }
        // Takes the name from the field found, not from the script, since resolve() compares it
        // exactly.
        const QString canonical = ds.fieldByName(name).fieldName();
        // A reference into the map, so the wrapper created below is stored by the assignment
        // itself.
        ScriptField *&f = m_fields[canonical.toLower()];
        if (!f)
            f = new ScriptField(this, canonical);
        m_asAsked.insert(name, f);
        return f;
    });
}

QObject *ScriptDataSet::FindField(const QString &name)
{
    return run<QObject *>([&](auto &ds) -> QObject * {
        // A name that is not found gives the script null rather than an error, so it can test for
        // a field before using it.
        return ds.findField(name) ? FieldByName(name) : nullptr;
    });
}

QObject *ScriptDataSet::Fields(int index)
{
    return run<QObject *>([&](auto &ds) -> QObject * {
        // Valid positions run from 0 to fieldCount() - 1, so with 5 fields index 5 is refused. The
        // check must come first, as the pointer from field() is used below without a null test.
        if (index < 0 || index >= ds.fieldCount())
            throw ScriptError(qv::i18n::tr("%1: no hay campo número %2.").arg(ds.objectName()).arg(index));
        // Going through the name returns the same wrapper that FieldByName() gives for this field.
        return FieldByName(ds.field(index)->fieldName());
    });
}

QVariant ScriptDataSet::FieldValues(const QString &name)
{
    // Reads the value straight from the dataset, without creating or caching a field wrapper.
    return run<QVariant>([&](auto &ds) { return ds.fieldByName(name).value(); });
}

bool ScriptDataSet::Locate(const QString &fieldNames, const QJSValue &values, bool caseInsensitive)
{
    return run<bool>([&](auto &ds) {
        // One value, or an array of them for several fields.
        QVariantList list;
        // The array ['A', 7] becomes a list of two values and a plain 'A' a list of one. Each
        // element is normalized separately, so a null inside the array also arrives as an invalid
        // QVariant. A single null still makes a list of one element, not an empty list.
        if (values.isArray()) {
            const int n = values.property(QStringLiteral("length")).toInt();
            for (int i = 0; i < n; ++i)
                list << normalized(values.property(quint32(i)).toVariant());
        } else {
            list << normalized(values.toVariant());
        }
        return ds.locate(fieldNames, list, caseInsensitive);
    });
}

// Works for two kinds of dataset, so it tries plain casts: as() would raise an error for the kind
// that is tried first and does not match. On any other kind the call does nothing. When the
// dataset is gone, live() has raised the error and both casts give null.
void ScriptDataSet::ApplyUpdates()
{
    guarded([this](const QString &m) { raise(m); }, [&] {
        qv::data::DataSet *ds = live();
        if (auto *cds = qobject_cast<qv::data::ClientDataSet *>(ds))
            cds->applyUpdates();
        else if (auto *q = qobject_cast<qv::data::Query *>(ds))
            q->applyUpdates();
    });
}

void ScriptDataSet::EmptyDataSet()
{
    guarded([this](const QString &m) { raise(m); }, [&] {
        // Unlike ApplyUpdates(), this raises an error when the dataset is not a client dataset.
        if (auto *cds = as<qv::data::ClientDataSet>())
            cds->emptyDataSet();
    });
}

void ScriptDataSet::ExecSQL()
{
    guarded([this](const QString &m) { raise(m); }, [&] {
        if (auto *q = as<qv::data::Query>())
            q->execSQL();
    });
}

// Gives one wrapper per parameter name, ignoring case. The spelling of the first request is the
// one kept and later passed to the query: after "Desde", a request for "DESDE" returns the same
// object, still named "Desde". Whether the query has such a parameter is not checked here.
QObject *ScriptDataSet::ParamByName(const QString &name)
{
    return guarded([this](const QString &m) { raise(m); }, [&]() -> QObject * {
        auto *q = as<qv::data::Query>();
        if (!q)
            return nullptr;
        ScriptParam *&p = m_params[name.toLower()];
        if (!p)
            p = new ScriptParam(this, name);
        return p;
    });
}

} // namespace qv::script
