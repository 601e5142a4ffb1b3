// HDXStereoPairLayout: the layout's descriptions relabelled, read and written through copies (the bytes have no
// alignment to rely on).
#include "HDXStereoPairLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Relabels a channel layout held as raw bytes so that one channel is left, one is right and the
// others are unknown. Refusals come before the first write, so a refused layout is unchanged. The
// two helpers check no bounds and rely on the caller keeping the index below the count of
// descriptions held.
constexpr size_t kDescriptionSize = sizeof(AudioChannelDescription);
constexpr UInt32 kSphericalCoordinates = 2;

AudioChannelDescription readDescription(const std::vector<uint8_t>& layout, size_t index)
{
    AudioChannelDescription description;
    std::memcpy(&description, layout.data() + kAudioChannelLayoutHeaderSize + index * kDescriptionSize, kDescriptionSize);
    return description;
}

void writeDescription(std::vector<uint8_t>& layout, size_t index, const AudioChannelDescription& description)
{
    std::memcpy(layout.data() + kAudioChannelLayoutHeaderSize + index * kDescriptionSize, &description, kDescriptionSize);
}

} // namespace

std::optional<HDXStereoPairRefusal> HDXRewriteLayoutForStereoPair(std::vector<uint8_t>& layout, UInt32 left, UInt32 right)
{
    if (layout.size() < kAudioChannelLayoutHeaderSize)
        return HDXStereoPairRefusal::shortLayout;
    UInt32 announced = 0;
    std::memcpy(&announced, layout.data() + offsetof(AudioChannelLayout, mNumberChannelDescriptions), sizeof announced);
    // The announced count may exceed what the bytes hold. With 20-byte descriptions, 45 bytes
    // after the header hold 2, so an announced 3 is cut to 2.
    const size_t held = (layout.size() - kAudioChannelLayoutHeaderSize) / kDescriptionSize;
    const size_t count = std::min<size_t>(announced, held);
    // Channels count from 1: with two descriptions, 1 and 2 pass while 0 and 3 are refused.
    if (left == 0 || right == 0 || left > count || right > count)
        return HDXStereoPairRefusal::channelOutOfBounds;

    for (size_t index = 0; index < count; ++index) {
        AudioChannelDescription description = readDescription(layout, index);
        // Only the label is replaced; flags and coordinates are written back as read. Clearing
        // every label first keeps an earlier left or right from surviving beside the new pair.
        description.mChannelLabel = kAudioChannelLabel_Unknown;
        writeDescription(layout, index, description);
    }
    // Right after left, so that one channel asked for both sides plays right.
    for (auto [channel, label] : {std::pair{left, kAudioChannelLabel_Left}, std::pair{right, kAudioChannelLabel_Right}}) {
        AudioChannelDescription description;
        description.mChannelLabel = label;
        description.mChannelFlags = kSphericalCoordinates;
        // Channel 2 lives at index 1; the check for zero above keeps this subtraction from
        // wrapping.
        writeDescription(layout, channel - 1, description);
    }
    // Under a tag that names a predefined layout, the descriptions would not be consulted and the
    // new labels would have no effect.
    const AudioChannelLayoutTag tag = kAudioChannelLayoutTag_UseChannelDescriptions;
    std::memcpy(layout.data() + offsetof(AudioChannelLayout, mChannelLayoutTag), &tag, sizeof tag);
    return std::nullopt;
}
