// CPAudioNode+TNAudioTap: the node switch and the graph rules of Audio Unit nodes.
#include "CPAudioNode+TNAudioTap.h"

#include "CPAudioUnitNode.h"
#include "TNAudioUnitPolicy.h"

namespace {

bool listed(const CPAudioNode& node, const TNAudioUnitPolicy::Set& uids)
{
    const auto* unit = dynamic_cast<const CPAudioUnitNode*>(&node);
    return unit && unit->descriptorUID() && uids.contains(*unit->descriptorUID());
}

} // namespace

void setEnabled(CPAudioNode& node, bool enabled)
{
    node.setBypassed(!enabled);
}

bool enabled(const CPAudioNode& node)
{
    return !node.bypassed();
}

std::optional<std::string> nodeTitle(const CPAudioNode&)
{
    return std::nullopt;
}

bool dummyGraphOnly(const CPAudioNode& node)
{
    return listed(node, TNAudioUnitPolicy::dummyOnly());
}

bool keepDummyGraphActive(const CPAudioNode& node)
{
    return listed(node, TNAudioUnitPolicy::keepAlive());
}

uint32_t maxChannels(const CPAudioNode& node)
{
    return node.declaredMaxChannels().value_or(4294967295u);
}
