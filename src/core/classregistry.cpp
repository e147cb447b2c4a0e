#include "core/classregistry.h"

#include <deque>

namespace {

// A deque keeps the addresses handed out by find() valid as classes are added.
std::deque<WindowClass> &classes()
{
    static std::deque<WindowClass> list;
    return list;
}

} // namespace

void ClassRegistry::registerClass(const QString &name, std::function<QWidget *(QWidget *parent)> create)
{
    classes().push_back(WindowClass{name, std::move(create)});
}

const WindowClass *ClassRegistry::find(const QString &name)
{
    const WindowClass *found = nullptr;
    for (const WindowClass &c : classes())
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            found = &c;
    return found;
}

QStringList ClassRegistry::names()
{
    QStringList result;
    for (const WindowClass &c : classes())
        result.append(c.name);
    return result;
}
