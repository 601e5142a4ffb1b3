// HDXStereoPairLayout: an output's preferred channel layout, as the audio-system server answers it, rewritten to
// play stereo on two of its channels.
#pragma once

// The answer comes from another process: its header's count of descriptions
// is trusted only as far as the bytes hold whole descriptions, and an answer
// shorter than the header is refused. Every description's label becomes
// unknown (flags and coordinates kept); channel `left` then `right` (counted
// from 1, so right wins when both name one channel) become left and right
// with spherical flags and zero coordinates; the tag says to use the
// descriptions and the bitmap stays. The bytes past the last whole
// description stay as they were. Pure: any thread.
//
//     std::vector<uint8_t> layout = answer;
//     if (auto refused = HDXRewriteLayoutForStereoPair(layout, 3, 4)) ...

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/CoreAudio/CoreAudioTypes.h"

enum class HDXStereoPairRefusal {
    shortLayout,          // fewer bytes than the layout's header
    channelOutOfBounds,   // left or right 0, or past the descriptions held
};

// Rewrites `layout` in place; on a refusal it is left as it was.
std::optional<HDXStereoPairRefusal> HDXRewriteLayoutForStereoPair(std::vector<uint8_t>& layout, UInt32 left, UInt32 right);
