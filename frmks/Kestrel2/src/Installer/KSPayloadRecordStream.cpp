// KSPayloadRecordStream: expanding the XZ stream and walking its records with every length checked.
#include "KSPayloadRecordStream.h"

#include <algorithm>
#include <cerrno>
#include <lzma.h>
#include <new>

namespace {

// Enough for any preset of the xz tool (the largest needs about 65 MiB to
// decode); a header asking for more is refused instead of being obeyed.
constexpr uint64_t kDecoderMemoryLimit = 128u << 20;
constexpr size_t kFirstOutputChunk = 64u << 10;

uint16_t readBig16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t readBig32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// Expands `compressed` into `out`, which must come to exactly `expected`
// bytes. The buffer grows with what the data really hold, so a header that
// claims gigabytes costs nothing until the data deliver them.
int expand(std::span<const uint8_t> compressed, size_t expected, std::vector<uint8_t>& out)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kDecoderMemoryLimit, 0) != LZMA_OK)
        return ENOMEM;
    struct Ending {
        lzma_stream* stream;
        ~Ending() { lzma_end(stream); }
    } ending {&stream};

    stream.next_in = compressed.data();
    stream.avail_in = compressed.size();
    size_t produced = 0;
    uint8_t overflow = 0;
    for (;;) {
        const bool complete = produced == expected;
        if (!complete && produced == out.size()) {
            try {
                out.resize(std::min(expected, std::max(kFirstOutputChunk, out.size() * 2)));
            } catch (const std::bad_alloc&) {
                return ENOMEM;
            }
        }
        // Once the expected length is reached, one spare byte tells a stream
        // that would expand further.
        stream.next_out = complete ? &overflow : out.data() + produced;
        stream.avail_out = complete ? 1 : out.size() - produced;
        lzma_ret status = lzma_code(&stream, LZMA_FINISH);
        if (complete) {
            if (stream.avail_out == 0)
                return EBADMSG;
        } else {
            produced = out.size() - stream.avail_out;
        }
        if (status == LZMA_STREAM_END)
            break;
        if (status == LZMA_MEM_ERROR || status == LZMA_MEMLIMIT_ERROR)
            return ENOMEM;
        if (status != LZMA_OK)
            return EBADMSG;
    }
    if (produced != expected)
        return EBADMSG;
    out.resize(produced);
    return 0;
}

bool isPathComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace

int KSPayloadRecordStream::read(std::span<const uint8_t> archive, size_t destinationLength)
{
    m_records.clear();
    m_unknownTypeFollows = false;
    if (archive.size() < kHeaderLength)
        return EBADMSG;
    const uint32_t expandedLength = readBig32(archive.data());
    const uint32_t storedLength = readBig32(archive.data() + 4);
    if (expandedLength < kHeaderLength || storedLength < kHeaderLength || storedLength > archive.size())
        return EBADMSG;
    m_stream.clear();
    if (int error = expand(archive.subspan(kHeaderLength, storedLength - kHeaderLength), expandedLength - kHeaderLength, m_stream))
        return error;
    return parse(m_stream, destinationLength);
}

int KSPayloadRecordStream::parse(std::span<const uint8_t> stream, size_t destinationLength)
{
    m_records.clear();
    m_unknownTypeFollows = false;
    // The lengths of the current directory's path and of those entered above it.
    std::vector<size_t> pathLengths {destinationLength};
    auto entryPathLength = [&](size_t nameLength) {
        size_t current = pathLengths.back();
        return current + (current == 1 ? 0 : 1) + nameLength;
    };

    const uint8_t* const base = stream.data();
    size_t offset = 0;
    while (offset < stream.size()) {
        const size_t remaining = stream.size() - offset;
        const uint8_t* record = base + offset;
        if (remaining < 4)
            return EBADMSG;
        KSPayloadRecord entry;
        entry.type = readBig16(record);
        entry.mode = readBig16(record + 2);
        size_t length = 0;
        size_t nameOffset = 0;
        size_t nameLength = 0;
        switch (static_cast<KSPayloadRecordType>(entry.type)) {
        case KSPayloadRecordType::EnterDirectory:
            if (remaining < 14)
                return EBADMSG;
            entry.seconds = readBig32(record + 4);
            entry.nanoseconds = readBig32(record + 8);
            nameLength = readBig16(record + 12);
            nameOffset = 14;
            length = directoryRecordLength(nameLength);
            break;
        case KSPayloadRecordType::LeaveDirectory:
            // Climbing above the destination would put later entries outside it.
            if (pathLengths.size() == 1)
                return EBADMSG;
            pathLengths.pop_back();
            length = kLeaveRecordLength;
            break;
        case KSPayloadRecordType::File: {
            if (remaining < 18)
                return EBADMSG;
            entry.seconds = readBig32(record + 4);
            entry.nanoseconds = readBig32(record + 8);
            const size_t contentLength = readBig32(record + 12);
            nameLength = readBig16(record + 16);
            nameOffset = 18;
            length = fileRecordLength(nameLength, contentLength);
            if (length > remaining)
                return EBADMSG;
            entry.contents = stream.subspan(offset + 20 + nameLength, contentLength);
            break;
        }
        case KSPayloadRecordType::SymbolicLink: {
            if (remaining < 8)
                return EBADMSG;
            nameLength = readBig16(record + 4);
            const size_t targetLength = readBig16(record + 6);
            nameOffset = 8;
            length = linkRecordLength(nameLength, targetLength);
            if (length > remaining)
                return EBADMSG;
            std::string_view field(reinterpret_cast<const char*>(record + 8 + nameLength), targetLength);
            size_t terminator = field.find('\0');
            if (terminator == std::string_view::npos)
                return EBADMSG;
            entry.target = field.substr(0, terminator);
            break;
        }
        default:
            m_unknownTypeFollows = true;
            return 0;
        }
        if (length > remaining)
            return EBADMSG;
        if (entry.type != uint16_t(KSPayloadRecordType::LeaveDirectory)) {
            entry.name = std::string_view(reinterpret_cast<const char*>(record + nameOffset), nameLength);
            if (!isPathComponent(entry.name))
                return EBADMSG;
            if (entryPathLength(nameLength) >= kPayloadPathLimit)
                return ENAMETOOLONG;
            if (entry.type == uint16_t(KSPayloadRecordType::EnterDirectory))
                pathLengths.push_back(entryPathLength(nameLength));
        }
        m_records.push_back(entry);
        offset += length;
    }
    return 0;
}
