/*
 * Runs scripts in a QJSEngine and carries values between them and the program. The constructor
 * publishes the global unit's functions, classes and objects as global names; a script's call to
 * such a function comes back through invoke(), which converts the arguments by their declared
 * types, runs the handler and converts its result. From C++, evaluate() loads a program and call()
 * runs one of its functions, both inside running(), which times them. Failures travel as
 * ScriptError in C++ and as engine exceptions in scripts, and guarded() turns the first into the
 * second. Datasets cross as ScriptDataSet wrappers remembered in m_wrappers.
 */
#include "platform/script/scriptengine.h"

#include "platform/i18n/translate.h"
#include "platform/script/scriptdataset.h"
#include "platform/script/scriptguard.h"
#include "platform/script/scriptproxy.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace qv::script {

namespace {

// Calls go through this so that anything thrown (an Error, a bare string) comes back as a
// value: QJSValue::call() cannot tell a thrown string from a returned one.
const char *const kTrampoline =
    "(function (f, n, a) {"
    "  try { return { ok: true, value: n === 0 ? f() : n === 1 ? f(a) : f.apply(null, a) }; }"
    "  catch (e) { return { ok: false, error: e }; } })";
// The closure fixes the function's index and hands over the whole arguments object, whose length
// lets invoke() count what the script really passed.
const char *const kFunctionFactory =
    "(function (bridge, index) { return function () { return bridge.invoke(index, arguments); }; })";
// Only the first argument is forwarded; called with none, x is undefined and cast() refuses it.
const char *const kCastFactory =
    "(function (bridge, index) { return function (x) { return bridge.cast(index, x); }; })";

// The function, argument and type filled into a template "%1: el argumento %2 (%3) ...".
QString aboutArgument(const QString &text, const Declaration &d, int i)
{
    // The three-argument arg() replaces all places in one pass, so a "%2" inside a name is not
    // filled in again.
    return text.arg(d.name, d.parameters[i].name, d.parameters[i].type);
}

// An error raised by a library function is made inside the engine's own call wrapper, which has
// no file name: the script's line is that of the first frame of the stack with one ("F@file:t.fs:3").
int scriptLine(const QJSValue &error)
{
    // In "F@file:t.fs:3" the last colon is followed by the line, 3. A frame without a file, such
    // as "F@:12", has its colon right after the @ and is skipped.
    if (error.property(QStringLiteral("fileName")).toString().isEmpty()) {
        for (const QString &frame : error.property(QStringLiteral("stack")).toString().split(QLatin1Char('\n'))) {
            const qsizetype at = frame.indexOf(QLatin1Char('@'));
            const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
            if (at >= 0 && colon > at + 1)
                return frame.mid(colon + 1).toInt();
        }
    }
    // A thrown value that is not an object has no lineNumber and gives 0, which
    // ScriptError::message() takes as unknown.
    return error.property(QStringLiteral("lineNumber")).toInt();
}

// Turns the default written in a declaration into a value of the parameter's type. The caller must
// have checked that there is a default, as the optional is dereferenced unasked.
QVariant literal(const Declaration::Parameter &p)
{
    QString text = p.defaultValue->trimmed();
    switch (Declaration::kind(p.type)) {
    case Declaration::Kind::Text:
        // Strips the outer quotes and halves the doubled ones: 'a''b' becomes a'b. The size check
        // keeps a lone quote from counting as both ends.
        if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
            text = text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        return text;
    case Declaration::Kind::Integer:
        return text.toInt();
    case Declaration::Kind::Number:
        return text.toDouble();
    case Declaration::Kind::Boolean:
        return text.compare(u"true", Qt::CaseInsensitive) == 0;
    case Declaration::Kind::DateTime:
        return QDateTime();
    case Declaration::Kind::Object:
        return QVariant::fromValue<QObject *>(nullptr);
    }
    return {};
}

} // namespace

// The unit is kept by reference and must outlive the engine. The watchdog is built on *m_js, so
// m_js has to stay declared before it.
ScriptEngine::ScriptEngine(const GlobalUnit &unit, QObject *parent)
    : QObject(parent)
    , m_unit(unit)
    , m_js(std::make_unique<QJSEngine>())
    , m_watchdog(std::make_unique<ScriptWatchdog>(*m_js, std::chrono::seconds(60)))
{
    install();
}

// Call this while no script runs: running() starts the watchdog only at depth 0, and invoke()
// holds a reference to the current one during a handler.
void ScriptEngine::setTimeLimit(std::chrono::milliseconds limit)
{
    m_watchdog = std::make_unique<ScriptWatchdog>(*m_js, limit);
}

template<typename F>
QJSValue ScriptEngine::running(F &&f)
{
    // Only the outermost run starts and stops the clock; a handler that calls back into a script
    // enters here with m_depth already above 0.
    if (m_depth == 0)
        m_watchdog->start();
    ++m_depth;
    const QJSValue r = f();
    if (--m_depth == 0)
        m_watchdog->stop();
    // The flag must be cleared before throwing, or the engine would refuse to run later scripts as
    // well. The limit is cut to whole seconds for the message: 1500 ms reads as 1.
    if (m_js->isInterrupted()) {
        m_js->setInterrupted(false);
        throw ScriptError(qv::i18n::tr("El script se detuvo: llevaba más de %1 segundos calculando.")
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(m_watchdog->limit()).count()));
    }
    return r;
}

ScriptEngine::~ScriptEngine()
{
    // The engine goes first: its garbage collector must not outlive the wrappers it points at.
    // The watchdog before it, as it may still be about to interrupt it.
    m_watchdog.reset();
    // The trampoline belongs to the engine, so it is released while the engine still exists.
    m_trampoline = QJSValue();
    m_js.reset();
}

void ScriptEngine::install()
{
    // Without this the engine would take ownership of a parentless ScriptEngine and its garbage
    // collector could delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    const QJSValue bridge = m_js->newQObject(this);
    QJSValue global = m_js->globalObject();
    const QJSValue functionFactory = m_js->evaluate(QString::fromLatin1(kFunctionFactory));
    const auto &functions = m_unit.functions();
    // The closures keep positions, not names, so the unit's functions and classes must keep their
    // order while this engine lives. Objects are set last, so one sharing a name with a function
    // or class replaces it.
    for (int i = 0; i < int(functions.size()); ++i)
        global.setProperty(functions[i].declaration.name, functionFactory.call({bridge, i}));
    const QJSValue castFactory = m_js->evaluate(QString::fromLatin1(kCastFactory));
    const auto &classes = m_unit.classes();
    for (int i = 0; i < int(classes.size()); ++i)
        global.setProperty(classes[i].name, castFactory.call({bridge, i}));
    m_trampoline = m_js->evaluate(QString::fromLatin1(kTrampoline));
    for (const auto &[name, object] : m_unit.objects()) {
        if (object)
            addObject(name, object);
    }
}

void ScriptEngine::addObject(const QString &name, QObject *object)
{
    m_js->globalObject().setProperty(name, wrap(object));
}

void ScriptEngine::setGlobal(const QString &name, const QVariant &value)
{
    // Goes through toScript(), so a dataset given as a variant is wrapped here too.
    m_js->globalObject().setProperty(name, toScript(value));
}

QVariant ScriptEngine::global(const QString &name) const
{
    return fromScript(m_js->globalObject().property(name));
}

void ScriptEngine::evaluate(const QString &source, const QString &name)
{
    QStringList trace;
    const QJSValue r = running([&] { return m_js->evaluate(source, name, 1, &trace); });
    // The engine fills the trace only for an uncaught exception. Testing it, rather than the
    // result, also catches a thrown string and lets a program end in an Error value without
    // failing.
    if (trace.isEmpty())
        return;
    if (r.isError())
        throw ScriptError(r.toString(), scriptLine(r));
    // A thrown value that is not an Error: the trace's first frame ("name:line:column:file")
    // still tells where.
    const QStringList frame = trace.first().split(QLatin1Char(':'));
    throw ScriptError(r.toString(), frame.size() > 1 ? frame.at(1).toInt() : 0);
}

bool ScriptEngine::hasFunction(const QString &name) const
{
    // The library functions and class casts live in the same global object, so their names answer
    // true as well.
    return m_js->globalObject().property(name).isCallable();
}

int ScriptEngine::functionArity(const QString &name) const
{
    const QJSValue f = m_js->globalObject().property(name);
    // JavaScript's length stops at the first parameter with a default: function (a, b = 1) counts
    // as 1.
    return f.isCallable() ? f.property(QStringLiteral("length")).toInt() : -1;
}

QVariant ScriptEngine::call(const QString &function, const QVariantList &args)
{
    const QJSValue f = m_js->globalObject().property(function);
    if (!f.isCallable())
        throw ScriptError(qv::i18n::tr("El script no tiene la función %1.").arg(function));
    QJSValue a;
    // The shape of a follows the count passed to the trampoline: unused for 0, the bare value for
    // 1, an array to spread for more. A single list argument therefore reaches the function as one
    // array and is not spread.
    if (args.size() == 1) {
        a = toScript(args.first());
    } else if (args.size() > 1) {
        a = m_js->newArray(uint(args.size()));
        for (int i = 0; i < args.size(); ++i)
            a.setProperty(quint32(i), toScript(args[i]));
    }
    const QJSValue outcome = running([&] { return m_trampoline.call({f, int(args.size()), a}); });
    // The trampoline catches what the function throws, so an Error here comes from the trampoline
    // call itself. An Error the function merely returns arrives under value with ok true.
    if (outcome.isError())
        throw ScriptError(errorText(outcome), scriptLine(outcome));
    if (outcome.property(QStringLiteral("ok")).toBool())
        return fromScript(outcome.property(QStringLiteral("value")));
    const QJSValue error = outcome.property(QStringLiteral("error"));
    throw ScriptError(errorText(error), scriptLine(error));
}

QString ScriptEngine::errorText(const QJSValue &error)
{
    // Takes the message alone, as toString() would put the error's type in front, as in
    // "TypeError: ...".
    if (error.isError())
        return error.property(QStringLiteral("message")).toString();
    return error.toString();
}

void ScriptEngine::raise(const QString &message)
{
    // Only marks the exception as pending: C++ carries on, and the script fails when control
    // returns to the engine, so callers should return at once.
    m_js->throwError(QJSValue::GenericError, message);
}

QJSValue ScriptEngine::toScript(const QVariant &value)
{
    if (!value.isValid())
        return QJSValue(QJSValue::UndefinedValue);
    // Tests the flag rather than one type, so pointers to classes derived from QObject are wrapped
    // too.
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        return wrap(qvariant_cast<QObject *>(value));
    // Converted element by element so that datasets inside a list, nested lists included, get
    // their wrappers.
    if (value.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        QJSValue array = m_js->newArray(uint(list.size()));
        for (int i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), toScript(list[i]));
        return array;
    }
    return m_js->toScriptValue(value);
}

QVariant ScriptEngine::fromScript(const QJSValue &value) const
{
    // Null and undefined both become an invalid variant, which toScript() gives back as undefined.
    if (value.isUndefined() || value.isNull())
        return {};
    if (value.isQObject()) {
        QObject *o = value.toQObject();
        // A freed dataset comes out as a null object pointer here, whereas unwrap() throws.
        if (auto *w = qobject_cast<ScriptDataSet *>(o))
            return QVariant::fromValue<QObject *>(w->dataSet());
        return QVariant::fromValue(o);
    }
    return value.toVariant();
}

QJSValue ScriptEngine::wrap(QObject *object)
{
    if (!object)
        return QJSValue(QJSValue::NullValue);
    QObject *exposed = object;
    if (auto *ds = qobject_cast<qv::data::DataSet *>(object)) {
        // Reusing the wrapper gives scripts the same object for the same dataset, with the fields
        // it has already handed out.
        QPointer<QObject> &cached = m_wrappers[object];
        auto *w = qobject_cast<ScriptDataSet *>(cached.data());
        // A cached wrapper of a freed dataset whose address came back belongs to the old one.
        if (!w || w->dataSet() != ds) {
            w = new ScriptDataSet(this, ds);
            cached = w;
        }
        exposed = w;
    }
    // The program or this class owns the object; the garbage collector must not delete it when
    // scripts drop it.
    QJSEngine::setObjectOwnership(exposed, QJSEngine::CppOwnership);
    return m_js->newQObject(exposed);
}

QObject *ScriptEngine::unwrap(const QJSValue &value) const
{
    if (!value.isQObject())
        return nullptr;
    QObject *o = value.toQObject();
    if (auto *w = qobject_cast<ScriptDataSet *>(o)) {
        if (!w->dataSet())
            throw ScriptError(qv::i18n::tr("El conjunto de datos ya no existe: se liberó antes de usarlo."));
        return w->dataSet();
    }
    if (auto *p = qobject_cast<ScriptProxy *>(o)) {
        if (!p->target())
            throw ScriptError(qv::i18n::tr("El objeto ya no existe: se liberó antes de usarlo."));
        return p->target();
    }
    return o;
}

QVariant ScriptEngine::argument(const Declaration &d, int i, const QJSValue &args)
{
    const Declaration::Parameter &p = d.parameters[i];
    const QJSValue v = args.property(quint32(i));
    const auto kind = Declaration::kind(p.type);
    // An argument left out reads as undefined. Null counts as missing too, except for objects,
    // where it is a value of its own.
    if (v.isUndefined() || (v.isNull() && kind != Declaration::Kind::Object)) {
        if (p.defaultValue)
            return literal(p);
        throw ScriptError(aboutArgument(qv::i18n::tr("%1: el argumento %2 (%3) no tiene valor."), d, i));
    }
    const auto wrong = [&](const QString &mustBe) { return ScriptError(aboutArgument(mustBe, d, i)); };
    switch (kind) {
    case Declaration::Kind::Text:
        // Numbers and booleans are accepted as their script text, so 1.5 becomes "1.5"; objects
        // and arrays are refused.
        if (v.isString() || v.isNumber() || v.isBool())
            return v.toString();
        throw wrong(qv::i18n::tr("%1: el argumento %2 (%3) debe ser un texto."));
    case Declaration::Kind::Integer: {
        bool ok = v.isNumber();
        double n = v.toNumber();
        // Text is read with the C locale, so "3.5" means the same whatever the user's regional
        // settings.
        if (v.isString())
            n = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        // 2.0 and "12" pass, 2.5 and NaN do not. The range check comes before int(n), since
        // converting an out-of-range double is undefined; the bound is symmetric, so -2147483648
        // is refused too.
        if (!ok || !std::isfinite(n) || n != std::trunc(n) || std::abs(n) > 2147483647.0)
            throw wrong(qv::i18n::tr("%1: el argumento %2 (%3) debe ser un número entero."));
        return int(n);
    }
    case Declaration::Kind::Number: {
        bool ok = v.isNumber();
        double n = v.toNumber();
        if (v.isString())
            n = QLocale::c().toDouble(v.toString().trimmed(), &ok);
        if (!ok || !std::isfinite(n))
            throw wrong(qv::i18n::tr("%1: el argumento %2 (%3) debe ser un número."));
        return n;
    }
    case Declaration::Kind::Boolean:
        // Text is refused because JavaScript would take any non-empty string, even "false", as
        // true.
        if (v.isBool() || v.isNumber())
            return v.toBool();
        throw wrong(qv::i18n::tr("%1: el argumento %2 (%3) debe ser verdadero o falso."));
    case Declaration::Kind::DateTime: {
        if (v.isDate())
            return v.toDateTime();
        const QDateTime dt = v.isString() ? QDateTime::fromString(v.toString(), Qt::ISODateWithMs) : QDateTime();
        if (!dt.isValid())
            throw wrong(qv::i18n::tr("%1: el argumento %2 (%3) debe ser una fecha."));
        return dt;
    }
    case Declaration::Kind::Object: {
        if (v.isNull())
            return QVariant::fromValue<QObject *>(nullptr);
        QObject *o = unwrap(v);
        // Checked on the unwrapped object, since the unit's classes describe the dataset and not
        // its wrapper.
        if (!o || !m_unit.isA(o, p.type))
            throw wrong(qv::i18n::tr("%1: el argumento %2 (%3) debe ser un objeto %3."));
        return QVariant::fromValue(o);
    }
    }
    return {};
}

QJSValue ScriptEngine::result(const Declaration &d, const QVariant &value)
{
    if (!value.isValid())
        return QJSValue(QJSValue::UndefinedValue);
    // Object pointers are wrapped before the declared type is looked at; other values are forced
    // to it, so the text "12" from a function declared as integer reaches the script as the number
    // 12.
    if (value.metaType().flags() & QMetaType::PointerToQObject)
        return wrap(qvariant_cast<QObject *>(value));
    switch (Declaration::kind(d.resultType)) {
    case Declaration::Kind::Text:
        return QJSValue(value.toString());
    case Declaration::Kind::Integer:
        return QJSValue(value.toInt());
    case Declaration::Kind::Number:
        return QJSValue(value.toDouble());
    case Declaration::Kind::Boolean:
        return QJSValue(value.toBool());
    case Declaration::Kind::DateTime:
        return m_js->toScriptValue(value.toDateTime());
    case Declaration::Kind::Object:
        return toScript(value);
    }
    return QJSValue();
}

// Everything runs inside guarded(): on failure the error is raised in the engine and an undefined
// value is returned, which the script never gets to use.
QJSValue ScriptEngine::invoke(int index, const QJSValue &args)
{
    return guarded([this](const QString &m) { raise(m); }, [&]() -> QJSValue {
        const auto &functions = m_unit.functions();
        if (index < 0 || index >= int(functions.size()))
            throw ScriptError(qv::i18n::tr("La función ya no está disponible."));
        const GlobalUnit::Function &f = functions[size_t(index)];
        const Declaration &d = f.declaration;
        const int count = args.property(QStringLiteral("length")).toInt();
        // Too many arguments are an error, but too few are not yet: the loop asks argument() for
        // each declared parameter, which supplies the default or complains.
        if (count > d.parameters.size())
            throw ScriptError(qv::i18n::tr("%1: demasiados argumentos (%2 de %3).").arg(d.name).arg(count).arg(d.parameters.size()));
        QVariantList values;
        values.reserve(d.parameters.size());
        for (int i = 0; i < d.parameters.size(); ++i)
            values << argument(d, i, args);
        // Dialogs and downloads take the user's or the network's time, not the script's.
        m_watchdog->pause();
        // The destructor resumes the clock however the block is left, also when the handler
        // throws.
        struct Resume
        {
            ScriptWatchdog &w;
            ~Resume() { w.resume(); }
        } resume{*m_watchdog};
        return result(d, f.handler(values));
    });
}

QJSValue ScriptEngine::cast(int index, const QJSValue &value)
{
    return guarded([this](const QString &m) { raise(m); }, [&]() -> QJSValue {
        const auto &classes = m_unit.classes();
        if (index < 0 || index >= int(classes.size()))
            throw ScriptError(qv::i18n::tr("La clase ya no está disponible."));
        // Null passes a cast to any class; undefined does not.
        if (value.isNull())
            return value;
        const QString &name = classes[size_t(index)].name;
        QObject *o = unwrap(value);
        if (!o || !m_unit.isA(o, name))
            throw ScriptError(qv::i18n::tr("El valor no es un %1.").arg(name));
        // Returns the script's own value rather than the unwrapped object, so a dataset keeps its
        // wrapper.
        return value;
    });
}

} // namespace qv::script
