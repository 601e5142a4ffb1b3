/*
 * Finds node kinds by uid and derives an effect's shown name, editor and keep-alive rule from that
 * uid. The lookup offers the application's own kinds to the framework first, so that they can be
 * found.
 */
#include "TNEffectKinds.h"

#include "TNAudioUnitPolicy.h"
#include "TNDescriptorLoaderExchange.h"

namespace {

bool hasPrefix(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

void TNOfferApplicationNodeKinds()
{
    TNInstallDescriptorLoaderExchange();
}

std::shared_ptr<PXNodeDescriptor> TNEffectDescriptor(const std::string& uid)
{
    TNOfferApplicationNodeKinds();
    return PXNodeDescriptor::descriptorFromUID(uid);
}

std::string TNEffectDisplayName(const PXNodeDescriptor& descriptor)
{
    const std::string uid = descriptor.uid();
    if (uid == kVolumeNodeUID)
        return "Volume Overdrive";
    if (uid == kBalanceNodeUID || uid == kPanNodeUID)
        return "Balance & Pan";
    return descriptor.name();
}

bool TNEffectHasEditor(const PXNodeDescriptor& descriptor)
{
    const std::string uid = descriptor.uid();
    for (const char* withEditor : {kEqualizer10NodeUID, kDehumNodeUID, kDeclickNodeUID, kLowPassFilterNodeUID, kBassTrebleNodeUID}) {
        if (uid == withEditor)
            return true;
    }
    // A built-in kind outside the list above has no editor: "com.velmora.Pan" gives false, while a
    // uid without the prefix gives true.
    return !hasPrefix(uid, kBuiltInNodePrefix);
}

bool TNEffectKindIsKeptAlive(const std::string& uid)
{
    return TNAudioUnitPolicy::keepAlive().count(uid) || hasPrefix(uid, "augn") || hasPrefix(uid, "aumu");
}
