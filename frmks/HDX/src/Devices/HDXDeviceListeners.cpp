// HDXDevice listeners: the HAL property listeners on a device and its streams, and what a reported change refreshes.
#include "HDXDevice.h"

#include <cmath>

#include "HDXDeviceManager.h"
#include "HDXPropertyAddress.h"
#include "HDXPropertyListener.h"
#include "platform/Foundation/Check.h"

namespace {

using Locker = std::lock_guard<HDXLock>;

// Registered as a selector, this makes one device listener hear property changes of many kinds;
// the switch in _propertiesChanged then picks out those that matter.
constexpr AudioObjectPropertySelector kWildcard = kAudioObjectPropertySelectorWildcard;

} // namespace

std::vector<UInt32> HDXDevice::streamIDs(AudioObjectID deviceID) const
{
    return HDXPropertyAddress::deviceStreams(scope()).uint32ArrayForObjectID(deviceID);
}

// Can be called again at any time on the manager queue: device listeners go in once, guarded by
// m_listening, and stream listeners are replaced only when the stream list differs from the one
// they were installed for. A disconnected device loses both sets.
void HDXDevice::_updatePropertyListeners()
{
    if (!isConnected()) {
        _teardownPropertyListeners();
        return;
    }
    AudioObjectID deviceID = this->deviceID();
    // The device owns its listeners, so they are handed a weak pointer; a strong one would form a
    // cycle and keep the device alive.
    std::weak_ptr<void> target = weak_from_this();
    auto handler = [](const std::shared_ptr<void>& target, UInt32 count, const AudioObjectPropertyAddress* addresses) {
        static_cast<HDXDevice*>(target.get())->_propertiesChanged(count, addresses);
    };
    bool listening;
    {
        Locker locker(m_lock);
        listening = m_listening;
    }
    if (!listening) {
        const AudioObjectPropertyAddress deviceAddresses[] = {
            {kWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard},
            {kFourCC("lnam"), kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementMain},
        };
        // Listeners are created and started without m_lock and stored under it afterwards, because
        // a report that arrives meanwhile enters _propertiesChanged, which takes the same lock.
        std::vector<std::shared_ptr<HDXPropertyListener>> listeners;
        for (const AudioObjectPropertyAddress& address : deviceAddresses)
            listeners.push_back(HDXPropertyListener::create(deviceID, &address, nullptr, target, handler)->start());
        Locker locker(m_lock);
        m_deviceListeners = std::move(listeners);
        m_listening = true;
    }
    std::vector<UInt32> streams = streamIDs(deviceID);
    // An empty optional means no stream listeners are installed, while an empty vector means they
    // were installed for a device without streams. The second case compares equal on the next call
    // and returns early.
    std::optional<std::vector<UInt32>> current = streamFormatListenerIDs();
    if (current && *current == streams)
        return;
    _removeStreamFormatListeners();
    std::vector<std::shared_ptr<HDXPropertyListener>> listeners;
    for (UInt32 stream : streams) {
        // Three listeners go on each stream object, not on the device, so a device with two
        // streams ends up with six.
        for (AudioObjectPropertySelector selector :
            {kFourCC("pfta"), kFourCC("pft "), kFourCC("sfmt")}) {
            const AudioObjectPropertyAddress address {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
            listeners.push_back(HDXPropertyListener::create(stream, &address, nullptr, target, handler)->start());
        }
    }
    Locker locker(m_lock);
    m_streamListeners = std::move(listeners);
    m_streamFormatListenerIDs = std::move(streams);
}

// Clearing m_listening along with the list lets a later _updatePropertyListeners install the
// device listeners afresh after a reconnection.
void HDXDevice::_teardownPropertyListeners()
{
    _removeStreamFormatListeners();
    std::vector<std::shared_ptr<HDXPropertyListener>> listeners;
    {
        Locker locker(m_lock);
        listeners = std::move(m_deviceListeners);
        m_deviceListeners.clear();
        m_listening = false;
    }
    for (const auto& listener : listeners)
        listener->stop();
}

void HDXDevice::_removeStreamFormatListeners()
{
    // The stream list changes only on the manager queue; removing from
    // elsewhere would race a re-installation there.
    platform::check(HDXDeviceManager::isOnDeviceManagerQueue(), "_removeStreamFormatListeners off the device manager queue");
    std::vector<std::shared_ptr<HDXPropertyListener>> listeners;
    {
        Locker locker(m_lock);
        // The list is moved out under the lock and stopped after it is released. Resetting the IDs
        // in the same step keeps them in agreement with the listeners, so the next update cannot
        // mistake the old list for an installed one.
        listeners = std::move(m_streamListeners);
        m_streamListeners.clear();
        m_streamFormatListenerIDs.reset();
    }
    for (const auto& listener : listeners)
        listener->stop();
}

void HDXDevice::_propertiesChanged(UInt32 count, const AudioObjectPropertyAddress* addresses)
{
    if (count == 0 || !addresses)
        return;
    // The flags gather over the whole batch, so three reported addresses cause at most one refresh
    // and one message to the manager.
    bool changed = false;
    bool streamsChanged = false;
    for (UInt32 index = 0; index < count; ++index) {
        switch (addresses[index].mSelector) {
        case kFourCC("acom"):
        case kFourCC("slay"):
        case kFourCC("stm#"):
            // Only these selectors also make the stream listeners be checked against the current
            // stream list; the others just refresh cached values.
            changed = streamsChanged = true;
            break;
        case kFourCC("nsrt"):
        case kFourCC("nsr#"):
        case kFourCC("pft "):
        case kFourCC("pfta"):
        case kFourCC("sfmt"):
        case kFourCC("lmak"):
        case kFourCC("lmod"):
        case kFourCC("lnam"):
        case kFourCC("ltnc"):
        case kFourCC("srnd"):
        case kFourCC("dch2"):
        case kFourCC("ssrc"):
        case kFourCC("dflt"):
        case kFourCC("sflt"):
        case kFourCC("hidn"):
        case kFourCC("icon"):
            changed = true;
            break;
        case kFourCC("mute"):
            // A report that leaves the value equal to the cached one is dropped here, without a
            // refresh or a manager pass.
            if (queries()._deviceMuted(deviceID(), scope()) != isMuted())
                changed = true;
            break;
        case kFourCC("volm"):
        case kFourCC("vold"): {
            bool settling;
            {
                Locker locker(m_lock);
                // While a volume set is pending, volume reports do not count as changes, though
                // other addresses in the batch still do. Otherwise live 0.5 against cached 0.4
                // counts, 0.5 against 0.5 does not, and NaN on either side does.
                settling = m_volumeSetPending != 0;
            }
            double live = queries()._deviceVolume(deviceID(), scope(), preferredStereoChannels());
            double cached = volume();
            if (!settling && (live != cached || std::isnan(live) || std::isnan(cached)))
                changed = true;
            break;
        }
        case kFourCC("span"): {
            double cached;
            {
                Locker locker(m_lock);
                cached = m_balance;
            }
            if (queries()._deviceBalance(deviceID(), scope()) != cached)
                changed = true;
            break;
        }
        default:
            break;
        }
    }
    if (!changed)
        return;
    _updateCachedProperties();
    // The cached values are refreshed before this block is queued. The strong pointer keeps the
    // device alive until it runs, and the manager queue is where _removeStreamFormatListeners must
    // be called. Asking for the existing manager avoids starting one just to deliver a report.
    HDXDeviceManager::dispatch_async([device = shared_from_this(), streamsChanged] {
        if (streamsChanged)
            device->_updatePropertyListeners();
        if (auto manager = HDXDeviceManager::existingDeviceManager())
            manager->deviceWasUpdated(device);
    });
}
