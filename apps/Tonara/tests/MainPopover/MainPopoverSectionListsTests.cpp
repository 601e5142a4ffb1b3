// MainPopoverSectionListsTests: the popover's controller over the real content and the real main model: it finds the
// three list scroll views by name and gives them their first-run heights as the most each shows, fewer rows taking
// less, and a stored height its viewport; they show the model's rows, a new one placed at once when asked.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "ModelsList.h"
#include "PopoverContentTesting.h"
#include "RealMainModelOnAScreen.h"
#include "QXListScrollView.h"
#include "QXSelection.h"
#include "SourceList.h"
#include "TNQXListView.h"
#include "TNQXSourceProjection.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverContentPictures.h"
#include "WindowMode.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"

using namespace mainmodeltesting;

namespace {

class RealSectionLists : public MainModelTest {
protected:
    RealSectionLists()
    {
        model = popover_content::startRealMainModelOnAScreen();
    }
    ~RealSectionLists() override
    {
        if (controller)
            controller->popover()->close();
        system.world.runUntilIdle();
        popover_content::endRealMainModelOnAScreen();
    }
    void open()
    {
        controller = TNQXMainPopoverController::make(popover_content::compiledContent(), model, TNQXPopoverContentPictures::bodySize());
        controller->install();
        controller->popover()->show(false);
        system.world.runUntilIdle();
    }
    QXListScrollView& list(size_t index) const
    {
        const auto lists = controller->sourceLists();
        platform::check(lists.size() == 3, "the three lists");
        auto* scroll = dynamic_cast<QXListScrollView*>(lists[index].get());
        platform::check(scroll != nullptr, "a list scroll view");
        return *scroll;
    }

    std::shared_ptr<TNQXMainModel> model;
    std::shared_ptr<TNQXMainPopoverController> controller;
};

} // namespace

TEST_F(RealSectionLists, TheListsTakeTheirFirstRunHeightsAsTheMostTheyShow)
{
    open();
    EXPECT_EQ(list(0).preferredViewportHeight(), 230) << "900 × 0.3 − 40";
    EXPECT_EQ(list(1).preferredViewportHeight(), 230);
    // The system list holds its output and input rows: it shows them, held up by its minimum, not 230 of blank.
    const CGFloat systemRows = list(0).documentHeight();
    ASSERT_LT(systemRows, 230) << "fewer rows than the viewport";
    EXPECT_EQ(list(0).frame().size.height, std::clamp<CGFloat>(systemRows, 120, 230));
    EXPECT_FALSE(model->deviceListHeight()) << "nothing stored by applying";
}

TEST_F(RealSectionLists, AListOfMoreRowsThanItsViewportShowsTheViewportAndScrollsTheRest)
{
    std::vector<std::shared_ptr<TNModelSource>> sources = model->sourceList()->sources();
    for (int index = 0; index < 18; ++index) {
        auto source = application("App" + std::to_string(index));
        source->setFaved(true);
        sources.push_back(source);
    }
    model->sourceList()->setSources(sources);
    open();
    QXListScrollView& applications = list(1);
    ASSERT_EQ(applications.preferredViewportHeight(), 230) << "the first-run height";
    ASSERT_GT(applications.documentHeight(), 230) << "more rows than the viewport";
    EXPECT_EQ(applications.frame().size.height, 230) << "the viewport, the rest scrolled";
    EXPECT_EQ(applications.preferredHeight(), 230);
    EXPECT_EQ(applications.visibleDocumentHeight(), 230) << "so the wheel scrolls this list, not the popover";
    const CGRect visible = platform::appkit::Screen::mainScreen()->visibleFrame();
    EXPECT_LE(controller->popover()->frame().size.height, visible.size.height) << "within the screen's visible height";
}

TEST_F(RealSectionLists, AStoredHeightBecomesItsListsViewport)
{
    model->setApplicationListHeight(300);
    open();
    EXPECT_EQ(list(1).preferredViewportHeight(), 260) << "less its 40-point header";
    model->setApplicationListHeight(200);
    EXPECT_EQ(list(1).preferredViewportHeight(), 160) << "a change of the model applied";
}

TEST_F(RealSectionLists, TheListsShowTheModelsRowsAndARevealedSourceIsPlacedBeforeTheTurnEnds)
{
    std::vector<std::shared_ptr<TNModelSource>> sources = model->sourceList()->sources();
    for (const char* name : {"Music", "Radio", "Podcasts"}) {
        auto source = application(name);
        source->setFaved(true);
        sources.push_back(source);
    }
    model->sourceList()->setSources(sources);
    open();
    auto* rows = dynamic_cast<TNQXListView*>(list(1).documentView().get());
    ASSERT_TRUE(rows);
    ASSERT_TRUE(rows->items()) << "the applications list reads its rows from the model";
    EXPECT_EQ(rows->items()->size(), model->applicationSources().rows().size());
    const std::shared_ptr<TNModelSource> radio = sources[sources.size() - 2];
    EXPECT_TRUE(rows->shownRowViewForKey(radio->uid()));

    // A tab's reveal: selected and asked to be shown, then the rows placed while the same event runs, so that the
    // list has taken the request (and scrolled to the row) before anything else reads it.
    TNQXMainModel::attachPresenter(controller);
    model->revealHiddenSource(radio);
    EXPECT_EQ(model->selection()->selectedUIDs(), std::vector<std::string> {radio->uid()});
    EXPECT_EQ(radio->selection()->revealUID(), "") << "a placement pass took the request";
    TNQXMainModel::attachPresenter({});
}
