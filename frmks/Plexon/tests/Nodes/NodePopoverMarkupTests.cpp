// The popover every built-in kind shows, made from the framework's own markup: its header with the close, detach
// and pin buttons bound to the model, laid out on the header's edges and centre; its buttons following the states a
// drag and their own clicks move the popover through; the key-view loop made afresh as views go into it.
#include "NodesTestSupport.h"

#include "PXEditableLabel.h"
#include "PXHeaderButton.h"
#include "PXPopover.h"
#include "PXPopoverHeader.h"
#include "PXPopoverModel.h"
#include "PXPresetsGroup.h"
#include "PXPresetsWindowController.h"
#include "PXSwitchPainters.h"
#include "QXPainter.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXView.h"

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StackView.h"
#include "platform/AppKit/Window.h"

using platform::appkit::View;
using platform::appkit::Window;

namespace {

// The tests here make nodes, ask them for their popovers and check the geometry, button
// visibility, model values and key-view loop that follow. Most get their popover from popoverOf(),
// which sets what it permits before asking the node for it and then gives it a frame. button()
// finds a header button by name, and placed() brings frames from different superviews into one
// coordinate system so they can be compared. Windows collected in `windows` are closed in
// TearDown(), so a test that opens another window has to add it there.
class NodePopoverMarkupTest : public NodesTest {
protected:
    void TearDown() override
    {
        // Anything the closing puts on the main queue runs here, before the base class resets the
        // descriptor catalogue.
        for (const auto& window : windows)
            window->close();
        world.runUntilIdle();
        NodesTest::TearDown();
    }

    std::shared_ptr<PXPopover> popoverOf(const std::shared_ptr<PXNode>& node, bool canDetach = true, bool canPin = true)
    {
        // The configuration goes in first, so that popover() is asked with the permissions already
        // set.
        node->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(canDetach, canPin, true));
        auto popover = node->popover();
        // A null popover is handed back without being recorded, so callers check the result before
        // using it.
        if (popover) {
            popover->applyFrame(CGRectMake(100, 100, 360, 300), false);
            windows.push_back(popover);
        }
        return popover;
    }

    // The header's buttons sit in its stacks, which are the platform's views, not markup's.
    static std::shared_ptr<PXHeaderButton> button(const PXPopover& popover, const char* name)
    {
        // A depth-first walk with its own stack. A view has to be a PXHeaderButton and carry the
        // name to match; otherwise its subviews are pushed and the walk goes on. The last view
        // pushed is looked at first, so with two buttons of one name the later subview would win.
        std::vector<std::shared_ptr<View>> pending {popover.qxContentView()};
        while (!pending.empty()) {
            auto view = pending.back();
            pending.pop_back();
            if (auto found = std::dynamic_pointer_cast<PXHeaderButton>(view); found && found->vlName() == name)
                return found;
            for (const auto& subview : view->subviews())
                pending.push_back(subview);
        }
        return nullptr;
    }

    // A view's frame in the header's superview, where the header places its views.
    static CGRect placed(const View& view, const View& header)
    {
        // The bounds are converted, not the frame: a stacked button's frame is in its stack's
        // coordinates. The result is in the same coordinates as header.frame(), so the two can be
        // compared directly.
        return view.convertRectToView(view.bounds(), header.superview().get());
    }

    // Shared ownership keeps a window alive until TearDown() has closed it, even after the test's
    // own pointers are gone.
    std::vector<std::shared_ptr<Window>> windows;
};

TEST_F(NodePopoverMarkupTest, EveryBuiltInKindsPopoverHasTheHeaderTitleAndContainersOfTheFrameworksMarkup)
{
    for (const auto& kind : PXNodeDescriptor::descriptors()) {
        // All kinds run in one test, so the uid in the trace tells which one failed. A failed
        // ASSERT ends the whole loop and leaves the later kinds unchecked.
        SCOPED_TRACE(kind->uid());
        auto node = kind->createNode();
        ASSERT_TRUE(node.ok()) << node.error().message;
        auto popover = popoverOf(*node);
        ASSERT_TRUE(popover);
        auto& content = *popover->qxContentView();
        EXPECT_TRUE(std::dynamic_pointer_cast<PXPopoverHeader>(vlSubviewWithName(content, "header")));
        EXPECT_TRUE(std::dynamic_pointer_cast<PXEditableLabel>(vlSubviewWithName(content, "title")));
        auto settings = vlSubviewWithName(content, "settingsContainer");
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->subviews().size(), 1u) << "the kind's settings view inside";
        EXPECT_TRUE(vlSubviewWithName(content, "presetsContainer"));
        for (const char* name : {"closeBtn", "detachBtn", "pinBtn"})
            EXPECT_TRUE(button(*popover, name)) << name;
        // The title is read after an update, so what is compared is the text the popover holds
        // once it has taken its values.
        popover->vlUpdate();
        EXPECT_EQ(popover->title(), (*node)->name());
    }
}

TEST_F(NodePopoverMarkupTest, TheHeaderPutsTheCloseButtonLeadingTheTitleInTheMiddleAndDetachAndPinTrailing)
{
    auto node = makeNode("com.velmora.ParametricEQ");
    ASSERT_TRUE(node);
    auto popover = popoverOf(node);
    ASSERT_TRUE(popover);
    auto header = vlSubviewWithName(*popover->qxContentView(), "header");
    auto title = vlSubviewWithName(*popover->qxContentView(), "title");
    auto close = button(*popover, "closeBtn");
    auto detach = button(*popover, "detachBtn");
    ASSERT_TRUE(header && title && close && detach);
    // The pin hides while the popover is attached, so the state changes before its place is
    // measured.
    popover->setState(QXPopover::kStateTornOff);
    auto pin = button(*popover, "pinBtn");
    ASSERT_FALSE(pin->isHidden());
    // Two widths show that the places follow the header's edges and centre and do not just happen
    // to fit one size.
    for (const CGFloat width : {360.0, 480.0}) {
        SCOPED_TRACE(width);
        popover->applyFrame(CGRectMake(100, 100, width, 300), false);
        // Read anew for each width, as the header's frame changes with the window's.
        const CGRect area = header->frame();
        EXPECT_DOUBLE_EQ(CGRectGetMinX(placed(*close, *header)), CGRectGetMinX(area)) << "close at the leading edge";
        EXPECT_DOUBLE_EQ(CGRectGetMidX(placed(*title, *header)), CGRectGetMidX(area)) << "the title centred";
        EXPECT_DOUBLE_EQ(CGRectGetMaxX(placed(*pin, *header)), CGRectGetMaxX(area)) << "pin at the trailing edge";
        // Detach stands to the left of pin, so the gap is pin's left edge minus detach's right
        // edge: 300 and 295 would give 5.
        EXPECT_DOUBLE_EQ(CGRectGetMinX(placed(*pin, *header)) - CGRectGetMaxX(placed(*detach, *header)), 5)
            << "the right stack's spacing";
        for (const auto& view : std::vector<std::shared_ptr<View>> {close, title, detach, pin})
            EXPECT_DOUBLE_EQ(CGRectGetMidY(placed(*view, *header)), CGRectGetMidY(area)) << "each centred on the height";
        // The title is taken as the highest view in the header, so another view growing past it
        // would break this check.
        EXPECT_EQ(area.size.height, title->frame().size.height) << "the header hugs its highest view";
        for (const char* name : {"settingsContainer", "presetsContainer"}) {
            auto container = vlSubviewWithName(*popover->qxContentView(), name);
            ASSERT_TRUE(container && !container->subviews().empty());
            // A subview's frame is in its superview's coordinates, so being equal to the
            // container's bounds means filling it exactly.
            EXPECT_EQ(container->subviews().front()->frame(), container->bounds()) << name << ": its view follows it";
        }
    }
    // Attached, the pin button hides and detach moves to the trailing edge.
    popover->setState(QXPopover::kStateAttached);
    // The hidden pin gives up both its width and the gap of 5, which is what brings detach to the
    // edge. No frame is applied in between, so the change of state alone has to renew the layout.
    EXPECT_TRUE(pin->isHidden());
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(placed(*detach, *header)), CGRectGetMaxX(header->frame()));
}

TEST_F(NodePopoverMarkupTest, WithoutATitleTheButtonStacksMeetAtTheSystemSpacing)
{
    // The "+" key names the info this one builds on: everything of PXNodePopover holds except the
    // title view, which is switched off. It is merged before the kind below refers to it by name.
    ASSERT_TRUE(QXInfo::mergeInfoDictionary(platform::foundation::Value(platform::foundation::Dictionary {
        {"TitlelessPopover", platform::foundation::Dictionary {{"+", "PXNodePopover"}, {"pxTitleView", false}}}})));
    platform::foundation::Dictionary info {{"pxNodeUID", "com.example.Titleless"}, {"pxNodeName", "Titleless"},
        {wlNodeClass, "WLVolumeNode"}, {pxNodeClass, "PXVolumeNode"},
        {pxNodePopover, platform::foundation::Dictionary {{"+", "TitlelessPopover"}}},
        {pxNodeView, platform::foundation::Dictionary {{"qxViewName", "settings"}}}};
    // The descriptor is made straight from the info, with no lookup by uid.
    auto kind = std::make_shared<PXVLNodeDescriptor>(QXInfo::infoWithDictionary(info));
    auto node = kind->createNode();
    ASSERT_TRUE(node.ok());
    auto popover = popoverOf(*node);
    ASSERT_TRUE(popover);
    EXPECT_FALSE(vlSubviewWithName(*popover->qxContentView(), "title"));
    auto header = vlSubviewWithName(*popover->qxContentView(), "header");
    auto close = button(*popover, "closeBtn");
    auto detach = button(*popover, "detachBtn");
    ASSERT_TRUE(header && close && detach);
    // The left stack stretches from the leading edge until it meets the right one 8 points before it.
    EXPECT_DOUBLE_EQ(CGRectGetMinX(placed(*close, *header)), CGRectGetMinX(header->frame()));
    // The popover is still attached, so the pin is hidden and detach is the last view on the
    // right.
    EXPECT_DOUBLE_EQ(CGRectGetMaxX(placed(*detach, *header)), CGRectGetMaxX(header->frame()));
    // The stacks have no names to look up, so they are reached as the superviews of their buttons.
    const auto left = close->superview();
    const auto right = detach->superview();
    EXPECT_DOUBLE_EQ(CGRectGetMinX(placed(*right, *header)) - CGRectGetMaxX(placed(*left, *header)), 8);
}

TEST_F(NodePopoverMarkupTest, DraggingThePopoverOffItsTargetTearsItOffAndItsButtonsFollowEveryState)
{
    const struct {
        const char* name;
        bool canPin;
    } rows[] = {{"pinning allowed", true}, {"pinning forbidden", false}};
    // Each row runs the full cycle on its own node, popover and host window, so the pin permission
    // is all that differs.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto node = makeNode("com.velmora.ParametricEQ");
        ASSERT_TRUE(node);
        auto popover = popoverOf(node, true, row.canPin);
        ASSERT_TRUE(popover);
        auto host = Window::create(CGRectMake(0, 0, 800, 600));
        windows.push_back(host);
        auto target = View::create(CGRectMake(300, 500, 40, 20));
        host->contentView()->addSubview(target);
        host->orderFront();
        // Target, frame, then show: the popover starts attached and in its place, and the drag
        // below is measured from there.
        popover->setTargetView(target, target->bounds());
        popover->applyFrame(popover->frameForContentSize(CGSizeMake(360, 300)), false);
        popover->show();
        auto detach = button(*popover, "detachBtn");
        auto pin = button(*popover, "pinBtn");
        auto close = button(*popover, "closeBtn");
        ASSERT_TRUE(detach && pin && close);
        auto model = node->popoverModel();
        EXPECT_FALSE(detach->isHidden());
        // Comparing with a filled optional also fails when the model holds no value at all.
        EXPECT_EQ(model->detachBtn(), std::optional<bool>(false)) << "not torn off yet";
        EXPECT_TRUE(pin->isHidden()) << "no pin while attached to its target";

        // The user drags the popover 60 points away from its place.
        popover->windowWillDrag(*popover);
        // The move lies between the two drag notices, as in a real drag. It goes 60 points right
        // and 40 down, since y grows upwards: an origin of (100, 100) would become (160, 60).
        popover->setFrameOrigin(CGPointMake(popover->frame().origin.x + 60, popover->frame().origin.y - 40));
        popover->windowDragged(*popover, true);
        EXPECT_EQ(popover->state(), QXPopover::kStateTornOff);
        EXPECT_EQ(model->detachBtn(), std::optional<bool>(true));
        // Both rows are torn off by now, so only the permission decides: the first row expects a
        // visible pin, the second a hidden one.
        EXPECT_EQ(pin->isHidden(), !row.canPin) << "the pin shows once torn off, where pinning is allowed";

        if (row.canPin) {
            // The same button works both ways: the first click pins, the second goes back to torn
            // off and not to attached.
            pin->performClick(pin);
            EXPECT_EQ(popover->state(), QXPopover::kStatePinned);
            EXPECT_FALSE(pin->isHidden());
            pin->performClick(pin);
            EXPECT_EQ(popover->state(), QXPopover::kStateTornOff) << "unpinned, it stays torn off";
        }
        // Detach again: back on its target, the pin hidden once more.
        detach->performClick(detach);
        // The first row arrives here after pinning and unpinning, the second straight from the
        // drag; both must end attached.
        EXPECT_EQ(popover->state(), QXPopover::kStateAttached);
        EXPECT_TRUE(pin->isHidden());

        close->performClick(close);
        // Counted before TearDown(), which calls close() on the popover once more.
        EXPECT_EQ(popover->closeCount(), 1) << "close closes";
        EXPECT_FALSE(popover->isVisible());
    }
}

TEST_F(NodePopoverMarkupTest, PuttingAViewIntoAContainerMakesTheKeyViewLoopAfresh)
{
    auto node = makeNode("com.velmora.Volume");
    ASSERT_TRUE(node);
    auto popover = popoverOf(node);
    ASSERT_TRUE(popover);
    // How often the loop was made while the popover was built is left open, so the checks below
    // count from this number.
    const int before = popover->keyViewLoopRecalculations();
    EXPECT_GE(before, 1) << "made for the settings view at least";
    // A list of presets arriving later, with a control Tab must reach.
    auto presets = std::make_shared<QXView>();
    auto control = std::make_shared<QXButtonView>(CGRectMake(0, 0, 20, 20));
    presets->addSubview(control);
    // No next view yet, so the link found after the insertion must come from the remade loop.
    EXPECT_FALSE(control->nextKeyView());
    EXPECT_TRUE(popover->insertPresetsView(presets));
    // One view put in means one new loop: from 2 the count goes to 3, not further.
    EXPECT_EQ(popover->keyViewLoopRecalculations(), before + 1);
    EXPECT_TRUE(control->nextKeyView()) << "the new control is in the loop";
    // A null view is refused with false and leaves the count as it was.
    EXPECT_FALSE(popover->insertPresetsView(nullptr));
    EXPECT_EQ(popover->keyViewLoopRecalculations(), before + 1) << "nothing put in, nothing made again";
}

TEST_F(NodePopoverMarkupTest, ThePresetsWindowComesFromTheFrameworksSheetOnAPopoverAndItsWindowAlone)
{
    for (const bool onPopover : {true, false}) {
        SCOPED_TRACE(onPopover ? "on the popover" : "free");
        auto node = makeNode("com.velmora.ParametricEQ");
        ASSERT_TRUE(node);
        auto popover = popoverOf(node);
        ASSERT_TRUE(popover);
        auto& presets = PXPresetsWindowController::shared();
        // Only in the first round is the popover brought on screen and made key, which lets it
        // become the parent. In the second it exists but is never shown, so the presets window
        // stands alone.
        if (onPopover)
            popover->makeKeyAndOrderFront();
        auto group = PXPresetsGroup::initWithHandler(node->popoverModel());
        node->popoverModel()->editPreset(nullptr, *group);
        auto window = presets.window();
        ASSERT_TRUE(window);
        // Recorded so that TearDown() closes it along with the popovers.
        windows.push_back(window);
        EXPECT_EQ(window->parentWindow(), onPopover ? std::static_pointer_cast<Window>(popover) : nullptr);
        const std::string form = onPopover ? "PresetsSheet " : "PresetsWindow ";
        // The expected name is the form, a space and the group's name: a group displayed as
        // "Volume" would give "PresetsSheet Volume" on the popover.
        EXPECT_EQ(window->frameAutosaveName(), form + group->displayName()) << "the info's size key for the group";
        ASSERT_TRUE(presets.contentView());
        EXPECT_TRUE(vlSubviewWithName(*presets.contentView(), "presetsList")) << "the list's place of the framework's markup";
        // Both rounds use the one shared controller, so it is reset before the next begins.
        presets.reset();
    }
}

TEST_F(NodePopoverMarkupTest, TheSwitchesTakeTheirColoursAndTextsFromTheFrameworksMarkup)
{
    // No node is made in this test, so the markup is loaded and the painter classes are registered
    // by hand before any info is looked up.
    PXNodeUI::_loadEditorsMarkup();
    PXBaseSwitchPainter::registerInfoClasses();
    for (const char* name : {"PXHorizontalSwitch", "PXHorizontalSwitchLarge", "PXVerticalSwitch", "PXVerticalSwitchLarge"}) {
        SCOPED_TRACE(name);
        auto info = QXInfo::infoForKey(name);
        ASSERT_TRUE(info);
        auto made = QXPainter::painterWithInfo(info);
        ASSERT_TRUE(made.ok()) << made.error().message;
        // The cast is the check on the class the info names: a painter of another kind gives null
        // here.
        auto painter = std::dynamic_pointer_cast<PXBaseSwitchPainter>(*made);
        ASSERT_TRUE(painter) << "the info names a switch painter";
        // The hex pairs are red, green and blue: #34C759 is 52, 199, 89 and #D1D1D6 is 209, 209,
        // 214.
        EXPECT_EQ(painter->onColor, QXColor::fromHex("#34C759"));
        EXPECT_EQ(painter->offColor, QXColor::fromHex("#D1D1D6"));
        // These two need only be there; their values are left open.
        EXPECT_TRUE(painter->thumbColor && painter->textColor);
        EXPECT_EQ(painter->onText, "On");
        EXPECT_EQ(painter->offText, "Off");
    }
}

} // namespace
