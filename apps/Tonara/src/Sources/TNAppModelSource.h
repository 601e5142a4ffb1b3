// TNAppModelSource: the source row of one application, identified by its application reference, following its processes.
#pragma once

// Sources live on the main thread. The process list is the one part other
// threads read (the capture and meter answers, from graph control's queue):
// readers take the source's lock and get a copy; the list is written on the
// main thread only, which the writer checks. Every live source is listed in
// allAppModels(); the special sources (system sounds, Siri, VoiceOver ...)
// are made once, with fixed uids. Records add "appReference" and "faved" to
// the source keys, and match a source by its application as well as by uuid.
//
//     auto source = TNAppModelSource::findOrMake(reference, std::nullopt, std::nullopt, true);
//     source->setProcesses({process});
//     bool captured = source->shouldEnableCaptureWithDevice(device);   // any thread

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "MWApplicationReference.h"
#include "TNAudioProcess.h"
#include "TNModelSource.h"

class TNAppModelSource : public TNModelSource {
public:
    static constexpr const char* kStorableClassName = "TNAppModelSource";
    static constexpr const char* kOwnBundleID = "com.velmora.tonara";
    static constexpr const char* kInvalidAppRef = "Invalid app ref";
    static void registerStorableClass();

    struct PassKey {
        explicit PassKey() = default;
    };
    // A source with the default chain (unless the record being decoded brings its own) and its controllers.
    static std::shared_ptr<TNAppModelSource> create();
    explicit TNAppModelSource(PassKey);
    ~TNAppModelSource() override;

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    bool isAppSource() const override { return true; }

    // Class level, main thread.
    // Every live application source, in the order they were made.
    static std::vector<std::shared_ptr<TNAppModelSource>> allAppModels();
    // Made on first read from the engine's special sources.
    static const std::vector<std::shared_ptr<TNAppModelSource>>& specialApps();
    static void setSpecialApps(std::vector<std::shared_ptr<TNAppModelSource>> sources);
    // The reference a source has until it is given an application.
    static const MWApplicationReferencePtr& placeholderAppRef();
    static std::shared_ptr<TNAppModelSource> matchingRef(const MWApplicationReferencePtr& reference);
    // `faved` none leaves the flag; a new source is not put into any list.
    static std::shared_ptr<TNAppModelSource> findOrMake(const MWApplicationReferencePtr& reference,
        const std::optional<std::string>& uid, std::optional<bool> faved, bool reuseExisting);
    // Whether two references stand for one application, custom names aside. Two different bundle
    // identifiers are two applications even when neither reference has a file.
    static bool sameApplication(MWApplicationReference& reference, MWApplicationReference& other);
    // A reference from a record's "appReference": special sources take their current application.
    static MWApplicationReferencePtr referenceFromPlist(const platform::foundation::Value& plist);

    const MWApplicationReferencePtr& appRef() const { return m_appRef; }
    void setAppRef(MWApplicationReferencePtr reference);

    // Any thread: a copy taken under the lock.
    std::vector<TNAudioProcessPtr> processes() const;
    // Main thread only (checked): a writer elsewhere would wait for the main thread while holding the lock.
    void setProcesses(std::vector<TNAudioProcessPtr> processes);

    // Activity and visibility (main thread; the process reads take the lock).
    bool isActive() const override;
    bool isVisibleRegardlessOfFaveStatus() const;
    bool visible() const override { return faved() || isVisibleRegardlessOfFaveStatus(); }
    bool showInMenuBar() const override;
    bool controlsDisabled() const override;
    bool userSetExpanded() const override { return isExpanded() && hostsFX; }

    // Capture and metering (TNAppModelSourceCapture.cpp); any thread.
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>& device) const override;
    bool capturesIfPlayingOn(const std::shared_ptr<HDXDevice>& device) const;
    bool playsOnUnlistedOutput() const;
    std::vector<HDXProcessReference> captureReferences() const;
    bool stereoMixDownMode() const override;
    bool meterShouldBeEnabled() const override { return shouldEnableMeter(); }
    bool shouldEnableMeter() const override;
    TNMeterActivationStrategy effectiveMeterActivationStrategy() const override;
    // Also bounds the controller's range by the boost effect.
    void setVolumeController(std::shared_ptr<VolumeController> controller) override;
    // The range maximum the boost effect allows: 1, 2, 3 or 4.
    double volumeRangeMaximum() const;
    std::shared_ptr<TNVolumeOverdriveEffectModel> boostEffect() const;

    // Storage (TNAppModelSourceStorage.cpp); main thread.
    void encode(platform::foundation::Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;
    void copyIgnoredSettings(const IgnoredSettings& ignored, platform::foundation::Dictionary& record,
        const platform::foundation::Dictionary& reference) const override;
    bool isMatchFor(const platform::foundation::Dictionary& record) const override;
    bool shouldDeferEffects(const std::vector<platform::foundation::Value>& plists, const platform::foundation::Dictionary& record,
        const LoadContexts& contexts) const override;
    // How often the running applications were asked for the deferral rule; for tests.
    static int runningApplicationQueries();

private:
    void appRefDidChange();
    void refreshProcessObservers();
    // Whether the source would need a stereo mix-down to be captured.
    bool needsForcedMixDown() const;

    Cancellables m_processObservers;
    mutable std::recursive_mutex m_updateLock;
    std::vector<TNAudioProcessPtr> m_processes;  // Guarded by m_updateLock.
    MWApplicationReferencePtr m_appRef;
};
