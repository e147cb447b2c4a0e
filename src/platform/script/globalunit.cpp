/*
 * Holds the registry of functions, classes and named objects in one instance for the whole
 * process. Names are matched without regard to case by searching the lists in order. Registering a
 * known name overwrites its entry in place, so the order of first registration is kept.
 */
#include "platform/script/globalunit.h"

namespace qv::script {

GlobalUnit &GlobalUnit::instance()
{
    static GlobalUnit unit;
    return unit;
}

void GlobalUnit::registerFunction(const QString &declaration, Handler handler)
{
    // Parsing comes first, so a declaration that throws leaves the table as it was.
    Function f{Declaration::parse(declaration), std::move(handler)};
    for (auto &existing : m_functions) {
        if (existing.declaration.name.compare(f.declaration.name, Qt::CaseInsensitive) == 0) {
            existing = std::move(f);
            return;
        }
    }
    // Growing the vector can move its elements, so a pointer obtained from function() must not be
    // kept across registrations; the same goes for findClass().
    m_functions.push_back(std::move(f));
}

void GlobalUnit::registerClass(const QString &name, const QString &ancestor, Matcher matches,
                               const QStringList &properties)
{
    Class c{name, ancestor, properties, std::move(matches)};
    for (auto &existing : m_classes) {
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0) {
            existing = std::move(c);
            return;
        }
    }
    m_classes.push_back(std::move(c));
}

void GlobalUnit::registerObject(const QString &name, QObject *object)
{
    for (auto &existing : m_objects) {
        if (existing.first.compare(name, Qt::CaseInsensitive) == 0) {
            existing.second = object;
            return;
        }
    }
    m_objects.append({name, object});
}

void GlobalUnit::clear()
{
    m_functions.clear();
    m_classes.clear();
    m_objects.clear();
}

const GlobalUnit::Function *GlobalUnit::function(const QString &name) const
{
    for (const auto &f : m_functions) {
        if (f.declaration.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

const GlobalUnit::Class *GlobalUnit::findClass(const QString &name) const
{
    for (const auto &c : m_classes) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

bool GlobalUnit::isA(const QObject *object, const QString &className) const
{
    if (!object)
        return false;
    if (!findClass(className))
        return true;
    // The first matcher up the ancestor chain decides; a chain without one (ancestor names may
    // point at themselves or at classes nobody registered) leaves it to the Qt class name.
    QString name = className;
    // The limit ends longer loops too, such as A naming B and B naming A. If A has no matcher but
    // its ancestor B has one, B's answer is final.
    for (int depth = 0; depth < 16; ++depth) {
        const Class *c = findClass(name);
        if (!c || (c->ancestor.compare(name, Qt::CaseInsensitive) == 0 && !c->matches))
            break;
        if (c->matches)
            return c->matches(object);
        name = c->ancestor;
    }
    // Tests the class first asked for, not the ancestor the loop stopped at.
    return object->inherits(className.toLatin1().constData());
}

QStringList GlobalUnit::catalogue() const
{
    QStringList texts;
    for (const auto &f : m_functions)
        texts << f.declaration.text;
    return texts;
}

} // namespace qv::script
