// HDXDevice: one side (input or output) of one audio device, with cached, observable properties and its archive.
#pragma once

#include "HDXBasicStream.h"
#include "HDXCoreBuffer.h"
#include "HDXDeviceIcon.h"
#include "HDXDeviceQueries.h"
#include "HDXDeviceReference.h"
#include "HDXExtensionKeyTable.h"
#include "HDXKVOHelper.h"
#include "HDXPublishedSnapshots.h"
#include "HDXRangedStream.h"
#include "HDXSynchronization.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/AssociatedObjects.h"
#include "platform/Observation/Observable.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class HDXAggregateDescription;
class HDXDevice;
class HDXDeviceOverrides;
class HDXProcess;
class HDXPropertyListener;

class HDXVirtualDeviceConfig;

using HDXDeviceSet = std::set<std::shared_ptr<HDXDevice>>;
using HDXProcessSet = std::set<std::shared_ptr<HDXProcess>>;

// Keys of the device archive (the reference's attribute keys "m", "md", "n"
// and "t" are shared with it and declared beside the reference).
inline constexpr std::string_view HDXDeviceVersionKey = "vn";
inline constexpr std::string_view HDXDeviceChannelCountKey = "c";
inline constexpr std::string_view HDXDeviceLatencyKey = "l";
inline constexpr std::string_view HDXDevicePreferredStereoChannelsKey = "sc";
inline constexpr std::string_view HDXDeviceReferenceKey = "ref";
inline constexpr std::string_view HDXDeviceAvailableSampleRatesKey = "ar";
inline constexpr std::string_view HDXDeviceSampleRateKey = "r";
inline constexpr std::string_view HDXDeviceAvailableSourcesKey = "as";
inline constexpr std::string_view HDXDeviceSourceKey = "s";
inline constexpr std::string_view HDXDeviceHasMuteKey = "hm";
inline constexpr std::string_view HDXDeviceMutedKey = "mt";
inline constexpr std::string_view HDXDeviceHasVolumeKey = "hv";
inline constexpr std::string_view HDXDeviceVolumeKey = "v";
inline constexpr std::string_view HDXDeviceHasBalanceKey = "hb";
inline constexpr std::string_view HDXDeviceBalanceKey = "b";
// Keys of the per-device override store.
inline constexpr std::string_view HDXDeviceIconOverrideKey = "icns_override";
inline constexpr std::string_view HDXDeviceNameOverrideKey = "name_override";
inline constexpr std::string_view HDXDeviceVolumeOverrideKey = "volume_override";
inline constexpr std::string_view HDXDeviceMuteOverrideKey = "mute_override";
// Channel descriptions of the capture services.
inline constexpr std::string_view HDXDeviceChannelNumberKey = "cn";
inline constexpr std::string_view HDXDeviceStartingChannelNumberKey = "scn";
inline constexpr std::string_view HDXDeviceWirefoldUIDPrefix = "com.velmora.Wirefold:";
inline constexpr std::string_view HDXDeviceAirPodsMaxUSBDeviceUIDPrefix = "AppleUSBAudioEngine:Apple Inc.:AirPods Max USB Audio:";

// The device manager makes every device object, one per device and side, and
// keeps it for the life of the process: across unplugging (deviceID() 0, the
// last values kept) and reconnection (connect()). Equality is identity.
//
// Every getter may be called from any thread and never waits for the HAL: it
// reads the cached fields under the device's recursive lock, except on the
// main thread while the object's HDXKVOHelper publishes, where the observable
// keys answer the published snapshot, so that observers see the old value
// before a change and the new one after it. Change notifications are sent
// only by the HDXKVOHelper, on the main thread. Creation from an identifier,
// connect(), disconnect() and the listener set-up run on the device manager's
// queue. The HAL reads of creation and refresh go through queries(), which a
// subclass may replace. Layers above attach their per-device state as
// associated objects, released with the device.
class HDXDevice : public platform::observation::Observable,
                  public platform::observation::AssociatedObjects,
                  public std::enable_shared_from_this<HDXDevice> {
protected:
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // A connected device, or null when the identifier is 0, the UID cannot be
    // read or the side has no channels. HDXStereoMixdownDeviceID yields the
    // stereo mixdown device. `reference` must carry the side ("i").
    static std::shared_ptr<HDXDevice> initWithDeviceID(AudioObjectID deviceID, const HDXDeviceReference& reference);
    // A disconnected device from an archive dictionary, or null when its
    // version, reference (with a side) or channel count is not valid.
    static std::shared_ptr<HDXDevice> initWithArchive(const platform::foundation::Dictionary& archive);

    HDXDevice(PassKey, bool isInput);
    ~HDXDevice() override;

    // Life of a device. Manager queue.
    // Attaches the device to `deviceID` and `reference`; with both unchanged
    // only the companion search runs again.
    void connect(AudioObjectID deviceID, const HDXDeviceReference& reference);
    // Removes the HAL listeners and clears the identifier; the cached values stay.
    void disconnect();
    // Any thread.
    void setDeviceReference(const HDXDeviceReference& reference);
    // False when the reference is generic and the HAL now counts another
    // number of channels on this side than the device holds. Any thread.
    bool confirmGenericChannelCounts() const;

    // The archive dictionary, in the order of its keys. Any thread.
    platform::foundation::Dictionary archive() const;
    // The archive of one side of the virtual device `config` describes, as the
    // audio daemon will present it; none when that side has no channels.
    static std::optional<platform::foundation::Dictionary> archiveFromConfig(
        const HDXVirtualDeviceConfig& config, bool input);

    // Observable keys (see the class comment for the reading rule).
    UInt32 channelCount() const;
    std::vector<std::string> channelNames() const;
    std::string configSignature() const;
    double latency() const;
    std::string name() const;
    std::string nameWithSource() const;
    std::string displayName() const;
    std::string displayNameWithSource() const;
    std::vector<UInt32> preferredStereoChannels() const;
    std::vector<UInt32> preferredChannelsForCurrentLayout() const;
    HDXProcessSet activeProcesses() const;
    HDXDeviceReference reference() const;
    std::vector<double> availableSampleRates() const;
    double sampleRate() const;
    std::vector<std::string> availableSources() const;
    std::string source() const;
    std::vector<HDXRangedStream> availableStreamFormats() const;
    HDXBasicStream streamFormat() const;
    virtual bool isMuted() const;
    virtual bool isHidden() const;
    virtual double volume() const;
    virtual double balance() const;
    AudioObjectID deviceID() const;
    std::optional<std::string> deviceUID() const;
    std::shared_ptr<HDXProcess> hoggingProcess() const;
    std::optional<std::string> deviceIconName() const;
    virtual bool isConnected() const;
    virtual bool isDefault() const;
    std::vector<HDXCoreBuffer> streamBuffers() const;

    // Other properties.
    bool isInput() const { return m_isInput; }
    AudioObjectPropertyScope scope() const { return m_isInput ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput; }
    // Set at creation only; read without the lock.
    const std::string& manufacturer() const { return m_manufacturer; }
    const std::string& model() const { return m_model; }
    const std::string& transportType() const { return m_transportType; }
    bool hasMute() const;
    bool hasVolume() const;
    bool hasBalance() const;
    bool canBeDefaultDevice() const;
    bool canBeSoundEffectsDevice() const;
    std::optional<platform::foundation::URL> iconURL() const;
    // The reference's masked mark ("mk").
    bool isMasked() const;
    bool isListening() const;
    std::optional<std::vector<UInt32>> streamFormatListenerIDs() const;
    const std::shared_ptr<HDXKVOHelper>& kvo() const { return m_kvo; }

    // Settings, written straight to the HAL on the calling thread; each says
    // whether the HAL took the write, and false at once while disconnected.
    // Apart from volume and balance the cache follows the HAL's notice. A
    // volume write is cached at once and opens a 250 ms window in which
    // refreshes keep the cached volume (HDXDeviceControls.cpp).
    virtual bool setMuted(bool muted);
    virtual bool setSampleRate(double sampleRate);
    virtual bool setVolume(double volume);
    virtual bool setStreamFormat(const HDXBasicStream& format);
    bool setBalance(double balance);   // -1 (left) ... 1 (right).
    bool setSource(const std::string* source);
    // Plays stereo on channels `left` and `right` (counted from 1) of the
    // output side: rewrites the preferred layout, then the preferred pair.
    // Any thread, synchronous; false at the first step that fails.
    bool setPreferredStereoChannels(UInt32 left, UInt32 right);
    // The stream layout and format apart from the sample rate, as text.
    std::string streamSignature() const;
    bool _volumeSetPending() const;
    void _updateCachedVolumeProperty(double volume);

    // Kinds, from the transport, UID, model and manufacturer (HDXDeviceKinds.cpp).
    bool isAggregate() const;
    bool isAirPlay() const;
    bool isBluetooth() const;
    bool isAirPods() const;
    bool isAirPodsMaxUSB() const;
    bool isBuiltInMicrophone() const;
    bool isBuiltInSpeakerDevice() const;
    bool isStudioDisplaySpeakers() const;
    bool isWirefoldDevice() const;
    // The USB audio device the same headphones present while cabled, while it
    // is connected and this device runs above 24 kHz; otherwise none. Any thread.
    std::shared_ptr<HDXDevice> airPodsMaxUSBDevice() const;
    std::optional<std::string> airPodsMaxUSBDeviceUID() const;
    static std::optional<std::vector<uint8_t>> _airPodsBluetoothAddressFromDeviceUID(std::string_view uid);
    bool _isAirPodsMaxBluetooth() const;
    static std::optional<std::string> _airPodsMaxUSBDeviceUIDWithSerialNumber(const std::string* serialNumber);
    static std::optional<std::string> _soleAirPodsMaxUSBDeviceUID();

    // Per-device overrides and the icon (HDXDeviceOverridesAccess.cpp).
    std::optional<platform::foundation::Value> overrideForKey(std::string_view key) const;
    void setOverride(std::optional<platform::foundation::Value> value, std::string_view key);
    void setDeviceIconName(std::optional<std::string> name);
    HDXDeviceIconRef deviceIcon() const;
    HDXDeviceIconRef deviceIconForSize(HDXIconSize size) const;
    std::shared_ptr<HDXDeviceOverrides> overrides() const;
    // The aggregate's layout as it is now; none for other devices and while disconnected.
    std::shared_ptr<const HDXAggregateDescription> aggregateDescription() const;

    // Display names chosen by the device manager; none shows the plain name.
    // True when the shown name changed (which is then published).
    bool updateDisplayName(std::optional<std::string> displayName);
    bool updateDisplayNameWithSource(std::optional<std::string> displayName);

    // The process model's report of a process that started (`added`) or
    // stopped (`removed`) IO here, and of the process holding the device
    // exclusively. True when anything changed; the changed keys are published.
    bool updateActiveProcess(const std::shared_ptr<HDXProcess>& added, const std::shared_ptr<HDXProcess>& removed,
        const std::shared_ptr<HDXProcess>& hogging);

    // "<HDXDevice: 0x…, connected (42), output, UID (name, source)>"
    std::string description() const;
    virtual std::string className() const { return "HDXDevice"; }

    // The class's HAL queries.
    virtual const HDXDeviceQueries& queries() const { return HDXDeviceQueries::shared(); }

    // The full refresh: reads every cached property from the HAL outside the
    // lock, stores them all in one locked section and publishes; false (and
    // nothing changed) when the device has no identifier, UID or channels,
    // or vanished during the reads. Any thread.
    virtual bool _updateCachedProperties();
    // Installs the missing listeners and follows the stream list. Manager queue.
    virtual void _updatePropertyListeners();
    void _teardownPropertyListeners();
    // Stops the process when called off the device manager's queue.
    void _removeStreamFormatListeners();
    // The HAL's notification handler. HAL notification queue.
    void _propertiesChanged(UInt32 count, const AudioObjectPropertyAddress* addresses);

    // Keys that layers above add to every device under their own names: read
    // by valueForKey(), written by setValueForKey() (announcing nothing
    // itself), and announced whenever a key they derive from is. Any thread.
    using ExtensionKey = HDXExtensionKeyTable<HDXDevice>::Key;
    // Replaces a key of the same name.
    static void addExtensionKey(std::string key, ExtensionKey extension);

    // Members a layer above may replace for every device of the process, the
    // engine's callers included (HDXDeviceHooks.cpp): the public member calls
    // its hook, whose original is the library's own behaviour. A subclass
    // that overrides one of the virtual members answers for itself. Install
    // at start-up, before other threads call them.
    using BoolSetterHook = platform::runtime::HookSlot<bool(HDXDevice&, bool)>;
    using DoubleSetterHook = platform::runtime::HookSlot<bool(HDXDevice&, double)>;
    using BoolGetterHook = platform::runtime::HookSlot<bool(const HDXDevice&)>;
    using DoubleGetterHook = platform::runtime::HookSlot<double(const HDXDevice&)>;
    using NameHook = platform::runtime::HookSlot<std::string(const HDXDevice&)>;
    using StreamFormatHook = platform::runtime::HookSlot<bool(HDXDevice&, const HDXBasicStream&)>;
    using OverrideHook = platform::runtime::HookSlot<void(HDXDevice&, std::optional<platform::foundation::Value>, std::string_view)>;
    static DoubleSetterHook& setVolumeHook();        // "setVolume:"
    static DoubleGetterHook& volumeHook();           // "volume"
    static DoubleSetterHook& setBalanceHook();       // "setBalance:"
    static DoubleGetterHook& balanceHook();          // "balance"
    static BoolSetterHook& setMutedHook();           // "setMuted:"
    static BoolGetterHook& isMutedHook();            // "isMuted"
    static DoubleSetterHook& setSampleRateHook();    // "setSampleRate:"
    static StreamFormatHook& setStreamFormatHook();  // "setStreamFormat:"
    static NameHook& nameWithSourceHook();           // "nameWithSource"
    static NameHook& displayNameHook();              // "displayName"
    static NameHook& displayNameWithSourceHook();    // "displayNameWithSource"
    static OverrideHook& setOverrideHook();          // "setOverride:forKey:"

    // Whether display names begin with a connection-state symbol; one value
    // for the process, off by default, and the engine and the application
    // keep it off, so the library adds no symbol. Any thread.
    static void setDisplayNameIncludesConnectionStateSymbolPrefix(bool includes);
    static bool displayNameIncludesConnectionStateSymbolPrefix();

    // Class operations.
    static bool isDeviceValid(const std::shared_ptr<HDXDevice>& device) { return device != nullptr; }
    static bool isSampleRateValid(double sampleRate) { return sampleRate >= 1000 && sampleRate <= 2000000; }
    static bool isWirefoldDeviceUID(const std::string* uid);
    static std::string wirefoldDeviceUIDWithUID(std::string_view uid);

protected:
    platform::observation::AnyValue valueForUndefinedKey(const std::string& key) const override;
    bool setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key) override;
    std::vector<std::string> keysDerivedFrom(const std::string& key) const override;

    // The two-step creations; false leaves the object unusable.
    bool setUpWithDeviceID(AudioObjectID deviceID, const HDXDeviceReference& reference);
    bool setUpWithArchive(const platform::foundation::Dictionary& archive);
    // Creates the object's HDXKVOHelper; called once the object is shared.
    void makeKVOHelper();
    // Sets a published snapshot directly, before the first publication.
    void setSnapshot(const std::string& key, platform::observation::AnyValue value) { m_snapshots.set(key, std::move(value)); }
    // The snapshot of `key` while a publication runs on this thread, else `live()`.
    template<typename T, typename F>
    T published(const char* key, F&& live) const
    {
        return m_snapshots.valueOr<T>(m_kvo.get(), key, std::forward<F>(live));
    }
    // The companion USB device of some headphones; runs at creation and on every connect().
    virtual void _cacheAirpodsMaxUSB();
    // Opens the override store of `reference` and follows its icon key; once, at creation.
    void makeOverrides(const HDXDeviceReference& reference);

    mutable HDXRecursiveLock m_lock;

    // Guarded by m_lock.
    AudioObjectID m_deviceID = 0;
    std::optional<HDXDeviceReference> m_reference;   // Set by both creations.
    std::string m_manufacturer;   // Creation only.
    std::string m_model;          // Creation only.
    std::string m_transportType;  // Creation only.
    bool m_hasMute = false;       // Creation only.
    bool m_hasVolume = false;     // Creation only.
    bool m_hasBalance = false;    // Creation only.
    UInt32 m_channelCount = 0;
    std::vector<std::string> m_channelNames;
    std::string m_configSignature;
    double m_latency = 0;
    std::string m_name;
    std::optional<std::string> m_displayName;
    std::optional<std::string> m_displayNameWithSource;
    std::vector<UInt32> m_preferredStereoChannels;
    std::vector<UInt32> m_preferredChannelsForCurrentLayout;
    HDXProcessSet m_activeProcesses;   // Replaced, never changed in place.
    std::shared_ptr<HDXProcess> m_hoggingProcess;
    std::vector<double> m_availableSampleRates;
    double m_sampleRate = 0;
    std::vector<std::string> m_availableSources;
    std::string m_source;
    std::vector<HDXRangedStream> m_availableStreamFormats;
    HDXBasicStream m_streamFormat = HDXBasicStream::empty();
    bool m_muted = false;
    double m_volume = 1.0;
    int32_t m_volumeSetPending = 0;
    double m_balance = 0.5;
    bool m_canBeDefaultDevice = false;
    bool m_canBeSoundEffectsDevice = false;
    bool m_hidden = false;
    std::optional<platform::foundation::URL> m_iconURL;
    std::vector<HDXCoreBuffer> m_streamBuffers;
    std::shared_ptr<const HDXAggregateDescription> m_aggregateDescription;  // Aggregates only; kept while equal.
    bool m_listening = false;
    std::optional<std::vector<UInt32>> m_streamFormatListenerIDs;
    std::vector<std::shared_ptr<HDXPropertyListener>> m_deviceListeners;
    std::vector<std::shared_ptr<HDXPropertyListener>> m_streamListeners;
    std::shared_ptr<HDXDeviceOverrides> m_overrides;   // Set once, at creation.
    std::shared_ptr<platform::observation::Observable::Observation> m_iconOverrideObservation;
    std::optional<std::string> m_airPodsMaxUSBDeviceUID;
    mutable std::shared_ptr<HDXDevice> m_airPodsMaxUSBDevice;   // A cache the getter fills.

private:
    // The library's own behaviour of the hooked members.
    bool ownIsMuted() const;
    double ownVolume() const;
    double ownBalance() const;
    std::string ownNameWithSource() const;
    std::string ownDisplayName() const;
    std::string ownDisplayNameWithSource() const;
    bool ownSetMuted(bool muted);
    bool ownSetSampleRate(double sampleRate);
    bool ownSetVolume(double volume);
    bool ownSetStreamFormat(const HDXBasicStream& format);
    bool ownSetBalance(double balance);
    void ownSetOverride(std::optional<platform::foundation::Value> value, std::string_view key);

    void registerObservableKeys();
    void addObservableKey(const std::string& key, std::function<platform::observation::AnyValue()> live);
    // Reads `deviceID()`'s stream identifiers of this side.
    std::vector<UInt32> streamIDs(AudioObjectID deviceID) const;

    const bool m_isInput;
    std::shared_ptr<HDXKVOHelper> m_kvo;   // Set once, right after construction.
    HDXPublishedSnapshots m_snapshots;
};
