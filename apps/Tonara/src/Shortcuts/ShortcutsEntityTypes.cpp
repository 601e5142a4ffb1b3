// ShortcutsEntityTypes: each entity type with its query.
#include "ShortcutsEntityTypes.h"

#include "DeviceAppEntityQuery.h"
#include "EffectAppEntityQuery.h"
#include "EffectParameterEntityQuery.h"
#include "OutputGroupAppEntityQuery.h"
#include "PresetAppEntityQuery.h"
#include "RateAppEntity.h"
#include "SourceAppEntityQuery.h"
#include "platform/AppIntents/EntityRegistry.h"

// Hands the AppIntents registry seven pairs, each an entity type with the query type that finds
// its values. The pairing happens at compile time through the template arguments, and the function
// keeps no state of its own. A new entity type needs its own line here.
void registerShortcutsEntityTypes()
{
    using platform::appintents::registerEntityType;
    registerEntityType<SourceAppEntity, SourceAppEntityQuery>();
    registerEntityType<EffectAppEntity, EffectAppEntityQuery>();
    registerEntityType<DeviceAppEntity, DeviceAppEntityQuery>();
    registerEntityType<PresetAppEntity, PresetAppEntityQuery>();
    registerEntityType<OutputGroupAppEntity, OutputGroupAppEntityQuery>();
    registerEntityType<RateAppEntity, RateAppEntityQuery>();
    registerEntityType<EffectParameterEntity, EffectParameterEntityQuery>();
}
