#pragma once

#include <QHash>
#include <QString>

namespace qv::shell {

// The ribbon's layout kept in the data folder ("ribbon.ini"): the page shown last and the group
// each user command's button sits in. A read-only file (no write permission bit) is read but never written back, so an
// installation can fix its layout.
class RibbonLayout
{
public:
    // Reads the file when there is one.
    explicit RibbonLayout(const QString &fileName = QString());

    QString fileName() const { return m_fileName; }
    // No file name: nothing is saved.
    void clearFileName() { m_fileName.clear(); }
    bool readOnly() const;

    // The object name of the group holding the command's button; empty: the program's choice.
    QString groupOf(const QString &command) const { return m_groups.value(command); }
    void setGroupOf(const QString &command, const QString &group) { m_groups.insert(command, group); }
    QString currentTab() const { return m_currentTab; }
    void setCurrentTab(const QString &tab) { m_currentTab = tab; }

    // Writes the layout; false when there is no file name or the file cannot be written.
    bool save() const;

private:
    QString m_fileName;
    QString m_currentTab;
    QHash<QString, QString> m_groups;
};

} // namespace qv::shell
