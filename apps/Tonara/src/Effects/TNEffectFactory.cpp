// The effect factory: which effect class a node kind makes, by the class's storable name.
#include "TNEffectModel.h"

#include "StorableClassRegistry.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNEqualizerEffectModel.h"
#include "TNHeadphoneEQModel.h"
#include "TNVolumeOverdriveEffectModel.h"
#include "VLAUDescriptor.h"

std::string TNEffectModel::effectClassName(const PXNodeDescriptor& descriptor)
{
    const std::string uid = descriptor.uid();
    // By name: the unit effect's class is its own area's.
    if (!uid.empty() && VLAUDescriptor::unitWithUid(uid))
        return "TNAudioUnitEffectModel";
    if (uid == kBalanceNodeUID || uid == kPanNodeUID)
        return TNBalanceOrTNPanEffectModel::kStorableClassName;
    if (uid == kHeadphoneEQNodeUID)
        return TNHeadphoneEQModel::kStorableClassName;
    if (uid == kEqualizer10NodeUID)
        return TNEqualizerEffectModel::kStorableClassName;
    if (uid == kVolumeNodeUID)
        return TNVolumeOverdriveEffectModel::kStorableClassName;
    return kStorableClassName;
}

std::shared_ptr<TNEffectModel> TNEffectModel::makeEffect(const std::shared_ptr<PXNodeDescriptor>& descriptor)
{
    if (!descriptor)
        return nullptr;
    registerStorableClasses();
    auto effect = std::dynamic_pointer_cast<TNEffectModel>(StorableClassRegistry::shared().make(effectClassName(*descriptor)));
    if (!effect)
        effect = std::make_shared<TNEffectModel>();
    // The class's own node first, then the kind's name and a fresh node of the kind.
    effect->initWithDescriptor(descriptor);
    return effect;
}
