// TNQXSourceEffectDropTargetViewTests: a source row's effect drop target: copy or move by the list drag and Option,
// and for drags from outside by what the drag's source allows (the cursor's answer is what the drop does); effects
// decoded from the pasteboard with the items that fail skipped; the source asked whether it takes them; the pulse
// and its values, the haptic played once per entry, the row opened after hovering and not when the drag leaves
// first; the targeted flag through the node's binding or the row face; a view bound to no source refusing.
#include "TNQXSourceEffectDropTargetView.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/HapticFeedback.h"
#include "platform/AppKit/Pasteboard.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"

#include "QXListDropSession.h"
#include "QXModelBase.h"
#include "SourceList.h"
#include "SourceRowFaces.h"
#include "SourceRowsTesting.h"
#include "TNAppModelSource.h"
#include "TNDropPayloads.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNQXListView.h"
#include "TNQXSourceDropDestination.h"

using namespace sourcerows;
using namespace std::chrono_literals;
using platform::appkit::DraggingInfo;
using platform::appkit::kDragOperationCopy;
using platform::appkit::kDragOperationEvery;
using platform::appkit::kDragOperationMove;
using platform::appkit::kDragOperationNone;
using platform::appkit::Pasteboard;
using platform::appkit::PasteboardItem;
using platform::appkit::Pointer;
using platform::observation::AnyValue;

namespace {

// A new effect on each call, so two calls give two separate objects and pointer comparisons
// between them mean something.
std::shared_ptr<TNEffectModel> equalizer()
{
    return TNEffectModel::makeEffect(TNEffectDescriptor(kEqualizer10NodeUID));
}

// The performer is shared across the process, so the count is only meaningful since the reset in
// the fixture's constructor.
size_t haptics()
{
    return platform::appkit::HapticFeedbackPerformer::defaultPerformer().performed().size();
}

// An application source in the main source list that counts what it is told.
std::shared_ptr<TNAppModelSource> listedApplication(const std::string& name)
{
    auto source = TNAppModelSource::create();
    source->setName(name);
    // Being in the main list ties the source to shared state; the fixture's destructor empties the
    // list again.
    SourceList::main()->addSubModel(source);
    return source;
}

class EffectDropTarget : public ::testing::Test {
protected:
    // The drop session, the modifier keys and the haptic record are shared by the whole process,
    // so each test starts by clearing what an earlier one may have left.
    EffectDropTarget()
    {
        QXListDropSession::shared().resetForTesting();
        Pointer::setModifierFlags(0);
        platform::appkit::HapticFeedbackPerformer::defaultPerformer().resetPerformed();
    }
    ~EffectDropTarget() override
    {
        // A drag still open is ended before the session is reset. The world runs last, so work
        // queued by closing the window and emptying the list finishes while the members still
        // exist.
        QXListDropSession::shared().endLocalDrag();
        QXListDropSession::shared().resetForTesting();
        Pointer::setModifierFlags(0);
        window->close();
        SourceList::main()->removeAllSubModels();
        world.runUntilIdle();
    }

    // Puts a 300 by 40 target in the window, binds it to the model and lets the world settle. The
    // default empty info leaves the view with its own accepted types.
    std::shared_ptr<TNQXSourceEffectDropTargetView> target(
        const std::shared_ptr<QXModelBase>& model, Dictionary info = {})
    {
        auto view = makeView<TNQXSourceEffectDropTargetView>("TNQXSourceEffectDropTargetView", std::move(info),
            CGRectMake(0, 0, 300, 40));
        window->contentView()->addSubview(view);
        vlAttachViewsToModel(*view, model);
        world.runUntilIdle();
        return view;
    }

    // A drag from outside carrying `effects`' data (and, first, an item that is no effect at all).
    DraggingInfo outsideDrag(const TNEffectList& effects, platform::appkit::DragOperation allowed)
    {
        // The name is the same on every call, so the contents are cleared before new items go in.
        auto pasteboard = Pasteboard::withName("EffectDropTargetTests");
        pasteboard->clearContents();
        std::vector<PasteboardItem> items;
        PasteboardItem broken;
        // This item has the effect type but content that cannot be decoded, so it gets past a
        // check on types alone and fails only when it is read.
        broken.setString(kEffectContentType, "not an archive");
        items.push_back(broken);
        for (const auto& effect : effects) {
            PasteboardItem item;
            item.setData(kEffectContentType, effect->encodeForDrop().value());
            items.push_back(item);
        }
        (void)pasteboard->writeItems(std::move(items));
        DraggingInfo info;
        info.draggingPasteboard = pasteboard;
        // The mask is what the drag's source permits; the answer for an outside drag has to be
        // chosen from it.
        info.draggingSourceOperationMask = allowed;
        return info;
    }

    // The application's own list drag of `effects` from `from`'s list.
    void beginListDrag(const TNEffectList& effects, const std::shared_ptr<QXModelBase>& from)
    {
        // The moving models are the effect objects themselves, not encoded data, which is how a
        // list drag can hand over the very same object.
        QXListDropSession::Models moving(effects.begin(), effects.end());
        QXListDropSession::shared().beginLocalDrag(list, std::move(moving), from);
    }

    // First among the members, so that the window and the list are created inside the world and go
    // before it.
    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 100));
    std::shared_ptr<TNQXListView> list = std::make_shared<TNQXListView>();
};

} // namespace

TEST_F(EffectDropTarget, ADragFromOutsideCopiesWheneverItsSourceAllowsACopy)
{
    struct Row {
        const char* what;
        platform::appkit::DragOperation allowed;
        platform::appkit::DragOperation answer;
    };
    // Copy wins whenever the mask holds it, even beside move; move is the answer only when copy is
    // missing.
    const Row rows[] = {
        {"copy and move allowed", kDragOperationCopy | kDragOperationMove, kDragOperationCopy},
        {"every operation allowed", kDragOperationEvery, kDragOperationCopy},
        {"only copy allowed", kDragOperationCopy, kDragOperationCopy},
        {"only move allowed", kDragOperationMove, kDragOperationMove},
    };
    auto music = listedApplication("Music");
    auto view = target(music);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const DraggingInfo drag = outsideDrag({equalizer()}, row.allowed);
        EXPECT_EQ(view->draggingEntered(drag), row.answer);
        // Leaving returns the view to idle, so the next row is a real entry and not an update of
        // this one.
        view->draggingExited(&drag);
    }
}

TEST_F(EffectDropTarget, AListDragMovesAndCopiesWithOption)
{
    auto music = listedApplication("Music");
    auto radio = listedApplication("Radio");
    auto moving = equalizer();
    radio->setEffects({moving});
    auto view = target(music);
    // The session has to know of the drag before the view is asked, since that is what sets the
    // list's own drag apart from one from outside.
    beginListDrag({moving}, radio);
    const std::vector<std::string> offered {kEffectContentType};

    // The mask allows every operation, which for an outside drag gives copy, and the pasteboard
    // holds only the broken item. An answer of move can therefore only come from the list drag.
    const DraggingInfo drag = outsideDrag({}, kDragOperationEvery);
    EXPECT_EQ(view->draggingUpdated(drag), kDragOperationMove) << "the list's own drag: its objects, not the pasteboard";
    EXPECT_FALSE(view->dropCopies());
    Pointer::setModifierFlags(platform::appkit::kEventModifierFlagOption);
    // The modifier is read again on each update, so pressing Option in the middle of a drag
    // changes the answer without a new entry.
    EXPECT_EQ(view->draggingUpdated(drag), kDragOperationCopy);
    EXPECT_TRUE(view->localDropUpdated(offered));

    Pointer::setModifierFlags(0);
    // Refusing an update also ends tracking, which the next line checks.
    EXPECT_FALSE(view->localDropUpdated({"public.utf8-plain-text"})) << "a drag that offers no effect";
    EXPECT_FALSE(view->trackingDrop());
    // The drop needs an accepted update again, because the refused one left the view idle. Option
    // is up by now, so this one is a move.
    ASSERT_TRUE(view->localDropUpdated(offered));
    view->performLocalDrop();
    // The same object must arrive in the new list and be gone from the old one; a copy would fail
    // the pointer comparison.
    EXPECT_EQ(music->currentEffects().back(), moving) << "moved";
    EXPECT_TRUE(std::find(radio->currentEffects().begin(), radio->currentEffects().end(), moving) == radio->currentEffects().end());
    EXPECT_FALSE(view->trackingDrop());

    QXListDropSession::shared().endLocalDrag();
    // The effect now belongs to Music, so this drag starts from the very source the view is bound
    // to.
    beginListDrag({moving}, music);
    EXPECT_FALSE(view->localDropUpdated(offered)) << "moving a source's own effects onto its own row is refused";
}

TEST_F(EffectDropTarget, EffectsFromOutsideAreDecodedAfreshAndItemsThatFailAreSkipped)
{
    auto music = listedApplication("Music");
    auto view = target(music);
    auto dragged = equalizer();
    const DraggingInfo drag = outsideDrag({dragged}, kDragOperationCopy);
    // The pasteboard holds two items, the broken one and the equalizer, and one effect comes out.
    const TNEffectList decoded = TNQXSourceEffectDropTargetView::effectsFromPasteboard(*drag.draggingPasteboard);
    ASSERT_EQ(decoded.size(), 1u) << "the item that is no effect is left out";
    EXPECT_NE(decoded.front(), dragged);
    EXPECT_NE(decoded.front()->uuid(), dragged->uuid()) << "a copy with a uid of its own";

    // Emptied first, so the single effect found after the drop can only be the dropped one.
    music->setEffects({});
    // Preparing comes before performing, the order in which AppKit drives a drop.
    ASSERT_TRUE(view->prepareForDragOperation(drag));
    EXPECT_TRUE(view->performDragOperation(drag));
    ASSERT_EQ(music->currentEffects().size(), 1u);
    EXPECT_NE(music->currentEffects().front(), dragged) << "the decoded copy landed";
    EXPECT_FALSE(view->trackingDrop()) << "idle after the drop";

    // This pasteboard is not empty: it still has the broken item, so the refusal depends on
    // decoding and not on counting items.
    const DraggingInfo nothing = outsideDrag({}, kDragOperationCopy);
    EXPECT_EQ(view->draggingEntered(nothing), kDragOperationNone) << "no effect at all: refused";
    EXPECT_FALSE(view->performDragOperation(nothing));
}

TEST_F(EffectDropTarget, AViewBoundToNoSourceOrASourceWithoutEffectsRefuses)
{
    // A plain model is bound here, not a source, so the view has nothing that could take an
    // effect.
    auto plain = target(std::make_shared<QXModelBase>());
    const DraggingInfo drag = outsideDrag({equalizer()}, kDragOperationCopy);
    EXPECT_EQ(plain->draggingEntered(drag), kDragOperationNone);
    EXPECT_FALSE(plain->prepareForDragOperation(drag));
    EXPECT_FALSE(plain->performDragOperation(drag));
    // A refused entry must give no feedback, so the count stays where the constructor left it.
    EXPECT_EQ(haptics(), 0u);

    auto music = listedApplication("Music");
    // Turned off before the view is bound; this source is a real one and refuses by its own
    // answer.
    music->hostsFX = false;
    auto refusing = target(music);
    EXPECT_EQ(refusing->draggingEntered(drag), kDragOperationNone) << "a source that hosts no effects";
    EXPECT_FALSE(refusing->trackingDrop());
}

TEST_F(EffectDropTarget, TrackingPulsesOnceASecondPlaysOneHapticAndFlagsTheRowFace)
{
    auto music = listedApplication("Music");
    auto view = target(music);
    const DraggingInfo drag = outsideDrag({equalizer()}, kDragOperationCopy);
    ASSERT_EQ(view->draggingEntered(drag), kDragOperationCopy);
    EXPECT_TRUE(view->trackingDrop());
    EXPECT_TRUE(music->rowFace()->effectDropActive);
    // The point lies well outside the 300 by 40 view, so an ordinary hit test would miss it.
    EXPECT_EQ(view->hitTest(CGPointMake(-50, -50)), view) << "every point is the target's while it tracks";
    EXPECT_FALSE(view->wantsUpdateLayer()) << "the wash is drawn";
    for (int update = 0; update < 3; ++update)
        view->draggingUpdated(drag);
    // The entry and three updates together play one haptic.
    EXPECT_EQ(haptics(), 1u) << "once per entry";

    struct Sample {
        std::chrono::milliseconds at;
        double amount;
    };
    // Ticks come every 1/60 s; each sample is read at the tick at or just before it.
    const Sample samples[] = {{250ms, 0.5}, {500ms, 1.0}, {750ms, 0.5}, {1000ms, 0.0}};
    std::chrono::milliseconds elapsed{0};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.at.count());
        // The world moves by the difference from the last sample, here 250 ms each time, since the
        // sample times count from the entry.
        world.advance(sample.at - elapsed);
        elapsed = sample.at;
        // The amount changes by 0.5 in 250 ms, about 0.033 per tick on average, so 0.06 leaves
        // room for a reading taken a tick early.
        EXPECT_NEAR(view->blinkAmount(), sample.amount, 0.06);
    }
    // The wash grows as the pulse strengthens: on 300 by 40 bounds it is 297 by 37 at amount 1 and
    // 296 by 36 at amount 0.
    const CGRect full = TNQXSourceEffectDropTargetView::washRect(view->bounds(), 1);
    EXPECT_EQ(full, CGRectInset(view->bounds(), 1.5, 1.5)) << "at full strength the wash is 1.5 points in";
    EXPECT_EQ(TNQXSourceEffectDropTargetView::washRect(view->bounds(), 0), CGRectInset(view->bounds(), 2, 2));

    view->draggingExited(&drag);
    EXPECT_FALSE(view->trackingDrop());
    // Leaving clears the pulse at once, without waiting for another tick.
    EXPECT_EQ(view->blinkAmount(), 0);
    EXPECT_FALSE(music->rowFace()->effectDropActive);
    ASSERT_EQ(view->draggingEntered(drag), kDragOperationCopy);
    EXPECT_EQ(haptics(), 2u) << "a new entry plays it again";
}

TEST_F(EffectDropTarget, HoveringHalfASecondOpensTheRowAndMovingOnClosesTheFirstAgain)
{
    auto music = listedApplication("Music");
    auto radio = listedApplication("Radio");
    auto opened = listedApplication("Podcasts");
    // Expanded by direct call and not by a drag, so expandedWhileDragging stays false and the row
    // counts as the person's own.
    opened->setIsExpanded(true);
    auto first = target(music);
    auto second = target(radio);
    auto third = target(opened);
    const DraggingInfo drag = outsideDrag({equalizer()}, kDragOperationCopy);

    first->draggingEntered(drag);
    world.advance(400ms);
    first->draggingExited(&drag);
    // This brings the time since entry to 900 ms, so an expansion left pending after the exit
    // would have fired by now.
    world.advance(500ms);
    EXPECT_FALSE(music->isExpanded()) << "left before half a second";

    first->draggingEntered(drag);
    // Just past the 500 ms wait, counted afresh from this second entry.
    world.advance(510ms);
    EXPECT_TRUE(music->isExpanded());
    // The flag marks the row as opened by a drag, which is what allows a later drag expansion to
    // close it again.
    EXPECT_TRUE(music->expandedWhileDragging);
    first->draggingExited(&drag);

    second->draggingEntered(drag);
    world.advance(510ms);
    EXPECT_TRUE(radio->isExpanded());
    // Music closes when Radio opens, because both expansions came from dragging.
    EXPECT_FALSE(music->isExpanded()) << "the row opened for the drag before closes again";
    second->draggingExited(&drag);

    third->draggingEntered(drag);
    // The row is already open, so no expansion is scheduled. Nothing then triggers the closing of
    // other rows, and Radio stays open below.
    EXPECT_FALSE(third->expansionPending()) << "a row the person opened is left alone";
    world.advance(510ms);
    EXPECT_TRUE(opened->isExpanded());
    EXPECT_FALSE(opened->expandedWhileDragging);
    EXPECT_TRUE(radio->isExpanded()) << "only a drag's own expansion of another row is undone, and only by one that expands";
}

TEST_F(EffectDropTarget, ATargetedBindingIsToldInsteadOfTheRowFace)
{
    // A source that keeps the targeted flag under a key of its own.
    class FlaggedSource : public TNModelSource {
    public:
        FlaggedSource() : TNModelSource(false)
        {
            // The key has a setter as well as a getter, so a binding can write the flag through
            // the model. A value that is not a boolean is refused and leaves both the flag and the
            // count alone.
            registerKey("effectDropTargeted", [this] { return AnyValue(targeted); },
                [this](const AnyValue& value) {
                    const bool* flag = value.get<bool>();
                    if (flag) {
                        targeted = *flag;
                        // Counts accepted writes, including ones that repeat the same value, so
                        // the test can tell a skipped write from a repeated one.
                        ++writes;
                    }
                    return flag != nullptr;
                });
            finishBootstrap();
        }
        bool shouldEnableMeter() const override { return false; }
        bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return false; }
        bool targeted = false;
        int writes = 0;
    };
    auto source = std::make_shared<FlaggedSource>();
    const QXMarkupNode node = TNQXSourceDropDestination::dropDestination(
        {kEffectContentType}, "effectDropTargeted", [](const auto&) { return false; }, [] { return std::vector<QXMarkupNode>{}; });
    Dictionary info;
    // The attributes are copied into the view's info as a renderer would hand them over. Each
    // lookup is dereferenced directly, so the node must carry all three keys.
    for (const char* key : {kQXDropDestinationTypeIdentifiersKey, kQXDropDestinationActionKey, kQXDropDestinationTargetedBindingKey})
        info.set(key, *node.attributes.find(key));
    auto view = target(source, info);
    // The binding object is taken back out of the info, which is still intact because target()
    // received its own copy.
    auto binding = info.find(kQXDropDestinationTargetedBindingKey)->objectAs<TNQXSourceDropDestinationBinding>();
    ASSERT_NE(binding, nullptr);
    // The binding is given the view and reaches the source through the model the view is bound to,
    // so the flag on the source itself turns true.
    EXPECT_TRUE(binding->set(true, view));
    EXPECT_TRUE(source->targeted);
    EXPECT_FALSE(binding->set(true, view)) << "the same value again writes nothing";
    // The count proves that the second call was stopped before the setter, not merely that the
    // value ended up the same.
    EXPECT_EQ(source->writes, 1);
    EXPECT_FALSE(source->rowFace()->effectDropActive) << "the face is not touched";
}

TEST_F(EffectDropTarget, ANodeWithoutTypesStillTakesEffects)
{
    auto music = listedApplication("Music");
    auto view = target(music);
    // With no types in its info the view registers the effect type by itself.
    EXPECT_EQ(view->registeredTypes(), std::vector<std::string>{kEffectContentType});
    Dictionary info;
    platform::foundation::Array types;
    types.append(Value("com.example.other"));
    info.set(kQXDropDestinationTypeIdentifiersKey, Value(types));
    // Types given in the info replace the default and are not added to it, so the effect type is
    // no longer registered.
    EXPECT_EQ(target(music, info)->registeredTypes(), std::vector<std::string>{"com.example.other"});
}
