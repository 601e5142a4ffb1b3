// VLAUSubUnitEditorViewsTests: a sub-unit's editor from each source: the in-process unit's Cocoa view (on the
// calling thread, the round-trip unit's with its details shown and hidden again), none for a unit without one, none
// from a unit that delivers no view controller; and the wait for a sub-unit that is not ready, on the virtual clock: a disabled unit answered at once on the main queue, a unit ready
// after 0.5 s answered then, one never ready answered with nothing at 10 s.
#include "EditorTestSupport.h"

#include "VLAUSubUnitEditorViews.h"

#include "platform/AudioToolbox/Editors/TestUnitEditors.h"

#include <chrono>

using namespace std::chrono_literals;
using platform::appkit::View;
using platform::appkit::ViewController;

namespace {

struct Answer {
    int calls = 0;
    std::shared_ptr<View> view;
    std::shared_ptr<ViewController> controller;
    VLAUSubUnit::ViewCompletion completion()
    {
        return [this](std::shared_ptr<View> v, std::shared_ptr<ViewController> c) {
            ++calls;
            view = std::move(v);
            controller = std::move(c);
        };
    }
};

class SubUnitEditorViews : public EditorContainerTest {
protected:
    void SetUp() override
    {
        EditorContainerTest::SetUp();
        VLAUSubUnitEditorViews::install();
        platform::audiotoolbox::TestUnitEditors::setStyle(platform::audiotoolbox::TestEditorStyle::Fixed);
    }
    void TearDown() override
    {
        platform::audiotoolbox::TestUnitEditors::setStyle(std::nullopt);
        EditorContainerTest::TearDown();
    }

    // A sub-unit of the unit, not made yet.
    std::shared_ptr<VLAUSubUnit> unready(const char* uid)
    {
        return VLAUSubUnit::initWithConfig(VLAUInstanceConfig::initWithDescriptor(VLAUDescriptor::unitWithUid(uid)), false);
    }
    void make(const std::shared_ptr<VLAUSubUnit>& subUnit)
    {
        int32_t reported = -1;
        subUnit->initializeWithRate(44100, 2, std::nullopt, true, [&](AudioUnit, int32_t error) { reported = error; });
        m_world.runUntil([&] { return reported != -1; });
        ASSERT_EQ(reported, 0);
    }
};

} // namespace

TEST_F(SubUnitEditorViews, AnInProcessUnitsCocoaViewComesBeforeTheRequestReturns)
{
    // The platform's round-trip unit's editor has its details shown and hidden again before it is handed out.
    struct Case {
        const char* uid;
        bool editor;
        int detailsToggles;
    };
    for (const Case& row : std::vector<Case> {{"aufx.TnTs.edit", true, 0}, {"aufx.appl.raac", true, 2},
             {"aufx.TnTs.gain", false, 0}}) {
        SCOPED_TRACE(row.uid);
        auto subUnit = unready(row.uid);
        make(subUnit);
        ASSERT_TRUE(subUnit->valid());
        Answer answer;
        subUnit->getViewWithBlock(answer.completion(), {}, false);
        EXPECT_EQ(answer.calls, 1) << "answered on the calling thread";
        EXPECT_EQ(answer.controller, nullptr);
        if (row.editor) {
            auto editor = std::dynamic_pointer_cast<platform::audiotoolbox::TestUnitEditorView>(answer.view);
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->frame().size, platform::audiotoolbox::kFixedTestEditorSize);
            EXPECT_EQ(editor->detailsToggles(), row.detailsToggles);
            EXPECT_FALSE(editor->showsDetails());
        } else {
            EXPECT_EQ(answer.view, nullptr) << "a unit without a Cocoa view has no editor";
        }
        EXPECT_FALSE(VLAUSubUnitEditorViews::hasV3View(*subUnit));
    }
}

TEST_F(SubUnitEditorViews, ADisabledUnitIsAnsweredWithNothingAtOnceOnTheMainQueue)
{
    auto descriptor = VLAUDescriptor::unitWithUid("aufx.TnTs.edit");
    auto subUnit = unready("aufx.TnTs.edit");
    make(subUnit);
    descriptor->setEnabled(false);
    Answer answer;
    subUnit->getViewWithBlock(answer.completion(), {}, false);
    EXPECT_EQ(answer.calls, 0) << "not on the calling thread";
    m_world.runUntilIdle();
    EXPECT_EQ(answer.calls, 1) << "no waiting";
    EXPECT_EQ(answer.view, nullptr);
    descriptor->setEnabled(true);
}

TEST_F(SubUnitEditorViews, ASubUnitReadyHalfASecondLaterGetsItsEditorThen)
{
    auto subUnit = unready("aufx.TnTs.edit");
    Answer answer;
    subUnit->getViewWithBlock(answer.completion(), {}, false);
    m_world.advance(500ms);
    EXPECT_EQ(answer.calls, 0);
    make(subUnit);
    m_world.advance(100ms);
    EXPECT_EQ(answer.calls, 1) << "within about 0.6 s";
    EXPECT_TRUE(answer.view);
}

TEST_F(SubUnitEditorViews, ASubUnitThatNeverBecomesReadyIsAnsweredWithNothingAfter10Seconds)
{
    auto subUnit = unready("aufx.TnTs.edit");
    Answer answer;
    subUnit->getViewWithBlock(answer.completion(), {}, false);
    m_world.advance(9900ms);
    EXPECT_EQ(answer.calls, 0);
    m_world.advance(200ms);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.view, nullptr);
}

TEST_F(SubUnitEditorViews, AContainerShowsTheUnitsOwnEditorAndTheGenericOneForAUnitWithout)
{
    struct Case {
        const char* uid;
        bool generic;
    };
    for (const Case& row : std::vector<Case> {{"aufx.TnTs.edit", false}, {"aufx.TnTs.gain", true}}) {
        SCOPED_TRACE(row.uid);
        auto container = VLAUView::create(loaded(row.uid), {}, genericProvider());
        auto window = windowFor(container, CGSizeMake(420, 260));
        window->orderFront();
        m_world.runUntilIdle();
        ASSERT_TRUE(container->audioUnitView());
        EXPECT_EQ(container->isGeneric(), row.generic);
        window->close();
        container->instance()->descriptor()->setHasCustomView(true);
    }
}
