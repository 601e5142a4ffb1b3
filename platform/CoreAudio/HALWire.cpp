// HALWire: encoding and the bounded decoding of the server's messages.
#include "platform/CoreAudio/HALWire.h"

#include "platform/Foundation/Data.h"
#include "platform/Foundation/KeyedArchiver.h"
#include "platform/Foundation/KeyedUnarchiver.h"

#include <cmath>
#include <cstring>
#include <string>

namespace platform::coreaudio::halwire {

namespace {

// Turns requests, replies and notifications into flat byte messages and back. A Writer lays down a
// header, then 32-bit words and padded byte runs; a Reader takes them off in the same order, so
// the field order in each encoder and its decoder must change together. Decoders read the header
// first, then the words, then the runs, and refuse a message with bytes left over. Renders,
// recorded cycles and archived values are built as bare payloads with no message header of their
// own. Failures come back as an Error in this domain.
constexpr const char* kDomain = "HALWire";

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8. A size within three of the 32-bit
// maximum would wrap to 0, which is why Reader::run compares a size with its limit before padding
// it.
uint32_t padded(uint32_t size)
{
    return (size + 3u) & ~3u;
}

// Builds one message in a growing buffer. The header goes in first without its final size, which
// finish() fills in, so a Writer serves for a single message.
class Writer {
public:
    explicit Writer(mach::MessageId id)
    {
        mach::MessageHeader header;
        header.id = id;
        append(&header, sizeof header);
    }
    void word(uint32_t value) { append(&value, sizeof value); }
    // Pads the whole buffer, while the reader pads the run's own size. The two agree because
    // everything written before a run is a multiple of four bytes long.
    void run(std::span<const uint8_t> bytes)
    {
        append(bytes.data(), bytes.size());
        m_bytes.resize(padded(uint32_t(m_bytes.size())), 0);
    }
    std::vector<uint8_t> finish()
    {
        // The length is known only now, so it is patched into the header already at the front of
        // the buffer. Reader::header() refuses a message whose size field differs from its length.
        const uint32_t size = uint32_t(m_bytes.size());
        std::memcpy(m_bytes.data() + offsetof(mach::MessageHeader, size), &size, sizeof size);
        // Moves the buffer out, leaving nothing in the writer to add to.
        return std::move(m_bytes);
    }

private:
    void append(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (size)
            m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> m_bytes;
};

// Reads forward through one message; every read is checked against what is left.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> message) : m_message(message) { }

    // Must run before any other read: it moves the offset past the header, and the first word
    // would otherwise be taken from the header's own bytes.
    Result<mach::MessageId> header()
    {
        if (m_message.size() < sizeof(mach::MessageHeader))
            return Error {kDomain, 1, "the message is shorter than its header"};
        mach::MessageHeader header;
        std::memcpy(&header, m_message.data(), sizeof header);
        if (header.size != m_message.size())
            return Error {kDomain, 2, "the message's size (" + std::to_string(header.size) + ") is not its length ("
                    + std::to_string(m_message.size()) + ")"};
        // A complex Mach message has descriptors after its header, which would be misread here as
        // plain fields.
        if (header.bits & mach::MACH_MSGH_BITS_COMPLEX)
            return Error {kDomain, 3, "the message carries rights or memory where none belong"};
        m_offset = sizeof header;
        return header.id;
    }
    bool word(uint32_t& value)
    {
        // The offset never passes the end of the message, so this subtraction cannot wrap.
        if (m_message.size() - m_offset < sizeof value)
            return false;
        // Copied rather than read through a pointer, since the span promises no alignment for a
        // 32-bit value.
        std::memcpy(&value, m_message.data() + m_offset, sizeof value);
        m_offset += sizeof value;
        return true;
    }
    // Takes a run together with its padding, so a 5-byte run needs 8 bytes left and fails if only
    // 5 remain. On failure neither the offset nor `bytes` changes.
    bool run(uint32_t size, uint32_t limit, std::vector<uint8_t>& bytes)
    {
        // The size is the sender's claim: bounded first, then held against what is left.
        if (size > limit || padded(size) > m_message.size() - m_offset)
            return false;
        bytes.assign(m_message.data() + m_offset, m_message.data() + m_offset + size);
        m_offset += padded(size);
        return true;
    }
    bool atEnd() const { return m_offset == m_message.size(); }

private:
    std::span<const uint8_t> m_message;
    size_t m_offset = 0;
};

// Code 4 covers any body that does not add up; codes 1 to 3 are for the header, 5 for an
// unexpected id and 6 for a value too large to send.
Error malformed(const char* what)
{
    return Error {kDomain, 4, std::string("malformed message: ") + what};
}

} // namespace

// Both run sizes go among the fixed words, ahead of both runs. The size limits are not checked
// here: a qualifier or payload above them is still encoded, and decodeRequest() then refuses it.
std::vector<uint8_t> encode(const Request& request)
{
    Writer writer(request.id);
    for (uint32_t field : {request.objectID, request.address.mSelector, request.address.mScope, request.address.mElement, request.size,
             request.flags, uint32_t(request.value), uint32_t(request.qualifier.size()), uint32_t(request.payload.size())})
        writer.word(field);
    writer.run(request.qualifier);
    writer.run(request.payload);
    return writer.finish();
}

// The id is written as given, so the caller must already have set the reply's id, which lies
// kReplyOffset above the range of request ids.
std::vector<uint8_t> encode(const Reply& reply)
{
    Writer writer(reply.id);
    for (uint32_t field : {uint32_t(reply.status), reply.size, reply.flags, reply.value, uint32_t(reply.payload.size())})
        writer.word(field);
    writer.run(reply.payload);
    return writer.finish();
}

std::vector<uint8_t> encode(const Notification& notification)
{
    Writer writer(kNotification);
    writer.word(notification.objectID);
    writer.word(notification.token);
    // The count goes ahead of the addresses, three words each, so the decoder can bound it before
    // making room.
    writer.word(uint32_t(notification.addresses.size()));
    for (const AudioObjectPropertyAddress& address : notification.addresses) {
        writer.word(address.mSelector);
        writer.word(address.mScope);
        writer.word(address.mElement);
    }
    return writer.finish();
}

Result<Request> decodeRequest(std::span<const uint8_t> message)
{
    Reader reader(message);
    auto id = reader.header();
    if (!id)
        return id.error();
    // The lower bound is exclusive: kConnect itself is not decoded as a request here.
    if (*id <= kConnect || *id > kLastRequest)
        return Error {kDomain, 5, "unknown request " + std::to_string(*id)};
    Request request;
    request.id = *id;
    uint32_t value = 0, qualifierSize = 0, payloadSize = 0;
    // The || chain runs left to right and stops at the first failure, so the order of these reads
    // is the wire order.
    if (!reader.word(request.objectID) || !reader.word(request.address.mSelector) || !reader.word(request.address.mScope)
        || !reader.word(request.address.mElement) || !reader.word(request.size) || !reader.word(request.flags) || !reader.word(value)
        || !reader.word(qualifierSize) || !reader.word(payloadSize))
        return malformed("the request's fields are cut short");
    // Restores the sign the encoder's cast set aside: -1 travels as 0xFFFFFFFF.
    request.value = SInt32(value);
    if (!reader.run(qualifierSize, kMaxQualifier, request.qualifier))
        return malformed("the qualifier's size is beyond the message or the limit");
    if (!reader.run(payloadSize, kMaxPayload, request.payload))
        return malformed("the payload's size is beyond the message or the limit");
    if (!reader.atEnd())
        return malformed("bytes follow the payload");
    return request;
}

Result<Reply> decodeReply(std::span<const uint8_t> message)
{
    Reader reader(message);
    auto id = reader.header();
    if (!id)
        return id.error();
    // The same range as for requests, moved up by kReplyOffset, so a request's id is not accepted
    // in this range's place unless it falls inside it.
    if (*id <= kConnect + kReplyOffset || *id > kLastRequest + kReplyOffset)
        return Error {kDomain, 5, "unknown reply " + std::to_string(*id)};
    Reply reply;
    reply.id = *id;
    uint32_t status = 0, payloadSize = 0;
    if (!reader.word(status) || !reader.word(reply.size) || !reader.word(reply.flags) || !reader.word(reply.value)
        || !reader.word(payloadSize))
        return malformed("the reply's fields are cut short");
    reply.status = OSStatus(status);
    if (!reader.run(payloadSize, kMaxPayload, reply.payload))
        return malformed("the payload's size is beyond the message or the limit");
    if (!reader.atEnd())
        return malformed("bytes follow the payload");
    return reply;
}

// Eight bytes of first frame, eight of sample rate, then four for each process: three processes
// make 28 bytes. The process count is not written, as the length implies it.
std::vector<uint8_t> encode(const PlaybackRender& render)
{
    std::vector<uint8_t> payload(16 + 4 * render.processes.size());
    std::memcpy(payload.data(), &render.firstFrame, 8);
    std::memcpy(payload.data() + 8, &render.sampleRate, 8);
    if (!render.processes.empty())
        std::memcpy(payload.data() + 16, render.processes.data(), 4 * render.processes.size());
    return payload;
}

Result<PlaybackRender> decodePlaybackRender(std::span<const uint8_t> payload)
{
    // The length is tested against 16 first, so the subtraction cannot wrap. 20 bytes mean one
    // process, 16 mean none, and 18 are refused.
    if (payload.size() < 16 || (payload.size() - 16) % 4 != 0)
        return malformed("a render's fields do not add up to its payload");
    PlaybackRender render;
    std::memcpy(&render.firstFrame, payload.data(), 8);
    std::memcpy(&render.sampleRate, payload.data() + 8, 8);
    const size_t count = (payload.size() - 16) / 4;
    if (count > kMaxRenderedProcesses)
        return malformed("more processes than a render takes");
    // Written as a negated comparison so that NaN is refused along with zero and negative rates;
    // isfinite() then catches infinity.
    if (!(render.sampleRate > 0) || !std::isfinite(render.sampleRate))
        return malformed("a render's sample rate is not a rate");
    render.processes.resize(count);
    if (count)
        std::memcpy(render.processes.data(), payload.data() + 16, 4 * count);
    return render;
}

Result<Notification> decodeNotification(std::span<const uint8_t> message)
{
    Reader reader(message);
    auto id = reader.header();
    if (!id)
        return id.error();
    if (*id != kNotification)
        return Error {kDomain, 5, "not a notification: " + std::to_string(*id)};
    Notification notification;
    uint32_t count = 0;
    if (!reader.word(notification.objectID) || !reader.word(notification.token) || !reader.word(count))
        return malformed("the notification's fields are cut short");
    // The count is the sender's claim, so it is bounded before it decides how much memory the
    // resize takes.
    if (count > kMaxAddresses)
        return malformed("more addresses than a notification carries");
    notification.addresses.resize(count);
    for (AudioObjectPropertyAddress& address : notification.addresses) {
        if (!reader.word(address.mSelector) || !reader.word(address.mScope) || !reader.word(address.mElement))
            return malformed("fewer addresses than counted");
    }
    if (!reader.atEnd())
        return malformed("bytes follow the addresses");
    return notification;
}

// Adds one cycle to the end of the payload, so several can be appended in turn with no overall
// count. After the sample time and run, two streams of 3 and 0 samples take 4 + 16 + 4 = 24 bytes.
void appendCycle(std::vector<uint8_t>& payload, const RecordedCycle& cycle)
{
    auto append = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        payload.insert(payload.end(), bytes, bytes + size);
    };
    append(&cycle.sampleTime, sizeof cycle.sampleTime);
    append(&cycle.run, sizeof cycle.run);
    const uint32_t streams = uint32_t(cycle.streams.size());
    append(&streams, sizeof streams);
    for (const std::vector<Float32>& stream : cycle.streams) {
        const uint32_t count = uint32_t(stream.size());
        append(&count, sizeof count);
        if (count)
            append(stream.data(), count * sizeof(Float32));
    }
}

// Reads cycles until the payload is used up, so an empty payload gives an empty list. One bad
// cycle fails the whole call, and those decoded before it are dropped.
Result<std::vector<RecordedCycle>> decodeCycles(std::span<const uint8_t> payload)
{
    std::vector<RecordedCycle> cycles;
    size_t offset = 0;
    auto take = [&](void* value, size_t size) {
        if (payload.size() - offset < size)
            return false;
        std::memcpy(value, payload.data() + offset, size);
        offset += size;
        return true;
    };
    while (offset < payload.size()) {
        RecordedCycle cycle;
        uint32_t streams = 0;
        if (!take(&cycle.sampleTime, sizeof cycle.sampleTime) || !take(&cycle.run, sizeof cycle.run) || !take(&streams, sizeof streams))
            return malformed("a recorded cycle is cut short");
        // Every stream takes at least its count's 4 bytes: a forged count stops at what is left.
        if (streams > (payload.size() - offset) / sizeof(uint32_t))
            return malformed("more streams than the recording holds");
        cycle.streams.resize(streams);
        for (std::vector<Float32>& stream : cycle.streams) {
            uint32_t count = 0;
            // Divides what is left instead of multiplying the claimed count, so a huge count
            // cannot overflow the check, and it is refused before the resize below.
            if (!take(&count, sizeof count) || count > (payload.size() - offset) / sizeof(Float32))
                return malformed("more samples than the recording holds");
            stream.resize(count);
            if (count && !take(stream.data(), count * sizeof(Float32)))
                return malformed("more samples than the recording holds");
        }
        cycles.push_back(std::move(cycle));
    }
    return cycles;
}

Result<std::vector<uint8_t>> archive(const foundation::Value& value)
{
    auto data = foundation::KeyedArchiver::archivedData(value);
    if (!data)
        return data.error();
    // The limit applies to the archived bytes, not to the value's size in memory, so it can be
    // tested only after archiving.
    if (data->size() > kMaxValue)
        return Error {kDomain, 6, "the value is larger than the wire carries"};
    return std::vector<uint8_t>(data->begin(), data->end());
}

Result<foundation::Value> unarchive(std::span<const uint8_t> payload)
{
    // Built once, at the first call, and deliberately never destroyed, so it stays usable while
    // the process exits. The unarchiver gets these as the classes a payload may name; sending
    // another kind of value means adding its class here.
    static const auto& allowed = *new const std::vector<std::string> {
        "NSArray", "NSData", "NSDate", "NSDictionary", "NSNull", "NSNumber", "NSSet", "NSString", "NSURL", "NSOrderedSet"};
    return foundation::KeyedUnarchiver::unarchivedValue(payload, allowed);
}

} // namespace platform::coreaudio::halwire
