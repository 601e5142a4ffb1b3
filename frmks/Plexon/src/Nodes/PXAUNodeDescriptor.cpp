/*
 * Presents Audio Units as node descriptors and keeps one descriptor per uid in a process-wide
 * cache. Lookups by uid try the cache, then resolve the unit and go through
 * descriptorWithAUDescriptor(), the one place that fills it. Name, overview and other settings
 * come from an info entry chosen by uid, with the unit itself supplying what the info lacks.
 * Validity is read from the unit, and its change notice is passed on to observers of "valid".
 */
#include "PXAUNodeDescriptor.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "MWFileName.h"
#include "PXNodeUI.h"
#include "QXInfo.h"

namespace {

// `lock` guards `byUID`; take it for every access to the map.
struct UnitCache {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<PXAUNodeDescriptor>> byUID;
};

// Reached from any thread while the process exits: never destroyed.
UnitCache& unitCache()
{
    static auto& cache = *new UnitCache;
    return cache;
}

bool isDenied(const std::string& uid)
{
    auto lists = QXInfo::infoForKey("PXAUDescriptors");
    const auto* deny = lists ? lists->objectForKey("denyList") : nullptr;
    // Only the presence of the uid as a key counts, not its value. Without a deny list nothing is
    // denied.
    return deny && deny->dictionary() && deny->dictionary()->contains(std::string_view(uid));
}

} // namespace

PXAUNodeDescriptor::PXAUNodeDescriptor(std::shared_ptr<QXInfo> info, std::shared_ptr<VLAUDescriptor> unit)
    : PXNodeDescriptor(std::move(info)), m_unit(std::move(unit))
{
    registerKey("valid", [this] { return platform::observation::AnyValue(valid()); }, nullptr, false);
    // The callback captures `this`, so the destructor has to remove the observer. Passing the unit
    // as the sender limits it to that unit's notices.
    m_validityObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        VLAUDescriptorDidChangeValidityOnDiskNotification, m_unit.get(), nullptr, [this](const platform::observation::Notification&) {
            // Nothing is assigned between the two calls because valid() asks the unit directly;
            // the pair only announces the change.
            willChangeValueForKey("valid");
            didChangeValueForKey("valid");
        });
}

PXAUNodeDescriptor::~PXAUNodeDescriptor()
{
    platform::observation::NotificationCenter::defaultCenter().removeObserver(m_validityObserver);
}

std::string PXAUNodeDescriptor::name() const
{
    const std::string own = info() ? info()->stringForKey(pxNodeName) : std::string();
    // An empty name in the info counts as no name.
    return own.empty() ? m_unit->name() : own;
}

std::string PXAUNodeDescriptor::overview() const
{
    return info() ? info()->stringForKey(pxNodeOverview) : std::string();
}

bool PXAUNodeDescriptor::hasCustomUI() const
{
    if (m_hasCustomUI)
        return *m_hasCustomUI;
    const bool answer = m_unit->hasCustomView();
    // An answer given before the unit was examined is asked again next time.
    if (m_unit->configurationInfo())
        m_hasCustomUI = answer;
    return answer;
}

std::optional<std::filesystem::path> PXAUNodeDescriptor::userPresetsURL() const
{
    const char* home = std::getenv("HOME");
    // An empty HOME would otherwise produce a relative path.
    if (home == nullptr || *home == '\0')
        return std::nullopt;
    // Vendor and unit names come from the unit: each must stay one folder.
    const std::string vendor = MWSanitizeFileName(m_unit->vendor()).value_or(kVLAUUnknownVendor);
    const std::string unit = MWSanitizeFileName(m_unit->name()).value_or(kVLAUUnknownUnit);
    return std::filesystem::path(home) / "Library" / "Audio" / "Presets" / vendor / unit;
}

std::shared_ptr<QXInfo> PXAUNodeDescriptor::_infoForUID(const std::string& uid)
{
    PXNodeUI::_loadDescriptors();
    auto lists = QXInfo::infoForKey("PXAUDescriptors");
    const auto* allow = lists ? lists->objectForKey("allowList") : nullptr;
    // The entry's value is itself a key naming another info. A uid not listed, a value that is not
    // a string, or a key without an info all end at "AUGeneric".
    const auto* entry = allow && allow->dictionary() ? allow->dictionary()->find(std::string_view(uid)) : nullptr;
    if (entry && entry->string())
        if (auto own = QXInfo::infoForKey(*entry->string()))
            return own;
    return QXInfo::infoForKey("AUGeneric");
}

std::shared_ptr<PXAUNodeDescriptor> PXAUNodeDescriptor::descriptorWithAUDescriptor(const std::shared_ptr<VLAUDescriptor>& unit)
{
    if (!unit || unit->uid().empty())
        return nullptr;
    const std::string uid = unit->uid();
    auto info = _infoForUID(uid);
    if (!info)
        return nullptr;
    // The mutex is held while the descriptor is constructed, so the constructor must not call back
    // into the cache.
    std::lock_guard guard(unitCache().lock);
    auto& cached = unitCache().byUID[uid];
    // A filled slot wins: a later call with another unit object of the same uid gets the first
    // descriptor, with its original unit and info.
    if (!cached)
        cached = std::make_shared<PXAUNodeDescriptor>(std::move(info), unit);
    return cached;
}

std::shared_ptr<PXAUNodeDescriptor> PXAUNodeDescriptor::descriptorWithUID(const std::string& uid)
{
    if (uid.empty())
        return nullptr;
    {
        // The inner scope releases the lock before descriptorWithAUDescriptor() takes it again;
        // std::mutex is not recursive, so holding it would deadlock. Another thread may add the
        // uid in between, which the slot check there covers.
        std::lock_guard guard(unitCache().lock);
        if (auto found = unitCache().byUID.find(uid); found != unitCache().byUID.end())
            return found->second;
    }
    return descriptorWithAUDescriptor(VLAUDescriptor::unitWithUid(uid));
}

std::vector<std::shared_ptr<PXNodeDescriptor>> PXAUNodeDescriptor::availableNodes(const std::vector<std::shared_ptr<VLAUDescriptor>>& sortedUnits)
{
    PXNodeUI::_loadDescriptors();
    std::vector<std::shared_ptr<PXNodeDescriptor>> nodes;
    for (const auto& unit : sortedUnits) {
        // The validity and deny filters apply to this list only; descriptorWithUID() still returns
        // descriptors for such units.
        if (!unit || !unit->validOnDisk() || isDenied(unit->uid()))
            continue;
        // Units with an empty uid or no info give null and are left out.
        if (auto descriptor = descriptorWithAUDescriptor(unit))
            nodes.push_back(std::move(descriptor));
    }
    return nodes;
}
