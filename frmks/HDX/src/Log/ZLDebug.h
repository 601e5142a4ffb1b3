// ZLDebug: the HDX library's leveled logging into the shared trace ring, with entries and dumps.
#pragma once

#include "platform/Foundation/Format.h"
#include "platform/Mach/MachTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A log call formats its text on the calling thread, puts a one-line header
// in front ("2025-03-01 14:02:07.345 name[pid:TID]: INFO: text", the thread
// id in upper-case hexadecimal) and hands the line to a background writer
// thread, which stores it in the shared trace ring. Producers never touch the
// ring; the writer's queue is bounded (256 KiB), and a flood leaves the one
// marker line "WRITE OVERRUN" where lines were dropped.
//
// The ring is the user's own, "debug-<uid>" (the object "IOAudio-vl-debug-<uid>").
// The environment variable HDX_LOG_RING names another ring, and the value
// "off" logs into no ring at all (test runs set it, so they never write into
// the user's ring). A ring that cannot be used is said once, on standard error.

// Levels of ZLLogf; a level outside 0..5 writes an empty level word.
enum ZLLogLevel : int32_t {
    ZLLogLevelDebug = 0,
    ZLLogLevelInfo = 1,
    ZLLogLevelNotice = 2,
    ZLLogLevelWarning = 3,
    ZLLogLevelError = 4,
    ZLLogLevelTest = 5,
};

// Option bits of the WithOptions forms: bit 0 drops text equal to the text
// appended last to the same entry.
inline constexpr uint32_t ZLLogOptionSuppressRepeats = 1;

// Option bits of the memory dumps.
inline constexpr uint32_t ZLLogMemNoBanner = 1;
inline constexpr uint32_t ZLLogMemCollapseZeroRows = 2;
inline constexpr uint32_t ZLLogMemRelativeOffsets = 4;

// One entry under construction; see ZLLogEntryCreate.
struct ZLLogEntry;

using ZLFormatArguments = std::span<const platform::foundation::FormatArgument>;

// Any thread. Appends the formatted text to the calling thread's implicit
// entry at `level`: every newline ends a record, and consecutive calls at one
// level without a newline join into one line.
void vZLLogf(int32_t level, std::string_view format, ZLFormatArguments arguments);
void vZLLogfWithOptions(int32_t level, uint32_t options, std::string_view format, ZLFormatArguments arguments);

template<typename... Args>
void ZLLogf(int32_t level, std::string_view format, const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    vZLLogf(level, format, ZLFormatArguments(converted, sizeof...(Args)));
}

template<typename... Args>
void ZLLogfWithOptions(int32_t level, uint32_t options, std::string_view format, const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    vZLLogfWithOptions(level, options, format, ZLFormatArguments(converted, sizeof...(Args)));
}

// ZLLogf with the format "%s".
void ZLLog(int32_t level, const char* text);

// The threshold below which text is dropped unformatted; clamped to 0..5.
void ZLSetLog(int32_t level);
bool ZLShowLog(int32_t level);
bool ZLShowLogEntry(const ZLLogEntry* entry);

// Explicit multi-line entries: the whole entry is one record. Every entry
// function accepts null and then does nothing. An entry belongs to one
// thread at a time; Commit and Cancel free it.
ZLLogEntry* ZLLogEntryCreate(int32_t level);
void vZLLogEntryf(ZLLogEntry* entry, std::string_view format, ZLFormatArguments arguments);
void vZLLogEntryfWithOptions(ZLLogEntry* entry, uint32_t options, std::string_view format, ZLFormatArguments arguments);
template<typename... Args>
void ZLLogEntryf(ZLLogEntry* entry, std::string_view format, const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    vZLLogEntryf(entry, format, ZLFormatArguments(converted, sizeof...(Args)));
}
template<typename... Args>
void ZLLogEntryfWithOptions(ZLLogEntry* entry, uint32_t options, std::string_view format, const Args&... arguments)
{
    const platform::foundation::FormatArgument converted[] = {
        platform::foundation::FormatArgument(arguments)..., platform::foundation::FormatArgument(0)};
    vZLLogEntryfWithOptions(entry, options, format, ZLFormatArguments(converted, sizeof...(Args)));
}
void ZLLogEntryAppend(ZLLogEntry* entry, const ZLLogEntry* other);
void ZLLogEntryDisableHeader(ZLLogEntry* entry);
void ZLLogEntryCommit(ZLLogEntry* entry);
void ZLLogEntryCancel(ZLLogEntry* entry);

// Call stacks: the caller's frames (skipping `skip` more), outermost first, at most 20.
void ZLLogEntryStack(ZLLogEntry* entry, uint32_t skip);
void ZLLogStack(int32_t level, uint32_t skip);

// Hex dumps of `count` bytes at `address` (options ZLLogMem*; the plain forms use 2).
void ZLLogMem(int32_t level, const void* address, size_t count);
void ZLLogMemWithOptions(int32_t level, const void* address, size_t count, uint32_t options);
void ZLLogEntryMem(ZLLogEntry* entry, const void* address, size_t count);
void ZLLogEntryMemWithOptions(ZLLogEntry* entry, const void* address, size_t count, uint32_t options);

// Mach port rights and messages.
int32_t ZLGetMachPortRightCount(platform::mach::PortName name, platform::mach::Right right);
void ZLLogMachPortRights(int32_t level, platform::mach::PortName name, const char* label);
void ZLLogEntryMachPortRights(ZLLogEntry* entry, platform::mach::PortName name, const char* label);
// `message` is a message as sent or received; only its header.size bytes are read.
void ZLLogMachMessage(int32_t level, const char* label, const platform::mach::MessageHeader* message);
void ZLLogEntryMachMessage(ZLLogEntry* entry, const char* label, const platform::mach::MessageHeader* message);

// `path` without the leading directories it shares with this library's source tree.
const char* ZLLogPath(const char* path);

// True when a debugger (a tracer) is attached to the process.
bool ZLDebugging();
void ZLWaitForDebugger();

// The ring that logging writes to: "debug-<uid>", HDX_LOG_RING, or "" for none.
std::string ZLLogRingName();

// Any thread. Returns once every line queued so far has reached the ring.
// For tests and tools that read back what they logged.
void ZLLogFlush();
