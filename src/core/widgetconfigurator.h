#pragma once

#include "core/localizer.h"

#include <functional>

class QObject;
class QWidget;

namespace qv::core {

// Passes every caption of a window tree (window title, labels, check boxes, buttons, group boxes,
// tabs, actions, menus, hints of search boxes, headers of item grids and the groups of field
// layouts) through the translation and then through the configured tax labels.
//
// The Spanish caption a widget was created with is kept on it with the text shown from it, so a
// window configured twice is neither translated nor relabelled twice, and one configured again
// after a language switch is translated from Spanish, not from the previous language. A caption
// the program changed since (a status label) is taken as the new Spanish caption.
//
// Grid models over datasets present their headers themselves (forms/base/columnpresentation):
// they are only asked to draw them again.
class WidgetConfigurator
{
public:
    using Translate = std::function<QString(const QString &)>;

    WidgetConfigurator(Translate translate, TaxLabels labels);

    void configure(QObject *root) const;

private:
    void configureTree(QObject *root) const;
    void configureTitle(QWidget *widget) const;
    void configureOne(QObject *object) const;
    // The caption to show for `current`, the text the object's `slot` shows now.
    QString caption(QObject *object, const char *slot, const QString &current) const;
    QString present(const QString &spanish) const;

    Translate m_translate;
    TaxLabels m_labels;
};

} // namespace qv::core
