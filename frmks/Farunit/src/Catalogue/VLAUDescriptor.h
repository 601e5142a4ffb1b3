// VLAUDescriptor: one Audio Unit component by uid, interned once per process, with its validity, load error and stored settings.
#pragma once

// Every uid has exactly one descriptor per process, so descriptors compare by
// identity; they are never freed. Any thread: the registry and the class
// switches sit under one recursive class lock, `lastLoadError` and the cached
// configuration info under the descriptor's own lock, vendor, name and uid
// are atomic (copied under a small lock); the other fields are plain and are
// written by the creation paths and by scans.
//
// Notifications go to the default centre with the descriptor as object:
// validity changes synchronously on the changing thread, load-error changes
// asynchronously on the main queue.

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dispatch {
class Queue;
}
namespace platform::system {
class FileEventStream;
}

inline constexpr const char* VLAUDescriptorDidChangeValidityOnDiskNotification =
    "VLAUDescriptorDidChangeValidityOnDiskNotification";
inline constexpr const char* VLAUDescriptorLastLoadErrorDidChangeNotification =
    "VLAUDescriptorLastLoadErrorDidChangeNotification";
inline constexpr const char* VLAudioUnitErrorDomain = "VLAudioUnitErrorDomain";

inline constexpr const char* VLAUValidDescriptorsDidChangeNotification = "VLAUValidDescriptorsDidChangeNotification";
inline constexpr const char* VLAUAvailableUnitsKey = "VLAUAvailableUnits";

inline constexpr const char* kVLAUUnknownVendor = "Unknown Vendor";
inline constexpr const char* kVLAUUnknownUnit = "Unknown Unit";

class VLAUDescriptor : public platform::observation::Observable, public std::enable_shared_from_this<VLAUDescriptor> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The one descriptor of `uid`: interned, else from the available units,
    // else made from the uid. Null for an empty uid or one that does not parse.
    static std::shared_ptr<VLAUDescriptor> unitWithUid(std::string_view uid);
    static std::shared_ptr<VLAUDescriptor> initWithUid(std::string_view uid);
    // The designated way to a descriptor of a uid; empty texts count as none.
    static std::shared_ptr<VLAUDescriptor> initWithUid(std::string_view uid, std::optional<std::string> vendor,
        std::optional<std::string> name, bool isV3, bool foundByScanner);
    // For a component of this process; an unreadable description gives uid "" (not interned).
    static std::shared_ptr<VLAUDescriptor> initWithComponent(AudioComponent component);
    // From one normalised scan record ("uid", "vendor", "name", "isV3").
    static std::shared_ptr<VLAUDescriptor> initWithScannedComponentInfo(const platform::foundation::Value& record);
    bool _updateWithScannedComponentInfo(const platform::foundation::Value& record);

    static std::shared_ptr<VLAUDescriptor> _cachedDescriptorWithUID(std::string_view uid);
    static void _cacheDescriptor(const std::shared_ptr<VLAUDescriptor>& descriptor, std::string_view uid);

    // Where unitWithUid() looks among the available units: the scan's map
    // (availableUnitsMapUID) unless another look-up is installed.
    using AvailableUnitLookup = std::function<std::shared_ptr<VLAUDescriptor>(std::string_view uid)>;
    static void setAvailableUnitLookup(AvailableUnitLookup lookup);
    // Whether a list of available units is cached; setEnableVersion3Support()
    // may only be called while none is. The scan's own answer unless replaced.
    static void setHasCachedAvailableUnits(std::function<bool()> query);

    std::string vendor() const;
    void setVendor(std::string vendor);
    std::string name() const;
    void setName(std::string name);
    std::string uid() const;
    void setUid(std::string uid);

    AudioComponentDescription desc() const { return m_desc; }
    AudioComponent component() const { return m_component; }
    bool isV3() const { return m_isV3; }
    void setIsV3(bool isV3) { m_isV3 = isV3; }

    // The stored flag and the process-wide pluginLoadingEnabled.
    bool enabled() const;
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool validOnDisk() const { return m_validOnDisk; }
    void setIsValidOnDisk(bool valid);
    int32_t lastLoadError() const;
    void setLastLoadError(int32_t code);

    // The component's version; 1 when it cannot be read.
    uint32_t version() const;
    bool isSupportedOnCurrentArchitecture();

    std::string errorTitle(int32_t code) const;
    std::string errorMessage(int32_t code) const;
    // Null while lastLoadError is 0.
    std::optional<platform::foundation::Value> currentError() const;
    std::string description() const;

    // The keyed form that crosses processes: "uid", "vendor", "name", "isV3".
    platform::foundation::Value encodeWithCoder() const;
    // The interned descriptor of the archive's uid; null without a uid.
    static std::shared_ptr<VLAUDescriptor> initWithCoder(const platform::foundation::Value& archive);
    static bool supportsSecureCoding() { return true; }
    static bool automaticallyNotifiesObserversForKey(std::string_view key);

    // Process-wide switches.
    static void setEnableFarunitHosting(bool enable);
    static bool enableFarunitHosting();
    static void setEnableVersion3Support(bool enable);
    static bool enableVersion3Support();
    static void setPluginLoadingEnabled(bool enabled);
    static bool pluginLoadingEnabled();
    static void runBlockWithPluginLoadingDisabled(const std::function<void()>& block);
    static void setInstantiationTimeout(double seconds);
    static double instantiationTimeout();

    // Stored settings (VLAUDescriptor+VLAUSettings.cpp).
    static void syncDefaultsForKey(const std::string& key,
        const std::function<void(platform::foundation::Dictionary& contents)>& block);
    static void performFactoryReset();
    static std::optional<platform::foundation::Value> _storedEntryForUID(std::string_view uid);
    static void _setStoredValue(std::optional<platform::foundation::Value> value, const std::string& key,
        std::string_view uid, std::optional<uint32_t> version);
    static std::optional<platform::foundation::Value> _lastingValueForKey(const std::string& key, std::string_view uid);
    static void _setLastingValue(std::optional<platform::foundation::Value> value, const std::string& key,
        std::string_view uid);
    std::optional<platform::foundation::Value> storedValueForKey(const std::string& key) const;
    void setStoredValue(std::optional<platform::foundation::Value> value, const std::string& key);
    std::optional<platform::foundation::Value> lastingValueForKey(const std::string& key) const;
    void setLastingValue(std::optional<platform::foundation::Value> value, const std::string& key);

    // The factory-preset record kept with the descriptor (the presets' cache).
    std::optional<platform::foundation::Value> presetsDict() const;
    void setPresetsDict(std::optional<platform::foundation::Value> record);

    std::optional<platform::foundation::Value> configurationInfo();
    void adoptConfigurationInfo(const platform::foundation::Value& info);
    bool _looksUpConfigurationLocally() const;
    uint32_t inputChannels();
    uint32_t outputChannels();
    uint32_t maxInputChannels();
    uint32_t maxOutputChannels();
    bool requiresMultiMonoProcessing();
    bool hasCustomView();
    void setHasCustomView(bool hasCustomView) { m_hasCustomView = hasCustomView; }

    // The list of available units (VLAUDescriptor+VLAUScan.cpp). Every list
    // operation may run on any thread; see that file's header notes.
    using UnitList = std::vector<std::shared_ptr<VLAUDescriptor>>;
    using MonitorBlock = std::function<void(const UnitList& units)>;
    // A registered monitor; stopping takes this very object.
    using MonitorToken = std::shared_ptr<const MonitorBlock>;
    static UnitList availableUnits();
    static UnitList availableUnits(const std::vector<OSType>& types);
    static UnitList availableUnitsSorted();
    static std::map<std::string, std::shared_ptr<VLAUDescriptor>> availableUnitsMapUID();
    static std::shared_ptr<VLAUDescriptor> unitWithName(std::string_view name);
    static UnitList descriptorsMatchingSearchString(std::string_view text);
    static MonitorToken monitorAvailableAudioUnits();
    static MonitorToken monitorAvailableAudioUnits(MonitorBlock block);
    static MonitorToken monitorAvailableAudioUnits(const std::vector<OSType>& types, MonitorBlock block);
    static void stopMonitoringAvailableAudioUnits(const MonitorToken& token);
    static void startFolderWatchingWithPaths(const std::vector<std::string>& paths);
    static std::optional<platform::foundation::Value> _scanComponentInfo();
    static std::optional<platform::foundation::Value> _scanComponentInfoKillRegistrar(bool killRegistrar);
    static platform::foundation::Value _normalizedScannedComponentInfo(const platform::foundation::Value& info);
    static UnitList _makeUnitsList(const std::vector<OSType>& types, const platform::foundation::Value& records);
    static UnitList _filterUnits(const UnitList& units, const std::vector<OSType>& types);
    static void _setCachedAvailableUnits(UnitList units);
    static void _notifyAvailableUnitsChanged();
    // What stands for the class as the object of the list notice, whose user
    // info holds the uids of the new list under VLAUAvailableUnitsKey.
    static const std::shared_ptr<void>& classObject();
    // On the event queue: a folder changed (deferred: a retry 5 s after a change).
    static void _componentFolderListChanged(bool deferred);
    static bool _hasCachedAvailableUnits();
    static const std::vector<OSType>& defaultAvailableUnitTypes();
    static const std::shared_ptr<platform::dispatch::Queue>& scanQueue();
    static const std::shared_ptr<platform::dispatch::Queue>& fileEventQueue();

    // The scanner executable: the one built beside this library unless
    // another is set (none: "could not be found"). A run that has not ended
    // within the timeout is stopped and gives none.
    static void setScannerPath(std::optional<std::string> path);
    static std::optional<std::string> scannerPath();
    static void setScannerTimeout(std::chrono::milliseconds timeout);
    // The folders the first monitor starts watching: the component folders of
    // the user and of the system (below the system root) and the folders of
    // the LV2 path, where this system's components are installed.
    static std::vector<std::string> componentFolders();
    static void setComponentFolders(std::optional<std::vector<std::string>> folders);
    // The stream watching the component folders, once a monitor started it.
    static std::shared_ptr<platform::system::FileEventStream> _folderWatchStream();
    // Back to no list, no monitors, no watching (tests).
    static void _resetAvailableUnitsForTesting();

    static std::recursive_mutex& _classLock();
    static std::vector<std::shared_ptr<VLAUDescriptor>> _allDescriptors();

    explicit VLAUDescriptor(PassKey);

private:
    static std::shared_ptr<VLAUDescriptor> make();
    void adoptComponent(AudioComponent component, const AudioComponentDescription& description);
    void _initNames();
    std::string operatingSystemString() const;
    void errorTexts(int32_t code, std::string* title, std::string* message) const;

    mutable std::mutex m_textLock;
    std::string m_vendor;  // Guarded by m_textLock.
    std::string m_name;    // Guarded by m_textLock.
    std::string m_uid;     // Guarded by m_textLock.
    std::optional<bool> m_isSupportedOnCurrentArchitecture;
    AudioComponent m_component = nullptr;
    AudioComponentDescription m_desc {};
    mutable std::mutex m_lock;
    std::optional<platform::foundation::Value> m_configurationInfo;  // Guarded by m_lock.
    std::optional<platform::foundation::Value> m_presetsDict;        // Guarded by m_lock.
    bool m_hasCustomView = true;
    bool m_enabled = false;
    bool m_validOnDisk = false;
    bool m_isV3 = false;
    int32_t m_lastLoadError = 0;  // Guarded by m_lock.
};
