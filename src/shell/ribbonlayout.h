#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::shell {

// The commands of one ribbon group, in their order.
struct RibbonGroupItems
{
    QString group; // the group's object name
    QStringList commands;

    bool operator==(const RibbonGroupItems &) const = default;
};
using RibbonArrangement = QList<RibbonGroupItems>;

// The ribbon's layout kept in the data folder ("ribbon.ini"): the page shown last, the commands
// of each group in their order and the shipped commands the user took off the ribbon. A
// read-only file (no write permission bit) is read but never written back, so an installation
// can fix its layout.
class RibbonLayout
{
public:
    // Reads the file when there is one.
    explicit RibbonLayout(const QString &fileName = QString());

    QString fileName() const { return m_fileName; }
    // No file name: nothing is saved.
    void clearFileName() { m_fileName.clear(); }
    bool readOnly() const;

    QString currentTab() const { return m_currentTab; }
    void setCurrentTab(const QString &tab) { m_currentTab = tab; }

    // What the ribbon shows, from what the program ships: a group the layout lists holds the
    // listed commands the program knows, in that order; any other group keeps its shipped
    // commands that the layout neither placed elsewhere nor took off; a command the layout does
    // not mention at all (new since the layout was kept) stays where it ships.
    RibbonArrangement arrange(const RibbonArrangement &shipped) const;
    // Keeps `arrangement`; a command `shipped` places and it does not is off the ribbon.
    void setArrangement(const RibbonArrangement &arrangement, const RibbonArrangement &shipped);

    // Writes the layout; false when there is no file name or the file cannot be written.
    bool save() const;

private:
    QString m_fileName;
    QString m_currentTab;
    QHash<QString, QStringList> m_placed; // group -> commands
    QStringList m_hidden;
    QHash<QString, QString> m_legacyGroups; // command -> group, as layouts of earlier versions kept them
};

} // namespace qv::shell
