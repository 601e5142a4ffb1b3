// ModelConversions: the builders each kind of model is turned into its entity with.
#include "ModelConversions.h"

#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNOutputGroup.h"
#include "TNPreset.h"

using platform::concurrency::Async;

namespace {

// Supplies the generic entities() template with the builder for each kind of model. Devices,
// sources and effects use their entity's own make; output groups and presets use the coroutines
// here, which reach the main actor before reading the model. Both dereference the pointer, so it
// must not be null.
Async<OutputGroupAppEntity> groupEntity(std::shared_ptr<TNOutputGroup> group)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return OutputGroupAppEntity(*group);
}

// The pointer is taken by value so that the coroutine owns a share of the preset while it is
// suspended in the hop.
Async<PresetAppEntity> presetEntity(std::shared_ptr<TNPreset> preset)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return PresetAppEntity(*preset);
}

} // namespace

Async<std::vector<DeviceAppEntity>> entities(std::vector<std::shared_ptr<HDXDevice>> devices)
{
    // Not a coroutine itself: it moves the vector into the template's coroutine and returns that.
    return entities<DeviceAppEntity, HDXDevice>(std::move(devices), &DeviceAppEntity::make);
}

Async<std::vector<SourceAppEntity>> entities(std::vector<std::shared_ptr<TNModelSource>> sources)
{
    return entities<SourceAppEntity, TNModelSource>(std::move(sources), &SourceAppEntity::make);
}

Async<std::vector<EffectAppEntity>> entities(std::vector<std::shared_ptr<TNEffectModel>> effects)
{
    return entities<EffectAppEntity, TNEffectModel>(std::move(effects), &EffectAppEntity::make);
}

Async<std::vector<OutputGroupAppEntity>> entities(std::vector<std::shared_ptr<TNOutputGroup>> groups)
{
    return entities<OutputGroupAppEntity, TNOutputGroup>(std::move(groups), &groupEntity);
}

Async<std::vector<PresetAppEntity>> presetEntities(std::vector<std::shared_ptr<TNPreset>> presets)
{
    return entities<PresetAppEntity, TNPreset>(std::move(presets), &presetEntity);
}
