#pragma once

#include <QObject>

namespace qv::script {

// An object scripts handle in place of a program object (a control's script face, say): library
// functions and class casts receive the program object behind it, so a script can pass either.
class ScriptProxy : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The program object; null once it has been freed.
    virtual QObject *target() const = 0;
};

} // namespace qv::script
