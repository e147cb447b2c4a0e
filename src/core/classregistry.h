#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// A window class the program can create by name: list actions, pickers, user-defined field
// controls and stored scripts name classes in data. Only window classes are registered, so a
// name held in the database can never create anything else.
struct WindowClass
{
    QString name;
    std::function<QWidget *(QWidget *parent)> create;
};

class ClassRegistry
{
public:
    // A later registration under the same name (in any case) wins the lookup.
    static void registerClass(const QString &name, std::function<QWidget *(QWidget *parent)> create);

    template<typename T>
    static void registerClass()
    {
        registerClass(QString::fromLatin1(T::staticMetaObject.className()),
                      [](QWidget *parent) -> QWidget * { return new T(parent); });
    }

    // The last registered class whose name matches without regard to case, or nullptr.
    static const WindowClass *find(const QString &name);
    static QStringList names();
};
