// HDXChannelAnalysis: one channel's silence transitions, as a string of symbols.
#pragma once

#include "HDXIOVec.h"

#include <cstdint>
#include <string>

// A sample is silent when it equals 0.0 exactly (so -0.0 is silent and NaN is
// sound). Each sample has a transition type from the silence of the one before
// and its own, and a symbol is added only when the type changes:
//   "~" sound after sound, "\" silence after sound, "/" sound after silence,
//   "." silence after silence.
// Used under its stream analyzer's lock.
class HDXChannelAnalysis {
public:
    explicit HDXChannelAnalysis(uint32_t channelNumber);

    // Adds the symbols of `frameCount` samples read through `iovec` (its
    // samples and stride), or of a silent buffer when there is none. Answers
    // the length of the part append() would write now.
    size_t analyze(uint32_t frameCount, const HDXIOVec* iovec);
    // Appends "[label symbols]" to `line`, then starts a new run of symbols.
    void append(std::string& line);
    // Starts a new run of symbols as append() does, writing nothing.
    void discard();

private:
    void note(uint8_t type);

    static constexpr uint8_t kNoType = 255;
    std::string m_label;
    std::string m_symbols;
    bool m_lastSampleWasSilent = true;
    uint8_t m_lastBufferType = kNoType;
};
