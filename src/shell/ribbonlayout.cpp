#include "shell/ribbonlayout.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace qv::shell {

namespace {
const QString kCurrentTab = QStringLiteral("Ribbon/CurrentTab");
const QString kCommands = QStringLiteral("Commands");
}

RibbonLayout::RibbonLayout(const QString &fileName)
    : m_fileName(fileName)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return;
    QSettings file(fileName, QSettings::IniFormat);
    m_currentTab = file.value(kCurrentTab).toString();
    file.beginGroup(kCommands);
    for (const QString &command : file.childKeys())
        m_groups.insert(command, file.value(command).toString());
}

bool RibbonLayout::readOnly() const
{
    // The permission bits decide, not whether this user could write anyway (an administrator can).
    const QFileInfo info(m_fileName);
    constexpr QFile::Permissions write = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.exists() && !(info.permissions() & write);
}

bool RibbonLayout::save() const
{
    if (m_fileName.isEmpty() || readOnly())
        return false;
    QSettings file(m_fileName, QSettings::IniFormat);
    file.clear();
    file.setValue(kCurrentTab, m_currentTab);
    file.beginGroup(kCommands);
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it)
        file.setValue(it.key(), it.value());
    file.endGroup();
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace qv::shell
