// TNQXMuteViewTests: the mute glyph's tree (the speaker's three layers, the microphone shifted left with its dots,
// the ring) and its parts left out without their keys; built through the builder renderer over a row's keys: the
// microphone for an input source and the speaker for an output one, the slashed microphone with its dots in the
// muted style, the mute tint of a silent source that is not muted, and the ring only while the source is silent.
#include "TNQXMuteView.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXBuilderRenderer.h"
#include "QXModelBase.h"
#include "QXMarkupPrinter.h"
#include "QXSymbolReplacementView.h"
#include "QXView.h"
#include "SourceRowsTesting.h"
#include "TNQXMuteGlyphModels.h"
#include "TNQXSourceMuteTimerRing.h"

using namespace sourcerows;
using platform::observation::AnyValue;

namespace {

// Expected strings below carry their own quotes, since a value is printed as markup spells it; a
// class prints as @class with its name.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// Layout numbers print with a decimal, so a size of 20 is expected as "20.0".
std::string flexText(const QXMarkupNode& node, const char* key)
{
    const MarkupDictionary flex = node.flex();
    const MarkupValue* value = flex.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// The keys a source row gives the glyph, as the test sets them.
class MuteRow : public QXModelBase {
public:
    // The getters capture this and read the fields when asked, so one row can serve several glyphs
    // with its fields changed in between.
    MuteRow()
    {
        setRegisteringClass("MuteRow");
        registerKey("muted", [this] { return AnyValue(muted); });
        // A volume of 0.001 or less counts as silent even when muted is false. The muteSpeaker
        // getter repeats the same condition, so the tint, the ring and the speaker image agree; a
        // change to one threshold has to reach the other.
        registerKey("muteVisualMuted", [this] { return AnyValue(muted || volume <= 0.001f); });
        registerKey("muteUsesMicrophone", [this] { return AnyValue(input); });
        registerKey("muteSpeaker", [this] { return AnyValue(TNQXMuteSpeakerModel::speakerWithMuted(muted || volume <= 0.001f, volume)); });
        // The microphone gets the plain muted flag, not the visual one, so at volume 0 it is
        // unslashed with no dots lit.
        registerKey("muteMic", [this] { return AnyValue(TNQXMuteMicModel::micWithMuted(muted, volume)); });
        registerKey("muteTimerActive", [this] { return AnyValue(timing); });
        // A constant progress keeps the ring independent of the test world's clock.
        registerKey("muteTimerProgress", [] { return AnyValue(0.25); });
    }
    // Plain fields that announce no change when written, so the tests set them before show()
    // attaches a view to the row.
    bool muted = false;
    float volume = 0.5f;
    bool input = false;
    bool timing = true;
};

// Gathers the views of one class in the order the walk meets them, hidden ones included. The tests
// index into that order. The pointers do not own their views, so root has to outlive the result.
template<class T>
std::vector<T*> viewsOf(platform::appkit::View& root)
{
    std::vector<T*> found;
    vlForViewAndSubviews(root, [&](platform::appkit::View& view) {
        if (auto* typed = dynamic_cast<T*>(&view))
            found.push_back(typed);
    });
    return found;
}

class Glyph : public ::testing::Test {
protected:
    // Builds the glyph from markup and brings it to a settled state: frame, window, model, layout,
    // then the world's pending work. The row's fields must be set before the call.
    std::shared_ptr<QXView> show(const TNQXMuteView& glyph)
    {
        // The host is a square of the glyph's own size, matching the frame given to the view
        // below.
        const QXMarkupNode host = QXMarkupNode::frameHost(glyph.size, glyph.size, false, {glyph.node()});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        // EXPECT and not ASSERT, because gtest's fatal checks return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(made.ok());
        auto view = std::dynamic_pointer_cast<QXView>(made.value());
        view->setFrame(CGRectMake(10, 10, glyph.size, glyph.size));
        window->contentView()->addSubview(view);
        vlAttachViewsToModel(*view, row);
        // Layout is forced here, so tests can read frames straight away; one of them finds the
        // dots by their size.
        view->vlLayoutFlexNow();
        world.runUntilIdle();
        return view;
    }
    void TearDown() override
    {
        // The window closes first and the world then runs out what the closing queued, while the
        // members are all still alive.
        window->close();
        world.runUntilIdle();
    }

    // Declared first, so it is built before the window and the row and destroyed after them.
    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 60, 60));
    std::shared_ptr<MuteRow> row = std::make_shared<MuteRow>();
};

} // namespace

TEST(TNQXMuteView, TheTreeHoldsTheSpeakerTheMicrophoneAndTheRing)
{
    const TNQXMuteView glyph;
    const QXMarkupNode root = glyph.node();
    EXPECT_EQ(keyText(root, "qxDenyHitTest"), "2");
    EXPECT_EQ(flexText(root, "sizex"), "20.0");
    // The order is speaker, microphone, ring, and the checks below rely on these positions.
    ASSERT_EQ(root.children.size(), 3u);

    const QXMarkupNode& speaker = root.children[0];
    // The speaker hides on the same key that shows the microphone, so one of the two is visible at
    // a time.
    EXPECT_EQ(keyText(speaker, "qxHideOnKey"), "\"muteUsesMicrophone\"");
    // From back to front in the list: the speaker's body, the unlit rings and the lit rings.
    ASSERT_EQ(speaker.children.size(), 3u);
    EXPECT_EQ(keyText(speaker.children[0], "qxSymbolReplacementImageName"), "\"speaker-volume\"");
    EXPECT_EQ(keyText(speaker.children[0], "qxSymbolReplacementLowResOffsetX"), "-0.5");
    EXPECT_EQ(keyText(speaker.children[0], "qxSymbolReplacementTintKey"), "\"muteVisualMuted\"");
    EXPECT_EQ(keyText(speaker.children[1], "qxSymbolReplacementImageName"), "\"speaker-volume.3\"");
    EXPECT_EQ(keyText(speaker.children[1], "qxShowOnKey"), "\"muteSpeaker.offRingsVisible\"");
    EXPECT_EQ(keyText(speaker.children[1], "qxSymbolReplacementTintKey"), "absent") << "tinted by its painter instead";
    EXPECT_NE(keyText(speaker.children[1], "qxSymbolReplacementTintPainter"), "absent");
    // The lit rings take their image from the glyph through a key, which is why no fixed image
    // name may be present on this layer.
    EXPECT_EQ(keyText(speaker.children[2], "qxDisplayValueKey"), "\"muteSpeaker.ringsImage\"");
    // The animation follows the phase and not the level: going from index 1 to 3 changes the image
    // but leaves the phase at 1.
    EXPECT_EQ(keyText(speaker.children[2], "qxSymbolReplacementAnimateKey"), "\"muteSpeaker.ringsPhase\"");
    EXPECT_EQ(keyText(speaker.children[2], "qxSymbolReplacementImageName"), "absent");

    const QXMarkupNode& microphone = root.children[1];
    EXPECT_EQ(keyText(microphone, "qxShowOnKey"), "\"muteUsesMicrophone\"");
    EXPECT_EQ(flexText(microphone, "offset"), "{\"x\": -2.0, \"y\": 0.0}");
    ASSERT_EQ(microphone.children.size(), 2u);
    EXPECT_EQ(keyText(microphone.children[0], "qxSymbolReplacementOn"), "\"mic.slash.fill\"");
    EXPECT_EQ(keyText(microphone.children[0], "qxDisplayValueKey"), "\"muted\"");
    const QXMarkupNode& dots = microphone.children[1];
    EXPECT_EQ(flexText(dots, "offset"), "{\"x\": 9.0, \"y\": 0.0}");
    ASSERT_EQ(dots.children.size(), 4u);
    // The children run against the dot numbers, child 0 reading dot 3 and child 3 reading dot 0,
    // so a rising level fills the column upwards.
    EXPECT_EQ(keyText(dots.children[0], "qxValueKey"), "\"muteMic.dot3Active\"") << "dot 0 at the bottom";
    EXPECT_EQ(keyText(dots.children[3], "qxValueKey"), "\"muteMic.dot0Active\"");
    EXPECT_EQ(keyText(dots.children[3], "qxStylesKeyPath"), "\"muteMic.styles\"");

    const QXMarkupNode& ring = root.children[2];
    EXPECT_EQ(keyText(ring, "nsClass"), "@class(TNQXSourceMuteTimerRingView)");
    // The ring uses three separate keys: one for being visible, one for running and one for how
    // far it has come.
    EXPECT_EQ(keyText(ring, "qxShowOnKey"), "\"muteVisualMuted\"");
    EXPECT_EQ(keyText(ring, "qxAnimateOnKey"), "\"muteTimerActive\"");
    EXPECT_EQ(keyText(ring, "qxValueKey"), "\"muteTimerProgress\"");
}

TEST(TNQXMuteView, PartsWithoutTheirKeysAreLeftOut)
{
    TNQXMuteView noTimer;
    // Only the progress key is taken away; the active key stays, and the ring must still be left
    // out.
    noTimer.timerProgressKey = std::nullopt;
    EXPECT_EQ(noTimer.node().children.size(), 2u) << "one timer key is no ring";
    TNQXMuteView noDots;
    noDots.micKey = std::nullopt;
    // The count stays at three, so dropping the dots does not take the microphone or the ring with
    // them.
    ASSERT_EQ(noDots.node().children.size(), 3u);
    EXPECT_EQ(noDots.node().children[1].children.size(), 1u) << "the microphone without its dots";
    // Copied from the glyph without a timer, so after the next line both the ring and the
    // microphone are gone.
    TNQXMuteView speakerOnly = noTimer;
    speakerOnly.usesMicrophoneKey = std::nullopt;
    const QXMarkupNode root = speakerOnly.node();
    ASSERT_EQ(root.children.size(), 1u);
    // With no microphone to give way to, the speaker must not carry a hide key at all.
    EXPECT_EQ(keyText(root.children[0], "qxHideOnKey"), "absent");
}

TEST_F(Glyph, AnInputSourceShowsTheMicrophoneAndAnOutputTheSpeaker)
{
    for (bool input : {false, true}) {
        SCOPED_TRACE(input ? "input" : "output");
        row->input = input;
        auto view = show(TNQXMuteView());
        const auto symbols = viewsOf<QXSymbolReplacementView>(*view);
        // Both halves are built whatever the source is; the key only hides one, so the count is
        // four on each pass.
        ASSERT_EQ(symbols.size(), 4u) << "three speaker layers and the microphone";
        // The check asks about ancestors too, because the hide key sits on the speaker's container
        // and not on its layers.
        for (size_t index = 0; index < 3; ++index)
            EXPECT_EQ(symbols[index]->isHiddenOrHasHiddenAncestor(), input) << index;
        EXPECT_EQ(symbols[3]->isHiddenOrHasHiddenAncestor(), !input);
        // Taken out of the window so that the next pass shows its glyph alone.
        view->removeFromSuperview();
    }
}

TEST_F(Glyph, AMutedMicrophoneIsSlashedWithItsDotsStillShowingTheLevel)
{
    row->input = true;
    row->muted = true;
    row->volume = 1.0f;
    auto view = show(TNQXMuteView());
    const auto symbols = viewsOf<QXSymbolReplacementView>(*view);
    ASSERT_EQ(symbols.size(), 4u);
    // The view is asked which image it gives for the value it holds now, which covers both the
    // binding to muted and the choice of the slashed symbol.
    const auto image = symbols[3]->imageForValue(symbols[3]->vlViewValue());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), "mic.slash.fill");
    // The four dots: each lit, in the muted style.
    int lit = 0;
    vlForViewAndSubviews(*view, [&](platform::appkit::View& each) {
        auto* markup = dynamic_cast<QXView*>(&each);
        // A dot is recognised by its 2 by 2 frame alone, so a change to the dot size, or another
        // view of that size, would change the count.
        if (!markup || markup->frame().size.width != 2 || markup->frame().size.height != 2)
            return;
        const auto value = markup->vlViewValue();
        // Adds one only when the view has a value, the value is a boolean and it is true. Full
        // volume gives level 4, so four are expected although the source is muted.
        lit += value && value->boolean() && *value->boolean();
    });
    EXPECT_EQ(lit, 4);
}

TEST_F(Glyph, TheRingShowsOnlyWhileTheSourceIsSilent)
{
    struct Row {
        const char* name;
        bool muted;
        float volume;
        bool shown;
    };
    // The playing row has to come first, because its tint is the reference that the two silent
    // rows are compared with.
    const Row rows[] = {
        {"playing", false, 0.5f, false},
        {"muted", true, 0.5f, true},
        {"at volume 0, not muted: silent all the same", false, 0.0f, true},
    };
    std::optional<platform::appkit::DynamicColor> playingTint;
    for (const Row& each : rows) {
        SCOPED_TRACE(each.name);
        row->muted = each.muted;
        row->volume = each.volume;
        auto view = show(TNQXMuteView());
        const auto rings = viewsOf<TNQXSourceMuteTimerRingView>(*view);
        ASSERT_EQ(rings.size(), 1u);
        // The ring view exists in every row; what changes is whether it is hidden.
        EXPECT_EQ(!rings[0]->isHiddenOrHasHiddenAncestor(), each.shown);
        const auto symbols = viewsOf<QXSymbolReplacementView>(*view);
        // The body tints with the visual mute: the mute colour for a silent source, muted or not.
        if (!playingTint)
            playingTint = symbols[0]->currentTintColor();
        else
            EXPECT_NE(symbols[0]->currentTintColor(), *playingTint);
        // The lit rings of the glyph the row publishes: a silent row's is the muted glyph, as the sources give it.
        const auto& litRings = symbols[2]->imageView()->image();
        ASSERT_TRUE(litRings);
        // At volume 0.5 the speaker's index is 2. A silent row passes the speaker model muted as
        // true, so volume 0 gives 0 here and not the 1 the model gives an unmuted silent volume.
        EXPECT_EQ(litRings->name(), each.shown ? "speaker-volume.0" : "speaker-volume.2");
        view->removeFromSuperview();
    }
}
