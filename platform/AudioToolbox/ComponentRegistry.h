// ComponentRegistry: the components this process can find: built-in test units, installed LV2 plug-ins, run-time registrations.
#pragma once

// Records are never removed or moved, so a component found once stays the
// same handle for the process. Search order: built-in units, then LV2
// plug-ins by URI, then components registered at run time (seen by this
// process only). LV2 codes depend only on the plug-in's URI (LV2Codes.h), so
// every process of the machine gives one plug-in the same codes.
//
// The current registry is made on first use: the built-in units and the LV2
// plug-ins on the LV2 path ($LV2_PATH, else lilv's default). Tests install a
// registry of their own with setCurrent(). Any thread.

#include "platform/AudioToolbox/ComponentRecord.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::audiotoolbox {

class LV2World;

// Why an LV2 plug-in was left out of the registry, for tools and tests.
struct SkippedPlugin {
    std::string uri;
    std::string reason;
};

class ComponentRegistry {
public:
    struct Options {
        bool builtInUnits = true;
        bool lv2Plugins = true;
        // Directories searched for LV2 bundles, ":"-separated; nothing: $LV2_PATH or lilv's default.
        std::optional<std::string> lv2Path;
    };

    static std::shared_ptr<ComponentRegistry> create(const Options& options);
    static std::shared_ptr<ComponentRegistry> current();
    // Null returns to a default registry, made again on next use.
    static void setCurrent(std::shared_ptr<ComponentRegistry> registry);

    // Every component in search order.
    std::vector<AudioComponent> components() const;
    // Whether `component` is a record of this registry.
    bool contains(AudioComponent component) const;
    // Adds a component (a run-time registration); the handle lives as long as the registry.
    AudioComponent registerComponent(ComponentRecord record);
    // A record of this registry, changed in place (faults, names) by tests.
    ComponentRecord* mutableRecord(AudioComponent component);

    const std::vector<SkippedPlugin>& skippedPlugins() const { return m_skipped; }

    ComponentRegistry() = default;
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

private:
    mutable std::mutex m_mutex;
    std::deque<std::unique_ptr<ComponentRecord>> m_records;  // Guarded by m_mutex; append only.
    std::vector<SkippedPlugin> m_skipped;                     // Written before the registry is shared.
    std::shared_ptr<LV2World> m_lv2World;                     // Lives as long as its records.
};

} // namespace platform::audiotoolbox
