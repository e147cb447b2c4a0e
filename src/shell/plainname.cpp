/*
 * Checks names by pattern, a first character and then up to 99 more, so an empty name fails both
 * tests.
 */
#include "shell/plainname.h"

#include <QRegularExpression>

namespace qv::shell {

bool isComponentName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,99}$"));
    return pattern.match(name).hasMatch();
}

bool isPlainFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}\\p{N}_][\\p{L}\\p{N}_ .-]{0,99}$"));
    // The pattern lets dots repeat, so ".." needs its own test.
    return pattern.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

} // namespace qv::shell
