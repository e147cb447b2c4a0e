/*
 * Merges the ribbon arrangement the program ships with the one kept in an INI file. The
 * constructor loads the placed, hidden and legacy entries, arrange() combines them with the
 * shipped groups without changing the object, and setArrangement() replaces them with a new state.
 * Nothing reaches the disk until save(), which refuses when there is no file name or the file has
 * no write bit.
 */
#include "shell/ribbonlayout.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <algorithm>

namespace qv::shell {

namespace {
const QString kCurrentTab = QStringLiteral("Ribbon/CurrentTab");
const QString kHidden = QStringLiteral("Ribbon/Hidden");
const QString kGroups = QStringLiteral("Groups");
const QString kCommands = QStringLiteral("Commands");

QSet<QString> allCommands(const RibbonArrangement &arrangement)
{
    QSet<QString> commands;
    for (const RibbonGroupItems &group : arrangement)
        for (const QString &command : group.commands)
            commands.insert(command);
    return commands;
}

// Earlier layouts named only the group of each user command's button.
RibbonArrangement withLegacyGroups(RibbonArrangement arrangement, const QHash<QString, QString> &groups)
{
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const auto target = std::find_if(arrangement.begin(), arrangement.end(),
                                         [&](const RibbonGroupItems &g) { return g.group == it.value(); });
        // An entry naming an unknown group or command is skipped, so an old layout cannot bring in
        // a button the program lacks.
        if (target == arrangement.end() || !allCommands(arrangement).contains(it.key()))
            continue;
        // Taken out of every group first, so the command ends up in one place, last in its target.
        for (RibbonGroupItems &group : arrangement)
            group.commands.removeAll(it.key());
        target->commands.append(it.key());
    }
    return arrangement;
}
}

RibbonLayout::RibbonLayout(const QString &fileName)
    : m_fileName(fileName)
{
    // Without a file the members stay empty, and arrange() has only the shipped groups to go by.
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    QSettings file(fileName, QSettings::IniFormat);
    m_currentTab = file.value(kCurrentTab).toString();
    m_hidden = file.value(kHidden).toStringList();
    file.beginGroup(kGroups);
    for (const QString &group : file.childKeys())
        m_placed.insert(group, file.value(group).toStringList());
    file.endGroup();
    file.beginGroup(kCommands);
    for (const QString &command : file.childKeys())
        m_legacyGroups.insert(command, file.value(command).toString());
}

bool RibbonLayout::readOnly() const
{
    // The permission bits decide, not whether this user could write anyway (an administrator can).
    const QFileInfo info(m_fileName);
    constexpr QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A missing file does not count as read-only, so a first save can create it.
    return info.exists() && !(info.permissions() & write);
}

RibbonArrangement RibbonLayout::arrange(const RibbonArrangement &shipped) const
{
    const RibbonArrangement defaults = withLegacyGroups(shipped, m_legacyGroups);
    const QSet<QString> known = allCommands(defaults);
    // Counts only the lists of groups that still exist: a command placed in a group since dropped
    // goes back to its default group.
    QSet<QString> placedByFile;
    for (const RibbonGroupItems &group : defaults)
        for (const QString &command : m_placed.value(group.group))
            placedByFile.insert(command);

    RibbonArrangement result = defaults;
    for (RibbonGroupItems &group : result) {
        // The lookup tells a group listed with no commands from one not listed: the first must not
        // fall back to its shipped commands.
        const auto listed = m_placed.constFind(group.group);
        QStringList commands;
        for (const QString &command : listed != m_placed.cend() ? *listed : group.commands) {
            const bool keep = listed != m_placed.cend() ? known.contains(command)
                                                        : !placedByFile.contains(command) && !m_hidden.contains(command);
            if (keep && !commands.contains(command))
                commands.append(command);
        }
        group.commands = commands;
    }
    // Catches commands that are neither placed nor hidden. Shipped A, B, C with B, A in the file
    // gives B, A above, and C is appended here: B, A, C.
    QSet<QString> placed = allCommands(result);
    for (qsizetype i = 0; i < defaults.size(); ++i)
        for (const QString &command : defaults.at(i).commands)
            if (!placed.contains(command) && !m_hidden.contains(command)) {
                // The result began as a copy of the defaults, so index i is the same group in
                // both.
                result[i].commands.append(command);
                placed.insert(command);
            }
    return result;
}

void RibbonLayout::setArrangement(const RibbonArrangement &arrangement, const RibbonArrangement &shipped)
{
    m_placed.clear();
    for (const RibbonGroupItems &group : arrangement)
        m_placed.insert(group.group, group.commands);
    const QSet<QString> placed = allCommands(arrangement);
    m_hidden.clear();
    for (const RibbonGroupItems &group : shipped)
        for (const QString &command : group.commands)
            if (!placed.contains(command) && !m_hidden.contains(command))
                m_hidden.append(command);
    // The lists just stored settle every placement; old entries would still reorder the defaults
    // in arrange().
    m_legacyGroups.clear();
}

bool RibbonLayout::save() const
{
    if (m_fileName.isEmpty() || readOnly())
        return false;
    QSettings file(m_fileName, QSettings::IniFormat);
    file.clear();
    file.setValue(kCurrentTab, m_currentTab);
    file.setValue(kHidden, m_hidden);
    file.beginGroup(kGroups);
    for (auto it = m_placed.cbegin(); it != m_placed.cend(); ++it)
        file.setValue(it.key(), it.value());
    file.endGroup();
    // Writes now, so that status() can report a failure; left to the destructor, the write would
    // come after the answer.
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace qv::shell
