// tracebuffer: the lock-free ring of text records in POSIX shared memory that every logging process shares.
#pragma once

#include "platform/Foundation/Format.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

// A ring is a shared-memory object "IOAudio-vl-<name>": a 64-byte header, a
// bitmap of 2-bit block states and N blocks of 64 bytes (layout below).
// Writers and readers in any thread or process meet only through
// compare-and-swap on the bitmap words and the flags word. A full ring drops
// its oldest records and flags the loss for the next reader.
//
// Every process maps the ring and must survive whatever another process left
// there: the object is created owner-only (0600), an object of another user
// is refused, the header's geometry is checked against the object's size on
// connect, and every block index and length is checked against the ring
// before it is followed. A forged or torn record is dropped, never followed
// out of bounds.

// Byte layout of the region (little-endian, as the host writes it).
struct TraceBufferHeader {
    uint32_t flags;        // Bit 0: data was lost since the last read.
    uint32_t length;       // Bytes of the whole region.
    uint32_t blockCount;   // N.
    uint32_t bitmapOffset; // 64.
    uint32_t blocksOffset; // 64 + bitmap size.
    uint32_t blockSize;    // 64.
    uint32_t maxRecord;    // 4096.
    uint8_t reserved[36];
};
static_assert(sizeof(TraceBufferHeader) == 64);

inline constexpr uint32_t kTraceBufferBlockSize = 64;
inline constexpr uint32_t kTraceBufferMaxRecord = 4096;
inline constexpr uint32_t kTraceBufferFirstPayload = 52;   // After stamp (8), length (2), next (2).
inline constexpr uint32_t kTraceBufferFurtherPayload = 62; // After next (2).
inline constexpr uint32_t kTraceBufferMinimumBlocks = 2048;
inline constexpr uint32_t kTraceBufferFlagDataLost = 1;

// Block states.
inline constexpr uint32_t kTraceBlockFree = 0;
inline constexpr uint32_t kTraceBlockClaimed = 1;
inline constexpr uint32_t kTraceBlockFirst = 2;
inline constexpr uint32_t kTraceBlockFurther = 3;

struct tracebuffer_s;
typedef tracebuffer_s* tracebuffer_t;

// Writes one C string as one record.
using tracebuffer_writer_t = std::function<void(const char*)>;
// Formats (format, arguments) and hands the text to the writer.
using tracebuffer_formatter_t = std::function<void(tracebuffer_t, std::string_view,
    std::span<const platform::foundation::FormatArgument>, const tracebuffer_writer_t&)>;
// Receives one record: its bytes (not terminated), its length, and whether
// records were lost before it.
using tracebuffer_reader_t = std::function<void(const char*, size_t, bool)>;

// Geometry for a requested size: N, bitmap bytes and the region's length.
struct TraceBufferGeometry {
    uint32_t blockCount = 0;
    uint32_t bitmapSize = 0;
    uint32_t length = 0;
};
TraceBufferGeometry tracebuffer_geometry(size_t requestedSize);

// Blocks a record of `length` payload bytes takes (1 up to 52 bytes, else
// (length + 9) / 62 + 1).
uint32_t tracebuffer_blocks_for_length(size_t length);

// Creates the object exclusively; an existing one is connected to (or, with
// recreate, unlinked and made afresh). Null on failure.
tracebuffer_t tracebuffer_create(const char* name, size_t size, bool lock, bool recreate);
// Opens and maps an existing object after checking its owner and geometry.
tracebuffer_t tracebuffer_connect(const char* name, bool lock);
// Why the ring `name` can be neither connected to nor created, as a user
// would want it said: whose object is in the way, or what the system refused.
std::string tracebuffer_refusal(const char* name);
// A handle on a ring that lies in ordinary memory (a copy, a file, a fuzzer's
// bytes), after the same geometry checks; it neither maps nor unlinks.
tracebuffer_t tracebuffer_open_region(void* address, size_t size);
// Unmaps; an owner handle also unlinks the object. Null does nothing.
void tracebuffer_destroy(tracebuffer_t buffer);
// The object's name ("IOAudio-vl-debug"), empty for null.
const char* tracebuffer_shm_name(tracebuffer_t buffer);
// Null restores the default formatter (time, process, thread header).
void tracebuffer_set_formatter(tracebuffer_t buffer, tracebuffer_formatter_t formatter);

void tracebuffer_vprintf(
    tracebuffer_t buffer, std::string_view format, std::span<const platform::foundation::FormatArgument> arguments);
template<typename... Args>
void tracebuffer_printf(tracebuffer_t buffer, std::string_view format, const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    tracebuffer_vprintf(buffer, format, std::span<const platform::foundation::FormatArgument>(converted, sizeof...(Args)));
}
// With a file, the format becomes "[<base name>:<line>] <format>".
void __tracebuffer_vlogf(tracebuffer_t buffer, const char* file, unsigned line, std::string_view format,
    std::span<const platform::foundation::FormatArgument> arguments);
template<typename... Args>
void __tracebuffer_logf(tracebuffer_t buffer, const char* file, unsigned line, std::string_view format,
    const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    __tracebuffer_vlogf(
        buffer, file, line, format, std::span<const platform::foundation::FormatArgument>(converted, sizeof...(Args)));
}

// Any thread, no system call but the clock. Stores one record (cut to 4096
// bytes) and returns its length, or -1 when even an empty ring cannot hold it.
ssize_t tracebuffer_write(tracebuffer_t buffer, const void* bytes, size_t length);
// Takes the oldest record and hands it to `reader`; false when there was none.
bool tracebuffer_read(tracebuffer_t buffer, const tracebuffer_reader_t& reader);
