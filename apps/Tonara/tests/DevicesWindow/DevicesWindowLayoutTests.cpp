// Tests of the Audio Devices window's layout: the compiled skeleton (split keys and limits, the detail column's title,
// header row, divider and scrolling settings stack in order) against its outline; the pair's "Mode:" row and note
// shown only for a Bluetooth device of both directions; the divider dragged within its limits and the width kept
// for the next window; the window's minimum width; the settings scrolling when the window is too short for them.
#include "DevicesWindowMarkup.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "DeviceSettingsTesting.h"
#include "QXElement.h"
#include "QXFlexDocumentView.h"
#include "QXInfo.h"
#include "QXMarkupDisclosureView.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "TNDevicesWindowController.h"
#include "TNQXHSplitView.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::View;
using platform::foundation::Value;

namespace {

// The detail column as compiled: title, then the accessibility host over the content's device column (header row,
// divider, the scroll view whose document is the settings stack of name row, the pair's two disclosures, tabs and
// panes).
constexpr const char* kDetailColumnOutline = R"(TNQXContainerView flow=top sizey=0 grow=1
  TNQXLabelView sizey=22 qxDefaultValue=Audio Devices axIsIgnored=1
  QXMarkupAccessibilityHostView flow=top sizex=0 grow=1 axTitleKeyPath=axDeviceDetailsLabel axChildren=contain axIsIgnored=0
    TNQXContainerView flow=top insets.t=10
      TNQXContainerView flow=top grow=1
        TNQXContainerView flow=left sizey=32 insets.l=16 insets.t=10 insets.r=16 insets.b=16
          TNQXLabelView sizex=0 sizey=20 grow=1 axIsIgnored=1
          TNQXFlexSpacerView sizex=0 sizey=0 grow=1
          QXMarkupAccessibilityHostView flow=top sizey=24 qxShowOnKey=selectedStatusVisible axChildren=ignore axIsIgnored=0
            TNQXContainerView flow=top
        TNQXContainerView sizey=1 axIsIgnored=1
        TNQXScrollView sizex=0 sizey=0 grow=1
          QXFlexDocumentView flow=top insets.l=10 insets.t=15 insets.r=10 insets.b=10 gap.h=15
            TNQXContainerView flow=left insets.r=15 gap.w=2
              TNQXContainerView flow=left gap.w=8
              TNQXFlexSpacerView sizex=0 sizey=0 grow=1
              QXMarkupPopoverHostView flow=top sizex=56 sizey=24 axIsIgnored=0
            QXMarkupDisclosureView flow=top sizex=250 sizey=24 qxShowOnKey=selectedDeviceIsBluetoothDual
              TNQXContainerView flow=left gap.w=8
            QXMarkupDisclosureView flow=top qxShowOnKey=selectedDeviceIsBluetoothDual
              TNQXContainerView flow=top insets.l=110
            TNQXContainerView flow=left insets.l=-10 insets.r=-10
              TNQXContainerView sizex=0 sizey=1 grow=1 axIsIgnored=1
              QXMarkupAccessibilityHostView flow=top sizex=360 sizey=24 axChildren=contain axIsIgnored=0
              TNQXContainerView sizex=0 sizey=1 grow=1 axIsIgnored=1
            TNQXContainerView flow=top insets.r=15 gap.h=13
              TNQXContainerView flow=top gap.h=10 qxShowOnKey=selectedPaneIO
              TNQXContainerView flow=top qxShowOnKey=selectedPaneShortcuts
              TNQXContainerView flow=top gap.h=8 qxShowOnKey=selectedPaneAdvanced
)";

// A compiled node holds the runtime class itself, not its name. A node without one, or with
// something else under the key, prints as "-", so it still takes its line in the outline.
std::string className(const MarkupDictionary& node)
{
    const Value* held = node.find("nsClass");
    auto cls = held ? held->objectAs<platform::runtime::RuntimeClass>() : nullptr;
    return cls ? cls->name() : "-";
}

// Turns a markup value into the text used in the expected outlines. A missing value gives an empty
// string, and a value of another kind, such as a dictionary, gives the ellipsis that outline()
// uses to leave a key out.
std::string textOf(const Value* value)
{
    if (!value)
        return {};
    if (const std::string* text = value->string())
        return *text;
    // Numbers are tried before flags, so a value readable as both prints as a number; the outlines
    // accordingly expect axIsIgnored=1 and not "true". The stream drops trailing zeros: 249.5
    // stays "249.5" and 400 prints as "400".
    if (auto number = value->doubleValue()) {
        std::ostringstream out;
        out << *number;
        return out.str();
    }
    if (auto flag = value->boolValue())
        return *flag ? "true" : "false";
    return "…";
}

// One line a node: its class, the layout keys the skeleton sets and its bindings; children below, `depth` levels.
void outline(const MarkupDictionary& node, int depth, int indent, std::ostringstream& out)
{
    out << std::string(size_t(indent) * 2, ' ') << className(node);
    // Keys are looked up in a fixed order, so the text does not depend on how the dictionary
    // orders them. A key that is absent prints nothing.
    if (const Value* flex = node.find("qxFlex"); flex && flex->dictionary()) {
        for (const char* key : {"flow", "sizex", "sizey", "minx", "grow"})
            if (const Value* entry = flex->dictionary()->find(key))
                out << " " << key << "=" << textOf(entry);
        // Zero amounts are left out to keep the lines short. Insets of l 16, t 10, r 16 and b 0
        // print as " insets.l=16 insets.t=10 insets.r=16".
        for (const char* key : {"insets", "gap"})
            if (const Value* entry = flex->dictionary()->find(key); entry && entry->dictionary())
                for (const char* edge : {"l", "t", "r", "b", "w", "h"})
                    if (const Value* amount = entry->dictionary()->find(edge); amount && textOf(amount) != "0")
                        out << " " << key << "." << edge << "=" << textOf(amount);
    }
    // Bindings whose value is neither text, number nor flag are skipped, as are empty texts, so a
    // line shows just what can be compared.
    for (const char* key : {"qxSidebarWidthKey", "qxSidebarDefaultWidth", "qxSidebarMinimumWidth", "qxSidebarMaximumWidth",
             "qxDetailMinimumWidth", "qxShowOnKey", "axTitleKeyPath", "axChildren", "qxDefaultValue", "axIsIgnored"})
        if (const Value* entry = node.find(key); entry && !textOf(entry).empty() && textOf(entry) != "…")
            out << " " << key << "=" << textOf(entry);
    out << "\n";
    // The node's own line is already written at this point, so a depth of 0 gives one line and a
    // depth of 1 adds the direct children.
    if (depth == 0)
        return;
    // A scroll view and its document count as one level.
    if (const Value* document = node.find("qxDocumentView"); document && document->dictionary())
        outline(*document->dictionary(), depth, indent + 1, out);
    // Each step down to a child uses up one level, and an entry that is not a dictionary is passed
    // over without a line.
    if (const Value* children = node.find("qxChildViews"); children && children->array())
        for (size_t index = 0; index < children->array()->size(); ++index)
            if (const auto* child = (*children->array())[index].dictionary())
                outline(*child, depth - 1, indent + 1, out);
}

// Gives null when the node has no children, the index is past the end or the entry is not a
// dictionary. The pointer leads into the node's own data, so the node must outlive it.
const MarkupDictionary* childAt(const MarkupDictionary& node, size_t index)
{
    const Value* children = node.find("qxChildViews");
    return children && children->array() && index < children->array()->size() ? (*children->array())[index].dictionary() : nullptr;
}

TEST(DevicesWindowLayout, TheCompiledSkeletonHoldsTheSplitAndTheDetailColumnInOrder)
{
    // The application's markup is installed before the content is compiled; the fixture below
    // keeps the same order.
    TNInstallApplicationMarkup();
    const MarkupDictionary root = devicesWindowContent().compileInfo();
    std::ostringstream split;
    // One level is enough to show the container and the split view with its limits. The columns
    // inside are left to the second half of the test.
    outline(root, 1, 0, split);
    EXPECT_EQ(split.str(),
        "TNQXContainerView flow=top sizey=432 minx=800\n"
        "  TNQXHSplitView qxSidebarWidthKey=AudioDevicesWindowSidebarWidth qxSidebarDefaultWidth=249.5 "
        "qxSidebarMinimumWidth=249.5 qxSidebarMaximumWidth=400 qxDetailMinimumWidth=500\n");

    const MarkupDictionary* splitNode = childAt(root, 0);
    ASSERT_NE(splitNode, nullptr);
    // The split's children are the sidebar at index 0 and the detail column at index 1, the same
    // order as the panes in the shown window.
    const MarkupDictionary* detail = childAt(*splitNode, 1);
    ASSERT_NE(detail, nullptr);
    std::ostringstream column;
    // Six levels reach exactly the panes: the column is printed at 6, its host at 5, two
    // containers at 4 and 3, the scroll view and its document both at 2, the settings rows at 1
    // and their parts at 0. What lies inside a pane is not part of this check.
    outline(*detail, 6, 0, column);
    EXPECT_EQ(column.str(), kDetailColumnOutline);
}

// Shows the real window on a made-up screen. open() and close() can be called repeatedly within a
// test over the same model, which is how a second window is compared with the first.
class DevicesWindowShown : public devicesettings_testing::DeviceSettingsTest {
protected:
    DevicesWindowShown()
    {
        TNInstallApplicationMarkup();
        // One screen of 1440 by 900 with 876 usable in height. Window sizes therefore do not
        // depend on the displays of the machine running the tests.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 876], "displayID": 1}]})");
        EXPECT_TRUE(scene.ok());
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // Registered before open() asks for the window's information by key.
        TNQXWindowController::registerWindowMarkups({TNDevicesWindowController::markupClass()});
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    }
    ~DevicesWindowShown() override
    {
        // The window goes first, while its screen still exists; the scene is removed after it. A
        // test that has already closed its window is fine, since close() returns at once without a
        // controller.
        close();
        platform::appkit::Application::shared().deactivate();
        platform::appkit::Screen::setScene(nullptr);
        world.runUntilIdle();
    }
    void open()
    {
        controller = TNDevicesWindowController::create(model);
        ASSERT_TRUE(controller->loadWindowFromInfo(QXInfo::infoForKey("TNDevicesWindow")));
        controller->showWindow(nullptr);
        // Loading and showing leave work on the event loop. It is run before the split view is
        // looked up and measured.
        world.runUntilIdle();
        split = findSplit(*controller->window()->contentView());
        ASSERT_NE(split, nullptr);
    }
    void close()
    {
        if (!controller)
            return;
        // The controller is torn down before its window closes and released last. The split
        // pointer leads into that window's views, so it is cleared along with them.
        controller->teardown();
        controller->window()->close();
        controller.reset();
        split = nullptr;
        world.runUntilIdle();
    }
    // Searches depth first and returns the first split view found, or null if the tree holds none.
    // The views remain the owners of the result.
    static TNQXHSplitView* findSplit(View& root)
    {
        if (auto* found = dynamic_cast<TNQXHSplitView*>(&root))
            return found;
        for (const auto& subview : root.subviews())
            if (auto* found = subview ? findSplit(*subview) : nullptr)
                return found;
        return nullptr;
    }
    // Collects the disclosures bound to the pair's key whether or not they are visible at the
    // moment. A hidden row is still in the view tree, and the caller needs it to check that it is
    // hidden.
    std::vector<QXMarkupDisclosureView*> pairRows() const
    {
        std::vector<QXMarkupDisclosureView*> found;
        std::function<void(View&)> visit = [&](View& view) {
            if (auto* disclosure = dynamic_cast<QXMarkupDisclosureView*>(&view)) {
                // Not every view has to have a markup element or information, so both are checked
                // before the key is read.
                QXElement* element = vlHelperMaybe(view);
                if (element && element->info() && element->info()->stringForKey("qxShowOnKey") == "selectedDeviceIsBluetoothDual")
                    found.push_back(disclosure);
            }
            for (const auto& subview : view.subviews())
                visit(*subview);
        };
        visit(*controller->window()->contentView());
        return found;
    }
    // The sidebar is the first pane. at() throws if there is none, where plain indexing would be
    // undefined.
    CGFloat sidebarWidth() const { return split->panes().at(0)->frame().size.width; }
    // Takes x within the split view and converts it to the window's coordinates, which mouse
    // events use. The height is the middle of the split, so a drag moves sideways only.
    platform::appkit::Event mouse(platform::appkit::EventType type, CGFloat x) const
    {
        const CGRect frame = split->convertRectToView(split->bounds(), nullptr);
        return platform::appkit::Event::mouseEvent(
            type, CGPointMake(frame.origin.x + x, CGRectGetMidY(frame)), 0, 1, controller->window()->windowNumber(), 1, 0);
    }

    std::shared_ptr<TNDevicesWindowController> controller;
    // Not owned: it is valid from a successful open() until close().
    TNQXHSplitView* split = nullptr;
};

TEST_F(DevicesWindowShown, TheModeRowAndItsNoteShowOnlyForABluetoothDeviceOfBothDirections)
{
    open();
    // The pair stands between devices without the rows, so the test sees them appear and then
    // disappear again, not merely start out hidden.
    const struct {
        const char* what;
        std::shared_ptr<HDXDevice> device;
        bool shown;
    } cases[] = {{"speakers", speakers, false}, {"a Bluetooth pair", budsOut, true}, {"a microphone", mic, false},
        {"a network receiver", kitchen, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.device);
        world.advance(std::chrono::seconds(1));
        const auto rows = pairRows();
        // Both rows are expected in each case, shown or not. Without the count, a binding that was
        // lost would leave nothing to check and the loop below would pass.
        ASSERT_EQ(rows.size(), 2u) << "the mode row and the note";
        for (QXMarkupDisclosureView* row : rows)
            EXPECT_EQ(!row->isHidden(), c.shown);
    }
}

TEST_F(DevicesWindowShown, TheDividerIsHeldWithinItsLimitsAndTheWidthIsKeptForTheNextWindow)
{
    open();
    EXPECT_NEAR(sidebarWidth(), 249.5, 0.5) << "the default width";
    using platform::appkit::EventType;
    auto& native = *split->splitView();
    // One point inside the sidebar's right edge, about 248.5 at the default width, is close enough
    // to take hold of the divider.
    const CGFloat start = sidebarWidth() - 1;
    native.mouseDown(mouse(EventType::LeftMouseDown, start));
    // Asks for a width of 20, far below the minimum, so the sidebar stays at 249.5.
    native.mouseDragged(mouse(EventType::LeftMouseDragged, 20));
    EXPECT_NEAR(sidebarWidth(), 249.5, 0.5) << "held at the minimum";
    native.mouseDragged(mouse(EventType::LeftMouseDragged, 700));
    // An upper bound and not an exact 400, because the detail's minimum of 500 may stop the
    // divider earlier: in a window 800 wide it leaves the sidebar less than about 300.
    EXPECT_LE(sidebarWidth(), 400) << "held at the maximum";
    EXPECT_GE(split->panes().at(1)->frame().size.width, 500 - 1) << "the detail keeps its minimum";
    // The drag goes on from the far position without a new press and ends at 331. The exact result
    // depends on the room the detail leaves, so the test reads the width it got and uses that from
    // here on.
    native.mouseDragged(mouse(EventType::LeftMouseDragged, 331));
    native.mouseUp(mouse(EventType::LeftMouseUp, 331));
    const CGFloat dragged = sidebarWidth();
    EXPECT_GT(dragged, 280) << "dragged out from the default";
    // The key is the one the markup gives as qxSidebarWidthKey. The stored number must equal the
    // width on screen exactly, since the reopened window is compared without tolerance.
    const auto stored = platform::defaults::standardUserDefaults()->objectForKey("AudioDevicesWindowSidebarWidth");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->doubleValue(), std::optional<double>(dragged));

    // A whole new window is built from the same model, so the width can come from the stored
    // default and not from a view that was kept.
    close();
    open();
    EXPECT_EQ(sidebarWidth(), dragged) << "reopened with the dragged width";
}

TEST_F(DevicesWindowShown, TheWindowShrinksNoNarrowerThanItsMinimumContent)
{
    open();
    const std::shared_ptr<platform::appkit::Window> window = controller->window();
    // The window's minimum is given for its frame, title bar included. It is converted to the
    // content's size to be compared with the minimum of 800 in the markup.
    const CGSize minimum = window->contentRectForFrameRect(CGRectMake(0, 0, window->minSize().width, window->minSize().height)).size;
    EXPECT_EQ(minimum.width, 800);
    // A size above the minimum has to survive the layout that follows; the content must not pull
    // the window back to its minimum.
    window->setContentSize(CGSizeMake(1000, 500));
    world.runUntilIdle();
    EXPECT_EQ(window->contentRectForFrameRect(window->frame()).size.width, 1000) << "wider is the user's to choose";
}

TEST_F(DevicesWindowShown, TheSettingsScrollWhenTheWindowIsTooShortForThem)
{
    open();
    const std::shared_ptr<platform::appkit::Window> window = controller->window();
    std::shared_ptr<platform::appkit::ScrollView> scroll;
    // The document's class tells the settings' scroll view from others in the window, since a
    // scroll view with another kind of document is passed over.
    std::function<void(const std::shared_ptr<View>&)> visit = [&](const std::shared_ptr<View>& view) {
        if (auto found = std::dynamic_pointer_cast<platform::appkit::ScrollView>(view);
            found && std::dynamic_pointer_cast<QXFlexDocumentView>(found->documentView()))
            scroll = found;
        for (const auto& subview : view->subviews())
            visit(subview);
    };
    visit(window->contentView());
    ASSERT_TRUE(scroll) << "the settings are the document of a scroll view";
    const auto document = scroll->documentView();
    const auto& clip = scroll->contentView();
    // A negative delta moves towards the end and a positive one towards the top. The callers pass
    // 100000, far more than there is to scroll, so what they see is where the view stops.
    auto wheel = [&](CGFloat deltaY) {
        scroll->scrollWheel(platform::appkit::Event::scrollEvent(
            CGPointMake(10, 10), window->windowNumber(), 0, deltaY, true, platform::appkit::kEventPhaseChanged));
        world.advance(std::chrono::milliseconds(50));
    };

    // Short: the settings reach past the bottom, and the wheel brings their end into view and no further.
    window->setContentSize(CGSizeMake(1000, 250));
    world.runUntilIdle();
    EXPECT_EQ(document->frame().size.width, clip->bounds().size.width) << "as wide as it is shown";
    // This has to hold for the rest to mean anything: with settings that fit, the wheel would have
    // nothing to move.
    ASSERT_GT(document->frame().size.height, clip->bounds().size.height);
    wheel(-100000);
    // At the end, the lower edge of the visible part meets the document's lower edge. A document
    // 400 high seen through 150, for example, stops at an offset of 250.
    EXPECT_NEAR(CGRectGetMaxY(clip->documentVisibleRect()), document->frame().size.height, 0.5) << "scrolled to the end";
    EXPECT_GT(clip->documentVisibleRect().origin.y, 0);
    wheel(100000);
    EXPECT_EQ(clip->documentVisibleRect().origin.y, 0) << "and back to the top";

    // Tall enough: nothing to scroll.
    window->setContentSize(CGSizeMake(1000, 860));
    world.runUntilIdle();
    // A height of 860 still fits the fixture's 876 usable points. Once the settings fit, the same
    // strong turn of the wheel must leave the offset at 0.
    ASSERT_LE(document->frame().size.height, clip->bounds().size.height);
    wheel(-100000);
    EXPECT_EQ(clip->documentVisibleRect().origin.y, 0);
}

} // namespace
