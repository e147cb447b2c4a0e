#pragma once

#include "platform/script/globalunit.h"
#include "platform/script/scripterror.h"
#include "platform/script/scriptwatchdog.h"

#include <QHash>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QPointer>

#include <memory>

namespace qv::script {

// One JavaScript engine with the global unit installed: every library function as a global
// function of its declared name, every registered class as a global cast function
// (TClientDataSet(x) gives x back, or fails when x is not one), every registered object under its
// name. Datasets reach scripts wrapped (FieldByName(...).AsFloat, First/Next/Eof, Edit/Post...).
class ScriptEngine : public QObject
{
    Q_OBJECT
public:
    explicit ScriptEngine(const GlobalUnit &unit = GlobalUnit::instance(), QObject *parent = nullptr);
    ~ScriptEngine() override;

    QJSEngine &js() { return *m_js; }
    // Script code that computes longer than this in one run (evaluate or call; the program's own
    // functions it calls not counted) is stopped with a ScriptError. Default 60 s.
    void setTimeLimit(std::chrono::milliseconds limit);

    // Makes the object visible under that name; a dataset is wrapped.
    void addObject(const QString &name, QObject *object);
    void setGlobal(const QString &name, const QVariant &value);
    QVariant global(const QString &name) const;

    // Runs a program text; on failure a ScriptError whose message names the line.
    void evaluate(const QString &source, const QString &name);
    bool hasFunction(const QString &name) const;
    // The number of parameters the script function declares (-1 when it does not exist).
    int functionArity(const QString &name) const;
    QVariant call(const QString &function, const QVariantList &args);

    // Conversions across the boundary: QObjects (and datasets) to their script wrappers and back.
    QJSValue toScript(const QVariant &value);
    QVariant fromScript(const QJSValue &value) const;
    QJSValue wrap(QObject *object);
    // The program object behind a script value (a wrapper's dataset); null for others. A freed
    // object raises ScriptError.
    QObject *unwrap(const QJSValue &value) const;

    // Fails the running script with that message (for handlers and wrappers).
    void raise(const QString &message);
    // The text of a script exception, with its line when known.
    static QString errorText(const QJSValue &error);

    // Called by the generated global functions.
    Q_INVOKABLE QJSValue invoke(int index, const QJSValue &args);
    Q_INVOKABLE QJSValue cast(int index, const QJSValue &value);

private:
    void install();
    // Brackets one run of script code started from C++ (nested runs share the outer one's time).
    template<typename F>
    QJSValue running(F &&f);
    QVariant argument(const Declaration &d, int i, const QJSValue &args);
    QJSValue result(const Declaration &d, const QVariant &value);

    const GlobalUnit &m_unit;
    std::unique_ptr<QJSEngine> m_js;
    // Held for the engine's life: it also keeps the engine's first page of C++-held values
    // allocated, which every call would otherwise map and unmap again.
    QJSValue m_trampoline;
    QHash<QObject *, QPointer<QObject>> m_wrappers;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    int m_depth = 0;
};

} // namespace qv::script
