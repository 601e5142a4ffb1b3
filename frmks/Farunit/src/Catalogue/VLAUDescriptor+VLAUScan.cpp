// VLAUDescriptor+VLAUScan: the list of available units, built by the scanner executable and kept current by watching the component folders.
//
// The list is made from the records the scanner writes, sorted by vendor and
// name, filtered by component type; the first list is made synchronously by
// the first lookup (unannounced) or asynchronously by the first monitor
// (announced), and every change in the watched folders rescans, at most once
// per 5 s. Scanner runs happen on the scan queue, one at a time; folder
// events and their 5 s retries on the event queue; monitors and the list
// notice on the main thread. The class lock guards the list, its map, the
// monitors, the types and the flags, and is never held while the scanner
// runs, so descriptor lookups go on meanwhile. A scanner that has not ended
// within its timeout is stopped and the scan gives none.

#include "VLAUDescriptor.h"

#include "VLAUComponentUID.h"
#include "VLAUDebugLogger.h"
#include "VLAUHelpers.h"
#include "VLAUScanArchive.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/Strings.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/ChildProcess.h"
#include "platform/System/FileEvents.h"
#include "platform/System/SystemRoot.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#ifndef FARUNIT_SCANNER_PROGRAM
// A build may define this to set the initial scanner path; setScannerPath replaces it at run time.
#define FARUNIT_SCANNER_PROGRAM ""
#endif

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::format;
using platform::foundation::Value;
using UnitList = VLAUDescriptor::UnitList;

namespace {

using namespace std::chrono_literals;

struct ScanState {
    // Unset means that no list has been made yet; an empty list means that a scan ended without
    // units to show.
    std::optional<UnitList> cachedAvailableUnits;                                       // Class lock.
    // Built on demand by availableUnitsMapUID and dropped whenever the list is replaced.
    std::optional<std::map<std::string, std::shared_ptr<VLAUDescriptor>>> cachedByUID;  // Class lock.
    std::vector<VLAUDescriptor::MonitorToken> monitorBlocks;                            // Class lock.
    // Taken from the first lookup or monitor that names types while no list is cached, or from any
    // monitor; once set, later callers don't replace it, and folder rescans use it.
    std::optional<std::vector<OSType>> monitorAllowedTypes;                             // Class lock.
    bool folderWatchingStarted = false;                                                 // Class lock.
    // Set before a first scan starts, so that a second caller doesn't start another one.
    bool scanInProgress = false;                                                        // Class lock.
    // True while a rescan is queued but has not begun; further folder changes then need no rescan
    // of their own.
    bool folderRescanPending = false;                                                   // Class lock.
    // Unset until the first folder rescan, so the first folder event is acted on at once.
    std::optional<platform::dispatch::TimePoint> lastComponentScan;                     // Event queue only.
    std::shared_ptr<platform::system::FileEventStream> stream;                          // Class lock.
    std::optional<std::string> scannerPath = std::string(FARUNIT_SCANNER_PROGRAM);      // Class lock.
    std::chrono::milliseconds scannerTimeout = 60s;                                     // Class lock.
    // Unset means the default folders, worked out afresh on each call.
    std::optional<std::vector<std::string>> componentFolders;                           // Class lock.
};

ScanState& scanState()
{
    // Allocated once and never destroyed, so that queue work still running at process exit finds
    // it intact.
    static auto& state = *new ScanState;
    return state;
}

void log(const std::string& message)
{
    VLAUDebugLogger::sharedLogger()->logMessage(message);
}

// Reads monitorAllowedTypes, so the caller must hold the class lock. Types given by the caller
// win, then those remembered from an earlier caller, then the defaults.
std::vector<OSType> typesForScan(const std::vector<OSType>& given)
{
    auto& state = scanState();
    if (!given.empty())
        return given;
    if (state.monitorAllowedTypes)
        return *state.monitorAllowedTypes;
    return VLAUDescriptor::defaultAvailableUnitTypes();
}

// Case- and diacritic-folded text for the search.
std::u16string folded(std::string_view text)
{
    // Text is decomposed first, so that "É" becomes "E" plus a combining accent; the accent is
    // then dropped and the letter folded to "e".
    std::u16string source = platform::foundation::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    // If ICU fails here or below, the text is returned unfolded, so the search still works but
    // tells case and accents apart.
    if (U_FAILURE(status))
        return source;
    // Decomposed text can be longer than its source. Five units get a buffer of 5 * 4 + 16 = 36;
    // if a text needed more, ICU would report an error and the unfolded source would be returned.
    std::u16string decomposed(source.size() * 4 + 16, u'\0');
    int32_t length = unorm2_normalize(nfd, reinterpret_cast<const UChar*>(source.data()), int32_t(source.size()),
        reinterpret_cast<UChar*>(decomposed.data()), int32_t(decomposed.size()), &status);
    if (U_FAILURE(status))
        return source;
    decomposed.resize(size_t(length));
    std::u16string result;
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i on by one unit, or by two for a surrogate pair, so that characters above U+FFFF
        // are looked at whole.
        U16_NEXT(decomposed.data(), i, length, c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (U_IS_BMP(c))
            result.push_back(char16_t(c));
        else {
            // A character above U+FFFF doesn't fit one char16_t and goes back as a surrogate pair.
            result.push_back(char16_t(U16_LEAD(c)));
            result.push_back(char16_t(U16_TRAIL(c)));
        }
    }
    return result;
}

// The needle must already be folded; the caller folds it once and reuses it for every unit.
bool containsFolded(const std::string& haystack, const std::u16string& needle)
{
    return folded(haystack).find(needle) != std::u16string::npos;
}

// Reads the pipe to its end by `deadline`; false when the deadline passed or
// the output grew past the archive's bound.
bool readAll(int fd, std::vector<uint8_t>& data, std::chrono::steady_clock::time_point deadline)
{
    uint8_t buffer[64 * 1024];
    while (true) {
        // Rounds down to whole milliseconds, so less than one millisecond left counts as a passed
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry {fd, POLLIN, 0};
        // Waits at most one second at a time, which keeps the value within an int however long the
        // timeout is. With 2500 ms left the waits are 1000, 1000 and 500 ms, and the deadline is
        // checked again before each.
        int ready = ::poll(&entry, 1, int(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero is the end of the pipe, reached when no process holds its write end open, and means
        // the output is complete; a negative count here is a real read error.
        if (n <= 0)
            return n == 0;
        // Checked before appending, so data never grows past the bound.
        if (data.size() + size_t(n) > kVLAUScanArchiveMaximumBytes)
            return false;
        data.insert(data.end(), buffer, buffer + n);
    }
}

// The end of the output doesn't prove that the child has ended, as it can close its standard
// output earlier. The caller passes the same deadline as for reading, so both waits share one
// timeout.
bool waitForExit(const platform::system::ChildProcess& child, std::chrono::steady_clock::time_point deadline)
{
    while (!child.terminationStatus()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);  // A real child process, on the real clock.
    }
    return true;
}

void scheduleFolderRescan();
void scanComponents();

} // namespace

const std::vector<OSType>& VLAUDescriptor::defaultAvailableUnitTypes()
{
    static const auto& types = *new std::vector<OSType> {kAudioUnitType_Effect, kAudioUnitType_MusicEffect,
        kAudioUnitType_Generator, kAudioUnitType_MusicDevice};
    return types;
}

const std::shared_ptr<platform::dispatch::Queue>& VLAUDescriptor::scanQueue()
{
    // Serial, which is what keeps scanner runs from overlapping. The queue object is never
    // destroyed, so it can be used until the process ends.
    static const auto& queue = *new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::createSerial("com.velmora.farunit.scan"));
    return queue;
}

const std::shared_ptr<platform::dispatch::Queue>& VLAUDescriptor::fileEventQueue()
{
    // Serial too: lastComponentScan has no lock and relies on being touched on this queue alone.
    static const auto& queue = *new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::createSerial("com.velmora.farunit.fsevents"));
    return queue;
}

void VLAUDescriptor::setScannerPath(std::optional<std::string> path)
{
    // A scan that is already running has copied its path and timeout, so a change counts from the
    // next scan on.
    std::lock_guard lock(_classLock());
    scanState().scannerPath = std::move(path);
}

std::optional<std::string> VLAUDescriptor::scannerPath()
{
    std::lock_guard lock(_classLock());
    return scanState().scannerPath;
}

void VLAUDescriptor::setScannerTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(_classLock());
    scanState().scannerTimeout = timeout;
}

std::vector<std::string> VLAUDescriptor::componentFolders()
{
    {
        std::lock_guard lock(_classLock());
        // Folders that were set replace the defaults entirely, LV2_PATH included.
        if (scanState().componentFolders)
            return *scanState().componentFolders;
    }
    std::vector<std::string> folders {VLAUHomeDirectory() + "/Library/Audio/Plug-Ins/Components",
        platform::system::SystemRoot::path("/Library/Audio/Plug-Ins/Components")};
    const char* lv2 = std::getenv("LV2_PATH");
    // An empty LV2_PATH is treated like an unset one.
    std::string path = lv2 && *lv2 ? lv2 : VLAUHomeDirectory() + "/.lv2:/usr/local/lib/lv2:/usr/lib/lv2";
    // Splits at colons and skips empty pieces: "/a::/b" gives "/a" and "/b". The <= lets a path
    // that ends in a colon finish on an empty last piece.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty())
            folders.push_back(folder);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}

void VLAUDescriptor::setComponentFolders(std::optional<std::vector<std::string>> folders)
{
    std::lock_guard lock(_classLock());
    // Read when watching starts, so a stream that is already running keeps the folders it was
    // created with.
    scanState().componentFolders = std::move(folders);
}

bool VLAUDescriptor::_hasCachedAvailableUnits()
{
    std::lock_guard lock(_classLock());
    return scanState().cachedAvailableUnits.has_value();
}

std::optional<Value> VLAUDescriptor::_scanComponentInfo()
{
    return _scanComponentInfoKillRegistrar(false);
}

std::optional<Value> VLAUDescriptor::_scanComponentInfoKillRegistrar(bool killRegistrar)
{
    // Taken before the launch, so that launching, reading and waiting for the exit all count
    // against the one timeout.
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> path;
    std::chrono::milliseconds timeout;
    {
        // Copies what the run needs and lets the lock go, as the run may last as long as the
        // timeout.
        std::lock_guard lock(_classLock());
        path = scanState().scannerPath;
        timeout = scanState().scannerTimeout;
    }
    if (!path || path->empty() || ::access(path->c_str(), X_OK) != 0) {
        log("FarunitScanner could not be found");
        return std::nullopt;
    }
    int pipe[2];
    // Close-on-exec keeps both ends out of other children started meanwhile. A write end inherited
    // by one of them would keep readAll from seeing the end of the output.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        log(format("FarunitScanner failed to launch: %@", std::string(std::strerror(errno))));
        return std::nullopt;
    }
    platform::system::ChildProcess::Options options;
    options.executable = *path;
    if (killRegistrar)
        options.arguments = {"--kill-registrar"};
    options.standardInput = STDIN_FILENO;
    options.standardOutput = pipe[1];
    options.standardError = STDERR_FILENO;
    auto child = platform::system::ChildProcess::launch(options);
    ::close(pipe[1]);
    // Our own copy of the write end had to be closed first: while it is open, the pipe never
    // reports its end and each scan would run into its timeout.
    if (!child.ok()) {
        ::close(pipe[0]);
        log(format("FarunitScanner failed to launch: %@", child.error().message));
        return std::nullopt;
    }
    const auto deadline = start + timeout;
    std::vector<uint8_t> output;
    bool complete = readAll(pipe[0], output, deadline);
    ::close(pipe[0]);
    // Needs both the whole output and the child's exit in time. The exit status is not looked at;
    // whether the answer is usable is decided by decoding it.
    if (!complete || !waitForExit(*child.value(), deadline)) {
        // A scanner that hangs would hold the scan queue, and with it every
        // later scan, for good.
        // The child is reaped once it has gone, whoever still holds it.
        child.value()->sendSignal(SIGKILL);
        log(format("FarunitScanner failed: no complete answer within %0.1f seconds; stopped it",
            std::chrono::duration<double>(timeout).count()));
        return std::nullopt;
    }
    // An archive that can't be decoded gives none, just like a scanner that failed, so callers
    // have a single failure case.
    auto root = VLAUDecodeScanArchive(output);
    if (!root.ok()) {
        log(format("FarunitScanner returned invalid component info: %@", root.error().message));
        return std::nullopt;
    }
    Value records = _normalizedScannedComponentInfo(root.value());
    log(format("Finished scan - total time %0.6f seconds",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    return records;
}

Value VLAUDescriptor::_normalizedScannedComponentInfo(const Value& info)
{
    return VLAUNormalizeScanRecords(info);
}

UnitList VLAUDescriptor::_makeUnitsList(const std::vector<OSType>& types, const Value& records)
{
    UnitList list;
    std::set<std::string> seen;
    // A set for quick lookups; an empty types list means no filter, not that nothing is allowed.
    std::set<OSType> allowed(types.begin(), types.end());
    for (size_t i = 0; i < records.count(); ++i) {
        const Value& record = *records.at(i);
        const Value* uidValue = record.find("uid");
        // A record without a non-empty string "uid" can't be tied to a descriptor and is skipped.
        if (!uidValue || !uidValue->string() || uidValue->string()->empty())
            continue;
        const std::string& uid = *uidValue->string();
        AudioComponentDescription parsed;
        // The first usable record for a uid wins. The uid enters seen only after its descriptor
        // exists, so a record that yields no descriptor doesn't block a later one with the same
        // uid.
        if (seen.count(uid) || !VLAUComponentDescriptionFromUID(uid, &parsed))
            continue;
        // Filtered out before any descriptor is touched, so records of other types neither create
        // nor update one.
        if (!types.empty() && !allowed.count(parsed.componentType))
            continue;
        const auto began = std::chrono::steady_clock::now();
        // A known unit keeps its descriptor object and is updated in place, so code that already
        // holds it sees the new data and pointers stay comparable across scans.
        std::shared_ptr<VLAUDescriptor> descriptor = _cachedDescriptorWithUID(uid);
        if (descriptor)
            descriptor->_updateWithScannedComponentInfo(record);
        else
            descriptor = initWithScannedComponentInfo(record);
        if (!descriptor)
            continue;
        _cacheDescriptor(descriptor, uid);
        seen.insert(uid);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // Times the making of this one descriptor, not the scanner run.
        if (elapsed > 1.0)
            log(format("WARNING: %@ scan complete but took a long time - elapsed time %0.6f", descriptor->description(),
                elapsed));
        // Such a unit is left out of the list but has already been cached under its uid above.
        if (descriptor->isV3() && !enableVersion3Support())
            continue;
        list.push_back(descriptor);
    }
    return list;
}

UnitList VLAUDescriptor::_filterUnits(const UnitList& units, const std::vector<OSType>& types)
{
    // No types means no filter. With types, the order of the input is kept, so a sorted list stays
    // sorted.
    if (types.empty())
        return units;
    UnitList filtered;
    for (const auto& unit : units)
        if (std::find(types.begin(), types.end(), unit->desc().componentType) != types.end())
            filtered.push_back(unit);
    return filtered;
}

void VLAUDescriptor::_setCachedAvailableUnits(UnitList units)
{
    using platform::foundation::StringCompareOptions;
    // Sorts before taking the lock, which is then held just for the swap. The sort is stable, so
    // units whose vendor and name differ in case alone keep the order of the scan.
    std::stable_sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        auto byVendor = platform::foundation::compareStrings(a->vendor(), b->vendor(), StringCompareOptions::CaseInsensitive);
        if (byVendor != 0)
            return byVendor < 0;
        return platform::foundation::compareStrings(a->name(), b->name(), StringCompareOptions::CaseInsensitive) < 0;
    });
    std::lock_guard lock(_classLock());
    scanState().cachedAvailableUnits = std::move(units);
    // The map was built from the list just replaced; the next availableUnitsMapUID builds a new
    // one.
    scanState().cachedByUID.reset();
}

UnitList VLAUDescriptor::availableUnits()
{
    return availableUnits({});
}

UnitList VLAUDescriptor::availableUnitsSorted()
{
    return availableUnits();
}

UnitList VLAUDescriptor::availableUnits(const std::vector<OSType>& types)
{
    auto& state = scanState();
    std::vector<OSType> scanTypes;
    {
        std::lock_guard lock(_classLock());
        // Filtering can narrow the cached list but not widen it: it holds only the types asked for
        // in the scan that made it.
        if (state.cachedAvailableUnits)
            return _filterUnits(*state.cachedAvailableUnits, types);
        // Doesn't wait for a list that is being made elsewhere. The caller gets an empty one,
        // which can't be told from a finished scan that found nothing; monitors hear of the real
        // list later.
        if (state.folderWatchingStarted || state.scanInProgress)
            return {};
        // Claimed under the same lock as the checks above, so two threads can't both start the
        // first scan.
        state.scanInProgress = true;
        if (!types.empty() && !state.monitorAllowedTypes)
            state.monitorAllowedTypes = types;
        scanTypes = typesForScan(types);
    }
    UnitList list;
    auto scan = [&] {
        std::optional<Value> records = _scanComponentInfoKillRegistrar(false);
        // A failed first scan counts as an empty list and is cached as such, so later lookups
        // don't run the scanner again. A failed folder rescan, by contrast, leaves the old list
        // alone.
        list = _makeUnitsList(scanTypes, records ? *records : Value(Array {}));
    };
    // Waiting on a serial queue from within that queue would deadlock, so there the scan runs
    // directly.
    if (scanQueue()->isCurrent())
        scan();
    else
        scanQueue()->sync(scan);
    // Stored before scanInProgress is cleared, so no other caller finds both the list and the flag
    // unset and scans again.
    _setCachedAvailableUnits(list);
    UnitList cached;
    {
        std::lock_guard lock(_classLock());
        state.scanInProgress = false;
        // Taken from the cache rather than from the local list, because the cached copy is the
        // sorted one.
        cached = *state.cachedAvailableUnits;
    }
    return _filterUnits(cached, types);
}

std::map<std::string, std::shared_ptr<VLAUDescriptor>> VLAUDescriptor::availableUnitsMapUID()
{
    auto& state = scanState();
    {
        std::lock_guard lock(_classLock());
        if (state.cachedByUID)
            return *state.cachedByUID;
    }
    // May run a whole scan, so the lock is not held here.
    UnitList units = availableUnits();
    std::map<std::string, std::shared_ptr<VLAUDescriptor>> map;
    for (const auto& unit : units)
        map.emplace(unit->uid(), unit);
    std::lock_guard lock(_classLock());
    // An empty result given while the first scan is still running must not be kept as the map,
    // hence the check that a list exists.
    if (state.cachedAvailableUnits && !state.cachedByUID)
        state.cachedByUID = map;
    return map;
}

// The comparison is exact, case included. If several units share a name, the first in vendor order
// is returned.
std::shared_ptr<VLAUDescriptor> VLAUDescriptor::unitWithName(std::string_view name)
{
    for (const auto& unit : availableUnits())
        if (unit->name() == name)
            return unit;
    return nullptr;
}

UnitList VLAUDescriptor::descriptorsMatchingSearchString(std::string_view text)
{
    // An empty needle would be found in every name, so empty text is answered with no matches.
    if (text.empty())
        return {};
    std::u16string needle = folded(text);
    UnitList matches;
    for (const auto& unit : availableUnits())
        if (containsFolded(unit->name(), needle) || containsFolded(unit->vendor(), needle))
            matches.push_back(unit);
    return matches;
}

VLAUDescriptor::MonitorToken VLAUDescriptor::monitorAvailableAudioUnits()
{
    // Without a block there is no token to return, but watching and the first scan still start.
    return monitorAvailableAudioUnits({}, nullptr);
}

VLAUDescriptor::MonitorToken VLAUDescriptor::monitorAvailableAudioUnits(MonitorBlock block)
{
    return monitorAvailableAudioUnits({}, std::move(block));
}

namespace {

// The caller must hold the class lock: this reads and sets the shared flags without taking it.
void startAvailableUnitsScanIfNeeded()
{
    auto& state = scanState();
    if (state.cachedAvailableUnits || state.scanInProgress)
        return;
    state.scanInProgress = true;
    std::vector<OSType> types = typesForScan({});
    // Runs after the caller has released the lock. The types are copied in, so this scan uses
    // those in force when it was asked for.
    VLAUDescriptor::scanQueue()->async([types] {
        std::optional<Value> records = VLAUDescriptor::_scanComponentInfoKillRegistrar(false);
        // As in the synchronous case, a failed scan gives an empty list, which is still stored and
        // announced.
        UnitList list = VLAUDescriptor::_makeUnitsList(types, records ? *records : Value(Array {}));
        {
            std::lock_guard lock(VLAUDescriptor::_classLock());
            scanState().scanInProgress = false;
        }
        VLAUDescriptor::_setCachedAvailableUnits(std::move(list));
        VLAUDescriptor::_notifyAvailableUnitsChanged();
    });
}

} // namespace

VLAUDescriptor::MonitorToken VLAUDescriptor::monitorAvailableAudioUnits(const std::vector<OSType>& types, MonitorBlock block)
{
    auto& state = scanState();
    // The token is the shared pointer to the block itself, so two monitors with the same code
    // still have distinct tokens and are removed separately.
    MonitorToken token = block ? std::make_shared<const MonitorBlock>(std::move(block)) : nullptr;
    std::optional<UnitList> cached;
    bool startWatching = false;
    {
        std::lock_guard lock(_classLock());
        if (token)
            state.monitorBlocks.push_back(token);
        if (!types.empty() && !state.monitorAllowedTypes)
            state.monitorAllowedTypes = types;
        if (!state.folderWatchingStarted) {
            // Set under the lock so that one caller alone creates the stream. The creation waits
            // until the lock is released, as componentFolders and startFolderWatchingWithPaths
            // take it themselves.
            state.folderWatchingStarted = true;
            startWatching = true;
        }
        // With a list at hand the new monitor is told of it below; otherwise the notice at the end
        // of the scan reaches it, since its token is already registered.
        if (state.cachedAvailableUnits)
            cached = state.cachedAvailableUnits;
        else
            startAvailableUnitsScanIfNeeded();
    }
    if (startWatching)
        startFolderWatchingWithPaths(componentFolders());
    // Queued rather than called directly, so a caller on the main thread has its token back before
    // the block first runs.
    if (token && cached)
        platform::dispatch::Queue::main()->async([token, units = *cached] { (*token)(units); });
    return token;
}

void VLAUDescriptor::stopMonitoringAvailableAudioUnits(const MonitorToken& token)
{
    if (!token)
        return;
    // A delivery already queued holds its own copy of the token, so the block may still run once
    // after this returns.
    std::lock_guard lock(_classLock());
    auto& blocks = scanState().monitorBlocks;
    blocks.erase(std::remove(blocks.begin(), blocks.end(), token), blocks.end());
}

void VLAUDescriptor::_notifyAvailableUnitsChanged()
{
    UnitList units;
    std::vector<MonitorToken> blocks;
    {
        // Copies the list and the tokens, so that the blocks run without the lock and can
        // themselves look up units or stop monitoring.
        std::lock_guard lock(_classLock());
        if (scanState().cachedAvailableUnits)
            units = *scanState().cachedAvailableUnits;
        blocks = scanState().monitorBlocks;
    }
    VLAUAsyncOnMainQueue([units, blocks] {
        for (const auto& block : blocks)
            (*block)(units);
        Array list;
        // The notification carries uids, while the monitor blocks get the descriptors themselves.
        for (const auto& unit : units)
            list.append(Value(unit->uid()));
        Dictionary info;
        info.set(VLAUAvailableUnitsKey, Value(std::move(list)));
        platform::observation::NotificationCenter::defaultCenter().post(VLAUValidDescriptorsDidChangeNotification,
            VLAUDescriptor::classObject(), Value(std::move(info)));
    });
}

const std::shared_ptr<void>& VLAUDescriptor::classObject()
{
    // Serves only as a fixed sender for the notification: its address matters, the number in it
    // does not.
    static const auto& object = *new std::shared_ptr<void>(std::make_shared<int>(0));
    return object;
}

void VLAUDescriptor::startFolderWatchingWithPaths(const std::vector<std::string>& paths)
{
    // Which file changed is not looked at, because any event leads to a full rescan.
    auto stream = platform::system::FileEventStream::create(paths, 100ms, fileEventQueue(),
        [](const std::vector<platform::system::FileEvent>&) { _componentFolderListChanged(false); });
    // A failure costs the later updates only; the first scan and its announcement don't depend on
    // the stream.
    if (!stream.ok()) {
        log(format("Component folders cannot be watched: %@", stream.error().message));
        return;
    }
    stream.value()->start();
    std::lock_guard lock(_classLock());
    scanState().stream = stream.value();
}

std::shared_ptr<platform::system::FileEventStream> VLAUDescriptor::_folderWatchStream()
{
    std::lock_guard lock(_classLock());
    return scanState().stream;
}

// Must run on the event queue, as it reads and writes lastComponentScan without a lock.
void VLAUDescriptor::_componentFolderListChanged(bool deferred)
{
    auto& state = scanState();
    const auto now = platform::dispatch::MonotonicClock::now();
    // With events at 0 s and 2 s, the first rescans at once and the second sets a retry for 7 s,
    // which is far enough from 0 s and rescans.
    if (!state.lastComponentScan || now - *state.lastComponentScan >= 5s) {
        state.lastComponentScan = now;
        scheduleFolderRescan();
        return;
    }
    // A retry that comes too early is dropped, because a rescan has run since it was set. With
    // events at 0, 2 and 6 s, the retry due at 7 s finds the rescan of 6 s, which already covered
    // the change at 2 s.
    if (!deferred)
        fileEventQueue()->after(5s, [] { _componentFolderListChanged(true); });
}

namespace {

void scheduleFolderRescan()
{
    std::lock_guard lock(VLAUDescriptor::_classLock());
    auto& state = scanState();
    if (state.folderRescanPending)
        return;
    state.folderRescanPending = true;
    VLAUDescriptor::scanQueue()->async([] {
        {
            std::lock_guard lock(VLAUDescriptor::_classLock());
            // Cleared before the scan begins, not after it: a change made while the scanner runs
            // may be missed by it and must be able to queue another rescan.
            scanState().folderRescanPending = false;
        }
        scanComponents();
    });
}

void scanComponents()
{
    log("Scanning components");
    // Unlike the first scan, a folder rescan passes --kill-registrar to the scanner.
    std::optional<Value> records = VLAUDescriptor::_scanComponentInfoKillRegistrar(true);
    // A failed rescan says nothing about what is installed, so the list and the validity marks
    // stay as they were.
    if (!records)
        return;
    std::vector<OSType> types;
    {
        std::lock_guard lock(VLAUDescriptor::_classLock());
        types = typesForScan({});
    }
    // Comes before the loop over _allDescriptors, so that descriptors made for new units are
    // cached by then.
    VLAUDescriptor::_setCachedAvailableUnits(VLAUDescriptor::_makeUnitsList(types, *records));
    // Collected from all records, not from the filtered list, so that a unit whose type is not
    // listed isn't marked as gone from disk.
    std::set<std::string> present;
    for (size_t i = 0; i < records->count(); ++i)
        if (const Value* uid = records->at(i)->find("uid"); uid && uid->string() && !uid->string()->empty())
            present.insert(*uid->string());
    for (const auto& descriptor : VLAUDescriptor::_allDescriptors())
        descriptor->setIsValidOnDisk(present.count(descriptor->uid()) != 0);
    // Last, so that monitors find both the new list and the updated validity marks.
    VLAUDescriptor::_notifyAvailableUnitsChanged();
}

} // namespace

void VLAUDescriptor::_resetAvailableUnitsForTesting()
{
    std::shared_ptr<platform::system::FileEventStream> stream;
    {
        std::lock_guard lock(_classLock());
        auto& state = scanState();
        state.cachedAvailableUnits.reset();
        state.cachedByUID.reset();
        state.monitorBlocks.clear();
        state.monitorAllowedTypes.reset();
        state.folderWatchingStarted = false;
        state.scanInProgress = false;
        state.folderRescanPending = false;
        // Moved out so that the stream is stopped after the lock has been released.
        stream = std::move(state.stream);
    }
    if (stream)
        stream->stop();
    // Goes through the event queue because lastComponentScan belongs to it, and waits so that the
    // reset is done on return. Calling this from the event queue itself would deadlock.
    fileEventQueue()->sync([] { scanState().lastComponentScan.reset(); });
}
