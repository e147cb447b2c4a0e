/*
 * Keeps one process-wide callback, replaced by each new registration, and runs it afresh for every
 * request without storing the list it returns.
 */
#include "forms/rightscatalogue.h"

namespace qv::forms {

namespace {

std::function<QList<RightItem>()> &provider()
{
    static std::function<QList<RightItem>()> registered;
    return registered;
}

} // namespace

void setRightsCatalogue(std::function<QList<RightItem>()> provider_)
{
    provider() = std::move(provider_);
}

QList<RightItem> rightsCatalogue()
{
    return provider() ? provider()() : QList<RightItem>();
}

} // namespace qv::forms
