// HDXBasicStream: archive, mixability, readable forms and identity of one stream format.
#include "HDXBasicStream.h"

#include "HDXValueRange.h"
#include "NSString+HDX.h"
#include "platform/Foundation/Format.h"

#include <cstring>

using platform::foundation::format;

// Wraps one AudioStreamBasicDescription and treats its raw bytes as the value: archiving copies
// them out, restoring copies them back, and equality compares them. The readable forms share two
// helpers, one gathering the parts that differ from what the reader can assume and one joining
// them in parentheses. The shared empty stream is built on first use and lives until the process
// ends.
const HDXBasicStream& HDXBasicStream::empty()
{
    static const HDXBasicStream s_empty = initEmpty();
    return s_empty;
}

// Interleaved 32-bit float PCM with one frame per packet, so packet and frame sizes match: 2
// channels give 8 bytes for both.
AudioStreamBasicDescription HDXBasicStream::virtualFormat(UInt32 channelCount, double sampleRate)
{
    AudioStreamBasicDescription desc;
    desc.mSampleRate = sampleRate;
    desc.mFormatID = kAudioFormatLinearPCM;
    desc.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
    desc.mBytesPerPacket = 4 * channelCount;
    desc.mFramesPerPacket = 1;
    desc.mBytesPerFrame = 4 * channelCount;
    desc.mChannelsPerFrame = channelCount;
    desc.mBitsPerChannel = 32;
    desc.mReserved = 0;
    return desc;
}

std::optional<HDXBasicStream> HDXBasicStream::withDesc(const AudioStreamBasicDescription* desc)
{
    if (!desc)
        return std::nullopt;
    return HDXBasicStream(*desc);
}

std::optional<HDXBasicStream> HDXBasicStream::withArchive(std::span<const uint8_t> archive)
{
    // An archive is the struct's in-memory image with no version or byte-order mark, so an exact
    // size match is the only check made on it.
    if (archive.size() != sizeof(AudioStreamBasicDescription))
        return std::nullopt;
    AudioStreamBasicDescription desc;
    std::memcpy(&desc, archive.data(), sizeof desc);
    return HDXBasicStream(desc);
}

std::vector<uint8_t> HDXBasicStream::archive() const
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m_desc);
    return std::vector<uint8_t>(bytes, bytes + sizeof m_desc);
}

bool HDXBasicStream::isMixable() const
{
    // An invalid stream counts as mixable.
    if (!isValid())
        return true;
    return m_desc.mFormatID == kAudioFormatLinearPCM && !(m_desc.mFormatFlags & kAudioFormatFlagIsNonMixable);
}

void HDXBasicStream::appendFormatParts(const AudioStreamBasicDescription& desc, UInt32 channelCount, std::vector<std::string>& parts)
{
    // The count is left out only when it equals the one the caller passed; passing 0 forces it to
    // appear.
    if (channelCount == 0 || channelCount != desc.mChannelsPerFrame)
        parts.push_back(format("%uch", desc.mChannelsPerFrame));
    if (desc.mFormatID == kAudioFormatLinearPCM) {
        // Float PCM adds no part, so 48000 Hz float with a matching count reads "(48kHz)", or "()"
        // without the rate. The mask drops the lowest and highest flag bits: packed signed 16-bit
        // gives "16i/C".
        if (!(desc.mFormatFlags & kAudioFormatFlagIsFloat))
            parts.push_back(format("%u%s/%X", desc.mBitsPerChannel, "i", desc.mFormatFlags & 0x7FFFFFFEu));
    } else {
        parts.push_back(format("'%@'/%X", initWithFourCharCode(desc.mFormatID), desc.mFormatFlags));
    }
}

std::string HDXBasicStream::joinParts(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty())
            joined += ", ";
        joined += part;
    }
    return format("(%@)", joined);
}

std::string HDXBasicStream::descriptionWithoutChannelCount(UInt32 channelCount) const
{
    if (!isValid())
        return "(none)";
    std::vector<std::string> parts {format("%gkHz", m_desc.mSampleRate / 1000)};
    appendFormatParts(m_desc, channelCount, parts);
    return joinParts(parts);
}

std::string HDXBasicStream::descriptionWithoutSampleRateOrChannelCount(UInt32 channelCount) const
{
    if (!isValid())
        return "(none)";
    std::vector<std::string> parts;
    appendFormatParts(m_desc, channelCount, parts);
    return joinParts(parts);
}

bool HDXBasicStream::operator==(const HDXBasicStream& other) const
{
    return std::memcmp(&m_desc, &other.m_desc, sizeof m_desc) == 0;
}

size_t HDXBasicStream::hash() const
{
    // mReserved counts in equality but not here, which still gives equal streams equal hashes.
    return size_t(hdx_uint64FromDouble(m_desc.mSampleRate) ^ m_desc.mFormatID ^ m_desc.mFormatFlags ^ m_desc.mBytesPerPacket
        ^ m_desc.mFramesPerPacket ^ m_desc.mBytesPerFrame ^ m_desc.mChannelsPerFrame ^ m_desc.mBitsPerChannel);
}
