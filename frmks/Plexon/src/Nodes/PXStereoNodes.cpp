/*
 * Turns a node's position between the sides into preset title text through one shared formatter
 * setup.
 */
#include "PXStereoNodes.h"

#include "QXFormatter.h"

namespace {

QXScaledFormatter sidesFormatter()
{
    return QXScaledFormatter(100, "Right% .0f%%", "Centered", "Left% .0f%%");
}

} // namespace

std::optional<std::string> PXBalanceNode::presetTitle() const
{
    // Built on the first call and never deleted, so it stays usable while other statics are
    // destroyed at exit.
    static const auto& formatter = *new QXScaledFormatter(sidesFormatter());
    return formatter.stringForDouble(balance()->balance());
}

std::optional<std::string> PXPanNode::presetTitle() const
{
    // A formatter of its own, set up as the balance's.
    static const auto& formatter = *new QXScaledFormatter(sidesFormatter());
    return formatter.stringForDouble(pan()->pan());
}
