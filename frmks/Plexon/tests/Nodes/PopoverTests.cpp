// A node's popover: made from its kind's markup with the settings and presets views in place, its header buttons
// by configuration and state, its title from the node, closing and its notices, preset icons drawn on a scratch
// node, and the presets window that hangs on it.
#include "NodesTestSupport.h"

#include "PX10BandEqualizerNode.h"
#include "PXEditableLabel.h"
#include "PXPopover.h"
#include "PXPopoverHeader.h"
#include "PXPopoverModel.h"
#include "PXPresetsGroup.h"
#include "PXPresetsWindowController.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXView.h"
#include "ZLLogCapture.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/Observation/NotificationCenter.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The three view names are what the tests look their views up by, so renaming one here breaks the
// lookups below. The settings area starts 30 below the top and is 120 high; the presets area sits
// at the bottom and is 60 high. The header gets no constraints, as no test measures it here.
Dictionary popoverMarkup()
{
    return Dictionary {{"qxContentView", Dictionary {{"qxChildren", Array {
        Value(Dictionary {{"qxViewName", "header"}}),
        Value(Dictionary {{"qxViewName", "settingsContainer"},
            {"qxConstraints", Dictionary {{"top", 30}, {"left", 0}, {"right", 0}, {"height", 120}}}}),
        Value(Dictionary {{"qxViewName", "presetsContainer"},
            {"qxConstraints", Dictionary {{"bottom", 0}, {"left", 0}, {"right", 0}, {"height", 60}}}}),
    }}}}};
}

// Popovers come from here in two ways: descriptor()->createPopover() gives one that no node was
// handed to, while node()->popover() gives one tied to a node and its model. Tests of buttons,
// titles or closing need the second.
class PopoverTest : public NodesTest {
protected:
    // A volume kind of our own markup: with a popover, a settings view and a presets view unless left out.
    std::shared_ptr<PXNodeDescriptor> descriptor(bool popover = true, bool settings = true, bool presets = true)
    {
        Dictionary info {{"pxNodeUID", "com.example.Pop"}, {"pxNodeName", "Pop"}, {wlNodeClass, "WLVolumeNode"},
            {pxNodeClass, "PXVolumeNode"}};
        // A part that is switched off has its key left out altogether, not set to an empty
        // dictionary, which is how the missing-part rows get a kind without it.
        if (popover)
            info.set(pxNodePopover, popoverMarkup());
        if (settings)
            info.set(pxNodeView, Dictionary {{"qxViewName", "settings"}});
        if (presets)
            info.set(pxNodePresets, Dictionary {{"qxViewName", "presets"}});
        return std::make_shared<PXVLNodeDescriptor>(QXInfo::infoWithDictionary(info));
    }

    // A failed creation is recorded as a test failure and gives null instead of ending the test,
    // so callers still have to check the result before they use it. Without a kind, the full one
    // with popover, settings and presets is used.
    std::shared_ptr<PXNode> node(std::shared_ptr<PXNodeDescriptor> kind = nullptr)
    {
        auto made = (kind ? kind : descriptor())->createNode();
        // The streamed message is evaluated only when the expectation fails, so a successful
        // result is never asked for its error.
        EXPECT_TRUE(made.ok()) << made.error().message;
        return made.ok() ? *made : nullptr;
    }
};

TEST_F(PopoverTest, ThePopoverHoldsTheSettingsAndPresetsViewsEdgeToEdgeInTheirContainers)
{
    auto popover = descriptor()->createPopover();
    ASSERT_TRUE(popover);
    const struct {
        const char* container;
        const char* view;
    } places[] = {{"settingsContainer", "settings"}, {"presetsContainer", "presets"}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.view);
        auto container = vlSubviewWithName(*popover->qxContentView(), place.container);
        auto view = vlSubviewWithName(*popover->qxContentView(), place.view);
        ASSERT_TRUE(container && view);
        EXPECT_EQ(view->superview(), container);
        // A frame is given in the superview's coordinates, so a view that fills its container has
        // a frame equal to the container's bounds, not to the container's frame.
        EXPECT_TRUE(CGRectEqualToRect(view->frame(), container->bounds()));
        // Matching frames alone could come from a one-time layout. The four zero-offset equalities
        // show that the view will also follow its container when that is resized. Only constraints
        // with the view first and the container second are counted.
        std::vector<platform::appkit::LayoutAttribute> pinned;
        for (const auto& constraint : container->constraints())
            if (constraint->firstItem() == view && constraint->secondItem() == container
                && constraint->relation() == platform::appkit::LayoutRelation::Equal && constraint->constant() == 0)
                pinned.push_back(constraint->firstAttribute());
        EXPECT_EQ(pinned.size(), 4u) << "top, bottom, leading and trailing";
    }
}

// Builds the same header twice, with and without a title, and looks for the constraints by their
// exact items, attributes and constants. The title decides whether the two stacks are tied to each
// other or kept off the title.
TEST_F(PopoverTest, TheHeaderLinesUpItsButtonStacksAndTheTitleOrLetsTheStacksMeet)
{
    using platform::appkit::LayoutAttribute;
    using platform::appkit::LayoutRelation;
    const Value button = Dictionary {{"qxConstraints", Dictionary {{"width", 16}, {"height", 16}}}};
    for (const bool withTitle : {true, false}) {
        SCOPED_TRACE(withTitle ? "with a title" : "without a title");
        Dictionary markup {{"qxContentView", Dictionary {{"qxChildren", Array {
            Value(Dictionary {{"qxClass", "PXPopoverHeader"}, {"qxViewName", "header"}}),
            Value(Dictionary {{"qxViewName", "settingsContainer"}}),
        }}}}};
        // Two buttons on the left and one on the right, so the counts checked below also tell the
        // stacks apart if their order were ever swapped.
        markup.set("pxLeftViews", Array {button, button});
        markup.set("pxRightViews", Array {button});
        // The markup names the title view something else on purpose: the lookup below has to find
        // it as "title", so the popover's own name must win over the one given here.
        if (withTitle)
            markup.set("pxTitleView", Dictionary {{"qxViewName", "ignored"}});
        Dictionary info {{"pxNodeUID", "com.example.Head"}, {"pxNodeName", "Head"}, {wlNodeClass, "WLVolumeNode"},
            {pxNodeClass, "PXVolumeNode"}, {pxNodePopover, markup}, {pxNodeView, Dictionary {{"qxViewName", "settings"}}}};
        auto popover = std::make_shared<PXVLNodeDescriptor>(QXInfo::infoWithDictionary(info))->createPopover();
        ASSERT_TRUE(popover);
        auto header = vlSubviewWithName(*popover->qxContentView(), "header");
        ASSERT_TRUE(header);
        auto title = vlSubviewWithName(*popover->qxContentView(), "title");
        EXPECT_EQ(bool(title), withTitle) << "the title view is named \"title\"";

        // The stacks are the payload's first children after the markup's, left then right.
        std::vector<std::shared_ptr<platform::appkit::StackView>> stacks;
        // The header and the settings container are children of the payload too. The cast passes
        // over them and keeps just the stack views, in subview order.
        for (const auto& view : popover->payloadView()->subviews())
            if (auto stack = std::dynamic_pointer_cast<platform::appkit::StackView>(view))
                stacks.push_back(stack);
        ASSERT_EQ(stacks.size(), 2u);
        const auto left = stacks[0];
        const auto right = stacks[1];
        ASSERT_EQ(left->arrangedSubviews().size(), 2u);
        EXPECT_EQ(left->spacing(), 5);
        // Measured from the right edge of the first button to the left edge of the second: with
        // buttons 16 wide, one that starts at 0 ends at 16 and the next has to start at 21.
        EXPECT_EQ(left->arrangedSubviews()[1]->frame().origin.x - CGRectGetMaxX(left->arrangedSubviews()[0]->frame()), 5);
        EXPECT_EQ(right->arrangedSubviews().size(), 1u);

        // Looks for one active constraint that matches in every respect, including which item
        // comes first; the same relation written the other way round doesn't count. Three views
        // are searched so that the test doesn't depend on which of them holds the constraint.
        auto has = [&](const std::shared_ptr<platform::appkit::View>& first, LayoutAttribute firstAttribute,
                       LayoutRelation relation, const std::shared_ptr<platform::appkit::View>& second,
                       LayoutAttribute secondAttribute, CGFloat constant) {
            const std::vector<std::shared_ptr<platform::appkit::View>> holders {header, popover->payloadView(), popover->qxContentView()};
            for (const auto& holder : holders)
                for (const auto& constraint : holder->constraints())
                    if (constraint->isActive() && constraint->firstItem() == first && constraint->firstAttribute() == firstAttribute
                        && constraint->relation() == relation && constraint->secondItem() == second
                        && constraint->secondAttribute() == secondAttribute && constraint->constant() == constant)
                        return true;
            return false;
        };
        EXPECT_TRUE(has(left, LayoutAttribute::Left, LayoutRelation::Equal, header, LayoutAttribute::Left, 0));
        EXPECT_TRUE(has(right, LayoutAttribute::Right, LayoutRelation::Equal, header, LayoutAttribute::Right, 0));
        // Compared with !withTitle rather than just expected, so a leftover link between the
        // stacks fails the round with a title, where it would compete with the centred title.
        EXPECT_EQ(has(right, LayoutAttribute::Left, LayoutRelation::Equal, left, LayoutAttribute::Right, 8), !withTitle)
            << "without a title the stacks meet at the system spacing";
        if (withTitle) {
            EXPECT_TRUE(has(title, LayoutAttribute::CenterX, LayoutRelation::Equal, header, LayoutAttribute::CenterX, 0));
            // Inequalities rather than equalities: each stack may stop short of the title but not
            // run over it, and the title can stay centred however many buttons either side has.
            EXPECT_TRUE(has(left, LayoutAttribute::Right, LayoutRelation::LessThanOrEqual, title, LayoutAttribute::Left, 0));
            EXPECT_TRUE(has(right, LayoutAttribute::Left, LayoutRelation::GreaterThanOrEqual, title, LayoutAttribute::Right, 0));
        }
        // Later subviews lie in front of earlier ones, so the background host has to come first
        // and the foreground host last, with the content between them.
        const auto& layers = popover->qxContentView()->subviews();
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_EQ(layers[0], popover->backgroundHostView());
        EXPECT_EQ(layers[2], popover->foregroundHostView());
    }
}

// A row with a log line expects no popover and that very line; a row with a null line expects
// success. Only the settings view and the popover markup are required, so leaving out the presets
// view still gives a popover.
TEST_F(PopoverTest, APopoverNeedsItsMarkupAndASettingsViewAndSaysWhichIsMissing)
{
    const struct {
        const char* name;
        bool popover, settings, presets;
        const char* line;
    } rows[] = {
        {"no popover markup", false, true, true, "Could not find a popover for `Pop`"},
        {"no settings view", true, false, true, "Could not find a settings view for `Pop`"},
        {"no presets view is fine", true, true, false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh capture for each row, opened before the popover is made, so that a line logged
        // for an earlier row can't satisfy this one.
        ZLLogCapture log;
        auto kind = descriptor(row.popover, row.settings, row.presets);
        auto popover = kind->createPopover();
        EXPECT_EQ(bool(popover), row.line == nullptr);
        if (row.line) {
            EXPECT_TRUE(log.contains(row.line));
        }
        // The node itself must still be created when its kind can't make a popover; it just
        // answers null for both the popover and the model.
        auto made = node(kind);
        ASSERT_TRUE(made);
        EXPECT_EQ(bool(made->popover()), row.line == nullptr);
        EXPECT_EQ(bool(made->popoverModel()), row.line == nullptr) << "no model without a popover";
    }
}

// One popover goes through all the rows, so each row also checks that nothing sticks from the
// configuration and state before it.
TEST_F(PopoverTest, TheHeaderButtonsFollowTheConfigurationAndTheState)
{
    auto edited = node();
    ASSERT_TRUE(edited);
    auto popover = edited->popover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(edited->popover(), popover) << "made once";
    auto model = edited->popoverModel();
    // An empty optional means the button has no value at all, which differs from off. The detach
    // value is empty when detaching is not allowed, otherwise true in every state but attached.
    // The pin value is empty when pinning is not allowed, or while a detachable popover is still
    // attached; otherwise it is 1 when pinned and 0 when not.
    const struct {
        const char* name;
        bool canDetach, canPin;
        int state;
        std::optional<bool> detach;
        std::optional<int> pin;
    } rows[] = {
        {"detachable, attached: no pin yet", true, true, QXPopover::kStateAttached, false, std::nullopt},
        {"detachable, torn off", true, true, QXPopover::kStateTornOff, true, 0},
        {"detachable, pinned", true, true, QXPopover::kStatePinned, true, 1},
        {"not detachable, attached", false, true, QXPopover::kStateAttached, std::nullopt, 0},
        {"not detachable, pinned", false, true, QXPopover::kStatePinned, std::nullopt, 1},
        {"no pinning, torn off", true, false, QXPopover::kStateTornOff, true, std::nullopt},
        {"no pinning, pinned", true, false, QXPopover::kStatePinned, true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The arguments are, in order, whether the popover may detach, may be pinned, and may
        // rename the node. The popover must take over the first at once, which the next line
        // checks before any state is set.
        edited->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(row.canDetach, row.canPin, true));
        EXPECT_EQ(popover->canTearOff(), row.canDetach);
        popover->setState(row.state);
        EXPECT_EQ(model->detachBtn(), row.detach);
        EXPECT_EQ(model->pinBtn(), row.pin);
    }
}

// Unpinning doesn't go back to the state before the pin: where it leads depends on whether the
// popover can detach. The last row unpins a popover that was never pinned, and that still tears it
// off.
TEST_F(PopoverTest, PinningAndUnpinningMoveBetweenTheStatesAndTellTheModel)
{
    const struct {
        const char* name;
        bool canDetach;
        int from;
        bool pin;
        int to;
    } rows[] = {
        {"pin an attached popover", false, QXPopover::kStateAttached, true, QXPopover::kStatePinned},
        {"unpin a detachable one: torn off", true, QXPopover::kStatePinned, false, QXPopover::kStateTornOff},
        {"unpin one that cannot detach: back to the anchor", false, QXPopover::kStatePinned, false, QXPopover::kStateAttached},
        {"unpin a detachable attached one: torn off", true, QXPopover::kStateAttached, false, QXPopover::kStateTornOff},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new node for each row, so the starting state is the only history the popover has.
        auto edited = node();
        ASSERT_TRUE(edited && edited->popover());
        edited->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(row.canDetach, true, true));
        auto popover = edited->popover();
        popover->setState(row.from);
        // The counter is added after the starting state is set; otherwise that change would be
        // counted along with the one the pin makes.
        ChangeCounter counter;
        edited->popoverModel()->addChangeObserver(counter);
        edited->popoverModel()->setPinBtn(row.pin);
        EXPECT_EQ(popover->state(), row.to);
        EXPECT_EQ(counter.changes, row.from == row.to ? 0 : 1) << "a change of state reaches the buttons once";
        // The count is compared a second time with the same expected value, so an observer call
        // for an unchanged state would show up as 2 instead of 1.
        popover->setState(row.to);
        EXPECT_EQ(counter.changes, row.from == row.to ? 0 : 1) << "setting the same state again is no change";
        // The counter is destroyed before the node at the end of the round, so it has to be taken
        // off the model first.
        edited->popoverModel()->removeObserver(counter);
    }
}

TEST_F(PopoverTest, TheCloseButtonIsNeverOnAndClosesThePopoverWithOneHideNotice)
{
    auto edited = node();
    ASSERT_TRUE(edited && edited->popover());
    auto popover = edited->popover();
    int shows = 0;
    int hides = 0;
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // Both observers are limited to this popover as the sender, so notices from other popovers
    // don't reach the counts.
    auto showing = center.addObserver(PXPopoverDidShowNotification, popover.get(), nullptr, [&](const auto&) { ++shows; });
    auto hiding = center.addObserver(PXPopoverDidHideNotification, popover.get(), nullptr, [&](const auto&) { ++hides; });
    popover->show();
    // show() has already made the popover shown, so this sets the value it has and must post
    // nothing: shows stays at 1.
    popover->setShown(true);
    EXPECT_EQ(shows, 1) << "only a change of the shown state is told";
    EXPECT_FALSE(edited->popoverModel()->closeBtn());
    // The value is a plain string to show that what is written doesn't matter: any write acts as a
    // press of the button, closes the popover once, and leaves the button reading false.
    edited->popoverModel()->setCloseBtn(Value("anything"));
    EXPECT_FALSE(edited->popoverModel()->closeBtn());
    EXPECT_EQ(popover->closeCount(), 1);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(hides, 1);
    // The default center outlives this test, and the blocks hold references to the local counters,
    // so they must not stay registered after it returns.
    center.removeObserver(showing);
    center.removeObserver(hiding);
}

// The popover's model passes the display name through to the node. The test follows the name both
// ways: from the node into the title and the accessibility texts, and from the model back into the
// node's nickname.
TEST_F(PopoverTest, TheTitleIsTheNodesNicknameOrNameAndRenamingRenamesTheNode)
{
    auto edited = node();
    ASSERT_TRUE(edited && edited->popover());
    auto popover = edited->popover();
    auto model = edited->popoverModel();
    EXPECT_EQ(model->node(), edited);
    // The edited node is also the super model, which is the link that lets the commit further down
    // arrive at the node's observers.
    EXPECT_EQ(model->superModel(), edited);
    // The title is read after an explicit update, here and again after the rename, since the test
    // doesn't wait for one to happen by itself.
    popover->vlUpdate();
    EXPECT_EQ(popover->title(), "Pop");
    EXPECT_EQ(popover->accessibilityHelp(), "This is a window to edit the settings of Pop");
    ChangeCounter onNode;
    edited->addChangeObserver(onNode);
    edited->addCommitObserver(onNode);
    model->setDisplayName(std::string("Loud"));
    EXPECT_EQ(edited->nickname(), std::optional<std::string>("Loud"));
    // At least one change, not exactly one: the test leaves open how many notices a rename gives,
    // while the commit count below is exact.
    EXPECT_GE(onNode.changes, 1);
    popover->vlUpdate();
    EXPECT_EQ(popover->title(), "Loud");
    EXPECT_EQ(popover->accessibilityTitle(), "Loud");
    EXPECT_EQ(model->presetName(), "Loud");
    model->commitModel();
    EXPECT_EQ(onNode.commits, 1) << "a commit of the popover reaches the node's commit observers";
    edited->removeObserver(onNode);

    // A popover whose model lost its node names no effect.
    auto orphan = descriptor()->createPopover();
    // This popover comes straight from the descriptor and no node is handed to it, so the title
    // falls back to "Effect" and the help text to "the selected effect".
    ASSERT_TRUE(orphan);
    orphan->vlUpdate();
    EXPECT_EQ(orphan->title(), "Effect");
    EXPECT_EQ(orphan->accessibilityHelp(), "This is a window to edit the settings of the selected effect");
}

TEST_F(PopoverTest, TheTitleIsALabelThatRenamesTheNodeInPlaceWhereTheConfigurationAllows)
{
    Dictionary markup = popoverMarkup();
    // The label is bound to displayName, the same key the model renames the node through. The
    // description is the part that the two tool tips below put after "Edit" and "Confirm Editing".
    markup.set("pxTitleView", Dictionary {{"qxClass", "PXEditableLabel"}, {"qxValueKey", "displayName"},
        {"pxLabelDescription", "Effect Name"}});
    // Written out in full because descriptor() takes only flags and has no way to pass this
    // changed markup.
    Dictionary info {{"pxNodeUID", "com.example.Pop"}, {"pxNodeName", "Pop"}, {wlNodeClass, "WLVolumeNode"},
        {pxNodeClass, "PXVolumeNode"}, {pxNodePopover, markup}, {pxNodeView, Dictionary {{"qxViewName", "settings"}}}};
    auto edited = node(std::make_shared<PXVLNodeDescriptor>(QXInfo::infoWithDictionary(info)));
    ASSERT_TRUE(edited && edited->popover());
    auto title = std::dynamic_pointer_cast<PXEditableLabel>(vlSubviewWithName(*edited->popover()->qxContentView(), "title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textField()->stringValue(), "Pop");
    EXPECT_EQ(title->editButtonToolTip(), "Edit Effect Name");
    EXPECT_EQ(title->confirmButtonToolTip(), "Confirm Editing Effect Name");

    // A lock and a missing right differ: with the lock, isEditable() stays true because it follows
    // the configuration, yet the edit button is hidden and an edit can't begin.
    const struct {
        const char* name;
        bool canRename;
        bool locked;
        bool editButtonShown;
        bool begins;
    } rows[] = {
        {"renaming allowed", true, false, true, true},
        {"renaming not allowed", false, false, false, false},
        {"allowed but locked", true, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        edited->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(true, true, row.canRename));
        title->vlHelper().setLocked(row.locked);
        (void)title->vlHelper().updateView();
        EXPECT_EQ(title->isEditable(), row.canRename);
        EXPECT_EQ(!title->editButton()->isHidden(), row.editButtonShown);
        EXPECT_TRUE(title->confirmButton()->isHidden());
        EXPECT_EQ(title->beginEdit(), row.begins);
        EXPECT_EQ(title->isEditing(), row.begins);
        // Ends the edit that the first row begins; for the other rows there is none to end.
        // Without this, the next row would start with a label still in editing.
        title->cancelEdit();
    }
    // The last row leaves the label locked, and every edit below needs to begin, so both
    // conditions are put back first.
    title->vlHelper().setLocked(false);
    edited->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(true, true, true));

    // Added only now, because a cancelled edit commits as well, and the one cancelled in the loop
    // above must not be in the count.
    ChangeCounter onNode;
    edited->addCommitObserver(onNode);
    // The rows build on one another: the nickname "Loud" set by the first is what the other two
    // start from and return to, and the commit count runs on from 1 to 3. Reordering them changes
    // the expected values.
    const struct {
        const char* name;
        const char* typed;
        bool confirm;
        const char* nickname;
        int commits;
    } edits[] = {
        {"confirmed: renamed and committed", "Loud", true, "Loud", 1},
        {"cancelled: the name edit began with comes back, committed", "Quiet", false, "Loud", 2},
        {"confirmed empty: the name edit began with, committed", "", true, "Loud", 3},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        ASSERT_TRUE(title->beginEdit());
        EXPECT_FALSE(title->confirmButton()->isHidden());
        EXPECT_TRUE(title->editButton()->isHidden());
        // Typing goes to the node at once, before anything is confirmed. Cancelling therefore has
        // to write the starting name back; simply dropping the text would leave "Quiet" on the
        // node.
        title->textDidChange(edit.typed);
        // The empty text is left out, as the test states no nickname for the moment between
        // clearing the field and confirming it.
        if (*edit.typed) {
            EXPECT_EQ(edited->nickname(), std::optional<std::string>(edit.typed)) << "the node follows the typing";
        }
        if (edit.confirm)
            title->confirmEdit();
        else
            title->cancelEdit();
        EXPECT_FALSE(title->isEditing());
        EXPECT_EQ(edited->nickname(), std::optional<std::string>(edit.nickname));
        EXPECT_EQ(title->textField()->stringValue(), edit.nickname);
        EXPECT_EQ(onNode.commits, edit.commits);
    }
    edited->removeObserver(onNode);

    // Taking the right away mid-edit ends the edit without writing it.
    ASSERT_TRUE(title->beginEdit());
    title->textDidChange("Half");
    edited->setPopoverConfiguration(std::make_shared<PXPopoverConfiguration>(true, true, false));
    EXPECT_FALSE(title->isEditing());
    // Going by the rows above, "Half" reaches the node while it is typed, so finding "Loud" here
    // means the name the edit began with has been put back.
    EXPECT_EQ(edited->nickname(), std::optional<std::string>("Loud"));
}

// The icon for a set of values must show those values and not the sound of the node being edited.
// The flat node supplies both the values asked for and the icon to expect, and the edited node's
// archive is compared before and after.
TEST_F(PopoverTest, PresetIconsAreDrawnOnAScratchNodeAndTheEditedNodeKeepsItsSound)
{
    auto edited = makeNode<PX10BandEqualizerNode>("com.velmora.Equalizer10");
    ASSERT_TRUE(edited);
    // Moves the edited node away from flat. Were both nodes flat, their icons would be equal and
    // the check that the icon is not the edited node's would prove nothing.
    ASSERT_TRUE(edited->eq()->setGain(3.0f, 2));
    const Value before = edited->archive();
    // The model is made without a popover, as icons need only the node.
    auto model = PXPopoverModel::initWithPopover(nullptr, edited);
    auto flat = makeNode<PX10BandEqualizerNode>("com.velmora.Equalizer10");
    ASSERT_TRUE(flat);
    const auto icon = model->iconMarkupForValues(flat->preset()->values());
    ASSERT_TRUE(icon);
    EXPECT_NE(icon->find("PresetSparkCell"), std::string::npos);
    EXPECT_EQ(*icon, *flat->presetIconMarkup()) << "the icon is that of the values asked for";
    EXPECT_NE(*icon, *edited->presetIconMarkup());
    EXPECT_EQ(edited->archive(), before) << "the edited node is never touched";
    for (const auto& preset : model->defaultPresets()) {
        SCOPED_TRACE(preset->name());
        EXPECT_TRUE(preset->iconMarkup());
    }
    // Compared again because the presets in the loop each make an icon too, and none of those may
    // leave a trace on the edited node.
    EXPECT_EQ(edited->archive(), before);
}

// The presets window controller is shared by the whole process, so this fixture sets up window
// markup before each test and resets the controller after it.
class PresetsWindowTest : public PopoverTest {
protected:
    void SetUp() override
    {
        PopoverTest::SetUp();
        // Over the framework's own windows, which the first popover would otherwise merge over these.
        PXNodeUI::_loadEditorsMarkup();
        // The two entries have different sizes on purpose: a window 200 wide can only have come
        // from the sheet's markup, one 300 wide from the window's. The %@ in the size key is
        // filled with the group's display name, which gives the autosave name checked below.
        ASSERT_TRUE(QXInfo::mergeInfoDictionary(Value(Dictionary {
            {"PresetsSheet", Dictionary {{"qxConstraints", Dictionary {{"width", 200}, {"height", 100}}},
                {"pxWindowSizeKey", "PresetsSheet %@"}}},
            {"PresetsWindow", Dictionary {{"qxConstraints", Dictionary {{"width", 300}, {"height", 400}}}}},
        })));
    }
    void TearDown() override
    {
        // Done before the base class tears down, so that the window and its parent popover don't
        // carry over into the next test.
        PXPresetsWindowController::shared().reset();
        PopoverTest::TearDown();
    }
};

TEST_F(PresetsWindowTest, EditingAPresetShowsTheWindowOverThePopoversSettingsAreaFloatingAndNamedForTheGroup)
{
    auto edited = node();
    ASSERT_TRUE(edited && edited->popover());
    auto popover = edited->popover();
    // A fixed frame away from the screen's origin, so a position computed in window coordinates
    // and never converted to the screen would fail the checks below.
    popover->setFrame(CGRectMake(100, 200, 320, 240));
    // Has to come before editPreset: the controller takes the popover that became key as the
    // parent of its window.
    popover->makeKeyAndOrderFront();
    auto model = edited->popoverModel();
    auto group = PXPresetsGroup::initWithHandler(model);
    model->editPreset(nullptr, *group);

    auto& presets = PXPresetsWindowController::shared();
    EXPECT_EQ(presets.parentWindow(), popover) << "the popover that became key is its parent";
    auto window = presets.window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(presets.isWindowVisible());
    EXPECT_EQ(window->parentWindow(), popover);
    EXPECT_EQ(window->level(), 3);
    EXPECT_TRUE(window->hidesOnDeactivate());
    // Compared for equality, so any further style, such as a title bar or a close button, would
    // fail as well.
    EXPECT_EQ(window->styleMask(), platform::appkit::kWindowStyleMaskResizable);
    EXPECT_FALSE(window->isMovable()) << "the popover carries it";
    EXPECT_EQ(window->title(), group->displayName().empty() ? "Presets" : group->displayName());
    EXPECT_EQ(window->frameAutosaveName(), "PresetsSheet " + group->displayName());
    auto container = vlSubviewWithName(*popover->qxContentView(), "settingsContainer");
    ASSERT_TRUE(container);
    // Two steps: from the container to its window, which is what the null view stands for, and
    // then to the screen, where the presets window's own frame is given.
    const CGRect area = popover->convertRectToScreen(container->convertRectToView(container->bounds(), nullptr));
    // If the container spans the popover's full width, it runs from 100 to 420 with its middle at
    // 260, and a window 200 wide then starts at 160.
    EXPECT_DOUBLE_EQ(CGRectGetMidX(window->frame()), CGRectGetMidX(area)) << "centred over the settings";
    // The y axis points up on the screen, so the largest y is the top edge.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(window->frame()), CGRectGetMaxY(area)) << "top edges meet";
    EXPECT_EQ(window->frame().size.width, 200) << "the sheet's own size";
}

// The first row is the only one that closes the window. The second differs from it in the state
// alone and the third in the sheet alone, so each shows one reason for the window to stay.
TEST_F(PresetsWindowTest, AnotherKeyWindowClosesThePresetsWindowOfAnAttachedPopoverOnly)
{
    const struct {
        const char* name;
        int state;
        bool keyIsSheet;
        bool stays;
    } rows[] = {
        {"attached, another window", QXPopover::kStateAttached, false, false},
        {"torn off, another window", QXPopover::kStateTornOff, false, true},
        {"attached, the presets window's own sheet", QXPopover::kStateAttached, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto edited = node();
        ASSERT_TRUE(edited && edited->popover());
        auto popover = edited->popover();
        popover->makeKeyAndOrderFront();
        auto model = edited->popoverModel();
        auto group = PXPresetsGroup::initWithHandler(model);
        model->editPreset(nullptr, *group);
        auto& presets = PXPresetsWindowController::shared();
        auto window = presets.window();
        ASSERT_TRUE(window && window->isVisible());
        // Tearing off is allowed first so that the torn-off row sets a state the popover may take.
        popover->setCanTearOff(true);
        popover->setState(row.state);
        auto other = platform::appkit::Window::create(CGRectMake(0, 0, 50, 50));
        // The sheet has to be attached before it becomes key, since that is the moment at which
        // the controller decides whether to close its window.
        if (row.keyIsSheet)
            window->beginSheet(other);
        other->makeKeyAndOrderFront();
        EXPECT_EQ(window->isVisible(), row.stays);
        if (row.keyIsSheet)
            window->endSheet(other);
        other->orderOut();
        // Reset in each round and not only in TearDown, so that the next row's popover doesn't
        // meet a window that still belongs to this one.
        presets.reset();
    }
}

// The popover's views are bound to the model, and the model knows the popover, so a strong
// reference in the wrong direction would form a cycle and keep both alive.
TEST_F(PopoverTest, ThePopoverAndItsModelGoWithTheNode)
{
    std::weak_ptr<PXPopover> popover;
    std::weak_ptr<PXPopoverModel> model;
    {
        auto edited = node();
        ASSERT_TRUE(edited);
        // Assigned straight to weak pointers: a local shared pointer would itself keep the object
        // alive and hide what the test is after. Both are checked as alive inside the block, so
        // the expiry below can't come from a popover that never existed.
        popover = edited->popover();
        model = edited->popoverModel();
        ASSERT_FALSE(popover.expired());
        ASSERT_FALSE(model.expired());
    }
    EXPECT_TRUE(model.expired()) << "the popover's bound views no longer keep its model alive";
    EXPECT_TRUE(popover.expired());
}

} // namespace
