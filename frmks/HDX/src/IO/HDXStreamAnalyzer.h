// HDXStreamAnalyzer: a DEBUG trace of where each channel of a stream turns silent and where sound comes back.
#pragma once

#include "HDXChannelAnalysis.h"
#include "HDXLogOwner.h"
#include "HDXSynchronization.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HDXAudioBuffer;
class HDXBuffer;

// Fed every cycle's buffer of one direction of an IO context. One line per
// 15 s (sooner when the trace outgrows 192 characters, 1024 from 9 channels
// on), "[1:/~\.][2:.]", each channel's symbols (HDXChannelAnalysis); long
// stretches of buffers without samples stop the trace until samples come back.
// Works only while its owner exists. Any thread: everything runs under the
// analyzer's lock.
class HDXStreamAnalyzer {
public:
    // `header` prefixes every line ("RD", "WR").
    explicit HDXStreamAnalyzer(std::weak_ptr<const HDXLogOwner> owner, std::optional<std::string> header = std::nullopt);
    // Writes what is collected.
    ~HDXStreamAnalyzer();
    HDXStreamAnalyzer(const HDXStreamAnalyzer&) = delete;
    HDXStreamAnalyzer& operator=(const HDXStreamAnalyzer&) = delete;

    // The buffer's interleaved channels.
    void analyzeBuffer(const HDXBuffer& buffer);
    // A buffer that is optimised silence counts as one without samples.
    void analyzeAudioBuffer(const HDXAudioBuffer& buffer);
    // `iovecs` holds one descriptor per channel, or is null for a buffer without samples.
    void analyzeWithChannelCount(uint32_t channelCount, uint32_t frameCount, double sampleRate, const HDXIOVec* iovecs);
    // Writes what is collected and starts afresh, with an "Analyzing" line.
    void streamStopped();

private:
    // These expect m_lock held.
    void analyzeLocked(uint32_t channelCount, uint32_t frameCount, double sampleRate, const HDXIOVec* iovecs);
    void flush();
    void stopTracing();
    uint64_t nextDeadline() const;

    const std::weak_ptr<const HDXLogOwner> m_owner;
    const std::string m_header;
    HDXLock m_lock;
    std::string m_description;                  // Guarded by m_lock: the owner's, when tracing started.
    uint32_t m_channelCount = 0;                // Guarded by m_lock.
    double m_sampleRate = 0;                    // Guarded by m_lock.
    std::optional<std::vector<HDXChannelAnalysis>> m_analyses; // Guarded by m_lock: present while tracing.
    uint64_t m_deadline = 0;                    // Guarded by m_lock: host time.
    bool m_isHeaderWanted = true;               // Guarded by m_lock.
    bool m_isOptimizedSilence = true;           // Guarded by m_lock: no samples since the last line.
    std::vector<HDXIOVec> m_interleaved;        // Guarded by m_lock: descriptors of an HDXBuffer's channels.
};
