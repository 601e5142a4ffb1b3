// SourceAppEntity: a row of the main list (an application or a system row) as Shortcuts sees it, and the kinds of source.
#pragma once

// Built on the main actor from a live source; afterwards a value. The
// volume reads as a percentage (1.0 is 100, a boosted 2.0 is 200). The
// system rows show their icon as a grey shape; applications their own. A
// saved identifier finds its source by uid, by bundle identifier when it
// names one, then by name; nothing while the models list is not loaded.
//
//     SourceAppEntity entity = co_await SourceAppEntity::make(source);
//     platform::Result<std::shared_ptr<TNModelSource>> live = requireSource(entity.id);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "EffectAppEntity.h"
#include "EntityIdentifiers.h"
#include "platform/AppIntents/AppEntity.h"
#include "platform/AppIntents/AppEnum.h"
#include "platform/Concurrency/Async.h"
#include "platform/Foundation/Result.h"

class TNModelSource;

inline constexpr const char* kSourceNoLongerAvailable = "The source is no longer available.";

struct SourceAppEntity {
    using ID = SourceAppEntityID;
    using ModelType = TNModelSource;

    // On the main actor: its held-back effects loaded first, then its effects and device built one after another.
    static platform::concurrency::Async<SourceAppEntity> make(std::shared_ptr<TNModelSource> source);

    static const platform::appintents::TypeDisplayRepresentation& typeDisplayRepresentation();
    // The name, and the icon when there is one.
    platform::appintents::DisplayRepresentation displayRepresentation() const;
    // "Name", "Favorite", "Volume", "Mute", "Deraz Uzode", "Effects", "Device".
    std::vector<platform::appintents::EntityProperty> properties() const;
    // Any thread; runs on the main queue. A fresh source of no list when nothing matches.
    std::shared_ptr<TNModelSource> model() const;

    ID id;
    std::string name;
    bool favorite = false;
    double volume = 0;
    bool mute = false;
    bool boost = false;
    std::vector<EffectAppEntity> effects;
    std::optional<DeviceAppEntity> device;
    // PNG.
    std::optional<std::vector<uint8_t>> iconData;
    bool iconIsTemplate = false;
};

// The live source an identifier names in the current models list, or none. Main thread.
std::shared_ptr<TNModelSource> sourceMatching(const SourceAppEntityID& id);
// The same from any thread (on the main queue), failing with kSourceNoLongerAvailable when nothing matches.
[[nodiscard]] platform::Result<std::shared_ptr<TNModelSource>> requireSource(const SourceAppEntityID& id);

enum class SourceTypeAppEnum { device, app };

template<>
struct platform::appintents::AppEnumDefinition<SourceTypeAppEnum> {
    static constexpr const char* typeName = "SourceType";
    static constexpr std::array<AppEnumCase<SourceTypeAppEnum>, 2> cases {
        {{SourceTypeAppEnum::device, "device", "Device"}, {SourceTypeAppEnum::app, "app", "Application"}}};
};
