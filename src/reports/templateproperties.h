#pragma once

#include "platform/report/reporttemplate.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace qv::reports {

// Where an element of a template sits: a page (band and object -1), one of its bands (object
// -1), an object of a band, or an object of the page itself (band -1).
struct TemplatePath
{
    int page = -1;
    int band = -1;
    int object = -1;
    bool operator==(const TemplatePath &) const = default;
};

// One editable property of a template element, read and written on the template it was made for.
struct TemplateProperty
{
    enum class Kind { Text, Number, Flag, Colour };
    QString caption;
    Kind kind = Kind::Text;
    std::function<QVariant()> get;
    std::function<void(const QVariant &)> set;
    bool allowsNegative = true;
};

// The properties of the element at `path` of `report`; empty when the path names none.
QList<TemplateProperty> templateProperties(qv::report::ReportTemplate &report, const TemplatePath &path);

// The tree caption of the element at `path`.
QString templateCaption(const qv::report::ReportTemplate &report, const TemplatePath &path);

// Turns the text typed for a property into its value; an invalid QVariant when the text is not
// one (a number accepts a decimal comma, sizes are never negative; a colour is "#rrggbb" or a
// name, empty for none).
QVariant parsePropertyText(const TemplateProperty &property, const QString &text);

} // namespace qv::reports
