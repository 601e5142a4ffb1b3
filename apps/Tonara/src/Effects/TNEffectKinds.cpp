#include "TNEffectKinds.h"

#include <mutex>

#include "PXNodeUI.h"
#include "TNAudioUnitPolicy.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The framework's markup with the headphone EQ moved from its deny list to its allow list.
Value withHeadphoneEQ(Value markup)
{
    const Dictionary* infos = markup.dictionary();
    if (!infos)
        return markup;
    const Value* lists = infos->find("PXVLDescriptors");
    if (!lists || !lists->dictionary())
        return markup;
    Dictionary edited = *lists->dictionary();
    const Value* allow = edited.find("allowList");
    Dictionary allowList = allow && allow->dictionary() ? *allow->dictionary() : Dictionary();
    allowList.set(Value(kHeadphoneEQNodeUID), Value("HeadphoneEQ"));
    edited.set(Value("allowList"), Value(std::move(allowList)));
    if (const Value* deny = edited.find("denyList"); deny && deny->dictionary()) {
        Dictionary denyList = *deny->dictionary();
        denyList.remove(Value(kHeadphoneEQNodeUID));
        edited.set(Value("denyList"), Value(std::move(denyList)));
    }
    Dictionary result = *infos;
    result.set(Value("PXVLDescriptors"), Value(std::move(edited)));
    return Value(std::move(result));
}

bool hasPrefix(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

void TNOfferApplicationNodeKinds()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PXDescriptorLoader::setLoadJavaScriptInfoReplacement(
            [](const PXDescriptorLoader& loader) { return withHeadphoneEQ(loader.originalLoadJavaScriptInfo()); });
    });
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
    return !hasPrefix(uid, kBuiltInNodePrefix);
}

bool TNEffectKindIsKeptAlive(const std::string& uid)
{
    return TNAudioUnitPolicy::keepAlive().count(uid) || hasPrefix(uid, "augn") || hasPrefix(uid, "aumu");
}
