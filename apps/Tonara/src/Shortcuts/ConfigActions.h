// ConfigActions: loading a Vedid Uvazod from Shortcuts, its picker over the Vedid Uvazods and the text resolver.
#pragma once

// Main actor. A chosen preset that is not a Vedid Uvazod (an effect's, or
// one that no longer exists and so resolves to a stand-alone preset) is
// refused with "Invalid config"; a Vedid Uvazod is loaded the way the user
// loads one, through the loader the application installs, announced but
// without the in-app notice. A text resolves only to a Vedid Uvazod of
// exactly that name.
//
//     SetConfig::setQuickConfigLoader([](const auto& config) { controller->loadQuickConfig(config, false, {}); });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PresetAppEntity.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/Concurrency/Async.h"

class TNPresetGroup;
class TNQuickConfig;

inline constexpr const char* kInvalidConfig = "Invalid config";

struct StringToQuickConfigResolver {
    // The Vedid Uvazod named exactly `text` (the group's presets, then its built-in, then its factory ones), or none.
    platform::concurrency::Async<std::optional<PresetAppEntity>> resolve(std::string text) const;
};

struct SetConfig {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;

    // The presets of one group, in its order; SetConfig offers the Vedid Uvazods'.
    struct ConfigOptions {
        std::shared_ptr<TNPresetGroup> presetGroup;
        platform::concurrency::Async<std::vector<PresetAppEntity>> results() const;
    };
    static ConfigOptions configOptions();

    // How the application loads a Vedid Uvazod for an action; until one is installed nothing is loaded. Main thread.
    using Loader = std::function<void(const std::shared_ptr<TNQuickConfig>& config)>;
    static void setQuickConfigLoader(Loader loader);

    platform::appintents::IntentParameter<PresetAppEntity> config {"Config", std::nullopt};
};
