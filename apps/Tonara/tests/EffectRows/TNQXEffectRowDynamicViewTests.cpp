// TNQXEffectRowDynamicViewTests: a row rendered again for another effect or a changed editor capability and for
// nothing else, kept for a model that is no effect; laid out to its real size, not at a zero size; Space opening and
// closing the editor without modifiers, once per press.
#include "TNQXEffectRowDynamicView.h"

#include "platform/AppKit/Event.h"

#include "EffectRowCardsTesting.h"
#include "QXObjectFromInfo.h"
#include "TNEffectKinds.h"
#include "TNQXEffectRowFace.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using effectstesting::effect;

namespace {

// hostOf hands back a view that has already had its first update, so what a test measures
// afterwards starts from a rendered row.
class EffectRowDynamicView : public effectrows::EffectRowTest {
protected:
    std::shared_ptr<TNQXEffectRowDynamicView> hostOf(const std::shared_ptr<QXModelBase>& model)
    {
        // The 320 by 44 frame comes back as the first expectation of the layout test.
        auto made = std::make_shared<TNQXEffectRowDynamicView>(CGRectMake(0, 0, 320, 44));
        EXPECT_TRUE(made->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {}))).ok());
        made->vlHelper().setModel(model);
        made->vlUpdateCustom();
        return made;
    }
};

// Modifier flags and the repeat mark are what the tests vary; the rest of the key press stays the
// same, so a different outcome comes from one of those two.
Event space(platform::appkit::EventModifierFlags flags = 0, bool repeat = false)
{
    return Event::keyEvent(EventType::KeyDown, {}, flags, 0, 0, " ", " ", repeat, 49);
}

} // namespace

TEST_F(EffectRowDynamicView, RendersAgainForAnotherEffectOrAChangedEditorAndForNothingElse)
{
    auto dehum = effect(kDehumNodeUID);
    auto balance = effect(kBalanceNodeUID);
    auto view = hostOf(dehum);
    ASSERT_TRUE(view->renderedMarkup()) << "rendered on its first update with an effect";
    EXPECT_EQ(view->renderedEffect(), dehum);
    EXPECT_TRUE(view->renderedHasPopover());
    // One subview is the rendered row itself, and the loop below checks that a new rendering
    // replaces it instead of adding a second.
    EXPECT_EQ(view->subviews().size(), 1u);

    struct Step {
        const char* name;
        std::function<void()> change;
        bool renders;
    };
    // The steps build on each other and cannot be reordered. Changing the node keeps the same
    // effect object as the model, so those two steps show that a changed editor capability is
    // enough to render again. They act on dehum, which the step before them made the model again.
    const Step steps[] = {
        {"the same inputs", [] {}, false},
        {"another effect of another kind", [&] { view->vlHelper().setModel(balance); }, true},
        {"nothing changed since", [] {}, false},
        {"back to the first", [&] { view->vlHelper().setModel(dehum); }, true},
        {"the effect lost its editor", [&] { ASSERT_TRUE(dehum->setNode(effect(kVolumeNodeUID)->node())); }, true},
        {"and gained it back", [&] { ASSERT_TRUE(dehum->setNode(effect(kDehumNodeUID)->node())); }, true},
        {"a model that is no effect", [&] { view->vlHelper().setModel(std::make_shared<QXModelBase>()); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Two readings are taken because a render can happen in either of two places. This one
        // covers the whole step, while the later one is taken after the change and covers the
        // update alone.
        const auto before = view->renderedMarkup();
        step.change();
        // A change the effect announces reaches the view on its own; the update then answers whether it rendered.
        const auto beforeUpdate = view->renderedMarkup();
        const bool answered = view->vlUpdateCustom();
        // The answer speaks for this call only. If the change itself already rendered the row, the
        // update finds nothing to do and must answer false, although the step as a whole did
        // render.
        EXPECT_EQ(answered, view->renderedMarkup() != beforeUpdate);
        EXPECT_EQ(view->renderedMarkup() != before, step.renders);
        ASSERT_TRUE(view->renderedMarkup()) << "a rendered row is never dropped";
        EXPECT_EQ(view->subviews().size(), 1u) << "the old row left the tree";
        if (step.renders) {
            EXPECT_EQ(view->renderedHasPopover(), view->renderedEffect()->hasPopover());
        }
    }
    EXPECT_EQ(view->renderedEffect(), dehum) << "kept through the model that is no effect";
}

TEST_F(EffectRowDynamicView, LaysTheRowOutToItsRealSizeButNotToAZeroOne)
{
    auto view = hostOf(effect(kDehumNodeUID));
    ASSERT_TRUE(view->renderedMarkup());
    struct Row {
        const char* name;
        CGSize size;
        CGSize laidOut;
    };
    // Sizes are applied in turn to one view, so a zero size expects the layout of the row before
    // it. After 480 by 44, both 0 by 44 and 300 by 0 leave 480 by 44 standing; 280 by 44 then
    // shows that a usable size is taken up again.
    const Row rows[] = {
        {"its frame", CGSizeMake(320, 44), CGSizeMake(320, 44)},
        {"wider", CGSizeMake(480, 44), CGSizeMake(480, 44)},
        {"no width", CGSizeMake(0, 44), CGSizeMake(480, 44)},
        {"no height", CGSizeMake(300, 0), CGSizeMake(480, 44)},
        {"narrow", CGSizeMake(280, 44), CGSizeMake(280, 44)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->setFrameSize(row.size);
        ASSERT_TRUE(view->renderedLayoutSize());
        EXPECT_EQ(view->renderedLayoutSize()->width, row.laidOut.width);
        EXPECT_EQ(view->renderedLayoutSize()->height, row.laidOut.height);
        EXPECT_EQ(view->renderedMarkup()->frame().size.width, row.laidOut.width);
    }
}

TEST_F(EffectRowDynamicView, SpaceOpensAndClosesTheEditorOncePerPressWithoutModifiers)
{
    auto dehum = effect(kDehumNodeUID);
    auto view = hostOf(dehum);
    // The open state is read from the effect's own face, not from the view, so the test sees what
    // the key press did to the effect.
    TNQXEffectRowFace& face = dehum->rowFace();
    ASSERT_FALSE(face.popoverPresented());

    view->keyDown(space());
    EXPECT_TRUE(face.popoverPresented()) << "opened";
    // The repeat is sent while the editor is open. Had it toggled, the editor would have closed
    // here, and the next real press would have opened it again.
    view->keyDown(space(0, true));
    EXPECT_TRUE(face.popoverPresented()) << "a held key's repeat does nothing";
    view->keyDown(space());
    EXPECT_FALSE(face.popoverPresented()) << "closed";

    using namespace platform::appkit;
    // The editor is closed at this point, so a modified Space that was acted on would show up as
    // an open one.
    for (const EventModifierFlags flags :
        {kEventModifierFlagShift, kEventModifierFlagControl, kEventModifierFlagOption, kEventModifierFlagCommand}) {
        SCOPED_TRACE(flags);
        view->keyDown(space(flags));
        EXPECT_FALSE(face.popoverPresented()) << "passed on with a modifier";
    }

    auto balance = effect(kBalanceNodeUID);
    auto plain = hostOf(balance);
    plain->keyDown(space());
    EXPECT_FALSE(balance->rowFace().popoverPresented()) << "an effect without an editor passes Space on";
}
