// LV2World: one lilv world of installed LV2 plug-ins, and the component records made of them.
#pragma once

// lilv is not thread-safe: every use of the world, its nodes and its URID
// map goes through lock(). Never used on the render thread. The world lives
// as long as the registry that made it, which is as long as the process.

#include "platform/AudioToolbox/ComponentRecord.h"
#include "platform/AudioToolbox/ComponentRegistry.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvPluginImpl LilvPlugin;

namespace platform::audiotoolbox {

class LV2World : public std::enable_shared_from_this<LV2World> {
public:
    // Loads every bundle on `path` (":"-separated), or on $LV2_PATH / lilv's
    // default path when there is none.
    static std::shared_ptr<LV2World> load(const std::optional<std::string>& path);
    ~LV2World();
    LV2World(const LV2World&) = delete;
    LV2World& operator=(const LV2World&) = delete;

    // A record per usable plug-in, sorted by URI, with codes that `reserved`
    // does not refuse and that no earlier record of the list has; the others
    // land in `skipped` with the reason.
    std::vector<ComponentRecord> records(const std::function<bool(const AudioComponentDescription&)>& reserved,
        std::vector<SkippedPlugin>& skipped);

    // The URID map shared by every instance of the world. Locks itself.
    uint32_t map(const char* uri);
    const char* unmap(uint32_t urid);

    std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }
    LilvWorld* world() { return m_world; }  // With lock() held.
    const LilvPlugin* plugin(const std::string& uri);  // With lock() held; null when gone.

    // The features every plug-in of ours may require.
    static bool isSupportedFeature(std::string_view uri);

    struct PassKey {
        explicit PassKey() = default;
    };
    explicit LV2World(PassKey) { }

private:
    std::mutex m_mutex;
    LilvWorld* m_world = nullptr;  // Guarded by m_mutex.
    std::mutex m_mapMutex;
    std::deque<std::string> m_uris;  // URID n is m_uris[n - 1]; guarded by m_mapMutex; elements never move.
};

// Makes `record`'s instances LV2 instances of its plug-in in `world`.
void attachLV2Factory(ComponentRecord& record, const std::shared_ptr<LV2World>& world);

} // namespace platform::audiotoolbox
