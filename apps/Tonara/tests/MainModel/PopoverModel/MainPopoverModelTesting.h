// MainPopoverModelTesting: a main popover model over a models list of the test's own, a presenter that records,
// and what VoiceOver was told.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainModelTesting.h"
#include "ModelUndoManager.h"
#include "ModelsList.h"
#include "TNAudioExclusions.h"
#include "TNEffectEditorHost.h"
#include "TNHotKeyManager.h"
#include "TNOutputGroupList.h"
#include "TNQXMainModel.h"
#include "TNQXMainModelPresenter.h"
#include "TNQXPopoverUndoKeys.h"
#include "TNQXSectionResizing.h"
#include "WindowMode.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Sound.h"

namespace mainmodeltesting {

// Writes the presenter's calls as texts into one list, so that their order across the different
// methods can be compared. Expanding from the compact width gives "will 676" and then "did".
class RecordingPresenter : public TNQXMainModelPresenter {
public:
    void mainModelSetPinned(TNQXMainModel&, bool pinned) override { calls.push_back(pinned ? "pin" : "unpin"); }
    void mainModelWillRefreshRowsForWindowWidth(TNQXMainModel&) override
    {
        // The width is read during the call and cut to a whole number, so the text shows which
        // width was in force when the refresh began.
        calls.push_back("will " + std::to_string(int(WindowMode::shared().currentWidth())));
    }
    void mainModelDidRefreshRowsForWindowWidth(TNQXMainModel&) override { calls.push_back("did"); }
    void placeSectionRowsNow() override { calls.push_back("place rows"); }
    std::vector<std::string> calls;
};

// The constructor puts the shared singletons into a known state but makes no model. A test calls
// start() itself, after storing any preferences that the new model should find.
class MainPopoverModelTest : public MainModelTest {
protected:
    MainPopoverModelTest()
    {
        // Forces the normal mode for the test; the destructor passes no value, which lifts the
        // forcing again.
        TNQXMainModel::setPreviewModeForTesting(false);
        TNAudioExclusions::shared().setExclusions({});
        TNOutputGroupList::shared()->reset();
        TNHotKeyManager::shared()->reset();
        WindowMode::shared().setWindowExpanded(false);
        WindowMode::shared().setShowingAlerts(false);
        WindowMode::shared().alertTransitionBaseWidth.reset();
        sharedModelUndoManager().removeAllActions();
        platform::appkit::AccessibilityNotifications::reset();
        sources = SourceList::create();
    }
    ~MainPopoverModelTest() override
    {
        // Queued work runs while the model and its lists still exist. After that the model goes
        // first, then the models list, then the sources it was built over.
        system.world.runUntilIdle();
        // An empty block run synchronously returns after the writes queued before it, so no late
        // write reaches the next test's file.
        ModelsList::fileWriteQueue()->sync([] { });
        model.reset();
        // A test that did not call start() has no models list.
        if (models)
            models->removeAllSubModels();
        models.reset();
        sources->removeAllSubModels();
        TNQXMainModel::resetSharedForTesting();
        TNQXMainModel::setPreviewModeForTesting(std::nullopt);
        // From here on the process-wide hooks and singletons are put back, so that nothing
        // installed for this test's model answers in a later one.
        TNEffectEditorHost::install(nullptr);
        TNQXPopoverUndoKeys::install(nullptr);
        TNQXSectionResizeActivityAnswer() = nullptr;
        TNAudioExclusions::shared().setExclusions({});
        TNOutputGroupList::shared()->reset();
        TNHotKeyManager::shared()->reset();
        WindowMode::shared().setShowingAlerts(false);
        WindowMode::shared().setWindowExpanded(false);
        sharedModelUndoManager().removeAllActions();
    }

    // The models list over the test's sources (loaded: a first start), and the model over it with the presenter.
    TNQXMainModel& start()
    {
        models = ModelsList::create(sources);
        ModelsList::fileWriteQueue()->sync([] { });
        model = TNQXMainModel::make(models);
        model->setPresenter(presenter);
        return *model;
    }

    // A favourite application of the test's sources, shown in the applications section.
    std::shared_ptr<TNAppModelSource> favourite(const std::string& name)
    {
        auto source = application(name);
        source->setFaved(true);
        // The whole list is read, extended and set again, so the new source comes last and the
        // earlier ones keep their order. Running until idle lets the rows follow before the test
        // goes on.
        std::vector<std::shared_ptr<TNModelSource>> listed = sources->sources();
        listed.push_back(source);
        sources->setSources(listed);
        system.world.runUntilIdle();
        return source;
    }

    // What VoiceOver was asked to say, in order, with the priorities.
    static std::vector<std::pair<std::string, int64_t>> spoken()
    {
        std::vector<std::pair<std::string, int64_t>> said;
        for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
            // Other accessibility notifications are recorded as well and are passed over here.
            if (posted.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
                continue;
            // A missing key or a value of another type throws, so a malformed announcement fails
            // the test instead of being skipped.
            said.emplace_back(std::get<std::string>(posted.userInfo.at(platform::appkit::kAccessibilityAnnouncementKey)),
                std::get<int64_t>(posted.userInfo.at(platform::appkit::kAccessibilityPriorityKey)));
        }
        return said;
    }
    static std::vector<std::string> spokenTexts()
    {
        std::vector<std::string> texts;
        for (const auto& [text, priority] : spoken())
            texts.push_back(text);
        return texts;
    }

    std::shared_ptr<SourceList> sources;
    std::shared_ptr<ModelsList> models;
    std::shared_ptr<TNQXMainModel> model;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
};

} // namespace mainmodeltesting
