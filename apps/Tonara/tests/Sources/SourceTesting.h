// SourceTesting: small concrete sources and observers for the source tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HDXDevice.h"
#include "MWErrorWindow.h"
#include "MWVoiceOver.h"
#include "SourceList.h"
#include "SystemDeviceSelections.h"
#include "QXListDropProtocols.h"
#include "QXModelObserver.h"
#include "ModifierFlagMonitor.h"
#include "TNModelSource.h"
#include "TNPresetGroupList.h"
#include "platform/CoreGraphics/SystemSymbols.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace sourcetesting {

// A device-like source: the hooks answer, and the observer set-ups are counted.
class TestSource : public TNModelSource {
public:
    explicit TestSource(bool finishesOwnBootstrap = false) : TNModelSource(finishesOwnBootstrap) { }
    std::string className() const override { return "TestSource"; }
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return true; }
    void setupVolumeControllerObservers() override { ++volumeObserverSetups; }
    void setupDeviceSelectionObservers() override { ++deviceObserverSetups; }
    int volumeObserverSetups = 0;
    int deviceObserverSetups = 0;
};

// An application-like source: it also takes the volume effect, and finishes its own bootstrap.
class TestAppSource : public TestSource {
public:
    TestAppSource() : TestSource(true)
    {
        supportedEffects.push_back(TNEffectDescriptor(kVolumeNodeUID));
        finishBootstrap();
    }
    std::string className() const override { return "TestAppSource"; }
    bool isAppSource() const override { return true; }
};

// An effect class of which a source holds at most one.
class SingleEffect : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "SingleEffect";
    SingleEffect() { setNode(*TNEffectDescriptor(kBalanceNodeUID)->createNode()); }
    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    int64_t maxAllowance() const override { return 1; }
};

// A device object of our own: a selection holds it, a lookup answers it, and the test announces its
// "isActive" and "isMuted".
class FakeDevice : public HDXDevice {
public:
    FakeDevice() : HDXDevice(PassKey(), false)
    {
        registerKey("isActive", [this] { return platform::observation::AnyValue(active); }, nullptr, false);
    }
    void setActive(bool value)
    {
        willChangeValueForKey("isActive");
        active = value;
        didChangeValueForKey("isActive");
    }
    void announceMute()
    {
        willChangeValueForKey("isMuted");
        didChangeValueForKey("isMuted");
    }
    // Connected, as the devices a selection is given are, so no selection falls back from it.
    bool isConnected() const override { return true; }
    bool active = false;
};

// A tap-activity tracker of the source's own, active when asked (on the main queue's next turn).
inline std::shared_ptr<TNAudioTapActivityTracker> giveTapActivity(TNModelSource& source, bool active)
{
    auto tracker = TNAudioTapActivityTracker::create(60);
    source.setTapActivity(tracker);
    if (active)
        tracker->setActive();
    return tracker;
}

inline std::shared_ptr<TNEffectModel> effect(const char* uid)
{
    return TNEffectModel::makeEffect(TNEffectDescriptor(uid));
}

inline std::shared_ptr<TNEffectModel> audioUnit()
{
    return TNEffectModel::makeEffect(TNEffectDescriptor("aufx.dely.Test"));
}

// Hears changes and commits, in order, by model.
class Recorder : public QXModelObserver {
public:
    void modelDidChange(QXModelBase& model) override { changes.push_back(&model); }
    void modelDidCommit(QXModelBase& model) override { commits.push_back(&model); }
    int changesOf(const QXModelBase* model) const
    {
        int count = 0;
        for (const QXModelBase* seen : changes)
            count += seen == model;
        return count;
    }
    int commitsOf(const QXModelBase* model) const
    {
        int count = 0;
        for (const QXModelBase* seen : commits)
            count += seen == model;
        return count;
    }
    std::vector<QXModelBase*> changes;
    std::vector<QXModelBase*> commits;
};

// A drag of list rows inside the application as a test sets it, standing for the lists' drop session.
struct TestLocalDrag : QXLocalListDrag {
    bool hasLocalSourceList() const override { return running; }
    std::vector<std::shared_ptr<QXModelBase>> localMovingObjects() const override { return moving; }
    QXListDropIntent localIntent() const override { return intent; }

    bool running = false;
    std::vector<std::shared_ptr<QXModelBase>> moving;
    QXListDropIntent intent = QXListDropIntent::move;
};

inline TestLocalDrag& testLocalDrag()
{
    static TestLocalDrag drag;
    return drag;
}

// A main thread with a virtual clock, scratch defaults, and a models list emptied after each test.
class SourceTest : public ::testing::Test {
protected:
    SourceTest()
    {
        MWErrorWindow::shared()->removeAllTokens();
        MWSetVoiceOverActive(false);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        testLocalDrag() = TestLocalDrag{};
        QXLocalListDrag::setCurrent(&testLocalDrag());
        // Effects find their kinds' preset groups, which read the presets file: the test's own folder.
        TNPresetGroupList::setSettingsFolder(defaults.path());
        // The shared system selections outlive each test's audio system: back to the current defaults.
        rebindSystemDeviceSelections();
    }
    ~SourceTest() override
    {
        TNPresetGroupList::setSettingsFolder(std::nullopt);
        SourceList::main()->removeAllSubModels();
        SourceList::setRootLoaded(false);
        MWSetVoiceOverActive(false);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        QXLocalListDrag::setCurrent(nullptr);
        MWErrorWindow::shared()->removeAllTokens();
        TNQXMainModelSetExists(false);
    }

    template<typename T = TestSource>
    std::shared_ptr<T> listed()
    {
        auto source = std::make_shared<T>();
        SourceList::main()->addSubModel(source);
        return source;
    }

    std::vector<std::string> uids(const TNEffectList& effects)
    {
        std::vector<std::string> list;
        for (const auto& effect : effects)
            list.push_back(effect->uid());
        return list;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
};

} // namespace sourcetesting
