/*
 * Runs one stored script in an engine of its own, whose global functions are then called by name.
 * LoadSource only fetches the text; the caller hands it to CompileScript, which must succeed
 * before ExecScript or CallFunction will run anything. AddVariable and AddObject write into the
 * current engine and ClearScript replaces that engine, so whatever a script relies on has to be
 * added again after clearing. The name given at compile time prefixes the errors raised by later
 * calls.
 */
#include "core/script/tqscript.h"

#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/script/scriptengine.h"
#include "platform/ui/dialogs.h"

#include <QCoreApplication>

namespace {

const QString kMainBlock = QStringLiteral("Main");

// Converts the value to the declared type, so a number arriving as text reaches the script as a
// number. Text that does not parse becomes the type's default: "abc" as an integer gives 0.
QVariant typed(const QString &sType, const QVariant &v)
{
    switch (qv::script::Declaration::kind(sType)) {
    case qv::script::Declaration::Kind::Text:
        return v.toString();
    case qv::script::Declaration::Kind::Integer:
        return v.toInt();
    case qv::script::Declaration::Kind::Number:
        return v.toDouble();
    case qv::script::Declaration::Kind::Boolean:
        return v.toBool();
    case qv::script::Declaration::Kind::DateTime:
        return v.toDateTime();
    case qv::script::Declaration::Kind::Object:
        break;
    }
    return v;
}

// A script's engine, with the installation's limit on computing time ([Scripts] TimeoutMs).
std::unique_ptr<qv::script::ScriptEngine> newEngine()
{
    auto engine = std::make_unique<qv::script::ScriptEngine>();
    const int ms = qv::ini::DeploySettings::value(QStringLiteral("Scripts"), QStringLiteral("TimeoutMs")).toInt();
    // A missing, non-numeric, zero or negative setting sets no limit here.
    if (ms > 0)
        engine->setTimeLimit(std::chrono::milliseconds(ms));
    return engine;
}

} // namespace

TQScript::TQScript()
    : FS(newEngine())
{
}

// Defined here because the header only forward-declares ScriptEngine, and unique_ptr needs the
// complete type to delete it.
TQScript::~TQScript() = default;

void TQScript::AddVariable(const QString &sName, const QString &sType, const QVariant &vValue)
{
    FS->setGlobal(sName, typed(sType, vValue));
}

QVariant TQScript::GetVariable(const QString &sName) const
{
    return FS->global(sName);
}

void TQScript::AddObject(const QString &sName, QObject *pObject)
{
    FS->addObject(sName, pObject);
}

void TQScript::ClearScript()
{
    // A fresh engine is the only sure way to forget every declaration of the old source.
    FS = newEngine();
    m_name.clear();
    m_compiled = false;
}

bool TQScript::CompileScript(const QString &sName, const QString &sSource)
{
    m_name = sName;
    // Reset before evaluating, so a failed compile also blocks calls into a script that had
    // compiled earlier.
    m_compiled = false;
    try {
        FS->evaluate(sSource, sName);
    } catch (const qv::script::ScriptError &e) {
        const QString text = e.line() > 0 ? qv::i18n::tr("%1: %2, línea %3").arg(e.reason(), sName, QString::number(e.line()))
                                          : QStringLiteral("%1: %2").arg(e.reason(), sName);
        qv::ui::Dialogs::error(nullptr, QCoreApplication::applicationName(), text);
        return false;
    }
    m_compiled = true;
    return true;
}

bool TQScript::hasFunction(const QString &sFunction) const
{
    return m_compiled && FS->hasFunction(sFunction);
}

QVariant TQScript::ExecScript(const QString &sFunction, const QString &sField)
{
    if (!m_compiled)
        throw qv::script::ScriptError(qv::i18n::tr("El script %1 no está compilado.").arg(m_name));
    try {
        // A script without a main block is no error, and whatever Main returns is dropped.
        if (sFunction.isEmpty()) {
            if (FS->hasFunction(kMainBlock))
                FS->call(kMainBlock, {});
            return 0;
        }
        // An empty field means no argument at all: a function with one parameter then needs 1
        // against 0 given and throws below. CallFunction makes no such check.
        const QVariantList args = sField.isEmpty() ? QVariantList() : QVariantList{sField};
        // The entry points' callers rely on a function that needs its argument failing when
        // called without one, as a compiled language would refuse it.
        const int needed = FS->functionArity(sFunction);
        if (needed > args.size())
            throw qv::script::ScriptError(qv::i18n::tr("La función %1 necesita %2 argumento(s) y se llamó con %3.")
                                              .arg(sFunction).arg(needed).arg(args.size()));
        return FS->call(sFunction, args);
    } catch (const qv::script::ScriptError &e) {
        // Adds the script's name and keeps the line number. The "not compiled" error is thrown
        // outside the try because its text already holds the name.
        throw qv::script::ScriptError(m_name + QStringLiteral(": ") + e.reason(), e.line());
    }
}

QVariant TQScript::CallFunction(const QString &sFunction, const QVariantList &args)
{
    if (!m_compiled)
        throw qv::script::ScriptError(qv::i18n::tr("El script %1 no está compilado.").arg(m_name));
    try {
        return FS->call(sFunction, args);
    } catch (const qv::script::ScriptError &e) {
        throw qv::script::ScriptError(m_name + QStringLiteral(": ") + e.reason(), e.line());
    }
}

std::optional<QString> TQScript::LoadSource(qv::data::Connection &db, const QString &sNombre)
{
    qv::data::Query q(&db);
    q.setSQL(QStringLiteral("SELECT Script FROM SCRIPTS WHERE Nombre = :Nombre"));
    q.setParam(QStringLiteral("Nombre"), sNombre);
    q.open();
    // Tells a missing row apart from a row with empty text, which still returns a value.
    if (q.eof())
        return std::nullopt;
    return q.fieldByName(QStringLiteral("Script")).asString();
}
