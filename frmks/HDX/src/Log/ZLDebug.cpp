// ZLDebug: the HDX library's leveled logging into the shared trace ring, with entries and dumps.
#include "ZLDebug.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <execinfo.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Monitor.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/MessageLayout.h"

#include "HDXLogTimestamp.h"
#include "HDXTimeConstraint.h"
#include "ZLLogCapture.h"
#include "tracebuffer.h"

using platform::foundation::formatArguments;

// Collects log text into records with a header and passes them to the shared trace ring without
// making the logging thread wait for the ring. Plain calls fill the calling thread's implicit
// entry, which is written at each line end; created entries gather several lines until
// ZLLogEntryCommit. Both go through appendText and writeEntry, which offers the record to a
// capture first and otherwise queues it for one writer thread. initialize has to run before a
// header is made, since it sets the prefix, finds the ring and starts that thread; implicitEntry
// and ZLLogEntryCreate see to it.
std::atomic<ZLLogCapture*> g_ZLLogCapture{nullptr};

struct ZLLogEntry {
    // True while no text is pending, which makes it the test for whether there is anything to
    // write.
    bool needsHeader = true;
    // Set for created entries: newlines stay in the stream and everything becomes one record.
    // Otherwise each newline ends a record.
    bool multiLine = false;
    bool headerDisabled = false;
    int32_t level = 0;
    std::string header;
    std::string stream;
    // The last text that passed with ZLLogOptionSuppressRepeats; calls without that option neither
    // read nor change it.
    std::string lastText;
};

namespace {

// Once more than kQueueLimit bytes would wait, lines are dropped until the queue has drained to
// kOverrunResume. The wide gap gives one notice per jam rather than one every few lines.
constexpr size_t kQueueLimit = 262144;
constexpr size_t kOverrunResume = 16384;
constexpr size_t kRingSize = 1048576;

const char* const kLevelWords[] = {"DEBUG: ", "INFO: ", "NOTICE: ", "WARNING: ", "ERROR: ", "TEST: "};

const char* levelWord(int32_t level)
{
    return (level >= 0 && level <= 5) ? kLevelWords[level] : "";
}

// Lines below this level are dropped; 0 lets all six levels through. Relaxed loads are enough
// because no other data depends on the value.
std::atomic<int32_t> s_threshold{0};

// The lines waiting for the writer thread.
struct WriterQueue {
    std::mutex lock;
    std::condition_variable available;
    std::condition_variable drained;
    std::deque<std::string> lines; // Guarded by lock.
    size_t bytes = 0;              // Guarded by lock.
    bool overrun = false;          // Guarded by lock.
    // Without this, ZLLogFlush would take an empty queue for finished while the last line is still
    // on its way into the ring.
    bool writing = false;          // Guarded by lock: a popped line is not in the ring yet.
};

struct Facility {
    // Set in initialize before the writer thread starts and only read afterwards, hence without a
    // lock. Null when there is no ring.
    tracebuffer_t ring = nullptr;
    std::string prefix; // "name[pid"
    std::atomic<bool> writerRunning{false};
    WriterQueue queue;
};

Facility& facility()
{
    // Never destroyed: threads log while the process exits.
    static Facility* instance = new Facility();
    return *instance;
}

// The queue's only consumer, which never returns. A refused real-time policy is ignored; the
// thread then does the same work under the normal one.
void writerBody()
{
    Facility& state = facility();
    // Period 1 ms, a tenth of it to compute, due within the period.
    (void)HDXSetTimeConstraintPolicy(1000000, 100000, 1000000, true);
    platform::dispatch::setCurrentThreadName("ZLDebugAsyncLogger");
    std::unique_lock lock(state.queue.lock);
    for (;;) {
        state.queue.available.wait(lock, [&] { return !state.queue.lines.empty(); });
        std::string line = std::move(state.queue.lines.front());
        state.queue.lines.pop_front();
        state.queue.bytes -= line.size();
        state.queue.writing = true;
        // The ring write runs unlocked so that logging threads can go on queueing. The byte count
        // and the writing flag have to be up to date before this point.
        lock.unlock();
        (void)tracebuffer_write(state.ring, line.data(), line.size());
        lock.lock();
        state.queue.writing = false;
        if (state.queue.lines.empty())
            state.queue.drained.notify_all();
    }
}

void initialize()
{
    static std::once_flag once;
    // Threads that log for the first time together wait here until one of them is done, so none
    // sees a half-made prefix or ring.
    std::call_once(once, [] {
        Facility& state = facility();
        const char* name = program_invocation_name ? program_invocation_name : "";
        const char* base = std::strrchr(name, '/');
        // For "/usr/bin/tool" with process 812 this is "tool[812"; makeHeader adds the thread and
        // closes the bracket.
        state.prefix = platform::foundation::format("%s[%u", base ? base + 1 : name, unsigned(getpid()));
        std::string ring = ZLLogRingName();
        if (!ring.empty()) {
            // A ring that already exists is joined; a new one is created only when that fails.
            state.ring = tracebuffer_connect(ring.c_str(), true);
            if (!state.ring)
                state.ring = tracebuffer_create(ring.c_str(), kRingSize, true, false);
            // Said once, here: every line after this one goes nowhere, and a
            // user who looks in the ring should know why it stays empty.
            if (!state.ring) {
                platform::foundation::systemLog("the trace ring \"" + ring + "\" cannot be used: "
                    + tracebuffer_refusal(ring.c_str())
                    + "; this process logs into no ring (HDX_LOG_RING names another, \"off\" none)");
            }
        }
        if (state.ring) {
            // Lines arrive with their header; the ring stores them unchanged.
            tracebuffer_set_formatter(state.ring,
                [](tracebuffer_t, std::string_view format, ZLFormatArguments arguments,
                    const tracebuffer_writer_t& writer) { writer(formatArguments(format, arguments).c_str()); });
        }
        // Started last, because the thread uses the ring and its formatter without a lock.
        std::thread(writerBody).detach();
        state.writerRunning = true;
    });
}

void queueLine(std::string line)
{
    WriterQueue& queue = facility().queue;
    std::lock_guard lock(queue.lock);
    // With 262000 bytes waiting, a 200-byte line would make 262200, above 262144, so the notice is
    // queued in its place. Later lines are dropped until the waiting bytes plus the new line come
    // to at most 16384; that line is queued and ends the overrun.
    size_t total = queue.bytes + line.size();
    if (!queue.overrun) {
        if (total > kQueueLimit) {
            line = "WRITE OVERRUN\n";
            queue.overrun = true;
        }
    } else if (total > kOverrunResume) {
        return;
    } else {
        queue.overrun = false;
    }
    // The size is taken again because the line may have become the notice; using total would count
    // text that was never queued, and the writer subtracts only what it pops.
    queue.bytes += line.size();
    queue.lines.push_back(std::move(line));
    queue.available.notify_one();
}

// Gives, for example, "2025-03-01 14:02:07.345 tool[812:1A2B]: INFO: ". The ": INFO: " part is
// what HDXLogSource later splits the record on. A level outside 0..5 adds no word.
std::string makeHeader(int32_t level)
{
    return platform::foundation::format("%s %s:%X]: %s", HDXLogTimestamp(), facility().prefix,
        unsigned(platform::dispatch::currentThreadID()), levelWord(level));
}

void writeEntry(ZLLogEntry& entry)
{
    std::string text = std::move(entry.stream);
    entry.stream.clear();
    std::string header = std::move(entry.header);
    entry.header.clear();
    // The entry is back in its empty state before the record is delivered, so anything logged on
    // this thread during delivery starts a fresh record instead of adding to this one.
    entry.needsHeader = true;
    // A created entry usually holds its own last newline; one is removed because the record adds
    // one. "a\nb\n" therefore stays "a\nb\n" and gets no blank line at the end.
    if (entry.multiLine && !text.empty() && text.back() == '\n')
        text.pop_back();
    std::string record = (entry.headerDisabled ? std::string() : header) + text + "\n";
    // A record that the capture accepts goes no further. Level -1 tells it that the entry has no
    // header.
    if (g_ZLLogCapture.load() && ZLLogCapture::deliver(entry.headerDisabled ? -1 : entry.level, text + "\n", record))
        return;
    Facility& state = facility();
    if (state.writerRunning)
        queueLine(std::move(record));
    else if (state.ring)
        (void)tracebuffer_write(state.ring, record.data(), record.size());
}

void buildHeaderIfNeeded(ZLLogEntry& entry)
{
    if (!entry.needsHeader)
        return;
    // Stamped when the first text arrives, so an entry of several lines shows when it began, not
    // when it was committed.
    entry.header = makeHeader(entry.level);
    entry.needsHeader = false;
}

// The implicit entry of a thread: its pending text is written when the thread ends.
// The entry lives in the thread's storage itself, not on the heap behind it, so that
// between lines it holds no memory: a leak check that runs while other threads work
// can miss a pointer kept only in a thread's storage, and would report its target.
struct ImplicitEntry {
    ZLLogEntry entry;
    ~ImplicitEntry()
    {
        if (!entry.needsHeader)
            writeEntry(entry);
    }
};

thread_local ImplicitEntry t_implicit;

ZLLogEntry* implicitEntry(int32_t level)
{
    initialize();
    ZLLogEntry& entry = t_implicit.entry;
    // A record has one level, so pending text of another level is written first: "a" at level 1
    // followed by "b\n" at level 3 gives two records. At the same level the text continues the
    // line.
    if (!entry.needsHeader && entry.level != level)
        writeEntry(entry);
    entry.level = level;
    return &entry;
}

void appendText(ZLLogEntry* entry, uint32_t options, std::string text)
{
    if (options & ZLLogOptionSuppressRepeats) {
        // The whole formatted text is compared with the entry's own last one, so for plain calls
        // repeats are recognised per thread.
        if (entry->lastText == text)
            return;
        entry->lastText = text;
    }
    if (entry->multiLine) {
        // Empty text must not build a header, or the commit would write a record with nothing in
        // it.
        if (text.empty())
            return;
        buildHeaderIfNeeded(*entry);
        entry->stream += text;
        return;
    }
    // Text after the last newline stays pending for a later call: "a\nb" writes "a" and keeps "b".
    for (char byte : text) {
        // Comes before the newline test so that a blank line gets a header too.
        buildHeaderIfNeeded(*entry);
        if (byte == '\n')
            writeEntry(*entry);
        else
            entry->stream += byte;
    }
}

// Formats a short row with the grouping of a full one: a space after every two bytes and one more
// after the eighth. The bytes 01 02 03 give "0102 03" and two closing spaces.
std::string hexRow(const uint8_t* bytes, size_t count)
{
    std::string hex;
    for (size_t index = 0; index < count; ++index) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[index]);
        hex += pair;
        if ((index + 1) % 2 == 0)
            hex += ' ';
        if (index + 1 == 8)
            hex += ' ';
    }
    while (!hex.empty() && hex.back() == ' ')
        hex.pop_back();
    return hex + "  ";
}

std::string characters(const uint8_t* bytes, size_t count)
{
    std::string text;
    for (size_t index = 0; index < count; ++index)
        text += (bytes[index] >= 0x20 && bytes[index] <= 0x7E) ? char(bytes[index]) : '.';
    return text;
}

std::string hexDump(const void* address, size_t count, uint32_t options)
{
    std::string out;
    if (!(options & ZLLogMemNoBanner))
        out += platform::foundation::format("Displaying %u bytes from %p\n", unsigned(count), address);
    const auto* bytes = static_cast<const uint8_t*>(address);
    // Width of the hex part of a full row: 32 digits, 8 spaces between the groups and 2 at the
    // end.
    constexpr size_t kFullHexWidth = 42;
    bool skipped = false;
    for (size_t offset = 0; offset < count; offset += 16) {
        size_t rowCount = std::min<size_t>(16, count - offset);
        const uint8_t* row = bytes + offset;
        // Only full rows are collapsed, so a short last row is shown even when it is all zeros. A
        // run of skipped rows appears as a single "*" before the next row shown.
        if ((options & ZLLogMemCollapseZeroRows) && rowCount == 16
            && std::all_of(row, row + 16, [](uint8_t byte) { return byte == 0; })) {
            skipped = true;
            continue;
        }
        if (skipped) {
            out += "*\n";
            skipped = false;
        }
        // Absolute addresses are cut to their low 32 bits to fit the eight-digit column.
        uint32_t shown = (options & ZLLogMemRelativeOffsets) ? uint32_t(offset) : uint32_t(reinterpret_cast<uintptr_t>(row));
        if (rowCount == 16) {
            out += platform::foundation::format(
                "%08X:  %02X%02X %02X%02X %02X%02X %02X%02X  %02X%02X %02X%02X %02X%02X %02X%02X  '%s'\n", shown,
                row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9], row[10], row[11],
                row[12], row[13], row[14], row[15], characters(row, 16));
        } else {
            std::string hex = hexRow(row, rowCount);
            // Lines the character column up with the full rows above: 3 bytes fill 9 characters,
            // so 33 spaces follow. A dump under 16 bytes has no full row to match and gets no
            // padding.
            int padding = count >= 16 ? int(kFullHexWidth - hex.size()) : 0;
            out += platform::foundation::format("%08X:  %s%*s'%s'\n", shown, hex, padding, "", characters(row, rowCount));
        }
    }
    return out;
}

const char* dispositionName(uint32_t disposition)
{
    switch (disposition) {
    case 0: return "NONE";
    case 16: return "MOVE_RECEIVE";
    case 17: return "MOVE_SEND";
    case 18: return "MOVE_SEND_ONCE";
    case 19: return "COPY_SEND";
    case 20: return "MAKE_SEND";
    case 21: return "MAKE_SEND_ONCE";
    case 22: return "COPY_RECEIVE";
    default: return "<INVALID>";
    }
}

const char* copyName(uint32_t copy)
{
    static const char* const kNames[] = {"PHYSICAL_COPY", "VIRTUAL_COPY", "ALLOCATE", "OVERWRITE"};
    return copy < 4 ? kNames[copy] : "<INVALID>";
}

std::string machMessageText(const char* label, const platform::mach::MessageHeader* message)
{
    using namespace platform::mach;
    MessageHeader header;
    // Copied out rather than read in place, so the message needs no particular alignment; the
    // descriptors below are handled likewise.
    std::memcpy(&header, message, sizeof header);
    Disposition local = machMsghBitsLocal(header.bits);
    Disposition remote = machMsghBitsRemote(header.bits);
    bool complex = header.bits & MACH_MSGH_BITS_COMPLEX;
    std::string out = platform::foundation::format(
        "%sid: %d, local: %X (%X %s), remote: %X (%X %s), %ssize: %d\n", label ? label : "", header.id,
        header.localPort, local, dispositionName(local), header.remotePort, remote, dispositionName(remote),
        complex ? "complex, " : "", int(header.size));
    if (!complex)
        return out;
    // Only the message's own bytes are walked, each descriptor checked
    // against its size before it is read.
    auto layout = messageDescriptors(
        std::span(reinterpret_cast<const std::byte*>(message), std::max<size_t>(header.size, sizeof header)));
    // When the descriptors cannot be laid out, the header line is kept and the reason takes the
    // place of the list.
    if (!layout) {
        out += "  <" + layout.error().message + ">\n";
        return out;
    }
    const auto* raw = reinterpret_cast<const std::byte*>(message);
    int index = 0;
    for (const DescriptorView& view : layout.value()) {
        if (view.type == MACH_MSG_OOL_DESCRIPTOR || view.type == MACH_MSG_OOL_VOLATILE_DESCRIPTOR) {
            OOLDescriptor ool;
            std::memcpy(&ool, raw + view.offset, sizeof ool);
            out += platform::foundation::format("  %d: OOL, 0x%llX, %d (%d %s%s)\n", index,
                static_cast<unsigned long long>(ool.address), int(ool.size), int(ool.copy), copyName(ool.copy),
                ool.deallocate ? ", dealloc" : "");
            // The address is read as memory of this process, so the out-of-line data must be
            // mapped here for all of its size.
            if (ool.address && ool.size)
                out += hexDump(reinterpret_cast<const void*>(static_cast<uintptr_t>(ool.address)), ool.size,
                    ZLLogMemNoBanner | ZLLogMemRelativeOffsets);
        } else if (view.type == MACH_MSG_PORT_DESCRIPTOR) {
            PortDescriptor port;
            std::memcpy(&port, raw + view.offset, sizeof port);
            out += platform::foundation::format(
                "  %d: PORT, %X (%X %s)\n", index, port.name, unsigned(port.disposition), dispositionName(port.disposition));
        } else {
            out += platform::foundation::format("  %d: %X\n", index, unsigned(view.type));
        }
        ++index;
    }
    return out;
}

} // namespace

std::string ZLLogRingName()
{
    // Unset and empty both choose the default, such as "debug-1000" for user 1000. Only the exact
    // word "off" gives an empty name, which callers take to mean no ring.
    const char* name = std::getenv("HDX_LOG_RING");
    // Each user's own by default: one ring for the machine would be whoever
    // made it first's, and every other user's lines would be lost.
    if (!name || !*name)
        return "debug-" + std::to_string(geteuid());
    if (std::strcmp(name, "off") == 0)
        return "";
    return name;
}

void vZLLogfWithOptions(int32_t level, uint32_t options, std::string_view format, ZLFormatArguments arguments)
{
    // Tested before the implicit entry is fetched, so a filtered call does no formatting and does
    // not break up a pending line of another level.
    if (level < s_threshold.load(std::memory_order_relaxed))
        return;
    ZLLogEntry* entry = implicitEntry(level);
    appendText(entry, options, formatArguments(format, arguments));
}

void vZLLogf(int32_t level, std::string_view format, ZLFormatArguments arguments)
{
    vZLLogfWithOptions(level, 0, format, arguments);
}

void ZLLog(int32_t level, const char* text)
{
    ZLLogf(level, "%s", text);
}

void ZLSetLog(int32_t level)
{
    // Values are forced into range: 9 becomes 5, so level 5 lines cannot be switched off.
    s_threshold = std::clamp(level, 0, 5);
}

bool ZLShowLog(int32_t level)
{
    initialize();
    return level >= s_threshold.load(std::memory_order_relaxed);
}

bool ZLShowLogEntry(const ZLLogEntry* entry)
{
    return entry && entry->level >= s_threshold.load(std::memory_order_relaxed);
}

// The caller owns the result and must end it with exactly one ZLLogEntryCommit or
// ZLLogEntryCancel, since both delete it. The threshold is not applied here but on each append.
ZLLogEntry* ZLLogEntryCreate(int32_t level)
{
    initialize();
    auto* entry = new ZLLogEntry();
    entry->multiLine = true;
    entry->level = level;
    return entry;
}

void vZLLogEntryfWithOptions(ZLLogEntry* entry, uint32_t options, std::string_view format, ZLFormatArguments arguments)
{
    if (!entry || entry->level < s_threshold.load(std::memory_order_relaxed))
        return;
    appendText(entry, options, formatArguments(format, arguments));
}

void vZLLogEntryf(ZLLogEntry* entry, std::string_view format, ZLFormatArguments arguments)
{
    vZLLogEntryfWithOptions(entry, 0, format, arguments);
}

void ZLLogEntryAppend(ZLLogEntry* entry, const ZLLogEntry* other)
{
    if (!entry || !other)
        return;
    // Only the pending text is taken over; the other entry keeps it, and its header is left
    // behind. The precision bounds the copy to the stream's length.
    ZLLogEntryf(entry, "%.*s", int(other->stream.size()), other->stream);
}

void ZLLogEntryDisableHeader(ZLLogEntry* entry)
{
    if (entry)
        entry->headerDisabled = true;
}

void ZLLogEntryCommit(ZLLogEntry* entry)
{
    if (!entry)
        return;
    // An entry that never received text writes no record, not even a header.
    if (!entry->needsHeader)
        writeEntry(*entry);
    delete entry;
}

void ZLLogEntryCancel(ZLLogEntry* entry)
{
    delete entry;
}

void ZLLogEntryStack(ZLLogEntry* entry, uint32_t skip)
{
    if (!entry)
        return;
    void* frames[64];
    int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return;
    // This function's own frame is skipped as well.
    int first = std::min(count, int(skip) + 1);
    int last = std::min(count, first + 20);
    std::string text;
    // Runs backwards, so the outermost frame comes first. With skip 0 and 30 frames captured,
    // first is 1 and last is 21, which lists frames 20 down to 1.
    for (int index = last; index-- > first;) {
        text += symbols[index];
        if (index > first)
            text += "\n";
    }
    // The strings lie in the one block that backtrace_symbols allocated, so this single free
    // releases them all and must follow their last use.
    std::free(symbols);
    ZLLogEntryf(entry, "%@\n", text);
}

void ZLLogStack(int32_t level, uint32_t skip)
{
    ZLLogEntry* entry = ZLLogEntryCreate(level);
    ZLLogEntryf(entry, "Stack Frames:\n");
    // The extra 1 hides this function's own frame as well.
    ZLLogEntryStack(entry, skip + 1);
    ZLLogEntryCommit(entry);
}

void ZLLogMemWithOptions(int32_t level, const void* address, size_t count, uint32_t options)
{
    if (level < s_threshold.load(std::memory_order_relaxed))
        return;
    appendText(implicitEntry(level), 0, hexDump(address, count, options));
}

void ZLLogMem(int32_t level, const void* address, size_t count)
{
    ZLLogMemWithOptions(level, address, count, ZLLogMemCollapseZeroRows);
}

void ZLLogEntryMemWithOptions(ZLLogEntry* entry, const void* address, size_t count, uint32_t options)
{
    if (!entry)
        return;
    ZLLogEntryf(entry, "%s", hexDump(address, count, options));
}

void ZLLogEntryMem(ZLLogEntry* entry, const void* address, size_t count)
{
    ZLLogEntryMemWithOptions(entry, address, count, ZLLogMemCollapseZeroRows);
}

int32_t ZLGetMachPortRightCount(platform::mach::PortName name, platform::mach::Right right)
{
    uint32_t refs = 0;
    // A failed query gives -1, which keeps it apart from a port that holds 0 rights of this kind.
    if (platform::mach::getRefs(name, right, &refs) != platform::mach::KERN_SUCCESS)
        return -1;
    return int32_t(refs);
}

namespace {

std::string portRightsText(platform::mach::PortName name, const char* label)
{
    using platform::mach::Right;
    return platform::foundation::format("port: %X, %d/%d/%d/%d/%d%s%s\n", name, ZLGetMachPortRightCount(name, Right::Send),
        ZLGetMachPortRightCount(name, Right::Receive), ZLGetMachPortRightCount(name, Right::SendOnce),
        ZLGetMachPortRightCount(name, Right::PortSet), ZLGetMachPortRightCount(name, Right::DeadName),
        label ? ", " : "", label ? label : "");
}

} // namespace

void ZLLogMachPortRights(int32_t level, platform::mach::PortName name, const char* label)
{
    if (level < s_threshold.load(std::memory_order_relaxed))
        return;
    appendText(implicitEntry(level), 0, portRightsText(name, label));
}

void ZLLogEntryMachPortRights(ZLLogEntry* entry, platform::mach::PortName name, const char* label)
{
    if (entry)
        ZLLogEntryf(entry, "%s", portRightsText(name, label));
}

void ZLLogMachMessage(int32_t level, const char* label, const platform::mach::MessageHeader* message)
{
    if (!message || level < s_threshold.load(std::memory_order_relaxed))
        return;
    appendText(implicitEntry(level), 0, machMessageText(label, message));
}

void ZLLogEntryMachMessage(ZLLogEntry* entry, const char* label, const platform::mach::MessageHeader* message)
{
    if (entry && message)
        ZLLogEntryf(entry, "%s", machMessageText(label, message));
}

const char* ZLLogPath(const char* path)
{
    // Source paths are compiled in absolute, or relative to the build folder where the
    // compiler cache rewrites them so that checkouts in other folders share its results
    // (CI does). This file's own path, written the same way, says where the library lies.
    static const char kOwnPath[] = __FILE__;
    if (!path || (path[0] == '/') != (kOwnPath[0] == '/'))
        return path;
    // Moves only past slashes that both paths share, not past every equal character. If this
    // source is "/a/Log/ZLDebug.cpp", then "/a/Log/ZLOther.cpp" gives "ZLOther.cpp" although "ZL"
    // matches too, and "/a/IO/X.cpp" gives "IO/X.cpp". The result points into the argument and
    // lives only as long as it does.
    const char* afterSlash = path;
    for (size_t index = 0; path[index] && kOwnPath[index] && path[index] == kOwnPath[index]; ++index)
        if (path[index] == '/')
            afterSlash = path + index + 1;
    return afterSlash;
}

bool ZLDebugging()
{
    // Linux reports the tracing process here, or 0 when there is none. The number starts after the
    // 10 characters of "TracerPid:", and atol skips the white space before it. If the file cannot
    // be opened, the answer is false.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atol(line.c_str() + 10) != 0;
    return false;
}

void ZLWaitForDebugger()
{
    ZLLogf(0, "Waiting for debugger to attach...\n");
    platform::dispatch::Monitor monitor;
    auto lock = monitor.lock();
    // Nothing signals that a debugger has attached, so the state is polled about once a second;
    // one that is already there ends the loop at once.
    while (!ZLDebugging())
        (void)monitor.waitUntil(lock, platform::dispatch::MonotonicClock::now() + std::chrono::seconds(1),
            "a debugger to attach");
}

void ZLLogFlush()
{
    Facility& state = facility();
    // Before initialize has run there is no writer thread that could ever signal the wait below.
    if (!state.writerRunning)
        return;
    std::unique_lock lock(state.queue.lock);
    // Waits for a moment when the queue is empty and no line is in flight, so threads that keep
    // logging can prolong it. Text still pending in an entry is not in the queue and is not waited
    // for.
    state.queue.drained.wait(lock, [&] { return state.queue.lines.empty() && !state.queue.writing; });
}
