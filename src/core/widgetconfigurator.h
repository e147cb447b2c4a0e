#pragma once

#include "core/localizer.h"

#include <functional>

class QObject;

namespace qv::core {

// Passes every caption of a window tree through the translation and, where the captions name
// taxes (labels, check boxes, table headers), through the configured tax labels. The Spanish
// caption a widget was created with is kept on it, so a window configured again after a
// language switch is translated from Spanish, not from the previous language.
class WidgetConfigurator
{
public:
    using Translate = std::function<QString(const QString &)>;

    WidgetConfigurator(Translate translate, TaxLabels labels);

    void configure(QObject *root) const;

private:
    void configureOne(QObject *object) const;
    QString caption(QObject *object, const char *slot, const QString &current, bool withLabels) const;

    Translate m_translate;
    TaxLabels m_labels;
};

} // namespace qv::core
