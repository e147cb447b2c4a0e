#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace qv::forms {

// An object that group rights govern: a main-window action (Tag 1) or a ribbon tab, by its
// component name, with its caption.
struct RightItem
{
    QString objeto;
    QString texto;
    bool isTab = false;
};

// The main window registers the actions and tabs that rights govern; the group editor lists them.
// An empty provider (or none yet) gives an empty catalogue.
void setRightsCatalogue(std::function<QList<RightItem>()> provider);
QList<RightItem> rightsCatalogue();

} // namespace qv::forms
