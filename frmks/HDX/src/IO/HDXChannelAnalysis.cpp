// HDXChannelAnalysis: one channel's silence transitions, as a string of symbols.
#include "HDXChannelAnalysis.h"

namespace {

// Indexed by the result of transitionType(), so the order must match its values 0 to 3.
constexpr char kSymbols[] = {'~', '\\', '/', '.'};
constexpr size_t kInitialCapacity = 192;

uint8_t transitionType(bool previousSilent, bool silent)
{
    return uint8_t(2 * previousSilent + silent);
}

} // namespace

HDXChannelAnalysis::HDXChannelAnalysis(uint32_t channelNumber)
    : m_label(std::to_string(channelNumber) + ":")
{
    m_symbols.reserve(kInitialCapacity);
}

void HDXChannelAnalysis::note(uint8_t type)
{
    if (type == m_lastBufferType)
        return;
    m_symbols.push_back(kSymbols[type]);
    m_lastBufferType = type;
}

size_t HDXChannelAnalysis::analyze(uint32_t frameCount, const HDXIOVec* iovec)
{
    // A descriptor without samples (a buffer list may carry one) reads as silence, too.
    if (!iovec || !iovec->samples) {
        // The whole buffer counts as one silent sample, so a single type is noted whatever the
        // frame count.
        note(transitionType(m_lastSampleWasSilent, true));
        m_lastSampleWasSilent = true;
    } else if (frameCount > 0) {
        const float* sample = iovec->samples;
        bool previousSilent = m_lastSampleWasSilent;
        // Starting from silence, the samples 0, 0.5, 0.5, 0 have the types 3, 2, 0, 1 and add the
        // symbols "./~\".
        for (uint32_t frame = 0; frame < frameCount; ++frame, sample += iovec->stride) {
            bool silent = *sample == 0.0f;
            note(transitionType(previousSilent, silent));
            previousSilent = silent;
        }
        m_lastSampleWasSilent = previousSilent;
    }
    return m_label.size() + m_symbols.size() + 2;
}

void HDXChannelAnalysis::append(std::string& line)
{
    line += "[";
    line += m_label;
    line += m_symbols;
    line += "]";
    discard();
}

void HDXChannelAnalysis::discard()
{
    m_symbols.clear();
    // No transition type equals kNoType, so the next sample starts the new run with a symbol. The
    // silence of the last sample is kept, so that symbol still describes the change from one run
    // to the next.
    m_lastBufferType = kNoType;
}
