// HDXStereoPairLayoutFuzzer: bytes as the preferred channel layout the audio-system server answers, then two channel
// numbers, rewritten for a stereo pair: refused only for an answer shorter than its header or a channel the answer
// does not hold, else the same length, the tag and labels rewritten and everything else kept.
#include "HDXStereoPairLayout.h"
#include "platform/Foundation/Check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz/FuzzBytes.h"

namespace {

// The caller keeps index, which counts from zero, below the number of descriptions the bytes hold,
// as nothing here checks it. The copy through memcpy is needed because a byte vector gives no
// object of this type to read in place.
AudioChannelDescription descriptionAt(const std::vector<uint8_t>& layout, size_t index)
{
    AudioChannelDescription description;
    std::memcpy(&description, layout.data() + kAudioChannelLayoutHeaderSize + index * sizeof description, sizeof description);
    return description;
}

// Reads four bytes at offset without a bounds check, so a layout must be known to hold its whole
// header before this is called on it.
UInt32 wordAt(const std::vector<uint8_t>& layout, size_t offset)
{
    UInt32 word = 0;
    std::memcpy(&word, layout.data() + offset, sizeof word);
    return word;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytes input {data, size};
    // Small channel numbers mostly, so that the rewrite is reached; any number now and then.
    const uint8_t mode = input.byte();
    // The two low bits of mode choose the width of each number separately: mode 1 reads a full
    // word for left and one byte for right.
    const UInt32 left = mode & 1 ? input.word() : input.byte();
    const UInt32 right = mode & 2 ? input.word() : input.byte();
    const std::vector<uint8_t> answer = input.take(input.size);

    // The rewrite works in place on this copy, and answer stays untouched so that every later
    // check can compare the two.
    std::vector<uint8_t> layout = answer;
    const std::optional<HDXStereoPairRefusal> refused = HDXRewriteLayoutForStereoPair(layout, left, right);
    // This case has to be settled first, since the header fields read through wordAt below would
    // lie past the end of a shorter answer.
    if (answer.size() < kAudioChannelLayoutHeaderSize) {
        platform::check(refused == HDXStereoPairRefusal::shortLayout, "an answer shorter than its header was read");
        platform::check(layout == answer, "a refused layout was changed");
        return 0;
    }
    // The count in the header is only a claim, so the smaller of it and what the bytes have room
    // for is used. A header that claims 8 descriptions, followed by bytes for two and a half,
    // holds 2. The division drops the partial one.
    const size_t held = std::min<size_t>(wordAt(answer, offsetof(AudioChannelLayout, mNumberChannelDescriptions)),
        (answer.size() - kAudioChannelLayoutHeaderSize) / sizeof(AudioChannelDescription));
    // Channel numbers start at one, so zero is out of bounds like any number above held: with 2
    // held, 1 and 2 pass while 0 and 3 do not. Left and right may be the same channel.
    const bool inBounds = left != 0 && right != 0 && left <= held && right <= held;
    if (!inBounds) {
        platform::check(refused == HDXStereoPairRefusal::channelOutOfBounds, "a channel past the layout was accepted");
        platform::check(layout == answer, "a refused layout was changed");
        return 0;
    }
    platform::check(!refused, "a layout holding both channels was refused");
    platform::check(layout.size() == answer.size(), "the rewrite changed the layout's length");
    platform::check(wordAt(layout, offsetof(AudioChannelLayout, mChannelLayoutTag)) == kAudioChannelLayoutTag_UseChannelDescriptions,
        "the tag does not say to use the descriptions");
    platform::check(wordAt(layout, offsetof(AudioChannelLayout, mChannelBitmap)) == wordAt(answer, offsetof(AudioChannelLayout, mChannelBitmap)),
        "the bitmap changed");
    platform::check(wordAt(layout, offsetof(AudioChannelLayout, mNumberChannelDescriptions))
            == wordAt(answer, offsetof(AudioChannelLayout, mNumberChannelDescriptions)),
        "the count changed");
    for (size_t index = 0; index < held; ++index) {
        const AudioChannelDescription was = descriptionAt(answer, index);
        const AudioChannelDescription now = descriptionAt(layout, index);
        const UInt32 channel = UInt32(index + 1);
        if (channel == left || channel == right) {
            // When both numbers name one channel, right wins: with left and right both 2, the
            // description at index 1 must be labelled right, and no channel is labelled left.
            platform::check(now.mChannelLabel == (channel == right ? kAudioChannelLabel_Right : kAudioChannelLabel_Left),
                "a chosen channel has the wrong side");
            platform::check(now.mChannelFlags == 2 && now.mCoordinates[0] == 0 && now.mCoordinates[1] == 0 && now.mCoordinates[2] == 0,
                "a chosen channel kept its old place");
        } else {
            platform::check(now.mChannelLabel == kAudioChannelLabel_Unknown, "another channel kept its label");
            // The coordinates are compared as bytes because the input can make them NaN, which
            // would differ from itself under a floating-point comparison.
            platform::check(now.mChannelFlags == was.mChannelFlags
                    && std::memcmp(now.mCoordinates, was.mCoordinates, sizeof now.mCoordinates) == 0,
                "another channel lost its flags or coordinates");
        }
    }
    // What follows can be a partial description or whole ones beyond the claimed count. Since held
    // is limited by the length, end never passes the end of either vector.
    const size_t end = kAudioChannelLayoutHeaderSize + held * sizeof(AudioChannelDescription);
    platform::check(std::equal(layout.begin() + end, layout.end(), answer.begin() + end), "bytes past the descriptions changed");
    return 0;
}
