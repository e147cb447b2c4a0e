#pragma once

#include "platform/script/declaration.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace qv::script {

// What every script sees: the function library (declaration text + handler), the classes scripts
// cast to and check against, and the program's named objects. Registered once at start; every
// script engine created afterwards installs them.
class GlobalUnit
{
public:
    // Receives the arguments converted to the declared types, in declaration order (objects as
    // QObject*, a dataset as the qv::data::DataSet itself); an invalid QVariant means "no value".
    // Throws ScriptError (or any data-layer error) to fail the calling script.
    using Handler = std::function<QVariant(const QVariantList &args)>;
    using Matcher = std::function<bool(const QObject *object)>;

    struct Function
    {
        Declaration declaration;
        Handler handler;
    };
    struct Class
    {
        QString name;
        QString ancestor;
        QStringList properties;
        Matcher matches;   // empty: as the ancestor decides
    };

    static GlobalUnit &instance();

    // A later registration of the same name replaces the earlier one.
    void registerFunction(const QString &declaration, Handler handler);
    void registerClass(const QString &name, const QString &ancestor, Matcher matches = {},
                       const QStringList &properties = {});
    void registerObject(const QString &name, QObject *object);
    // Forgets every registration (tests, program end).
    void clear();

    const std::vector<Function> &functions() const { return m_functions; }
    const std::vector<Class> &classes() const { return m_classes; }
    const Function *function(const QString &name) const;
    const Class *findClass(const QString &name) const;
    QList<QPair<QString, QPointer<QObject>>> objects() const { return m_objects; }

    // Whether the object is of that class or one derived from it. A name that is not registered
    // accepts any object.
    bool isA(const QObject *object, const QString &className) const;
    // The declaration texts: the catalogue shown to script authors.
    QStringList catalogue() const;

private:
    std::vector<Function> m_functions;
    std::vector<Class> m_classes;
    QList<QPair<QString, QPointer<QObject>>> m_objects;
};

} // namespace qv::script
