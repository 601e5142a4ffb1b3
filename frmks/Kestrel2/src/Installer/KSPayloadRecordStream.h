// KSPayloadRecordStream: the payload archive's header, its XZ-compressed record stream and the records in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The record types of the stream.
enum class KSPayloadRecordType : uint16_t {
    EnterDirectory = 1,
    LeaveDirectory = 6,
    File = 8,
    SymbolicLink = 12,
};

// One record, pointing into the expanded stream (valid while the stream lives).
struct KSPayloadRecord {
    uint16_t type = 0;
    uint16_t mode = 0;
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    std::string_view name;
    std::span<const uint8_t> contents;   // File records only.
    std::string_view target;             // Symbolic links only, without its terminating zero.
};

// Every path the extraction builds stays below this many bytes (1023 plus the terminator).
inline constexpr size_t kPayloadPathLimit = 1024;

// The expanded record stream of an archive and its records, checked before
// anything is written: every record lies wholly inside the stream, names are
// one non-empty path component (no "/", no NUL, neither "." nor ".."), a
// link's target ends with a zero byte inside its record, no "leave" climbs
// above the destination, and no path grows past kPayloadPathLimit.
// A record of an unknown type ends the list; `unknownTypeFollows` says so,
// and the extraction reports it once the records before it are written.
class KSPayloadRecordStream {
public:
    // 0 and the records, or an error number: EBADMSG (94) for a header whose
    // lengths do not fit the archive or the data, a stream that does not
    // expand to exactly T - 8 bytes, or a malformed record; ENOMEM (12) when
    // the expanded stream cannot be held.
    [[nodiscard]] int read(std::span<const uint8_t> archive, size_t destinationLength);

    const std::vector<KSPayloadRecord>& records() const { return m_records; }
    bool unknownTypeFollows() const { return m_unknownTypeFollows; }

    // The records of an already expanded stream, checked the same way (the
    // fuzz target and the packer's tests start here).
    [[nodiscard]] int parse(std::span<const uint8_t> stream, size_t destinationLength);

    // The record lengths the format fixes, each rounded up to a multiple of 4.
    static constexpr size_t directoryRecordLength(size_t nameLength) { return (nameLength + 19) & ~size_t(3); }
    static constexpr size_t fileRecordLength(size_t nameLength, size_t contentLength)
    {
        return (nameLength + contentLength + 23) & ~size_t(3);
    }
    static constexpr size_t linkRecordLength(size_t nameLength, size_t targetLength) { return (nameLength + targetLength + 11) & ~size_t(3); }
    static constexpr size_t kLeaveRecordLength = 4;
    static constexpr size_t kHeaderLength = 8;

private:
    std::vector<uint8_t> m_stream;
    std::vector<KSPayloadRecord> m_records;
    bool m_unknownTypeFollows = false;
};
