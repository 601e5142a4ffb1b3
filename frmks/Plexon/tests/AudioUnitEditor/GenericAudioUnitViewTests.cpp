// The generic Audio Unit editor's list: built once the unit has loaded, a row per shown item laid out to the shared
// widths, updated once per turn as the filter changes, the no-matches label, the height kept while filtering and
// the one gliding growth; and what a person sees of it, drawn before and while filtered.
#include "AudioUnitEditorTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "AXAnnounce.h"
#include "PXAudioUnitView.h"
#include "PXGenericAUFilterField.h"
#include "PXGenericAUListRules.h"
#include "PXPopover.h"
#include "QXTextField.h"
#include "VLAUView.h"
#include "platform/AppKit/FieldEditor.h"
#include "PXGenericAUParameterRow.h"
#include "PXTypedEntryFace.h"
#include "PXGenericAudioUnitView.h"
#include "PXNodeUI.h"
#include "PXViewModel.h"
#include "QXObjectFromInfo.h"
#include "QXScroller.h"
#include "QXWindow.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXLabelView.h"
#include "QXModelFilter.h"
#include "QXMotion.h"
#include "QXPopupMenuView.h"
#include "QXScope.h"
#include "QXSliderView.h"
#include "QXEventHook.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/VoiceOverCursor.h"
#include "platform/AppKit/Workspace.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Foundation/testing/ScratchFolder.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::NotificationCenter;

namespace {

using namespace generic_au_testing;

// Builds the flex entry shared by the templates below. Only the right margin can be set, because
// each row lays its parts out from left to right and the gap belongs to the part before it:
// flex(40, 18, 15) is a part 40 by 18 with 15 points before its neighbour.
Value flex(double width, double height, double rightMargin = 0)
{
    return Value(Dictionary {{"sizex", width}, {"sizey", height}, {"margins", Dictionary {{"r", rightMargin}}}});
}

// A text painter for the templates. The caller chooses the horizontal alignment; the vertical one
// is set to one half for each text, so labels of different font sizes still line up within a row.
Value text(double size, const char* colour, double align)
{
    return Value(Dictionary {{"qxClass", "QXStringPainter"}, {"qxFontSize", size}, {"qxFontColor", colour},
        {"qxHAlign", align}, {"qxVAlign", 0.5}});
}

// The rows the host application gives the list, in a small form of their own.
Dictionary hostRowTemplates()
{
    // These 10-point side insets are only where a row starts. The list replaces the left one when
    // it centres the block of columns, adding 18 for a row inside a group, so tests compare with
    // the computed inset and not with this 10.
    const Value row {Dictionary {{"flow", "left"}, {"insets", Dictionary {{"l", 10.0}, {"r", 10.0}}}}};
    // The view name is part of the contract: the tests find this part with vlSubviewWithName. The
    // width of 40 is a starting value that gives way to the shared label width once the list has
    // measured its items.
    const Value label {Dictionary {{"+", "GenericAULabel"}, {"qxViewName", "label"}, {"qxFlex", flex(40, 18, 15)}}};
    // The slider reads and writes its item through "paramValue" and follows the lock through
    // "paramLocked". Its knob colour also matters to the picture tests: the red of #007AFF is 0,
    // which inkRows counts as ink, while the track's #D1D1D6 is 209 or more in each channel and
    // does not count.
    const Value slider {Dictionary {{"qxClass", "QXSliderView"}, {"qxViewName", "slider"}, {"qxValueKey", "paramValue"},
        {"qxLockOnKey", "paramLocked"}, {"axIsIgnored", false}, {"qxFlex", flex(240, 24, 20)},
        {"qxTrackPainter", Dictionary {{"qxFillColor", "#D1D1D6"}, {"qxCornerRadius", 2.0}}},
        {"qxKnobPainter", Dictionary {{"qxFillColor", "#007AFF"}, {"qxCornerRadius", 8.0}}}}};
    // Bound to the text and not to the number, so a readout shows what the item formats, such as "
    // 440 Hertz" with its leading space. Its width of 40 is replaced by the shared readout width,
    // as the label's is.
    const Value readout {Dictionary {{"qxClass", "QXLabelView"}, {"qxViewName", "readout"}, {"qxValueKey", "readoutText"}, {"qxForePainter", text(12, "#1C1C1E", 0)}, {"qxFlex", flex(40, 18, 10)}}};
    // A switch uses the same "paramValue" key as the slider, so both kinds of row write to their
    // item the same way. It has no readout beside it.
    const Value toggle {Dictionary {{"qxClass", "QXSwitchView"}, {"qxViewName", "switch"}, {"qxValueKey", "paramValue"},
        {"qxFlex", flex(32, 18)}, {"qxBackPainter", Dictionary {{"qxFillColor", "#34C759"}, {"qxCornerRadius", 9.0}}}}};
    // Several tests count on these sizes. Heights of 28 for sliders and switches and 30 for group
    // headers go into the list height of 232, and the filter field's 28 with strip insets of 10
    // above and 4 below gives the open strip its 42. There is no pop-up template here, so that row
    // keeps the one loaded before this merge.
    return Dictionary {
        {"GenericAUSliderItem", Dictionary {{"qxClass", "PXGenericAUParameterRow"}, {"qxDefaultItemHeight", 28.0},
                                    {"qxFlex", row}, {"qxChildren", Array {label, slider, readout}}}},
        {"GenericAUSwitchItem", Dictionary {{"qxClass", "PXGenericAUParameterRow"}, {"qxDefaultItemHeight", 28.0},
                                    {"qxFlex", row}, {"qxChildren", Array {label, toggle}}}},
        {"GenericAUFilterField", Dictionary {{"qxClass", "PXGenericAUFilterField"}, {"qxValueKey", "filterText"},
                                     {"qxViewName", "genericAUFilterField"}, {"qxIntrinsicHeight", 28.0},
                                     {"qxStripInsets", Dictionary {{"l", 12.0}, {"t", 10.0}, {"r", 12.0}, {"b", 4.0}}},
                                     {"qxBackPainter", Dictionary {{"qxFillColor", "#E5E5EA"}, {"qxCornerRadius", 6.0}}}}},
        {"GenericAUGroupItem", Dictionary {{"qxClass", "QXButtonView"}, {"qxValueKey", "name"},
                                   {"qxDefaultItemHeight", 30.0}, {"qxContentIndent", 18.0},
                                   {"qxBackPainter", Dictionary {{"qxFillColor", "#E5E5EA"}}},
                                   {"qxForePainter", text(13, "#1C1C1E", 0)}}},
    };
}

// Fixture for the list on its own, made from markup and bound to a node without the surrounding
// editor view. The two fixtures further down derive from it, one adding keyboard focus and the
// other the whole editor view, so a change to its set-up reaches them too.
class GenericAudioUnitViewTest : public GenericAUItemsTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the markup calls below need the world it prepares. An
        // ASSERT that fails in there returns from that function only; the lines here still run,
        // and Google Test then skips the test's body.
        GenericAUItemsTest::SetUp();
        // The framework's markup is loaded before the host's templates are merged. A later merge
        // takes over an entry of the same name, which the typed-entry test also relies on, so
        // swapping these two could let the framework's rows replace the ones whose heights the
        // tests add up.
        PXNodeUI::_loadEditorsMarkup();
        ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(hostRowTemplates())).ok());
        // Lets markup name "PXAudioUnitView" as a class. The editor tests build their view from a
        // dictionary with that name, and vlObjectFromInfo could not make one from it otherwise.
        PXAudioUnitView::registerInfoClass();
        // The recorders keep only their latest entries: each test counts from empty ones.
        AXAnnouncementRecorder::clear();
        // The recorder is reached through static calls and so outlives a test. Starting from none
        // also keeps the index that valueChangesOf is given in step with the entries, as long as a
        // test does not post so many that the oldest are dropped.
        platform::appkit::AccessibilityNotifications::reset();
    }
    // Google Test calls this even after a failed set-up, so the window may not exist yet. It is
    // closed before the base fixture takes down the world in which its views were made.
    void TearDown() override
    {
        if (window)
            window->close();
        GenericAUItemsTest::TearDown();
    }

    // Makes a list from the "GenericAUView" markup, not yet bound to a model. ASSERT cannot be
    // used in a function that returns a value, so a failure is recorded with EXPECT and null comes
    // back; callers must check the result before using it.
    static std::shared_ptr<PXGenericAudioUnitView> makeList()
    {
        auto made = vlObjectFromInfo<PXGenericAudioUnitView>(QXInfo::infoForKey("GenericAUView"), "QXView");
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        return made.ok() ? made.value() : nullptr;
    }

    // What the list shows, in order: items by their label, groups in brackets.
    static std::vector<std::string> shown(const PXGenericAudioUnitView& list)
    {
        // Names are read from the models, so this tells which rows exist and in what order, not
        // what is drawn. The brackets keep a group apart from an item of like name: the test unit
        // has both "[Filter]" and "Filter:". A row whose model is of neither kind is left out.
        std::vector<std::string> names;
        for (const auto& row : list.rows()) {
            if (auto item = std::dynamic_pointer_cast<PXGenericAUParameter>(row.model))
                names.push_back(item->name);
            else if (auto group = std::dynamic_pointer_cast<PXGenericAUGroup>(row.model))
                names.push_back("[" + group->name() + "]");
        }
        return names;
    }

    // Finds the row of a parameter by its identifier, or null when it has none now, as when its
    // group is closed or the filter leaves it out. The pointer goes into the list's own rows, so
    // it must be looked up again after anything that changes them, such as a new filter text or a
    // fold.
    static const QXNewListView::Row* rowOf(const PXGenericAudioUnitView& list, uint32_t id)
    {
        for (const auto& row : list.rows())
            if (auto item = std::dynamic_pointer_cast<PXGenericAUParameter>(row.model); item && item->paramID == id)
                return &row;
        return nullptr;
    }

    // Null unless a test needs one. Whatever is put here gets closed in TearDown; a test that
    // makes further windows has to close them itself.
    std::shared_ptr<platform::appkit::Window> window;
};

// Loading can come after binding. The unit is destroyed before the attach so that the attach finds
// nothing to build from, and the list must then be built by the notice that reload() causes,
// without being attached again.
TEST_F(GenericAudioUnitViewTest, BuiltOnceTheUnitHasLoadedWithARowPerShownItem)
{
    // Attached while the unit is not loaded: nothing yet, then the loaded notice builds it.
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    // loadedNode gives a node whose unit is there already, so it has to be taken away to reach the
    // not-loaded state. The check after it makes sure that the list really starts without a unit.
    node->auInstance()->destroyAudioUnit();
    ASSERT_EQ(node->auInstance()->audioUnit(), nullptr);
    auto list = makeList();
    ASSERT_TRUE(list);
    vlAttachViewsToModel(*list, node);
    EXPECT_FALSE(list->hasMadeView());
    EXPECT_EQ(list->itemsFilter(), nullptr);
    node->auInstance()->reload();
    // The notice arrives through the run loop, so the list is not expected to be built when
    // reload() returns. Waiting for the condition avoids counting turns.
    world.runUntil([&] { return list->hasMadeView(); });
    ASSERT_TRUE(list->itemsFilter());

    // The first group open, the others closed; the read-only meter has no row.
    EXPECT_EQ(shown(*list), (std::vector<std::string> {"Mix:", "[Filter]", "Cutoff:", "Filter:", "Mode:", "Drive:",
                                "[Delay]", "[Output]"}));
    // Rows at the markup's heights (the pop-up's 30, the others' 28, the groups' 30) stacked from the top.
    double y = 0;
    // Each row must begin exactly where the rows above it end, so a gap, an overlap or a wrong
    // order shows at the first row affected. The total left in y then serves as the expected
    // height of the list itself.
    for (const auto& row : list->rows()) {
        EXPECT_EQ(row.view->frame().origin.y, y);
        EXPECT_EQ(row.view->frame().size.width, list->frame().size.width);
        y += row.height;
    }
    // In the order shown: Mix 28, the Filter header 30, Cutoff 28, Filter 28, Mode 30 as a pop-up,
    // Drive 28, then the closed Delay and Output headers at 30 each, 232 together. The rows inside
    // the closed groups add nothing.
    EXPECT_EQ(y, 28 + 30 + 28 + 28 + 30 + 28 + 30 + 30);
    EXPECT_EQ(list->frame().size, CGSizeMake(list->naturalWidth(), y));
    EXPECT_EQ(list->intrinsicContentSize(), CGSizeMake(list->naturalWidth(), y));
    EXPECT_EQ(list->naturalWidth(), list->items()->naturalWidth);
    EXPECT_EQ(list->accessibilityRole(), platform::appkit::kAccessibilityGroupRole);
    EXPECT_FALSE(list->acceptsFirstResponder());
    EXPECT_FALSE(list->mouseDownCanMoveWindow());
}

// The marquee is made by the list but driven through the global event hook. The test walks one
// whole drag: refused before there are sliders, started from a header, followed by one move and
// ended by the release.
TEST_F(GenericAudioUnitViewTest, OnceBuiltADragHandedOverFromAGroupsHeaderSweepsAMarqueeUntilTheRelease)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    node->auInstance()->destroyAudioUnit();
    auto list = makeList();
    ASSERT_TRUE(list);
    vlAttachViewsToModel(*list, node);
    // Called through the host interface, as a header handing over its drag knows the list only as
    // a marquee host.
    QXSliderMarqueeHost& host = *list;
    EXPECT_FALSE(host.makeMarqueeDragger()) << "no sliders to sweep yet";
    node->auInstance()->reload();
    world.runUntil([&] { return list->hasMadeView(); });

    // The drag began on the "Delay" group's header; the marquee takes it from there.
    const QXNewListView::Row* delay = nullptr;
    for (const auto& row : list->rows())
        if (auto group = std::dynamic_pointer_cast<PXGenericAUGroup>(row.model); group && group->name() == "Delay")
            delay = &row;
    ASSERT_TRUE(delay);
    // Taken once the list is built; before that the same call gave null, which a caller has to
    // allow for.
    auto marquee = host.makeMarqueeDragger();
    ASSERT_TRUE(marquee);
    // Five points below the top of the header, which is 30 high, so the press lies within the
    // header and not in the row above it.
    const CGPoint down = CGPointMake(20, delay->view->frame().origin.y + 5);
    const auto mouse = [](platform::appkit::EventType type, CGPoint at) { return platform::appkit::Event::mouseEvent(type, at, 0, 0, 0, 1, 1); };
    marquee->startWithEvent(mouse(platform::appkit::EventType::LeftMouseDown, down), *delay->view);
    // From the start on, the marquee is the registered hook, which is how it gets the events of a
    // drag that began in another view. The lines below hand it those events directly, and it
    // answers true for the ones it uses.
    EXPECT_EQ(QXEventHook::registeredHook(), marquee);
    EXPECT_TRUE(marquee->dispatchEvent(mouse(platform::appkit::EventType::LeftMouseDragged, CGPointMake(30, 10))));
    // The starting point must stay put while the current one follows the pointer, since the two
    // are the opposite corners of the swept rectangle. Here the drag goes upwards, so the current
    // corner lies above the first.
    EXPECT_EQ(marquee->startLocation(), down);
    EXPECT_EQ(marquee->currentLocation(), CGPointMake(30, 10));
    EXPECT_TRUE(marquee->dispatchEvent(mouse(platform::appkit::EventType::LeftMouseUp, CGPointMake(30, 10))));
    // The hook is shared by the whole process. If it stayed registered after the release, later
    // events would still go to a marquee whose drag is over.
    EXPECT_FALSE(QXEventHook::registeredHook()) << "the release ends it";
}

// Entering a window is the second chance to build. It matters for a list that got its model
// without the attach call and so did not try to load then.
TEST_F(GenericAudioUnitViewTest, BuiltOnEnteringAWindowWhenTheAttachFoundNoUnit)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = makeList();
    ASSERT_TRUE(list);
    // Bound without the attach call, as a tree bound before its unit came.
    list->vlHelper().setModel(node);
    EXPECT_FALSE(list->hasMadeView());
    window = platform::appkit::Window::create(CGRectMake(0, 0, 600, 400), platform::appkit::kWindowStyleMaskBorderless);
    window->contentView()->addSubview(list);
    EXPECT_TRUE(list->hasMadeView());
    // The call reports whether it built something, so false here means that the rows made on
    // entering the window are kept and not made a second time.
    EXPECT_FALSE(list->loadGenericControlIfNeeded()) << "built once";
}

// Follows the measured values from the items into the rows: the column widths, the ranges and
// defaults, the choices of the pop-up, and the inset that centres the block.
TEST_F(GenericAudioUnitViewTest, RowsTakeTheSharedWidthsRangesChoicesAndCentreTheirBlock)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = makeList();
    ASSERT_TRUE(list);
    vlAttachViewsToModel(*list, node);
    ASSERT_TRUE(list->hasMadeView());
    const auto& items = *list->items();

    const auto* cutoff = rowOf(*list, 10);
    ASSERT_TRUE(cutoff);
    auto row = std::dynamic_pointer_cast<PXGenericAUParameterRow>(cutoff->view);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->parameter()->paramID, 10u);
    auto label = vlSubviewWithName(*row, "label");
    auto readout = std::dynamic_pointer_cast<QXLabelView>(vlSubviewWithName(*row, "readout"));
    ASSERT_TRUE(label && readout && row->slider());
    // size[0] is the width in the flex style. Style and frame are checked apart, because a style
    // can change without a new layout, and then the label would still stand at the template's 40
    // points.
    EXPECT_EQ(label->vlFlexLayout()->style().size[0].points, items.labelWidth);
    EXPECT_EQ(readout->vlFlexLayout()->style().size[0].points, items.readoutWidth);
    EXPECT_EQ(label->frame().size.width, items.labelWidth) << "laid out to the new width";
    EXPECT_EQ(row->slider()->rangeMin(), 20);
    EXPECT_EQ(row->slider()->rangeMax(), 20000);
    EXPECT_EQ(row->slider()->defaultViewValue(), Value(1000.0));
    // The readout and the slider share one default, 1000 for Cutoff: clicking the readout sets the
    // value that the slider resets to.
    EXPECT_EQ(readout->clickValue(), Value(1000.0));
    EXPECT_EQ(readout->displayValue(), Value(" 1000 Hertz"));

    // The block centred, at least 10 in, the group's indent added; again on every resize.
    const double width = row->frame().size.width;
    // As an example, a row 600 wide with a block of 400 has 200 to spare, so half of it is 100,
    // and the 18 of the group makes 118. With a row of 405 the half would be 2, the minimum of 10
    // takes over, and the inset is 28. The indent is added after the minimum is applied.
    EXPECT_EQ(row->vlFlexLayout()->style().insets.left, std::max(10.0, std::floor((width - items.blockWidth) / 2)) + 18);
    row->setFrameSize(CGSizeMake(width + 200, row->frame().size.height));
    // The minimum of 10 can be left out here: with 200 points more, half of what is spare comes to
    // at least 10 unless the block was over 180 points wider than the old row. The inset is worked
    // out on resizing, with no list update in between.
    EXPECT_EQ(row->vlFlexLayout()->style().insets.left, std::floor((width + 200 - items.blockWidth) / 2) + 18);
    EXPECT_EQ(label->frame().origin.x, row->vlFlexLayout()->style().insets.left);
    const auto* mix = rowOf(*list, 1);
    ASSERT_TRUE(mix);
    // Only the Cutoff row was resized, so the Mix row still has the old width and is compared with
    // that. Both blocks would line up at equal widths but for the group's 18 points.
    EXPECT_EQ(mix->view->vlFlexLayout()->style().insets.left, std::max(10.0, std::floor((width - items.blockWidth) / 2)))
        << "no indent outside a group";

    // The pop-up lists the item's choices under its spoken title; a value shown as its choice.
    const auto* mode = rowOf(*list, 20);
    ASSERT_TRUE(mode);
    auto popup = std::dynamic_pointer_cast<QXPopupMenuView>(vlSubviewWithName(*mode->view, "popupMenu"));
    ASSERT_TRUE(popup);
    // Four entries in the view's own list, taken from the item's choices. The menu's items are a
    // separate list, filled just below.
    ASSERT_EQ(popup->menuItems().size(), 4u);
    EXPECT_EQ(popup->menuItems()[1]->title(), "High pass");
    EXPECT_EQ(popup->accessibilityTitle(), "Mode");
    // Called by hand because no menu opens in this test; AppKit makes this call on a menu's
    // delegate before showing it. The titles are read from the menu itself afterwards, as a person
    // would see them.
    popup->menuNeedsUpdate(*popup->menu());
    ASSERT_EQ(popup->menu()->items().size(), 4u);
    EXPECT_EQ(popup->menu()->items()[0]->title(), "Low pass");
    EXPECT_FALSE(mode->view->mouseDownCanMoveWindow());

    // A value written through the item shows in its row at once.
    auto item = std::dynamic_pointer_cast<PXGenericAUParameter>(cutoff->model);
    // No run loop turn lies between this write and the checks, so the readout and the knob must
    // follow through their bindings directly and not through the list's update on the next turn.
    item->setParamValue(440);
    EXPECT_EQ(readout->displayValue(), Value(" 440 Hertz"));
    EXPECT_EQ(row->slider()->knobValue(), 440);
}

// A filter change only marks the list for an update on the next turn, so several changes in one
// turn cost one rebuild. The test also follows the no-matches label through appearing, staying and
// going.
TEST_F(GenericAudioUnitViewTest, TheFilterUpdatesOnceOnTheNextTurnAndAnnouncesNoMatches)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = makeList();
    ASSERT_TRUE(list);
    vlAttachViewsToModel(*list, node);
    ASSERT_TRUE(list->hasMadeView());
    const auto before = shown(*list);

    list->itemsFilter()->setFilterText("d");
    // Replaces the text set just above before any update has run, so only this one takes effect.
    // Each word may match a different part of the path: "del" finds the group Delay and "fee" its
    // item Feedback, and the other three items of that group drop out.
    list->itemsFilter()->setFilterText("del fee");
    EXPECT_EQ(shown(*list), before) << "not before the next turn";
    world.runUntilIdle();
    // Delay was closed before, yet its matching item shows: a filter reaches into closed groups,
    // and the header stays so that the match can be placed.
    EXPECT_EQ(shown(*list), (std::vector<std::string> {"[Delay]", "Feedback:"}));
    EXPECT_EQ(list->noMatchesView(), nullptr);

    // Counted before the change, so the expectation holds whatever was announced while the list
    // was built.
    const size_t announced = AXAnnouncementRecorder::announcements().size();
    list->itemsFilter()->setFilterText("nothing like it");
    world.runUntilIdle();
    EXPECT_TRUE(shown(*list).empty());
    auto label = list->noMatchesView();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview(), list);
    EXPECT_EQ(label->frame().size, CGSizeMake(list->frame().size.width, 17));
    // Centred in the height kept from before filtering, not in the empty rows: for a list 232
    // high, (232 - 17) / 2 is 107.5, which std::round takes to 108.
    EXPECT_EQ(label->frame().origin.y, std::round((list->frame().size.height - 17) / 2));
    const auto announcements = AXAnnouncementRecorder::announcements();
    ASSERT_EQ(announcements.size(), announced + 1);
    EXPECT_EQ(announcements.back().text, "No Matching Parameters");
    EXPECT_EQ(announcements.back().priority, AXAnnouncementPriorityHigh);
    // Still nothing: the label stays and is not announced again.
    list->itemsFilter()->setFilterText("nothing like it at all");
    world.runUntilIdle();
    // The same object, not just an equal one: replacing the label for each new text would bring
    // the announcement again at every typed letter.
    EXPECT_EQ(list->noMatchesView(), label);
    EXPECT_EQ(AXAnnouncementRecorder::announcements().size(), announced + 1);

    list->itemsFilter()->clearFilterText();
    world.runUntilIdle();
    EXPECT_EQ(list->noMatchesView(), nullptr);
    EXPECT_EQ(label->superview(), nullptr);
    EXPECT_EQ(shown(*list), before);
}

// Two rules about height. While filtering, the list keeps the height it had, so the editor does
// not shrink under the typing; and a growth by opening a group is animated, while a growth from
// the rows' own update is not.
TEST_F(GenericAudioUnitViewTest, FilteringKeepsTheHeightAndAGrowthGlidesOnce)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = makeList();
    ASSERT_TRUE(list);
    vlAttachViewsToModel(*list, node);
    ASSERT_TRUE(list->hasMadeView());
    // Taken before filtering, as this is the height that the floor has to hold.
    const double start = list->frame().size.height;

    list->itemsFilter()->setFilterText("fee");
    world.runUntilIdle();
    // The Delay header and Feedback need only 30 + 28 = 58 points, well under the 232 of the whole
    // list, so the checks after this one show the floor at work and not the height of the rows.
    EXPECT_EQ(list->rows().size(), 2u);
    EXPECT_EQ(list->frame().size.height, start) << "no shrinking while filtering";
    EXPECT_EQ(list->filterHeightFloor(), start);
    EXPECT_EQ(list->intrinsicContentSize().height, start);

    list->itemsFilter()->clearFilterText();
    world.runUntilIdle();
    EXPECT_EQ(list->filterHeightFloor(), 0);
    EXPECT_EQ(list->frame().size.height, start);
    // Expansion chosen while nothing is filtered is kept in the node.
    EXPECT_TRUE(node->genericGroupExpansion().find(std::string_view(node->uid() + "/Filter")));

    // Opening a group grows the list: the frame glides there rather than jumping.
    auto scope = QXScope::scopeForModel(*list->itemsRoot());
    // Opened through the scope by the identifier, the node's uid and the group's name joined with
    // a slash, and not by a click. The list hears of it through the scope and updates on the next
    // turn.
    scope->setExpanded(node->uid() + "/Delay", true);
    world.runUntilIdle();
    // Delay holds four items, Time, Feedback, Sync and Width, at 28 each: 232 + 112 = 344.
    const double grown = start + 4 * 28;
    auto* motion = list->vlHelper().motionIfExists();
    ASSERT_TRUE(motion);
    // The glide's target is read from the motion, because the frame is still on its way. The
    // intrinsic size already gives the final height, so a container can lay itself out for the end
    // of the glide.
    EXPECT_EQ(motion->targetValueForChannel(QXMotion::kHeight), grown);
    EXPECT_EQ(list->intrinsicContentSize().height, grown);
    // A growth outside a filter change (the rows' own update) is set at once.
    list->updateList();
    EXPECT_EQ(list->frame().size.height, grown);
}


// The list in a window, each test's keys sent to the window's first responder.
class GenericAUKeysTest : public GenericAudioUnitViewTest {
protected:
    // The list is attached and built before it enters the window, so the build made on entering a
    // window plays no part in these tests. The window is the fixture's own and is closed by the
    // base TearDown.
    void SetUp() override
    {
        GenericAudioUnitViewTest::SetUp();
        node = loadedNode("aufx.TnTs.gnrc");
        ASSERT_TRUE(node);
        list = makeList();
        ASSERT_TRUE(list);
        vlAttachViewsToModel(*list, node);
        ASSERT_TRUE(list->hasMadeView());
        window = platform::appkit::Window::create(CGRectMake(0, 0, 600, 500), platform::appkit::kWindowStyleMaskBorderless);
        window->contentView()->addSubview(list);
    }

    // Makes a key press by hand. Both character fields get the same text, so it does not matter to
    // a test which of them the code under test reads, even when a modifier is given.
    static platform::appkit::Event key(uint16_t code, const char* characters, platform::appkit::EventModifierFlags flags = 0)
    {
        platform::appkit::Event event {};
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        event.modifierFlags = flags;
        return event;
    }
    // Goes to whatever holds the focus and not to the row directly. The focus must therefore be
    // set first, and a key reaches the row by the way a real one takes, through the slider inside
    // it.
    void press(const platform::appkit::Event& event) { window->firstResponder()->keyDown(event); }
    void press(std::initializer_list<const char*> digits)
    {
        // The key code is 18 for each of them, whatever the character. Typing "4", "4", "0" still
        // gives "440", so the entry is read from the characters and not from the code.
        for (const char* digit : digits)
            press(key(18, digit));
    }
    // Null when the parameter has no row now, or a row of another class. The pointer it returns is
    // shared, so the row view stays alive even if the list lets go of it.
    std::shared_ptr<PXGenericAUParameterRow> row(uint32_t id) const
    {
        const auto* found = rowOf(*list, id);
        return found ? std::dynamic_pointer_cast<PXGenericAUParameterRow>(found->view) : nullptr;
    }
    size_t valueChangesOf(const std::shared_ptr<platform::appkit::View>& view, size_t since = 0) const
    {
        // Counts the value changes posted for one view from the index "since" on. Pass the number
        // of notifications posted so far to leave out earlier ones, such as those that moving the
        // focus may cause. Each comparison gives true or false and adds 1 or 0.
        size_t count = 0;
        const auto posted = platform::appkit::AccessibilityNotifications::posted();
        for (size_t i = since; i < posted.size(); ++i)
            count += posted[i].name == platform::appkit::kAccessibilityValueChangedNotification
                && posted[i].element.viewElement() == view;
        return count;
    }

    std::shared_ptr<PXAudioUnitNode> node;
    std::shared_ptr<PXGenericAudioUnitView> list;
};

// Keys are divided between a focused slider and its row: digits start an entry that the row owns,
// Return applies it, Escape drops it, and the rest stays with the slider.
TEST_F(GenericAUKeysTest, ANumberTypedIntoTheFocusedSliderIsTheRowsUntilReturn)
{
    auto cutoff = row(10);
    ASSERT_TRUE(cutoff);
    auto slider = cutoff->slider();
    ASSERT_TRUE(window->makeFirstResponder(slider));
    ASSERT_EQ(cutoff->focusedSlider(), slider);
    auto item = cutoff->parameter();
    // Counted after the focus has moved, so that only the typing and Return fall into the count
    // checked below.
    const auto posted = platform::appkit::AccessibilityNotifications::posted().size();

    // A letter is the slider's, digits the row's; the arrows still step the slider.
    EXPECT_FALSE(cutoff->claimsTypedKey(key(0, "a")));
    press({"4", "4", "0"});
    ASSERT_TRUE(item->typingFace());
    EXPECT_EQ(item->typingFace()->textViewValue(), "440");
    EXPECT_EQ(item->readoutText(), " 440 Hertz");
    // The readout already shows 440 while the unit still holds its default of 1000: the typed text
    // changes the display only, and half-typed numbers such as 4 or 44 do not reach the sound.
    EXPECT_EQ(node->auInstance()->valueForParameter(10), 1000) << "nothing applied before Return";

    press(key(36, "\r"));
    EXPECT_EQ(item->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(10), 440);
    // One notification for the whole entry, not one per digit, or a screen reader would speak each
    // step.
    EXPECT_EQ(valueChangesOf(slider, posted), 1u);
    EXPECT_FALSE(cutoff->claimsTypedKey(key(36, "\r"))) << "Return without an entry is the slider's";

    // Escape drops an entry; a locked node claims nothing.
    press({"9"});
    press(key(53, "\x1b"));
    EXPECT_EQ(item->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(10), 440);
    node->setIsLocked(true);
    // The lock reaches the rows with this update, and the row then no longer counts its slider as
    // focused. That is why it claims no digit, although the window's first responder has not been
    // changed.
    list->vlUpdate();
    EXPECT_EQ(cutoff->focusedSlider(), nullptr);
    EXPECT_FALSE(cutoff->claimsTypedKey(key(18, "1")));
    node->setIsLocked(false);
}

// A face another markup may name in place of the framework's.
class MarkedEntryFace : public PXTypedEntryFace {
public:
    // Matches the name registered in the test below. Nothing else differs from the base class, so
    // the type alone shows which class the markup chose.
    std::string className() const override { return "MarkedEntryFace"; }
};

// The face is made anew from the "GenericAUTypedEntryFace" markup for each entry. Every entry is
// therefore ended before the markup is changed, as an open one would keep the face it began with.
TEST_F(GenericAUKeysTest, TheEntryIsTheFaceTheMarkupMakes)
{
    auto cutoff = row(10);
    ASSERT_TRUE(cutoff);
    ASSERT_TRUE(window->makeFirstResponder(cutoff->slider()));
    auto item = cutoff->parameter();
    press({"4"});
    ASSERT_TRUE(item->typingFace());
    ASSERT_TRUE(QXInfo::infoForKey("GenericAUTypedEntryFace"));
    // Compares the info object as well, which tells a face made from markup from a plain one: the
    // plain face further down has none.
    EXPECT_EQ(item->typingFace()->info(), QXInfo::infoForKey("GenericAUTypedEntryFace")) << "the framework's own markup";
    EXPECT_EQ(item->typingFace()->model(), item);
    press(key(53, "\x1b"));

    // Markup naming another face class: the next entry is one of those, typed into as any.
    QXRegisterInfoClass("MarkedEntryFace", [] { return std::make_shared<MarkedEntryFace>(); });
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"GenericAUTypedEntryFace", Dictionary {{"qxClass", "MarkedEntryFace"}}}})).ok());
    // 500 lies within Cutoff's range of 20 to 20000, so it is taken when Return is pressed and
    // shows that a face of another class still passes its number on.
    press({"5", "0", "0"});
    EXPECT_TRUE(std::dynamic_pointer_cast<MarkedEntryFace>(item->typingFace()));
    press(key(36, "\r"));
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(10), 500);
    // Markup that makes no face leaves the plain one.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"GenericAUTypedEntryFace", Dictionary {{"qxClass", "QXLabelView"}}}})).ok());
    // A label is a view but no typed entry face, so the row falls back to a plain face and typing
    // goes on working.
    press({"6"});
    ASSERT_TRUE(item->typingFace());
    EXPECT_FALSE(std::dynamic_pointer_cast<MarkedEntryFace>(item->typingFace()));
    EXPECT_EQ(item->typingFace()->info(), nullptr);
    press(key(53, "\x1b"));
    // The markup table is reached through static calls and outlasts this test, so the entry names
    // the framework's class again for whatever runs after it.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"GenericAUTypedEntryFace", Dictionary {{"qxClass", "PXTypedEntryFace"}}}})).ok());
}

// Besides Return and Escape, an entry can end by losing the focus or the window. What then happens
// depends on the text: a complete number is applied, an incomplete one is dropped.
TEST_F(GenericAUKeysTest, TheEntryEndsWhenTheFocusLeavesOrTheRowItsWindow)
{
    auto cutoff = row(10);
    ASSERT_TRUE(cutoff);
    ASSERT_TRUE(window->makeFirstResponder(cutoff->slider()));
    press({"5", "0", "0"});
    // Another control takes the focus: a complete number is applied.
    auto drive = row(18);   // 0 to 12 dB.
    ASSERT_TRUE(drive);
    // Moving the focus is the only trigger here, as no Return is sent. 500 must be in the unit by
    // the time makeFirstResponder returns.
    ASSERT_TRUE(window->makeFirstResponder(drive->slider()));
    EXPECT_EQ(cutoff->parameter()->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(10), 500);

    // Leaving the window with an incomplete one drops it.
    press({"."});
    // A lone decimal point opens an entry but is no number yet. Making sure that it is open keeps
    // the check after the removal from passing merely because nothing had been typed.
    ASSERT_TRUE(drive->parameter()->typingFace());
    list->removeFromSuperview();
    EXPECT_EQ(drive->parameter()->typingFace(), nullptr);
    EXPECT_FLOAT_EQ(node->auInstance()->valueForParameter(18), 0);
}

// With a range of 0 to 24, "2" and "24" are accepted, but a further "0" would make 240. That key
// alone is refused: one beep, the text stays "24" and the entry stays open.
TEST_F(GenericAUKeysTest, ARefusedKeyBeeps)
{
    auto gain = row(11);   // 0 to 24 dB.
    ASSERT_TRUE(gain);
    ASSERT_TRUE(window->makeFirstResponder(gain->slider()));
    const size_t beeps = platform::appkit::Sound::beepCount();
    press({"2", "4", "0"});
    EXPECT_EQ(platform::appkit::Sound::beepCount(), beeps + 1);
    EXPECT_EQ(gain->parameter()->typingFace()->textViewValue(), "24");
    // An entry left open keeps its face and its parameter holding each other past the editor's end.
    press(key(53, "\x1b"));   // Escape
    EXPECT_EQ(gain->parameter()->typingFace(), nullptr);
}

// Sends the arrows to the list itself and watches both the scope and the posted notifications,
// since a fold that changes nothing must stay silent.
TEST_F(GenericAUKeysTest, ArrowsFoldTheFocusedGroupAndAreUsedUpEitherWay)
{
    // A lambda called on the spot, so that the search can stop at the first match and give null
    // when there is none.
    const auto* delay = [&]() -> const QXNewListView::Row* {
        for (const auto& each : list->rows())
            if (auto group = std::dynamic_pointer_cast<PXGenericAUGroup>(each.model); group && group->name() == "Delay")
                return &each;
        return nullptr;
    }();
    ASSERT_TRUE(delay);
    // A shared copy of the header view. Opening the group changes the rows, after which the row
    // pointer found above must not be used any more; the view is still needed for counting its
    // notifications.
    auto header = delay->view;
    ASSERT_TRUE(window->makeFirstResponder(header));
    EXPECT_EQ(list->focusedGroup(), delay->model);
    auto scope = QXScope::scopeForModel(*list->itemsRoot());
    const std::string uid = node->uid() + "/Delay";

    size_t posted = platform::appkit::AccessibilityNotifications::posted().size();
    list->keyDown(key(PXGenericAUListRules::kRightArrowKeyCode, ""));
    EXPECT_TRUE(scope->isExpanded(uid));
    // Posted for the header, so that VoiceOver speaks the new state of the group while the focus
    // stays on it.
    EXPECT_EQ(valueChangesOf(header, posted), 1u);
    // Again: no change, nothing posted, and the key still does not go on.
    posted = platform::appkit::AccessibilityNotifications::posted().size();
    list->keyDown(key(PXGenericAUListRules::kRightArrowKeyCode, ""));
    EXPECT_EQ(valueChangesOf(header, posted), 0u);
    list->keyDown(key(PXGenericAUListRules::kLeftArrowKeyCode, ""));
    EXPECT_FALSE(scope->isExpanded(uid));
    // Shift passes the key on: the group stays as it is.
    list->keyDown(key(PXGenericAUListRules::kRightArrowKeyCode, "", platform::appkit::kEventModifierFlagShift));
    EXPECT_FALSE(scope->isExpanded(uid));
    // A row's slider holds no group.
    ASSERT_TRUE(window->makeFirstResponder(row(1)->slider()));
    EXPECT_EQ(list->focusedGroup(), nullptr);
}

// The list offers its rows' elements to accessibility as its own children, and they must name the
// list as their parent, or a screen reader could go down into them but not back up.
TEST_F(GenericAUKeysTest, AccessibilityChildrenLeaveOutHiddenAndIgnoredRows)
{
    auto children = list->accessibilityChildren();
    ASSERT_TRUE(children);
    const size_t all = children->size();
    ASSERT_GT(all, 0u);
    for (const auto& child : *children)
        EXPECT_EQ(child->accessibilityParent(), list->accessibilityObjectPointer());
    // Two ways of being out of sight: one row is hidden, the other stays in place with an alpha of
    // 0. Neither changes the list's rows, so the children have to be worked out afresh on asking.
    row(10)->setHidden(true);
    row(11)->setAlphaValue(0);
    EXPECT_LT(list->accessibilityChildren()->size(), all);
    EXPECT_FALSE(list->acceptsFirstResponder());
    EXPECT_FALSE(list->canBecomeKeyView());
}

// A focused row is scrolled into sight unless the run loop is in its tracking mode, where moving
// the list would pull the content from under the pointer.
TEST_F(GenericAUKeysTest, TheVoiceOverFocusIsScrolledIntoViewExceptWhileTracking)
{
    using platform::appkit::VoiceOverCursor;
    using platform::dispatch::RunLoop;
    // The list in a short scroll view, its last rows out of sight.
    list->removeFromSuperview();
    // Only 60 points high, against 232 for the list. The last row ends at 232, so bringing it into
    // sight takes a scroll of about 172 points, far more than a rounding difference.
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(0, 0, 600, 60));
    scroll->setDocumentView(list);
    window->contentView()->addSubview(scroll);
    const auto& rows = list->rows();
    ASSERT_GE(rows.size(), 3u);
    auto last = rows.back().view;
    // A second target near the end, used while tracking: the cursor already stands on the last row
    // by then, so moving to that one again would not be a change.
    auto beforeLast = rows[rows.size() - 2].view;
    auto& workspace = platform::appkit::Workspace::shared();
    // The cursor, like the workspace, is shared by all tests, so it is cleared here before use and
    // again at the end.
    VoiceOverCursor::reset();

    // Without VoiceOver the cursor does not move; with it, the focused row is brought into sight.
    EXPECT_FALSE(VoiceOverCursor::moveTo(last->accessibilityObjectPointer()));
    EXPECT_EQ(scroll->contentView()->bounds().origin.y, 0);
    workspace.postVoiceOverEnabled(true);
    ASSERT_TRUE(VoiceOverCursor::moveTo(last->accessibilityObjectPointer()));
    EXPECT_GT(scroll->contentView()->bounds().origin.y, 0);
    // The lower edge of the row must not lie below the visible part; the half point allows for
    // rounding the scroll position.
    EXPECT_LE(CGRectGetMaxY(last->frame()), CGRectGetMaxY(scroll->contentView()->bounds()) + 0.5);

    // While a press is tracked (the run loop in its tracking mode) the list stays where it is.
    scroll->contentView()->scrollToPoint(CGPointZero);
    bool moved = false;
    // Queued for the tracking mode only, so the block runs in the next line's pass and finds the
    // loop in that mode. Calling moveTo directly would run it outside tracking and scroll.
    RunLoop::main().perform([&] { moved = VoiceOverCursor::moveTo(beforeLast->accessibilityObjectPointer()); },
        RunLoop::kEventTrackingMode);
    // The limit is the present moment, so the pass takes what is ready and does not wait. It has
    // to run before "moved" goes out of scope, since the block holds a reference to it.
    RunLoop::main().runInMode(RunLoop::kEventTrackingMode, platform::dispatch::MonotonicClock::now(), true);
    // Makes sure that the block ran and the cursor moved. Without this, an offset of 0 would also
    // be found if nothing had happened at all.
    ASSERT_TRUE(moved);
    EXPECT_EQ(scroll->contentView()->bounds().origin.y, 0) << "not while tracking";
    // Out of tracking, the next move is followed again.
    ASSERT_TRUE(VoiceOverCursor::moveTo(last->accessibilityObjectPointer()));
    EXPECT_GT(scroll->contentView()->bounds().origin.y, 0);
    workspace.postVoiceOverEnabled(false);
    VoiceOverCursor::reset();
}

// Whether a row counts for accessibility is decided by its markup. Two lists of the same node are
// compared, one built with the mark and one without, so the mark is the only difference.
TEST_F(GenericAUKeysTest, ARowItsMarkupIgnoresGivesNoAccessibilityChildren)
{
    // The slider rows' markup marked ignored: a list built from it leaves "Cutoff" out, the pop-up beside it not.
    Dictionary rows = hostRowTemplates();
    // A copy of the template, as the whole entry is merged again with the flag added. The lambda
    // below changes this copy and can therefore be called with true and later with false.
    auto sliderRow = *rows.find("GenericAUSliderItem")->dictionary();
    auto markIgnored = [&](bool ignored) {
        sliderRow.set("axIsIgnored", ignored);
        ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {{"GenericAUSliderItem", Value(sliderRow)}})).ok());
    };
    // Comes before the list is made, because rows take their markup when they are built; a list
    // that already exists would not show the change.
    markIgnored(true);
    auto ignoring = makeList();
    ASSERT_TRUE(ignoring);
    vlAttachViewsToModel(*ignoring, node);
    window->contentView()->addSubview(ignoring);

    // Counts the accessibility children that belong to one parameter's row. The row must exist in
    // the list either way, so a count of 0 means that its elements are left out and not that the
    // row is gone.
    auto inside = [](const QXNewListView& in, uint32_t id) {
        const auto* row = rowOf(static_cast<const PXGenericAudioUnitView&>(in), id);
        EXPECT_TRUE(row && row->view) << id;
        size_t count = 0;
        const auto children = in.accessibilityChildren();
        // The list may answer with no array at all, which is treated here as an empty one.
        for (const auto& element : children ? *children : platform::appkit::AccessibilityElements {}) {
            auto view = std::dynamic_pointer_cast<platform::appkit::View>(element);
            // An element may be a cell and not a view, as with AppKit controls that leave
            // accessibility to their cell. Its control view then stands in for it, so that the
            // test of ancestry below works for both kinds.
            if (auto* cell = dynamic_cast<platform::appkit::Cell*>(element.get()); !view && cell)
                view = cell->controlView();
            count += row && view && (view == row->view || view->isDescendantOf(*row->view));
        }
        return count;
    };
    EXPECT_EQ(inside(*ignoring, 10), 0u);
    EXPECT_GT(inside(*ignoring, 20), 0u) << "the pop-up row beside it still counts";
    // The mark is taken back before the second list is built, which also leaves the shared markup
    // table without it for later tests.
    markIgnored(false);
    auto plain = makeList();
    ASSERT_TRUE(plain);
    vlAttachViewsToModel(*plain, node);
    window->contentView()->addSubview(plain);
    EXPECT_GT(inside(*plain, 10), 0u) << "the same row without the mark";
}


// The editor view of an Audio Unit node preferring the generic list, in a window, its container loaded.
class AudioUnitViewTest : public GenericAudioUnitViewTest {
protected:
    // The preference is set before the attach, which is when the view makes its container, and the
    // view is in an ordered-in window by then. settle() comes last, because the generic list
    // appears only after the container has loaded.
    void SetUp() override
    {
        GenericAudioUnitViewTest::SetUp();
        node = loadedNode("aufx.TnTs.gnrc");
        ASSERT_TRUE(node);
        node->setPreferGenericUI(true);
        window = platform::appkit::Window::create(CGRectMake(0, 0, 700, 600), platform::appkit::kWindowStyleMaskBorderless);
        window->orderFront();
        view = makeView();
        ASSERT_TRUE(view);
        window->contentView()->addSubview(view);
        vlAttachViewsToModel(*view, node);
        settle();
    }
    void TearDown() override
    {
        // Dropped before the base closes the window. Turning VoiceOver off here covers a test that
        // stopped at a failed ASSERT before it could do so itself, as the workspace is shared.
        view.reset();
        platform::appkit::Workspace::shared().postVoiceOverEnabled(false);
        GenericAudioUnitViewTest::TearDown();
    }

    // An editor view from the smallest markup, with no scrollers described, at 600 by 400. The 400
    // is the height from which the strip's share is taken in the frame test: 400 - 42 leaves 358
    // for the editor. Returns null on failure, with the reason recorded.
    static std::shared_ptr<PXAudioUnitView> makeView()
    {
        auto made = vlObjectFromInfo<PXAudioUnitView>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"qxClass", "PXAudioUnitView"}})), "QXView");
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        if (made.ok())
            made.value()->setFrame(CGRectMake(0, 0, 600, 400));
        return made.ok() ? made.value() : nullptr;
    }
    // The container's editor loaded: the generic list when it shows.
    void settle()
    {
        // Gives up after five seconds without failing by itself, so tests that need the list still
        // check genericView().
        world.advanceUntil([&] { return view->genericView() != nullptr; }, std::chrono::seconds(5));
        world.runUntilIdle();
    }
    static platform::appkit::Event key(uint16_t code, const char* characters, platform::appkit::EventModifierFlags flags = 0)
    {
        platform::appkit::Event event {};
        event.type = platform::appkit::EventType::KeyDown;
        event.keyCode = code;
        event.characters = characters;
        event.charactersIgnoringModifiers = characters;
        event.modifierFlags = flags;
        return event;
    }
    // Built from both the character and the Command flag; the test of Find shows that adding Shift
    // makes it another shortcut, which the view lets pass.
    static platform::appkit::Event commandF() { return key(3, "f", platform::appkit::kEventModifierFlagCommand); }
    static platform::appkit::Event escape() { return key(PXAudioUnitViewRules::kEscapeKeyCode, "\x1b"); }

    std::shared_ptr<PXAudioUnitNode> node;
    std::shared_ptr<PXAudioUnitView> view;
};

// The view must cope with a model whose node is gone. It then sets up neither a container nor a
// strip and lets Command-F go on to others.
TEST_F(AudioUnitViewTest, NothingIsSetUpWithoutAnInstance)
{
    // A model of a node that has gone: no node, so no instance.
    auto gone = makeNode<PXAudioUnitNode>("aufx.TnTs.gnrc");
    ASSERT_TRUE(gone);
    auto settings = PXViewModel::initWithView(std::make_shared<QXView>(), gone);
    gone.reset();
    // Shows that the settings model does not keep its node alive, which is what makes this state
    // possible.
    ASSERT_EQ(settings->node(), nullptr);
    auto bare = makeView();
    ASSERT_TRUE(bare);
    vlAttachViewsToModel(*bare, settings);
    EXPECT_EQ(bare->audioUnitNode(), nullptr);
    EXPECT_EQ(bare->remoteView(), nullptr);
    EXPECT_EQ(bare->filterStrip(), nullptr);
    EXPECT_FALSE(bare->performKeyEquivalent(commandF()));
    // The settings model and its view hold each other until the view is detached, as the node does when it goes.
    settings->detachView();
}

// A model of the wrong kind is a programming error and ends the process, unlike the vanished node
// above, which is accepted quietly.
TEST_F(AudioUnitViewTest, AModelOrNodeOfAnotherKindIsABrokenInvariant)
{
    // In this style Google Test starts the test program again for each death check and runs the
    // test up to that statement, so the child does not inherit threads in an unknown state from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The settings model of the node stands for it, as the popover's does.
    auto settings = PXViewModel::initWithView(std::make_shared<QXView>(), node);
    auto other = makeView();
    ASSERT_TRUE(other);
    vlAttachViewsToModel(*other, settings);
    EXPECT_EQ(other->audioUnitNode(), node);

    // The text is a regular expression matched against the error output, hence the escaped
    // brackets around the class name.
    EXPECT_DEATH(vlAttachViewsToModel(*makeView(), std::make_shared<QXModelTree>()), "model \\(QXModelTree\\) answers no node");
    auto volume = makeNode<PXNode>("com.velmora.Volume");
    ASSERT_TRUE(volume);
    EXPECT_DEATH(vlAttachViewsToModel(*makeView(), PXViewModel::initWithView(std::make_shared<QXView>(), volume)),
        "node is not an Audio Unit node");
    settings->detachView();
}

// A scroller the markup can name.
class MarkupScroller : public QXScroller, public QXInfoReceiving {
public:
    std::string className() const override { return "MarkupScroller"; }
    // Keeps the markup it was made from, so the test can tell by the view name which description
    // led to which scroller.
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override
    {
        given = info;
        return {};
    }
    std::shared_ptr<QXInfo> given;
};

// Checks that the two descriptions are not swapped or shared: each scroller has to carry the view
// name from its own entry.
TEST_F(AudioUnitViewTest, TheScrollersTheInfoDescribesGoToTheListsScrollView)
{
    QXRegisterInfoClass("MarkupScroller", [] { return std::make_shared<MarkupScroller>(); });
    // Scrollers are described in the editor view's info but belong to the scroll view inside the
    // container, which does not exist until the attach. The view has to hold on to the
    // descriptions until then.
    auto made = vlObjectFromInfo<PXAudioUnitView>(QXInfo::infoWithDictionary(Value(Dictionary {{"qxClass", "PXAudioUnitView"},
                                                      {"qxVScrollbar", Dictionary {{"qxClass", "MarkupScroller"}, {"qxViewName", "v"}}},
                                                      {"qxHScrollbar", Dictionary {{"qxClass", "MarkupScroller"}, {"qxViewName", "h"}}}})),
        "QXView");
    ASSERT_TRUE(made.ok());
    auto scrolled = made.value();
    vlAttachViewsToModel(*scrolled, node);
    ASSERT_TRUE(scrolled->remoteView());
    const auto& scroll = scrolled->remoteView()->genericScrollView();
    ASSERT_TRUE(scroll);
    auto vertical = std::dynamic_pointer_cast<MarkupScroller>(scroll->verticalScroller());
    auto horizontal = std::dynamic_pointer_cast<MarkupScroller>(scroll->horizontalScroller());
    ASSERT_TRUE(vertical && horizontal);
    EXPECT_NE(vertical, horizontal);
    EXPECT_EQ(vertical->given->stringForKey("qxViewName"), "v");
    EXPECT_EQ(horizontal->given->stringForKey("qxViewName"), "h");

    // Without them, and with one whose class makes no scroller, the scroll view keeps its own.
    const auto& plain = view->remoteView()->genericScrollView();
    ASSERT_TRUE(plain && plain->verticalScroller());
    EXPECT_FALSE(std::dynamic_pointer_cast<MarkupScroller>(plain->verticalScroller()));
    auto wrong = vlObjectFromInfo<PXAudioUnitView>(QXInfo::infoWithDictionary(Value(Dictionary {
                                                       {"qxClass", "PXAudioUnitView"}, {"qxVScrollbar", Dictionary {{"qxClass", "QXLabelView"}}}})),
        "QXView");
    ASSERT_TRUE(wrong.ok());
    vlAttachViewsToModel(*wrong.value(), node);
    ASSERT_TRUE(wrong.value()->remoteView());
    const auto& kept = wrong.value()->remoteView()->genericScrollView()->verticalScroller();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(std::dynamic_pointer_cast<MarkupScroller>(kept));
}

// Attaching again, even to the same node, replaces the container. Whoever keeps a pointer to
// remoteView() or to the list inside it must fetch it again afterwards.
TEST_F(AudioUnitViewTest, EachAttachMakesANewContainerShowingTheGenericList)
{
    auto first = view->remoteView();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), view);
    ASSERT_TRUE(view->genericView());
    EXPECT_TRUE(first->preferGeneric());
    auto styles = view->vlHelper().styles();
    EXPECT_NE(std::find(styles.begin(), styles.end(), "generic"), styles.end());
    // The strip above, the container below it, neither a markup child.
    ASSERT_TRUE(view->filterStrip());
    // A closed strip exists but takes no room, so the container starts at the very top.
    EXPECT_EQ(view->stripHeight(), 0);
    EXPECT_EQ(first->frame().origin.y, 0);
    // Strip and container are plain subviews. Were they markup children, code that walks
    // vlChildren() would come upon views that no markup describes.
    EXPECT_TRUE(view->vlChildren().empty());

    vlAttachViewsToModel(*view, node);
    settle();
    ASSERT_TRUE(view->remoteView());
    EXPECT_NE(view->remoteView(), first);
    // The old container must be out of the view tree, or two editors would lie on top of each
    // other.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_TRUE(view->genericView());

    // The size follows the container once it is laid out, never from a side under 40.
    ASSERT_TRUE(view->specifiedSize());
    EXPECT_GE(view->specifiedSize()->width, 40);
    EXPECT_GE(view->specifiedSize()->height, 40);
    EXPECT_EQ(view->intrinsicContentSize(), *view->specifiedSize());

    // The node's lock reaches the container.
    node->setIsLocked(true);
    // As with the rows, a lock is passed on by an update and not by the setter alone.
    view->vlUpdate();
    EXPECT_TRUE(view->remoteView()->isLocked());
    node->setIsLocked(false);
}

// The menu item and the shortcut have to agree: both work while a generic list shows and both are
// refused while there is none.
TEST_F(AudioUnitViewTest, FindOpensTheFilterOnlyWhileTheGenericListShows)
{
    const platform::appkit::MenuItem find {"Find…", PXAudioUnitView::kFindPanelAction, "f"};
    EXPECT_TRUE(view->validateMenuItem(find));
    EXPECT_TRUE(view->performKeyEquivalent(commandF()));
    ASSERT_TRUE(view->filterField());
    EXPECT_TRUE(view->hasKeyMonitor());
    EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<platform::appkit::Responder>(view->filterField()));
    EXPECT_FALSE(view->performKeyEquivalent(key(3, "f", platform::appkit::kEventModifierFlagCommand | platform::appkit::kEventModifierFlagShift)));

    // Another container, still loading: no list, so Find is off and Command-F passes.
    vlAttachViewsToModel(*view, node);
    EXPECT_EQ(view->filterField(), nullptr) << "closed with the old list";
    EXPECT_FALSE(view->hasKeyMonitor());
    // Only checked if the new container is still loading, since the rule is about a view without a
    // list. If the list is there already, Find is rightly available.
    if (!view->genericView()) {
        EXPECT_FALSE(view->validateMenuItem(find));
        EXPECT_FALSE(view->performKeyEquivalent(commandF()));
    }
}

// Follows one opening by the clock and samples it halfway and at the end, looking at height, alpha
// and position together.
TEST_F(AudioUnitViewTest, TheStripEasesOpenOnDevicePixelsAndTheFieldFadesIn)
{
    ASSERT_TRUE(view->performKeyEquivalent(commandF()));
    const auto metrics = view->filterMetrics();
    // The filter field's height of 28 plus the insets from its markup, 10 above and 4 below.
    ASSERT_EQ(metrics.fullHeight(), 42);
    EXPECT_TRUE(view->isAnimatingStrip());
    auto field = view->filterField();
    ASSERT_TRUE(field);
    world.advance(std::chrono::milliseconds(17));   // the first frame only starts the clock
    world.advance(std::chrono::milliseconds(100));
    const double scale = window->backingScaleFactor() > 0 ? window->backingScaleFactor() : 2;
    const double half = view->stripHeight();
    // At half the time a cubic ease-out has covered 1 - 0.5 × 0.5 × 0.5 = 0.875 of the way, 36.75
    // of 42 points. The tolerance takes in the rounding to device pixels and a frame's difference
    // in time.
    EXPECT_NEAR(half, 42 * 0.875, 2.5) << "most of the way at half the time";
    // At a scale of 2, a height of 36.5 is 73 pixels and passes, while 36.75 would be 73.5 and
    // blur the strip's edge.
    EXPECT_EQ(half * scale, std::round(half * scale)) << "on a device pixel";
    EXPECT_GT(field->alphaValue(), 0);
    EXPECT_LT(field->alphaValue(), 1);
    EXPECT_LT(field->frame().origin.y, metrics.insets.top) << "sliding down from above";
    world.advance(std::chrono::milliseconds(200));
    EXPECT_FALSE(view->isAnimatingStrip());
    EXPECT_EQ(view->stripHeight(), 42);
    EXPECT_EQ(field->alphaValue(), 1);
    EXPECT_EQ(field->frame().origin.y, metrics.insets.top);
    EXPECT_EQ(field->frame().origin.x, metrics.insets.left);
    // The container is moved down by the strip's full height, so the field does not cover the
    // first rows.
    EXPECT_EQ(view->remoteView()->frame().origin.y, 42) << "the editor below the strip";
}

// A markup window that notes the strip's height at each end of an event pass, and the editor's height then.
class PassCountingWindow : public QXWindow {
public:
    using QXWindow::QXWindow;
    void performEndOfEventPass() override
    {
        // The base class does its work first, so the values noted below are those that stand once
        // the pass is finished.
        QXWindow::performEndOfEventPass();
        if (auto editor = watched.lock())
            passes.push_back({editor->stripHeight(), editor->remoteView()->frame().size.height});
    }
    std::weak_ptr<PXAudioUnitView> watched;
    std::vector<std::pair<double, double>> passes;
};

// Strip and editor have to move in the same frame. If the container were laid out a pass later,
// the two would overlap or part for one frame.
TEST_F(AudioUnitViewTest, EachFrameOfTheStripLaysTheWindowOutAndEndsItsEventPass)
{
    auto markup = platform::appkit::Window::create<PassCountingWindow>(CGRectMake(0, 0, 700, 600), platform::appkit::kWindowStyleMaskBorderless);
    markup->orderFront();
    // Adding the view here takes it out of the fixture's window, so from now on its frames end the
    // passes of this window.
    markup->contentView()->addSubview(view);
    markup->watched = view;
    const double height = view->frame().size.height;
    ASSERT_TRUE(view->performKeyEquivalent(commandF()));
    int frames = 0;
    // The limit of 30 frames of 17 milliseconds, about half a second, ends the loop if the
    // animation does not stop; the check after it then fails in place of an endless run.
    while (view->isAnimatingStrip() && frames < 30) {
        world.advance(std::chrono::milliseconds(17));
        ++frames;
    }
    ASSERT_FALSE(view->isAnimatingStrip());
    // A pass at every frame, the editor already below the strip's height of that frame.
    ASSERT_GE(markup->passes.size(), 6u);
    // At most one pass for each frame, so the animation does not trigger extra layouts.
    EXPECT_LE(int(markup->passes.size()), frames);
    // Heights may repeat but not go back: near the end of the easing, two frames can round to the
    // same device pixel.
    for (size_t i = 1; i < markup->passes.size(); ++i)
        EXPECT_GE(markup->passes[i].first, markup->passes[i - 1].first);
    // The two always fill the view between them: 400 at the start, and 358 for the editor once the
    // strip has reached 42.
    for (const auto& [strip, editor] : markup->passes)
        EXPECT_EQ(editor, height - strip) << strip;
    EXPECT_EQ(markup->passes.back().first, 42);
    EXPECT_EQ(view->filterStrip()->frame().size.height, 42);
    markup->close();
}

// A window that reports no backing scale, as one on no screen can.
class UnscaledWindow : public platform::appkit::Window {
public:
    using Window::Window;
    // A scale of 0 cannot be divided by, so the strip has to choose one of its own; the test below
    // expects it to use 2.
    CGFloat backingScaleFactor() const override { return 0; }
};

// Records the height after each frame. Every one must be a multiple of a half, and at least one
// must not be whole.
TEST_F(AudioUnitViewTest, WithoutABackingScaleTheStripStandsOnHalfPoints)
{
    auto unscaled = platform::appkit::Window::create<UnscaledWindow>(CGRectMake(0, 0, 700, 600), platform::appkit::kWindowStyleMaskBorderless);
    unscaled->orderFront();
    unscaled->contentView()->addSubview(view);
    ASSERT_TRUE(view->performKeyEquivalent(commandF()));
    ASSERT_TRUE(view->isAnimatingStrip());
    std::vector<double> heights;
    for (int frame = 0; frame < 20 && view->isAnimatingStrip(); ++frame) {
        world.advance(std::chrono::milliseconds(17));
        heights.push_back(view->stripHeight());
    }
    EXPECT_FALSE(view->isAnimatingStrip());
    ASSERT_GE(heights.size(), 6u);
    bool between = false;
    for (double height : heights) {
        EXPECT_EQ(height * 2, std::round(height * 2)) << height;
        // For a height of 36.5, twice the value is 73, while the rounded 37 doubled is 74, so it
        // counts as a half point. For 36 both sides are 72 and it does not.
        between = between || height * 2 != std::round(height) * 2;
    }
    EXPECT_TRUE(between) << "half points are used, not only whole ones";
    EXPECT_EQ(heights.back(), 42);
    unscaled->close();
}

// Escape works in two steps, and the view catches it with a local event monitor. passLocalMonitors
// gives true when the event goes on and false when a monitor has used it up.
TEST_F(AudioUnitViewTest, EscapeClearsTheTextFirstAndHidesTheStripNext)
{
    ASSERT_TRUE(view->performKeyEquivalent(commandF()));
    // Long enough for the opening to finish, so the strip's height stands at 42 and the field has
    // its editor before anything is typed.
    world.advance(std::chrono::milliseconds(400));
    auto field = view->filterField();
    ASSERT_TRUE(field && field->currentEditor());
    field->currentEditor()->insertText("del");
    auto filter = view->genericView()->itemsFilter();
    EXPECT_EQ(filter->filterText(), "del") << "typed into the list's filter";

    // Only the window number differs from the Escape sent further down, so the number alone
    // decides that this one passes and the text stays.
    auto other = escape();
    other.windowNumber = window->windowNumber() + 1000;
    EXPECT_TRUE(platform::appkit::Event::passLocalMonitors(other)) << "another window's Escape is not the filter's";
    EXPECT_EQ(field->stringValue(), "del");
    EXPECT_FALSE(platform::appkit::Event::passLocalMonitors(escape())) << "swallowed";
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(filter->filterText(), "");
    EXPECT_EQ(view->stripHeight(), 42) << "still open";

    // With the text already empty, this one closes the strip. The monitor goes at once, while the
    // height and the field last until the closing animation has ended.
    EXPECT_FALSE(platform::appkit::Event::passLocalMonitors(escape()));
    EXPECT_FALSE(view->hasKeyMonitor());
    world.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(view->stripHeight(), 0);
    EXPECT_EQ(view->filterField(), nullptr);
    EXPECT_TRUE(platform::appkit::Event::passLocalMonitors(escape())) << "no longer the view's";
}

// While VoiceOver runs, the filter is held open, so that it can be found without knowing the
// shortcut. It must not take the focus, which would pull a person away from where they were.
TEST_F(AudioUnitViewTest, VoiceOverPinsTheFilterOpenWithoutFocus)
{
    platform::appkit::Workspace::shared().postVoiceOverEnabled(true);
    world.runUntilIdle();
    settle();
    ASSERT_TRUE(view->filterField());
    EXPECT_TRUE(view->filterPinned());
    EXPECT_EQ(view->stripHeight(), 42) << "at once, without an animation";
    EXPECT_NE(window->firstResponder(), std::static_pointer_cast<platform::appkit::Responder>(view->filterField()));
    // Escape in the empty field leaves it open.
    ASSERT_TRUE(window->makeFirstResponder(view->filterField()));
    // False because there is no text to clear and the strip may not close, so the key is left to
    // others.
    EXPECT_FALSE(view->handleFilterEscape(escape()));
    EXPECT_TRUE(view->filterField());
    view->hideParameterFilter();
    EXPECT_TRUE(view->filterField()) << "not while pinned";

    // The focus is taken off the field before VoiceOver ends, so the closing checked here is that
    // of an empty filter nobody is using.
    window->makeFirstResponder(nullptr);
    platform::appkit::Workspace::shared().postVoiceOverEnabled(false);
    world.runUntilIdle();
    world.advance(std::chrono::milliseconds(400));
    EXPECT_FALSE(view->filterPinned());
    EXPECT_EQ(view->filterField(), nullptr);
}

// Opening the filter first gives the view its key monitor, besides the observations it already
// has. None of these may keep the view alive or act after it is gone.
TEST_F(AudioUnitViewTest, DestructionEndsEveryObservationAndTheMonitor)
{
    ASSERT_TRUE(view->performKeyEquivalent(commandF()));
    ASSERT_TRUE(view->hasKeyMonitor());
    std::weak_ptr<PXAudioUnitView> gone = view;
    std::weak_ptr<VLAUView> container = view->remoteView();
    view->removeFromSuperview();
    // Lets go of the fixture's own reference. After the removal from the window this has to be the
    // last one, so a callback that held the view strongly would show in the check below.
    view.reset();
    world.runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(platform::appkit::Event::passLocalMonitors(escape())) << "the monitor went with the view";
    // Sent on purpose after the view has gone: an observation left behind would now be called for
    // an object that no longer exists.
    platform::appkit::Workspace::shared().postVoiceOverEnabled(true);
    world.runUntilIdle();
    // The container may outlive the view for a while if a pending load still holds it, but it must
    // then be out of any view tree.
    EXPECT_TRUE(container.expired() || !container.lock()->superview());
}

// Draws the windows on screen into a picture, kept under TONARA_PICTURE_DIR when it is set.
platform::graphics::Bitmap drawScreen(int width, int height)
{
    // This function returns a value, so ASSERT cannot be used; a bitmap that could not be made
    // stops the run through platform::check.
    auto bitmap = platform::graphics::Bitmap::create(width, height);
    platform::check(bitmap.ok(), "bitmap");
    platform::graphics::CairoDrawingContext context(*bitmap);
    platform::appkit::drawWindows(context, CGRectMake(0, 0, width, height));
    return std::move(bitmap).value();
}

// Writes the picture to a scratch folder each time, so that writing itself is tested, and a second
// time to the chosen folder if there is one. An ASSERT in here marks the test as failed but
// returns only from this function, and the calling test goes on.
void keep(const platform::graphics::Bitmap& picture, const std::string& file)
{
    // A folder of this run's own: tests run at once must not write into each other's.
    const platform::foundation::testing::ScratchFolder scratch("generic-au-pictures");
    ASSERT_TRUE(picture.writePNG(scratch.path() / file));
    if (const char* folder = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture.writePNG(std::filesystem::path(folder) / file));
    }
}

// Counts the pixel rows from fromY up to but not including toY that hold at least one pixel with a
// channel under 200. A group header's #E5E5EA, 229 and more, is not ink by itself but its #1C1C1E
// text is. Dark pixels in the same row count once, so the result tells how much of the height is
// used.
int inkRows(const platform::graphics::Bitmap& picture, int fromY, int toY)
{
    int rows = 0;
    for (int y = fromY; y < toY; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const auto pixel = picture.pixel(x, y);
            if (pixel.red < 200 || pixel.green < 200 || pixel.blue < 200) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

// Checks the drawing and not the models: most of the height has ink before filtering, and below
// the remaining rows there is none.
TEST_F(GenericAudioUnitViewTest, WhatAPersonSeesBeforeAndWhileFiltered)
{
    auto node = loadedNode("aufx.TnTs.gnrc");
    ASSERT_TRUE(node);
    auto list = makeList();
    ASSERT_TRUE(list);
    vlAttachViewsToModel(*list, node);
    ASSERT_TRUE(list->hasMadeView());
    // The window takes exactly the list's size, so a row in the picture is a row of the list and
    // there is no border to allow for. It is made only now because the size is known once the list
    // is built.
    const CGSize size = list->frame().size;
    window = platform::appkit::Window::create(
        CGRectMake(0, 0, size.width, size.height), platform::appkit::kWindowStyleMaskBorderless);
    // White lies above the ink limit of 200, so an empty area counts as 0 rows.
    window->setBackgroundColor(platform::graphics::Color::white());
    // Flipped so that y runs down from the top as it does in the picture; the list's heights can
    // then be used directly as pixel rows.
    window->contentView()->setFlipped(true);
    window->contentView()->addSubview(list);
    window->orderFront();

    const auto whole = drawScreen(int(size.width), int(size.height));
    keep(whole, "generic-au-list.png");
    // Every row has something drawn in it: the labels, sliders and group names.
    EXPECT_GT(inkRows(whole, 0, int(size.height)), int(size.height) / 2);

    list->itemsFilter()->setFilterText("del");
    world.runUntilIdle();
    EXPECT_EQ(shown(*list), (std::vector<std::string> {"[Delay]", "Time:", "Feedback:", "Sync:", "Width:"}));
    const auto filtered = drawScreen(int(size.width), int(size.height));
    keep(filtered, "generic-au-list-filtered.png");
    // The height of the rows, not of the frame: one header and four items make 30 + 4 × 28 = 142,
    // while the frame keeps its 232. The picture from row 143 on must therefore be blank, which
    // would catch rows left over from before the filter.
    const double rowsHeight = list->totalHeight();
    EXPECT_GT(inkRows(filtered, 0, int(rowsHeight)), int(rowsHeight) / 2);
    EXPECT_EQ(inkRows(filtered, int(rowsHeight) + 1, int(size.height)), 0) << "nothing below the matches";
}

} // namespace

namespace {

// What a person sees: the test unit's dozen parameters in three groups in its effect's popover, as the generic
// list, before and while filtered by text typed into the filter that Command-F opens.
TEST_F(AudioUnitViewTest, WhatAPersonSeesInTheEffectsPopover)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 640;
    node->setNickname(std::string("Test Effect"));
    node->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(true, true, true));
    auto popover = node->popover();
    ASSERT_TRUE(popover);
    auto editor = std::dynamic_pointer_cast<PXAudioUnitView>(vlSubviewWithName(*popover->qxContentView(), "audioUnitView"));
    ASSERT_TRUE(editor) << "the Audio Unit settings place the editor view";
    auto desktop = platform::appkit::Window::create(CGRectMake(0, 0, kWidth, kHeight), platform::appkit::kWindowStyleMaskBorderless);
    desktop->setBackgroundColor(platform::graphics::Color::sRGB(0.23, 0.27, 0.33));
    desktop->orderFront();
    // The popover's frame is larger than its content, so it is asked which frame a content of 520
    // by 520 needs, and the result is then moved to 40, 40 inside the desktop window.
    const CGRect frame = popover->frameForContentSize(CGSizeMake(520, 520));
    popover->applyFrame(CGRectMake(40, 40, frame.size.width, frame.size.height), false);
    desktop->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
    popover->show();
    popover->vlUpdate();
    // The fixture's settle() watches the fixture's view, so the wait for this second editor has to
    // be written out.
    world.advanceUntil([&] { return editor->genericView() != nullptr; }, std::chrono::seconds(5));
    world.runUntilIdle();
    auto list = editor->genericView();
    ASSERT_TRUE(list);
    // All items count here, also those in closed groups, while the unfiltered list shows five of
    // them beside its three headers.
    EXPECT_EQ(list->items()->items.size(), 12u);

    const auto before = drawScreen(kWidth, kHeight);
    keep(before, "generic-au-popover.png");
    // Goes from the list to its window and on to the screen. Screen y grows upwards while the
    // picture's rows run downwards, so the edges swap when they are subtracted from the height: a
    // top edge at screen y 600 is picture row 40.
    const CGRect onScreen = popover->convertRectToScreen(list->convertRectToView(list->bounds(), nullptr));
    EXPECT_GT(inkRows(before, int(kHeight - CGRectGetMaxY(onScreen)), int(kHeight - CGRectGetMinY(onScreen))), 40)
        << "the rows drawn in the popover";

    ASSERT_TRUE(editor->performKeyEquivalent(commandF()));
    world.advance(std::chrono::milliseconds(400));
    auto field = editor->filterField();
    ASSERT_TRUE(field && field->currentEditor());
    // Typed through the field editor, as a keyboard would do it, so the text reaches the filter
    // through the field's own binding.
    field->currentEditor()->insertText("del");
    world.runUntilIdle();
    EXPECT_EQ(shown(*list), (std::vector<std::string> {"[Delay]", "Time:", "Feedback:", "Sync:", "Width:"}));
    const auto filtered = drawScreen(kWidth, kHeight);
    keep(filtered, "generic-au-popover-filtered.png");
    // Neither window is the fixture's, so both are closed here; otherwise they would stay on
    // screen and be drawn into the pictures of later tests.
    popover->close();
    desktop->close();
}

} // namespace
