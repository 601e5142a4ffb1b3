// TNAudioSessionRunner: the buffer player's runner over the device library's session runner.
#pragma once

#include "TNAudioPlayerRunner.h"

#include <memory>

class HDXSessionRunner;

// Each player gets a session runner of its own, on a queue of its own.
class TNAudioSessionRunner final : public TNAudioPlayerRunner {
public:
    static std::shared_ptr<TNAudioSessionRunner> create();
    explicit TNAudioSessionRunner(std::shared_ptr<HDXSessionRunner> runner) : m_runner(std::move(runner)) { }

    std::shared_ptr<HDXDispatchQueue> queue() const override;
    void setFrameCount(uint32_t frameCount) override;
    void setSampleRate(double sampleRate) override;
    HDXDeviceNodePtr addDevice(const std::shared_ptr<HDXDevice>& device, uint32_t channelCount,
        std::optional<std::vector<HDXChannelMappingPtr>> channelMappings, HDXDeviceNodeIOBlock ioblock) override;
    void removeDevice(const HDXDeviceNodePtr& node) override;
    void start() override;
    void stop() override;

    const std::shared_ptr<HDXSessionRunner>& sessionRunner() const { return m_runner; }

private:
    const std::shared_ptr<HDXSessionRunner> m_runner;
};
