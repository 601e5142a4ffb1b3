// Links: the meters, taps and captures clients link to the daemon: their tables and the meters' shared levels.
#pragma once

#include "MeterLevels.h"
#include "Wire.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/MachTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace orbaudiod {

class TapFeeds;

// Each object is kept by the "uid" of its configuration with the right its
// client sent. A create for a known UID replaces the old record: clients
// forget objects without telling the daemon, so a UID comes back after its
// object's port has died. Records whose port died are dropped. A meter's
// levels live in a sealed memory entry sized for the largest channel count,
// so an update that changes the count rewrites the count in place. The
// levels are measured from what the simulated system's processes play
// (MeterLevels) when a meter is made or changed and whenever a process
// starts or stops playing; levels a test sets with the control command stay
// until the meter changes. Serving thread only, but for the meters' levels,
// which the simulated system's notification queue refreshes too.
class Links {
public:
    Links();
    ~Links();
    Links(const Links&) = delete;
    Links& operator=(const Links&) = delete;

    // 4830, 4831, 4841, 4842, 4870, 4871.
    static bool serves(int32_t id);
    // The answer to one of them; the request's right is taken when it is kept.
    Answer answer(Request& request);

    // The stand-in's hook for levels the simulated system has no samples for:
    // {"command": "setMeterLevels", "uid": UID, "levels": [[clip, peak dB, RMS dB], …]}.
    // Nothing for any other command.
    std::optional<Answer> control(const platform::foundation::Dictionary& command);

    // Lets go of what belongs to clients that have gone (their rights died):
    // meters with their memory, taps and captures. Every request does this
    // too; the daemon also does it when a client's connection closes, so that
    // a client that went holds nothing until the next request.
    void dropDead();
    // Where the death of a linked client's right is told (a dead-name
    // notification), so that the daemon's thread calls dropDead() then.
    void setDeathPort(platform::mach::PortName port) { m_deathPort = port; }

    // The daemon's right to the port of the tap registered under `uid`, or null.
    platform::mach::PortName tapPort(const std::string& uid);

private:
    struct Meter {
        platform::mach::PortName notifier = platform::mach::MACH_PORT_NULL;
        platform::mach::PortName entry = platform::mach::MACH_PORT_NULL;
        std::span<std::byte> area;
        platform::foundation::Dictionary config;
        uint32_t channelCount = 0;
        bool pinned = false;   // Levels set by the control command.
    };
    struct Linked {
        platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
        platform::foundation::Dictionary config;
    };

    Answer answerOf(Request& request);
    Answer createMeter(Request& request, const platform::foundation::Dictionary& config);
    Answer updateMeter(const platform::foundation::Dictionary& config);
    Answer create(
        std::map<std::string, Linked>& table, Request& request, const platform::foundation::Dictionary& config);
    Answer update(std::map<std::string, Linked>& table, const platform::foundation::Dictionary& config,
        const char* notFound);
    // Each expects m_metersLock held.
    static void measure(Meter& meter);
    void refreshMetersLocked();
    static void release(Meter& meter);
    static void release(Linked& linked);

    std::mutex m_metersLock;
    std::map<std::string, Meter> m_meters;   // Guarded by m_metersLock.
    std::map<std::string, Linked> m_taps;
    // Each tap fed while what its sources select plays.
    std::unique_ptr<TapFeeds> m_feeds;
    std::map<std::string, Linked> m_captures;
    // Last: it stops calling before the tables go.
    std::unique_ptr<PlayingProcessesWatch> m_watch;
    // Serving thread only.
    platform::mach::PortName m_deathPort = platform::mach::MACH_PORT_NULL;
    void watchDeath(platform::mach::PortName port);
};

} // namespace orbaudiod
