// VLAUEditorStatusTests: the status texts and when they show, the spinner's delayed start and its stop on the
// virtual clock, the loading notice, the line's font fitted to the width, the layout of the spinner and the line,
// and the colours by appearance and by the owner.
#include "VLAUEditorStatus.h"

#include "platform/AppKit/Appearance.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using platform::appkit::TextField;
using platform::appkit::View;

namespace {

// Every byte of text advances half the font's size, so sizes do not depend on installed fonts.
class FixedAdvanceText {
public:
    // The measurer is one static setting shared by all text fields, so two of these must not
    // overlap: the first to go would take the other's away. At 18 points, 30 bytes measure 270 by
    // 22.
    FixedAdvanceText()
    {
        TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size + 4);
        });
    }
    ~FixedAdvanceText() { TextField::setMeasurer(nullptr); }
};

// With y running down from the top edge, the expected frames below count from the top of the
// container.
class FlippedView : public View {
public:
    explicit FlippedView(CGRect frame) : View(frame) { setFlipped(true); }
};

// The order of the members matters. The measurer is in place before the status makes its text
// field, and the container exists before the status takes a reference to it and outlives it on the
// way out. Two callbacks capture `this`, so a fixture must stay where it was built.
struct StatusFixture {
    FixedAdvanceText text;
    std::shared_ptr<FlippedView> container = std::make_shared<FlippedView>(CGRectMake(0, 0, 400, 300));
    VLAUEditorStatus::Inputs inputs;
    // The status asks for the inputs through this callback and gets a copy, so a test changes
    // `inputs` first and then calls the method that should notice.
    VLAUEditorStatus status {*container, [this] { return inputs; }};
    int loadedNotices = 0;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> observer =
        platform::observation::NotificationCenter::defaultCenter().addObserver(VLUAUViewRemoteViewLoadedNotification,
            container.get(), nullptr, [this](const platform::observation::Notification&) { ++loadedNotices; });

    // The owner adds the line to the container, whereas the spinner adds and removes itself as it
    // starts and stops.
    StatusFixture() { container->addSubview(status.statusTextView()); }
    // The observer's callback writes to this fixture, so it has to be gone before the members are.
    ~StatusFixture() { platform::observation::NotificationCenter::defaultCenter().removeObserver(observer); }
};

} // namespace

TEST(EditorStatus, TheLineSaysWhyNoEditorShowsAndHidesTheEditorWhileItShows)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        bool validOnDisk;
        bool enabled;
        bool inProcess;
        bool hasInvalidated;
        bool editorInstalled;
        const char* text;
        bool visible;
    };
    // A missing component comes before a disabled one, and both before a restart. The restarting
    // line needs three things at once to show: a hosted unit, an earlier invalidation and no
    // editor. The last rows show that the text is set even while the line stays hidden.
    const std::vector<Case> cases {
        {"missing and enabled", false, true, true, false, true, VLAUEditorStatusMissingText, true},
        {"missing and disabled", false, false, false, true, true, VLAUEditorStatusMissingText, true},
        {"disabled", true, false, true, false, true, VLAUEditorStatusDisabledText, true},
        {"hosted, invalidated, no editor", true, true, false, true, false, VLAUEditorStatusRestartingText, true},
        {"hosted, invalidated, an editor again", true, true, false, true, true, VLAUEditorStatusRestartingText, false},
        {"hosted, never invalidated", true, true, false, false, false, VLAUEditorStatusRestartingText, false},
        {"in process, invalidated, no editor", true, true, true, true, false, VLAUEditorStatusRestartingText, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StatusFixture fixture;
        auto editor = View::create(CGRectMake(0, 0, 400, 300));
        fixture.inputs.validOnDisk = row.validOnDisk;
        fixture.inputs.enabled = row.enabled;
        fixture.inputs.inProcess = row.inProcess;
        fixture.inputs.hasInvalidated = row.hasInvalidated;
        fixture.inputs.editorView = row.editorInstalled ? editor : nullptr;
        fixture.status.updateStatusTextView();
        EXPECT_EQ(fixture.status.statusTextView()->stringValue(), row.text);
        EXPECT_EQ(!fixture.status.statusTextView()->isHidden(), row.visible);
        if (row.editorInstalled) {
            EXPECT_EQ(editor->isHidden(), row.visible) << "the editor is hidden exactly while the line shows";
        }

        // For a missing or disabled component there is nothing to wait for: starting the spinner
        // ends the load instead, which clears loadingView() and posts one notice. Otherwise the
        // load goes on and no notice is posted.
        fixture.status.startAnimatingSpinner();
        const bool runs = row.validOnDisk && row.enabled;
        EXPECT_EQ(fixture.status.isSpinnerShown(), runs) << "no spinner for a missing or disabled component";
        EXPECT_EQ(fixture.status.loadingView(), runs);
        EXPECT_EQ(fixture.loadedNotices, runs ? 0 : 1);
    }
}

TEST(EditorStatus, TheSpinnerShowsAfterItsDelayUnlessLoadingEndedFirst)
{
    platform::testing::World world;
    StatusFixture fixture;
    fixture.status.startAnimatingSpinnerAfter(200ms);
    // One millisecond short of the delay, then exactly on it, which pins the start to 200 ms.
    world.advance(199ms);
    EXPECT_FALSE(fixture.status.isSpinnerShown());
    EXPECT_EQ(fixture.status.spinner()->superview(), nullptr) << "not a subview until started";
    world.advance(1ms);
    EXPECT_TRUE(fixture.status.isSpinnerShown());
    EXPECT_EQ(fixture.container->subviews().back(), fixture.status.spinner()) << "above the other subviews";
    // Across, (400 - 32) / 2 = 184. Down, the overlay runs from 18 to 282, its middle is 150, and
    // half the spinner's 32 taken off gives 134.
    EXPECT_EQ(fixture.status.spinner()->frame(), CGRectMake(184, 134, 32, 32)) << "centred below the 18-point inset";

    fixture.status.stopAnimatingSpinner();
    EXPECT_FALSE(fixture.status.isSpinnerShown());
    EXPECT_EQ(fixture.status.spinner()->superview(), nullptr);

    // An editor that arrives within the delay: the spinner never shows.
    fixture.status.startAnimatingSpinnerAfter(200ms);
    // The start was due 50 ms after this point. Running the clock a whole second on shows that
    // stopping cancelled it and did not just hide a spinner not yet there.
    world.advance(150ms);
    fixture.status.stopAnimatingSpinner();
    world.advance(1s);
    EXPECT_FALSE(fixture.status.isSpinnerShown());

    // A later schedule replaces the earlier one.
    fixture.status.startAnimatingSpinnerAfter(200ms);
    // The first start is due at 200 ms, the second, made at 100 ms, at 300 ms. The check at 250 ms
    // would find a spinner if the first were still pending.
    world.advance(100ms);
    fixture.status.startAnimatingSpinnerAfter(200ms);
    world.advance(150ms);
    EXPECT_FALSE(fixture.status.isSpinnerShown());
    world.advance(50ms);
    EXPECT_TRUE(fixture.status.isSpinnerShown());
}

TEST(EditorStatus, ADelayedStartForAComponentThatWentMissingEndsTheLoadInstead)
{
    platform::testing::World world;
    StatusFixture fixture;
    fixture.status.startAnimatingSpinnerAfter(200ms);
    // The component goes missing after the start was scheduled, so the inputs must be read when
    // the delay runs out and not when it is set. The line shows too, though the test itself does
    // not call updateStatusTextView().
    fixture.inputs.validOnDisk = false;
    world.advance(200ms);
    EXPECT_FALSE(fixture.status.isSpinnerShown());
    EXPECT_FALSE(fixture.status.loadingView());
    EXPECT_EQ(fixture.loadedNotices, 1);
    EXPECT_FALSE(fixture.status.statusTextView()->isHidden());
}

TEST(EditorStatus, EndingALoadPostsTheNoticeEveryTime)
{
    platform::testing::World world;
    StatusFixture fixture;
    EXPECT_TRUE(fixture.status.loadingView()) << "loading from the start";
    // The second call changes nothing in the state and still posts, while the call with true posts
    // nothing: three calls, two notices.
    fixture.status.setLoadingView(false);
    fixture.status.setLoadingView(false);
    fixture.status.setLoadingView(true);
    EXPECT_EQ(fixture.loadedNotices, 2);
}

TEST(EditorStatus, TheLineTakesTheLargestFontThatFitsAndIsTruncatedAtTheSmallest)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        CGFloat width;
        bool spinner;
        double fontSize;
        CGFloat fieldWidth;
        const char* shown;
    };
    // "⚠️ Audio Component Missing" is 30 bytes: 15 points a point of font size, plus 4 of insets, in whole points.
    // The size is chosen against the room without the field's insets, so a text that just fits is cut at its end: it
    // keeps whole characters before a three-byte ellipsis, 26 bytes of it in the 266 points of "exactly 18 points",
    // 17 in the 114 of "too narrow even for 11".
    const char* whole = VLAUEditorStatusMissingText;
    const char* lastLettersCut = "⚠️ Audio Component Mis…";
    // The room is the container's width less 32, and less another 40 beside the spinner, its 32
    // and a gap of 8. Sizes go in half points from 18 down to 11. At 301.5 the room is 269.5: 18
    // would need 270, so 17.5 is taken with 262.5, and its field of 266.5 rounds up to 267. At 300
    // with the spinner the room is 228, and 15 points need 225.
    const std::vector<Case> cases {
        {"room for 18 points", 400, false, 18, 274, whole},
        {"exactly 18 points", 302, false, 18, 270, lastLettersCut},
        {"half a point less", 301.5, false, 17.5, 267, whole},
        {"13 points", 227, false, 13, 195, lastLettersCut},
        {"too narrow even for 11", 150, false, 11, 118, "⚠️ Audio Comp…"},
        {"no room at all", 20, false, 11, 0, "…"},
        {"beside the spinner", 300, true, 15, 228, lastLettersCut},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        StatusFixture fixture;
        fixture.container->setFrameSize(CGSizeMake(row.width, 300));
        // The spinner has to start while the component still counts as present; after the next
        // assignment a start would end the load instead.
        if (row.spinner)
            fixture.status.startAnimatingSpinner();
        fixture.inputs.validOnDisk = false;
        fixture.status.updateStatusTextView();
        // A spinner already running survives the update that finds the component missing, so the
        // narrower room is what the line is fitted to.
        ASSERT_EQ(fixture.status.isSpinnerShown(), row.spinner);
        EXPECT_EQ(fixture.status.statusTextView()->font().size, row.fontSize);
        EXPECT_EQ(fixture.status.statusTextView()->frame().size.width, row.fieldWidth);
        EXPECT_EQ(fixture.status.statusTextView()->displayedString(), row.shown);
        EXPECT_EQ(fixture.status.statusTextView()->lineBreakMode(), platform::appkit::LineBreakMode::TruncatingTail);
        EXPECT_FALSE(fixture.status.statusTextView()->wraps());
    }
}

TEST(EditorStatus, TheSpinnerRowSitsLowerOverTheGenericEditor)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        bool generic;
        CGFloat rowTop;   // The top of the overlay in which the row is centred.
    };
    for (const Case& row : std::vector<Case> {{"over a custom editor", false, 18}, {"over the generic editor", true, 84}}) {
        SCOPED_TRACE(row.name);
        StatusFixture fixture;
        fixture.inputs.editorView = View::create(CGRectMake(0, 0, 400, 300));
        fixture.inputs.showsGeneric = row.generic;
        fixture.status.startAnimatingSpinner();
        ASSERT_TRUE(fixture.status.isSpinnerShown());
        // The hosted instance restarts while its generic editor stays: spinner and line in one row.
        fixture.inputs.inProcess = false;
        fixture.inputs.hasInvalidated = true;
        // The restarting line shows only without an editor, so the editor is taken away for this
        // one update. Another is put back before the layout, as the row is placed for a container
        // that has one.
        fixture.inputs.editorView = nullptr;
        fixture.status.updateStatusTextView();
        fixture.inputs.editorView = View::create(CGRectMake(0, 0, 400, 300));
        fixture.status.layoutStatusTextView();
        const CGRect status = fixture.status.statusTextView()->frame();
        const CGRect spinner = fixture.status.spinner()->frame();
        // The overlay ends 18 points above the bottom. Its middle is 18 + 264 / 2 = 150 over a
        // custom editor and 84 + 198 / 2 = 183 over the generic one.
        const CGFloat overlayMiddle = row.rowTop + (300 - row.rowTop - 18) / 2;
        EXPECT_NEAR(CGRectGetMidY(status), overlayMiddle, 0.5);
        EXPECT_NEAR(CGRectGetMidY(spinner), CGRectGetMidY(status), 0.5) << "the spinner is centred on the line";
        EXPECT_EQ(status.origin.x, spinner.origin.x + spinner.size.width + 8);
        // Spinner, gap and line are centred as one block about 200, half the container's width, so
        // neither part is centred by itself.
        EXPECT_NEAR((spinner.origin.x + status.origin.x + status.size.width) / 2, 200, 0.5) << "the row is centred";
    }
}

TEST(EditorStatus, TheSpinnerIsGreyByAppearanceAndTakesTheOwnersColourWithTheLine)
{
    platform::testing::World world;
    StatusFixture fixture;
    // The expected clamp holds the same red, green and blue at both ends and lets just the alpha
    // run from 0 to 1; the colour's own alpha is not used.
    auto clamp = [](platform::graphics::Color color) {
        return VLAUColorClamp {{color.red, color.green, color.blue, 0}, {color.red, color.green, color.blue, 1}};
    };
    fixture.status.updateSpinnerColor();
    EXPECT_EQ(fixture.status.spinner()->colorClamp(), clamp(VLAUEditorStatus::kDarkGray)) << "a light window";

    // The appearance is set on the container, so the grey has to follow the view it is shown in.
    // The test asks for the update itself after the change.
    fixture.container->setAppearance(platform::appkit::Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    fixture.status.updateSpinnerColor();
    EXPECT_EQ(fixture.status.spinner()->colorClamp(), clamp(VLAUEditorStatus::kSystemGray)) << "a dark window";

    const platform::graphics::Color red {1, 0, 0, 1};
    // The owner's colour takes effect at once, without a call of updateSpinnerColor(), and goes
    // before the appearance.
    fixture.status.setLoadingSpinnerColor(red);
    EXPECT_EQ(fixture.status.spinner()->colorClamp(), clamp(red));
    EXPECT_EQ(fixture.status.statusTextView()->textColor(), red);
    // No colour lifts the owner's choice. The container is still dark, so the grey that returns is
    // the dark window's and not the first one.
    fixture.status.setLoadingSpinnerColor(std::nullopt);
    EXPECT_EQ(fixture.status.spinner()->colorClamp(), clamp(VLAUEditorStatus::kSystemGray)) << "back to the appearance";
    EXPECT_EQ(fixture.status.spinner()->accessibilityLabel(), "Loading Audio Unit interface");
}
