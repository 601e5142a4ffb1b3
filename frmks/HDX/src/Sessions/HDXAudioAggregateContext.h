// HDXAudioAggregateContext: runs a session on a private aggregate device made for it, of the nodes' devices and process taps.
#pragma once

#include "HDXAudioDeviceContext.h"

#include "platform/Foundation/Dictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXAggregateDescription;

// Everything about running IO is the device context's; this kind makes the
// aggregate (one clock domain for every sub-device and tap), places node
// channels on the aggregate's channels, chooses the input streams its
// procedure uses, the clock source and the frame-count limit. The aggregate
// carries the process identifier in its name and UID, so no two sessions or
// processes share one; it is destroyed with the context.
//
// The runner's queue only; creation may block it for about 3 s while the new
// device's channels appear.
class HDXAudioAggregateContext : public HDXAudioDeviceContext {
public:
    // What a session's aggregate is made of.
    struct Composition {
        std::vector<std::string> deviceUIDs;
        std::vector<std::string> tapUIDs;   // Only those an input tap node claims.
        std::optional<std::string> clockSourceUID;
        bool tapAutoStart = false;
    };

    static std::shared_ptr<HDXAudioAggregateContext> initWithSessionRunner(std::shared_ptr<HDXSessionRunnerLink> sessionRunner,
        Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes, std::vector<std::string> deviceUIDs,
        std::vector<std::string> tapUIDs);
    HDXAudioAggregateContext(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes,
        std::vector<HDXDeviceNodePtr> viableNodes, std::vector<std::string> deviceUIDs, std::vector<std::string> tapUIDs);
    ~HDXAudioAggregateContext() override;

    // Makes the aggregate and reads its composition back.
    bool initialize() override;
    // 1024 with a Bluetooth sub-device, else no limit.
    uint32_t maximumFrameCount() const override;
    HDXChannelGraphPtr contextChannelGraph(HDXDeviceNode& node) override;
    void setStreamUsage(HDXAudioIOContext& iocontext) override;

    // The description dictionary handed to the system, for a process and a fresh UUID text.
    static platform::foundation::Dictionary aggregateDictionary(const Composition& composition, int processID, const std::string& uuid);
    Composition composition() const;
    std::optional<std::string> _clockSourceUID() const;
    bool _createAggregateDevice();
    void _destroyAggregateDevice();
    const std::shared_ptr<const HDXAggregateDescription>& aggregateDescription() const { return m_description; }

protected:
    const char* className() const override { return "HDXAudioAggregateContext"; }
    uint32_t requestedFrameCount() const override;

private:
    const std::vector<std::string> m_deviceUIDs;
    const std::vector<std::string> m_tapUIDs;
    std::shared_ptr<const HDXAggregateDescription> m_description;
};
