// VLAUViewMemory: recording, reading, pruning and writing editor sizes, and moving the older storage.
#include "VLAUViewMemory.h"

#include "NSBundle+VLAU.h"

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Date.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Remembers editor sizes per unit and instance, with a delayed write in front of the descriptors'
// lasting values. A change copies the unit's whole table, edits it and parks it as pending; reads
// prefer the pending table, so they see a change before it is written. The write is run by the
// last timer still current or by the termination notice. Pending state is one process-wide struct,
// so two objects for the same uid share it, and the older storage is merged in before a unit's
// table is read.
constexpr const char* kDefaultInstanceKey = "__default__";
constexpr const char* kUnknownDescriptorUID = "__unknown_descriptor__";
constexpr double kCollapsedSide = 40;
constexpr size_t kKeptSizes = 15;
constexpr auto kWriteDelay = std::chrono::seconds(1);

// Main queue only, so without a lock.
struct PendingSizes {
    std::optional<Dictionary> tables;                              // VLAUPendingViewSizes: uid -> table.
    std::map<std::string, std::shared_ptr<VLAUDescriptor>> owners; // VLAUPendingViewSizeDescriptors.
    uint64_t generation = 0;                                       // VLAUViewSizeWriteGeneration.
    std::shared_ptr<platform::observation::NotificationCenter::Observer> terminationObserver;
    bool legacyMoved = false;
    std::shared_ptr<platform::defaults::UserDefaults> standardDefaults;
};

PendingSizes& pending()
{
    // Never destroyed, so a write during process exit still finds its state intact.
    static auto& state = *new PendingSizes;
    return state;
}

std::shared_ptr<platform::defaults::UserDefaults> standardDefaults()
{
    auto& state = pending();
    if (!state.standardDefaults) {
        std::string domain = NSBundle_launchBundleIdentifier().value_or(program_invocation_short_name);
        state.standardDefaults = platform::defaults::UserDefaults::suite(domain.empty() ? "tonara" : domain);
    }
    return state.standardDefaults;
}

double nowSinceReferenceDate()
{
    auto wall = platform::dispatch::wallNow();
    double unix = std::chrono::duration<double>(wall.time_since_epoch()).count();
    return platform::foundation::Date::fromUnixSeconds(unix).secondsSinceReferenceDate;
}

Value sizeEntry(CGSize size, double updatedAt)
{
    return Value(Dictionary {{"width", Value(size.width)}, {"height", Value(size.height)}, {"updatedAt", Value(updatedAt)}});
}

Dictionary storedTable(const std::shared_ptr<VLAUDescriptor>& descriptor)
{
    auto stored = descriptor->lastingValueForKey(kVLAUViewSizesKey);
    return stored && stored->dictionary() ? *stored->dictionary() : Dictionary();
}

void storeTable(const std::shared_ptr<VLAUDescriptor>& descriptor, const Dictionary& table)
{
    if (table.empty())
        descriptor->setLastingValue(std::nullopt, kVLAUViewSizesKey);
    else
        descriptor->setLastingValue(Value(table), kVLAUViewSizesKey);
}

} // namespace

std::string VLAUViewMemory::_keyForInstanceUID(const std::optional<std::string>& instanceUID)
{
    return instanceUID && !instanceUID->empty() ? *instanceUID : kDefaultInstanceKey;
}

std::optional<CGSize> VLAUViewMemory::_extractValidSize(const Value* entry)
{
    if (!entry || !entry->dictionary())
        return std::nullopt;
    const Value* width = entry->find("width");
    const Value* height = entry->find("height");
    auto w = width ? width->doubleValue() : std::nullopt;
    auto h = height ? height->doubleValue() : std::nullopt;
    if (!w || !h)
        return std::nullopt;
    CGSize size {std::max(*w, 0.0), std::max(*h, 0.0)};
    // Written as a negated test so that NaN is refused too: std::max passes a NaN first argument
    // through, and NaN > 0 is false.
    if (!(size.width > 0 && size.height > 0))
        return std::nullopt;
    if (size.width <= kCollapsedSide && size.height <= kCollapsedSide)
        return std::nullopt;
    return size;
}

double VLAUViewMemory::_updatedAtForEntry(const Value& entry)
{
    const Value* updatedAt = entry.find("updatedAt");
    return updatedAt ? updatedAt->doubleValue().value_or(0) : 0;
}

void VLAUViewMemory::_pruneSizes(Dictionary& table)
{
    if (table.size() <= kKeptSizes)
        return;
    std::vector<std::pair<double, Value>> byAge;
    for (const auto& entry : table)
        byAge.emplace_back(_updatedAtForEntry(entry.value), entry.key);
    // Newest first, so everything from index 15 on is dropped: of 17 entries, the two oldest go.
    // Keys were copied out beforehand because removing from the table while walking it could upset
    // the walk.
    std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = kKeptSizes; i < byAge.size(); ++i)
        table.remove(byAge[i].second);
}

CGSize VLAUViewMemory::_smallestSizeIn(const Dictionary& table)
{
    std::optional<CGSize> smallest;
    for (const auto& entry : table) {
        auto size = _extractValidSize(&entry.value);
        // Compared by area, so 400 by 300 (120,000) beats 500 by 250 (125,000); on a tie the first
        // one met stays.
        if (size && (!smallest || size->width * size->height < smallest->width * smallest->height))
            smallest = size;
    }
    return smallest.value_or(CGSize {0, 0});
}

Dictionary VLAUViewMemory::_sizes() const
{
    migrateLegacySizes();
    auto& state = pending();
    std::string uid = m_descriptor ? m_descriptor->uid() : std::string();
    if (state.tables) {
        // A pending table wins even when empty: it then means the sizes were forgotten but not yet
        // written, and the stored table would bring them back.
        if (const Value* table = state.tables->find(std::string_view(uid)); table && table->dictionary())
            return *table->dictionary();
    }
    return m_descriptor ? storedTable(m_descriptor) : Dictionary();
}

CGSize VLAUViewMemory::sizeForInstanceUID(const std::optional<std::string>& instanceUID) const
{
    if (!m_descriptor)
        return {0, 0};
    Dictionary table = _sizes();
    if (auto own = _extractValidSize(table.find(std::string_view(_keyForInstanceUID(instanceUID)))))
        return *own;
    return _smallestSizeIn(table);
}

bool VLAUViewMemory::hasSizeForInstanceUID(const std::optional<std::string>& instanceUID) const
{
    if (!m_descriptor)
        return false;
    Dictionary table = _sizes();
    return _extractValidSize(table.find(std::string_view(_keyForInstanceUID(instanceUID)))).has_value();
}

void VLAUViewMemory::setSizeForInstanceUID(CGSize size, const std::optional<std::string>& instanceUID)
{
    if (!m_descriptor)
        return;
    size.width = std::max(size.width, 0.0);
    size.height = std::max(size.height, 0.0);
    // A side of 0 is let through to the removal below, and a negative side has just become 0: -5
    // by 300 forgets the size, while 30 by 30 returns here and leaves the earlier size in place.
    if (size.width > 0 && size.height > 0 && size.width <= kCollapsedSide && size.height <= kCollapsedSide)
        return;
    Dictionary table = _sizes();
    std::string key = _keyForInstanceUID(instanceUID);
    // An unchanged size causes no write, and its time is not renewed either, so it keeps its old
    // place in the pruning order.
    if (auto current = _extractValidSize(table.find(std::string_view(key))); current && *current == size)
        return;
    if (size.width == 0 || size.height == 0) {
        if (!table.remove(Value(key)))
            return;
    } else {
        table.set(Value(key), sizeEntry(size, nowSinceReferenceDate()));
        _pruneSizes(table);
    }
    _setSizes(table);
}

void VLAUViewMemory::_setSizes(const Dictionary& table) const
{
    std::string uid = m_descriptor->uid();
    if (uid.empty())
        return;
    auto& state = pending();
    // Once set, tables is emptied by a write but not reset, so this branch runs once and a single
    // termination observer is registered for the process.
    if (!state.tables) {
        state.tables = Dictionary();
        state.terminationObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            kVLAUApplicationWillTerminateNotification, nullptr, nullptr,
            [](const platform::observation::Notification&) { _writePendingSizes(); });
    }
    state.tables->set(Value(uid), Value(table));
    // Keeps the descriptor alive until the write, even if this object goes first.
    state.owners[uid] = m_descriptor;
    // Each change outdates the earlier timers. With first changes at 0 s and 0.6 s, the timer
    // firing at 1 s holds generation 1, finds 2 and does nothing; the one firing at 1.6 s writes.
    uint64_t generation = ++state.generation;
    platform::dispatch::Queue::main()->after(kWriteDelay, [generation] {
        if (pending().generation == generation)
            _writePendingSizes();
    });
}

void VLAUViewMemory::_writePendingSizes()
{
    auto& state = pending();
    if (!state.tables)
        return;
    Dictionary tables = *state.tables;
    auto owners = std::move(state.owners);
    // Emptied before storing, so a change made while a table is being stored is kept for the next
    // write instead of being wiped afterwards.
    state.tables = Dictionary();
    state.owners.clear();
    for (const auto& entry : tables) {
        const std::string* uid = entry.key.string();
        if (!uid)
            continue;
        auto owner = owners.find(*uid);
        if (owner == owners.end())
            continue;
        storeTable(owner->second, entry.value.dictionary() ? *entry.value.dictionary() : Dictionary());
    }
}

void VLAUViewMemory::migrateLegacySizes()
{
    auto& state = pending();
    if (state.legacyMoved)
        return;
    state.legacyMoved = true;
    auto defaults = standardDefaults();
    auto legacy = defaults->objectForKey(kVLAULegacyViewSizeKey);
    if (!legacy)
        return;
    std::map<std::string, Dictionary> collected;
    if (const Dictionary* entries = legacy->dictionary()) {
        for (const auto& entry : *entries) {
            const std::string* key = entry.key.string();
            if (!key)
                continue;
            // Split at the last bar, so the uid may contain bars itself: "a|b|7" gives uid "a|b"
            // and instance "7". A key whose only bar comes first has no uid and is skipped.
            size_t bar = key->rfind('|');
            if (bar == std::string::npos || bar == 0)
                continue;
            std::string uid = key->substr(0, bar);
            std::string instance = key->substr(bar + 1);
            if (uid == kUnknownDescriptorUID || !_extractValidSize(&entry.value))
                continue;
            collected[uid].set(Value(instance), entry.value);
        }
    }
    for (auto& [uid, table] : collected) {
        Dictionary merged = table;
        Dictionary stored;
        if (auto value = VLAUDescriptor::_lastingValueForKey(kVLAUViewSizesKey, uid); value && value->dictionary())
            stored = *value->dictionary();
        for (const auto& entry : stored)
            merged.set(entry.key, entry.value);
        _pruneSizes(merged);
        // Stored before the old key is removed, so a process that ends midway can move again;
        // sizes already stored won over moved ones above, which makes the repeat harmless.
        VLAUDescriptor::_setLastingValue(Value(merged), kVLAUViewSizesKey, uid);
    }
    (void)defaults->removeObject(kVLAULegacyViewSizeKey);
    defaults->synchronize();
}

void VLAUViewMemory::setStandardDefaults(std::shared_ptr<platform::defaults::UserDefaults> defaults)
{
    auto& state = pending();
    state.standardDefaults = std::move(defaults);
    // Lets the next read move old sizes from the newly installed defaults; after a null,
    // standardDefaults opens the usual suite again.
    state.legacyMoved = false;
}
