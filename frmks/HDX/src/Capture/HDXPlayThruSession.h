// HDXPlayThruSession: the local session that keeps one device's unclaimed channels audible: a runner with a capture of its own.
#pragma once

#include "HDXSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HDXCapture;
class HDXDevice;
class HDXSessionRunner;

// Taps the processes of the device's muting captures without muting them, on
// the channels no capture source claims, and plays them back to the same
// channels at unity. A change of which taps leave channels free restarts the
// session with a new runner and capture; a change of the channels alone
// updates the capture in place. Runners start and change asynchronously on
// their own queues; stopping waits for the capture to leave.
class HDXPlayThruSession {
public:
    HDXPlayThruSession(std::shared_ptr<HDXDevice> device, const std::vector<HDXSource>& sources, std::vector<uint32_t> unusedChannelNumbers);
    ~HDXPlayThruSession();
    HDXPlayThruSession(const HDXPlayThruSession&) = delete;
    HDXPlayThruSession& operator=(const HDXPlayThruSession&) = delete;

    // "sources' tap signatures, sorted, joined with ", ""
    static std::string tapSignatureForSources(const std::vector<HDXSource>& sources);
    static std::string sessionSignature(const std::vector<HDXSource>& sources, const std::vector<uint32_t>& channels);

    void updateSources(const std::vector<HDXSource>& sources, std::vector<uint32_t> unusedChannelNumbers);
    void invalidate();

    std::string captureUID() const;
    const std::vector<uint32_t>& unusedChannelNumbers() const { return m_unusedChannelNumbers; }
    const std::shared_ptr<HDXDevice>& device() const { return m_device; }
    std::shared_ptr<HDXSessionRunner> runner() const { return m_runner; }
    std::shared_ptr<HDXCapture> capture() const { return m_capture; }
    // "<HDXPlayThruSession: 0x…, [1,2] <device>]>"
    std::string description() const;

private:
    void start(const std::vector<HDXSource>& sources);
    void stop();

    const std::shared_ptr<HDXDevice> m_device;
    std::shared_ptr<HDXSessionRunner> m_runner;
    std::shared_ptr<HDXCapture> m_capture;
    std::vector<uint32_t> m_unusedChannelNumbers;
    std::string m_tapSignature;
    std::string m_signature;
};
