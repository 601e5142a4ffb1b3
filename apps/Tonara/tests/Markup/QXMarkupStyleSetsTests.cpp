// QXMarkupStyleSetsTests: each control style set against the dictionary its listing describes, their compiled contrast, and the shared card selection.
#include "QXMarkupPainter.h"

#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"

#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"

using markup_testing::cls;
using platform::foundation::Value;

namespace {

// A colour in the listing's notation: the palette name, the opacity, then S
// (the opacity scales the palette's) and F (it fades when disabled).
Value c(const char* name, double alpha, std::string_view flags, double darken = 0)
{
    // Both flags are assigned whatever the string holds, so an empty string turns them off instead
    // of leaving what catalog() chose. Each letter is searched for on its own: "SF" sets both, "F"
    // sets the fade and clears the scaling. Leaving out darken gives 0, which the pressed looks
    // override, as with 12 or 20.
    QXMarkupColor color = QXMarkupColor::catalog(name, alpha);
    color.alphaScalesTemplate = flags.find('S') != std::string_view::npos;
    color.fadesWhenDisabled = flags.find('F') != std::string_view::npos;
    color.darken = darken;
    return Value(color.info());
}

// Black at a fixed opacity: scaling is switched off by hand, and the fade is left as hex() sets
// it. It serves as the base for shadows and for clear().
Value black(double alpha)
{
    QXMarkupColor color = QXMarkupColor::hex(0, alpha);
    color.alphaScalesTemplate = false;
    return Value(color.info());
}

// No colour is still a written key here: black at opacity 0, not a missing entry. An expected set
// that lists a clear fill or frame therefore fails if the painter merely leaves the key out.
Value clear()
{
    return black(0);
}

// The number type matters because sets are compared as printed text: a CGFloat 4 prints as 4.0 and
// an integer 4 as 4. An expected value must use cg() or markupInteger() exactly as the painter
// stored it, even where the two are numerically equal.
Value cg(double value)
{
    return markupCGFloat(value);
}

// Wraps a dictionary as a value so that it can sit under a key of another one. Nested looks such
// as "selected" or "pressed" are built this way.
Value d(MarkupDictionary dictionary)
{
    return Value(std::move(dictionary));
}

Value size(double w, double h)
{
    return d({{"w", cg(w)}, {"h", cg(h)}});
}

// A shadow is stored as its colour's own dictionary with two more keys, not as a dictionary
// holding a colour. The colour must be a dictionary value, as info() gives, because its pointer is
// dereferenced at once; the copy leaves the argument's dictionary as it was.
Value shadow(Value colour, double blur, double storedOffset)
{
    MarkupDictionary dictionary = *colour.dictionary();
    dictionary.set("qxBlur", cg(blur));
    dictionary.set("qxOffset", cg(storedOffset));
    return d(std::move(dictionary));
}

Value fill(Value colour)
{
    return d({{"qxFillColor", std::move(colour)}});
}

// Whole dictionaries are compared through this text, nested looks included, so an extra key fails
// a test just as a missing one does, and the failure message shows both sides in readable form.
std::string text(const MarkupDictionary& dictionary)
{
    return QXMarkupPrinter::dictionaryText(dictionary);
}

// The selected-row colours every row control gets: the card colour, and its own fill inside a card.
Value rowSelected()
{
    return d({{"qxFillColor", c("windowBackground", 60, "F")}, {"effectCard", fill(c("rowControlFill", 50, "F"))}});
}

// The same fill is written twice, once for the plain row and once under effectCard, so a coloured
// button has the same colour inside a card. Compare rowSelected(), where the card's fill differs
// from the outer one.
Value onWithin(const char* name)
{
    return d({{"qxFillColor", c(name, 100, "SF")}, {"effectCard", fill(c(name, 100, "SF"))}});
}

// The expected plain row control. "selected" and "parentSelected" get equal looks, the frame is
// written out as clear with width 0, and pressing swaps the fill for controlBack darkened by 12.
MarkupDictionary rowControlBackground()
{
    return {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("rowControlFill", 50, "F")}, {"qxCornerRadius", cg(1000)},
        {"qxFrameColor", clear()}, {"qxStrokeWidth", cg(0)}, {"selected", rowSelected()}, {"parentSelected", rowSelected()},
        {"pressed", fill(c("controlBack", 100, "SF", 12))}};
}

// Marked as ignored by the focus ring: only state variants are, so a
// "selected" look is and the same look under "parentSelected" is not.
Value ignored(Value variant)
{
    MarkupDictionary dictionary = *variant.dictionary();
    dictionary.set("qxFocusRingIgnored", Value(true));
    return d(std::move(dictionary));
}

// Builds the expected dictionary from the inside out, since each look must be complete before it
// is placed in its parent. "muted" lies inside "on", not beside it, so the Mute colour belongs to
// a button that is on and muted at once; both levels carry their own selected, parentSelected and
// disabled looks.
MarkupDictionary muteButton()
{
    // One value is shared by the base, "on" and "muted", so the disabled fill is the same in all
    // three. It has neither flag: its 50 doesn't scale the palette's opacity, and it isn't marked
    // to fade when disabled, being the disabled look already.
    const Value inactive = ignored(fill(c("controlBackFill", 50, "")));
    const Value muted = ignored(d({{"qxFillColor", c("Mute", 100, "SF")}, {"selected", ignored(onWithin("Mute"))},
        {"parentSelected", onWithin("Mute")}, {"disabled", inactive}}));
    // "parentSelected" is passed without ignored() at each level while its neighbours have it.
    // Wrapping it as well would add a qxFocusRingIgnored key to the expected text and break the
    // comparison.
    const Value on = ignored(d({{"qxFillColor", c("AccentColor", 100, "SF")}, {"selected", ignored(onWithin("AccentColor"))},
        {"parentSelected", onWithin("AccentColor")}, {"muted", muted}, {"disabled", inactive}}));
    return {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("rowControlFill", 50, "F")}, {"qxCornerRadius", cg(1000)},
        {"qxDefaultSize", size(4, 4)}, {"selected", ignored(rowSelected())}, {"parentSelected", rowSelected()}, {"on", on},
        {"disabled", inactive}, {"qxFocusRingIgnored", Value(true)}};
}

// The selected looks are grown by copying: the card fill first, then the card fill with itself
// nested under effectCard, then the ring and shadow on top. The order of the copies decides which
// look gets which keys.
MarkupDictionary effectCardToggleBack()
{
    const Value card = d({{"qxFillColor", c("windowBackground", 60, "F")}, {"qxCornerRadius", cg(1000)}});
    MarkupDictionary parentSelected = *card.dictionary();
    // The nested value is the bare card from before this key was added, so the effectCard look has
    // no effectCard of its own.
    parentSelected.set("effectCard", card);
    // Copied before the ring is added, so the accent frame and the shadow end up on "selected"
    // alone and "parentSelected" keeps just the fill, radius and nested card. The
    // "popoverAttached" look below repeats this ring and shadow without a fill.
    MarkupDictionary selected = parentSelected;
    selected.set("qxFrameColor", c("AccentColor", 100, "SF"));
    selected.set("qxStrokeWidth", cg(2));
    selected.set("qxShadow", shadow(black(10), 2, 0));
    return {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("sourceExpandedControlBack", 75, "F")}, {"qxCornerRadius", cg(1000)},
        {"qxFrameColor", clear()}, {"qxStrokeWidth", cg(0)}, {"selected", d(selected)}, {"parentSelected", d(parentSelected)},
        {"popoverAttached", d({{"qxFrameColor", c("AccentColor", 100, "SF")}, {"qxStrokeWidth", cg(2)}, {"qxShadow", shadow(black(10), 2, 0)}})},
        {"pressed", fill(c("controlBack", 100, "SF", 12))},
        {"contextMenu", d({{"qxFrameColor", c("content", 100, "SF")}, {"qxStrokeWidth", cg(2)}})}};
}

// The pressed look of the slider knobs. Where the knob has a focused look, a second fill is nested
// so that pressing darkens the accent colour by 10 instead of returning to the plain knob colour;
// sliderKnob has no focused look and passes false.
Value knobPressed(bool focused)
{
    MarkupDictionary pressed {{"qxFillColor", c("sliderKnobEnabled", 100, "SF", 10)}};
    if (focused)
        pressed.set("focused", fill(c("AccentColor", 100, "SF", 10)));
    return d(std::move(pressed));
}

// Builds one colour with two modes: black at 8 for light and white at 8 for dark. A mode holds
// bare hex, alpha and darken numbers, so the catalogue's white must first be resolved to
// components; the name itself couldn't be stored there.
Value translucentFill()
{
    QXMarkupColor black8 = QXMarkupColor::hex(0, 8);
    black8.alphaScalesTemplate = false;
    QXMarkupColor white8 = QXMarkupColor::catalog("pureWhite", 8);
    white8.alphaScalesTemplate = false;
    const auto light = black8.resolvedComponents(true);
    const auto dark = white8.resolvedComponents(false);
    // The colour's own hex is taken from the dark half, while each mode carries its own opacity.
    // The modes are listed light first, then dark; swapping them would exchange the two
    // appearances.
    QXMarkupColor capsule = QXMarkupColor::hex(dark.hex);
    capsule.modes = QXMarkupColor::Modes {{light.hex, light.alpha, light.darken}, {dark.hex, dark.alpha, dark.darken}};
    return Value(capsule.info());
}

} // namespace

// Compares the attributes as the painter holds them, not the result of info(), which may add a
// generated contrast look. That addition has its own test below, so the expected dictionaries here
// list an increasedContrast look just where the set itself defines one.
TEST(QXMarkupStyleSets, EachSetHoldsWhatItsListingDescribes)
{
    struct Row {
        const char* set;
        QXMarkupPainter painter;
        MarkupDictionary expected;
    };
    // Values used by more than one look are made once, so the "selected" and "on" looks of the
    // list highlights are sure to be expected alike.
    const Value listSelection = fill(c("listSelection", 100, "SF"));
    const Value contextFrame = d({{"qxFrameColor", c("content", 100, "SF")}, {"qxStrokeWidth", cg(2)}});
    // Has the form that shadow() builds: the dictionary of black at 30, with blur 2 and offset 0.5
    // added. It goes under qxInnerShadow rather than qxShadow.
    const Value wellShadow = [] {
        MarkupDictionary dictionary = *black(30).dictionary();
        dictionary.set("qxBlur", cg(2));
        dictionary.set("qxOffset", cg(0.5));
        return d(std::move(dictionary));
    }();
    // A call qualified with QXMarkupPainter is the set under test; an unqualified call of the same
    // name is the expected builder above. Most numbers are CGFloats, but controlBackFill and the
    // insets of centeredImage expect integers, which print differently. In recorderButtonBack a
    // later pressed fill replaces the row control's whole entry: the accent darkened by 20 is
    // expected, with nothing left of controlBack darkened by 12.
    const Row rows[] = {
        {"rowControlBackground", QXMarkupPainter::rowControlBackground(), rowControlBackground()},
        {"muteButton", QXMarkupPainter::muteButton(), muteButton()},
        {"controlBackFill", QXMarkupPainter::controlBackFill(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("controlBackFill", 50, "F")}, {"qxCornerRadius", markupInteger(0)},
                {"qxDefaultSize", d({{"w", markupInteger(4)}, {"h", markupInteger(3)}})}, {"qxFrameColor", clear()},
                {"qxStrokeWidth", markupInteger(0)}, {"on", ignored(fill(clear()))},
                {"qxFocusRingIgnored", Value(true)}}},
        {"controlBackPressed", QXMarkupPainter::controlBackPressed(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("controlBack", 100, "SF")}, {"qxCornerRadius", cg(1000)},
                {"pressed", fill(c("controlBack", 100, "SF", 12))},
                {"selected", d({{"qxFillColor", c("windowBackground", 60, "F")}, {"effectCard", fill(c("controlBack", 100, "SF"))}})},
                {"parentSelected",
                    d({{"qxFillColor", c("windowBackground", 60, "F")}, {"effectCard", fill(c("controlBack", 100, "SF"))}})}}},
        {"defaultButtonBack", QXMarkupPainter::defaultButtonBack(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("controlBackFill", 50, "F")}, {"qxCornerRadius", cg(1000)},
                {"keyWindow", fill(c("AccentColor", 100, "SF"))}, {"pressed", fill(c("AccentColor", 100, "SF", 20))},
                {"disabled", fill(c("controlBackDisabled", 100, "SF"))}}},
        {"recorderButtonBack: the later pressed fill wins", QXMarkupPainter::recorderButtonBack(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("rowControlFill", 50, "F")}, {"qxCornerRadius", cg(1000)},
                {"selected", rowSelected()}, {"parentSelected", rowSelected()}, {"pressed", fill(c("AccentColor", 100, "SF", 20))},
                {"on", fill(c("AccentColor", 100, "SF"))}}},
        {"translucentCapsule", QXMarkupPainter::translucentCapsule(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", translucentFill()}, {"qxCornerRadius", cg(1000)}, {"qxFrameColor", clear()},
                {"qxStrokeWidth", cg(0)}}},
        {"expandableControlBack", QXMarkupPainter::expandableControlBack(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", clear()}, {"qxCornerRadius", cg(0)},
                {"expanded", fill(c("controlBackDisabled", 100, "SF"))}, {"on", fill(c("secondaryBackSelected", 100, "SF"))},
                {"selected", fill(c("secondaryBackSelected", 100, "SF"))}}},
        {"editableFieldBack", QXMarkupPainter::editableFieldBack(),
            {{"nsClass", cls("QXPainter")}, {"qxCornerRadius", cg(1000)}, {"qxFrameColor", clear()}, {"qxStrokeWidth", cg(0.5)},
                {"qxFillColor", clear()}, {"editing", fill(c("windowBackground", 100, "SF"))},
                {"selected", d({{"qxFillColor", c("windowBackground", 60, "F")}, {"effectCard", fill(clear())}})},
                {"parentSelected", d({{"qxFillColor", c("windowBackground", 60, "F")}, {"effectCard", fill(clear())}})}}},
        {"selectionRing", QXMarkupPainter::selectionRing(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", clear()}, {"qxCornerRadius", cg(20)}, {"qxFrameColor", clear()},
                {"qxStrokeWidth", cg(0)},
                {"on", d({{"qxFrameColor", c("AccentColor", 100, "SF")}, {"qxStrokeWidth", cg(2.5)},
                           {"qxShadow", shadow(c("AccentColor", 35, "F"), 4, 0)}})}}},
        {"effectCardToggleBack: its own effectCard replaces the row control's", QXMarkupPainter::effectCardToggleBack(),
            effectCardToggleBack()},
        {"listSelectionHighlight", QXMarkupPainter::listSelectionHighlight(),
            {{"nsClass", cls("QXPainter")}, {"qxCornerRadius", cg(1000)}, {"qxListSelectionHighlight", Value(true)},
                {"selected", listSelection}, {"on", listSelection}}},
        {"defaultListRowHighlight", QXMarkupPainter::defaultListRowHighlight(),
            {{"nsClass", cls("QXPainter")}, {"qxCornerRadius", cg(1000)}, {"qxListSelectionHighlight", Value(true)},
                {"contextMenu", d({{"qxFrameColor", c("AccentColor", 100, "SF")}, {"qxStrokeWidth", cg(2)}})},
                {"selected", d({{"qxFillColor", c("listSelection", 100, "SF")}, {"contextMenu", contextFrame}})},
                {"on", d({{"qxFillColor", c("listSelection", 100, "SF")}, {"contextMenu", contextFrame}})}}},
        {"standardSliderKnob", QXMarkupPainter::standardSliderKnob(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("sliderKnobEnabled", 100, "SF")}, {"qxCornerRadius", cg(5)},
                {"qxDefaultSize", size(18, 10)}, {"qxShadow", shadow(c("content", 35, "F"), 1, 0)},
                {"disabled", fill(c("sliderKnobEnabled", 100, "SF"))}, {"vertical", d({{"qxDefaultSize", size(18, 10)}})},
                {"focused", d({{"qxFillColor", c("AccentColor", 100, "SF")}, {"qxCornerRadius", cg(5)}, {"qxDefaultSize", size(18, 10)}})},
                {"pressed", knobPressed(true)}}},
        {"focusedSliderKnob", QXMarkupPainter::focusedSliderKnob(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("sliderKnobEnabled", 100, "SF")}, {"qxCornerRadius", cg(5)},
                {"qxDefaultSize", size(18, 12)}, {"qxFrameColor", c("content", 12, "F")}, {"qxStrokeWidth", cg(0.5)},
                {"qxShadow", shadow(black(45), 2, 0)},
                {"disabled", d({{"qxFillColor", c("sliderKnobDisabled", 100, "S")}, {"qxFrameColor", clear()}})},
                {"focused", d({{"qxFillColor", c("AccentColor", 100, "SF")}, {"qxCornerRadius", cg(1000)}})},
                {"pressed", knobPressed(true)}}},
        {"sliderKnob", QXMarkupPainter::sliderKnob(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("sliderKnobEnabled", 100, "SF")}, {"qxCornerRadius", cg(5)},
                {"qxDefaultSize", size(10, 20)}, {"qxFrameColor", clear()}, {"qxStrokeWidth", cg(0)},
                {"qxShadow", shadow(black(45), 2, 0)}, {"disabled", fill(c("sliderKnobDisabled", 100, "S"))},
                {"pressed", knobPressed(false)}}},
        {"maxVolumeTrack", QXMarkupPainter::maxVolumeTrack(),
            {{"nsClass", cls("TNQXMaxVolumeTrackPainter")}, {"qxCornerRadius", cg(1000)}, {"qxFrameColor", c("content", 25, "F")},
                {"qxStrokeWidth", cg(2)}, {"qxFocusRingIgnored", Value(true)}}},
        {"innerShadowWell", QXMarkupPainter::innerShadowWell(),
            {{"nsClass", cls("TNQXInnerShadowPainter")}, {"qxFrameColor", black(100)}, {"qxStrokeWidth", cg(0)}, {"qxCornerRadius", cg(5)},
                {"qxInnerShadow", wellShadow},
                {"increasedContrast", d({{"qxFrameColor", c("contrastStroke", 100, "SF")}, {"qxStrokeWidth", cg(1)}})}}},
        {"text", QXMarkupPainter::text(),
            {{"nsClass", cls("QXStringPainter")}, {"qxFontColor", c("content", 100, "SF")}, {"qxFontSize", cg(13)},
                {"qxFontWeight", Value("regular")}, {"qxHAlign", cg(0)}, {"qxVAlign", cg(0.5)}, {"qxLineBreakMode", markupUnsigned(4)}}},
        {"centeredImage", QXMarkupPainter::centeredImage(),
            {{"nsClass", cls("QXImagePainter")}, {"qxTintColor", c("content", 100, "SF")},
                {"qxEdgeInsets", d({{"l", markupInteger(4)}, {"t", markupInteger(4)}, {"r", markupInteger(4)}, {"b", markupInteger(4)}})},
                {"qxHAlign", cg(0.5)}, {"qxVAlign", cg(0.5)}}},
        {"effectCardSelection", QXMarkupPainter::effectCardSelection(),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("windowBackground", 60, "F")}, {"qxCornerRadius", cg(1000)}}},
        {"pressedFill replaces the colour's darkening", QXMarkupPainter::pressedFill(QXMarkupColor::catalog("AccentColor"), 20),
            {{"nsClass", cls("QXPainter")}, {"qxFillColor", c("AccentColor", 100, "SF")}, {"qxCornerRadius", cg(1000)},
                {"pressed", fill(c("AccentColor", 100, "SF", 20))}}},
    };
    // The set's name goes into the failure message, since all rows share this one expectation and
    // the line number wouldn't tell them apart.
    for (const Row& row : rows)
        EXPECT_EQ(text(row.painter.attributes), text(row.expected)) << row.set;
}

// effectCardBackground() recolours by the keys already present. A painter with a tint gets the row
// control's colours under qxTintColor, with no fill added; a painter without a colour key is
// returned as it was.
TEST(QXMarkupStyleSets, EffectCardBackgroundRestylesOnlyTheColourKeysThePainterHas)
{
    // The starting tint "content" must be gone afterwards: the expected base tint is
    // rowControlFill at 50. The painter has no nsClass, and the expected text confirms that none
    // is added.
    const QXMarkupPainter tinted = QXMarkupPainter::effectCardBackground(true, QXMarkupPainter().tintColor(QXMarkupColor::catalog("content")));
    // The same two colours as rowSelected(), moved from the fill key to the tint key:
    // windowBackground at 60 outside a card, rowControlFill at 50 inside one.
    const Value selected = d({{"qxTintColor", c("windowBackground", 60, "F")}, {"effectCard", d({{"qxTintColor", c("rowControlFill", 50, "F")}})}});
    const MarkupDictionary expected {{"qxTintColor", c("rowControlFill", 50, "F")}, {"selected", selected}, {"parentSelected", selected},
        {"pressed", d({{"qxTintColor", c("controlBack", 100, "SF", 12)}})}};
    EXPECT_EQ(text(tinted.attributes), text(expected));

    // The flag is true here too, so the unchanged result comes from the lack of a colour key and
    // not from the switch being off.
    const QXMarkupPainter plain = QXMarkupPainter::plain().cornerRadius(3);
    EXPECT_EQ(text(QXMarkupPainter::effectCardBackground(true, plain).attributes), text(plain.attributes));
}

// Looks at info(), the compiled form, where an increasedContrast look may be added to what the set
// defines. Three outcomes are checked: an outline, an empty outline that cancels the base's, and
// nothing added.
TEST(QXMarkupStyleSets, SetsCompileWithTheContrastTheirLooksNeed)
{
    // The expected generated outline: contrastStroke, 1 wide as an integer, with a marker key that
    // sets it apart from a contrast look written by the set itself, such as the one in
    // innerShadowWell.
    const MarkupDictionary outline {{"qxFrameColor", c("contrastStroke", 100, "SF")}, {"qxStrokeWidth", markupInteger(1)},
        {"qxDSLGeneratedContrast", Value(true)}};
    const MarkupDictionary row = QXMarkupPainter::rowControlBackground().info();
    EXPECT_EQ(text(markupDictionary(row, "increasedContrast")), text(outline));

    // The cleared track shows no outline of its own, but would show the base's: it is given an empty one.
    const MarkupDictionary track = QXMarkupPainter::controlBackFill().info();
    // Clear frame and width 0, but still with the generated marker. The keys have to be written
    // out, because an absent look under "on" would let the base's 1 wide outline show through.
    const MarkupDictionary erased {{"qxFrameColor", clear()}, {"qxStrokeWidth", markupInteger(0)}, {"qxDSLGeneratedContrast", Value(true)}};
    EXPECT_EQ(text(markupDictionary(markupDictionary(track, "on"), "increasedContrast")), text(erased));
    // The base of the same track keeps the normal outline, so the cancelling is confined to the
    // "on" look.
    EXPECT_EQ(text(markupDictionary(track, "increasedContrast")), text(outline));

    // For these two painters compiling must add nothing: the well already brings its own
    // increasedContrast look, and the track already has a frame 2 wide. Equal text before and
    // after proves that no generated key slipped in.
    for (const QXMarkupPainter& own : {QXMarkupPainter::innerShadowWell(), QXMarkupPainter::maxVolumeTrack()})
        EXPECT_EQ(text(own.info()), text(own.attributes));
}

// Eight threads ask for the shared painter and record the address they get. Comparing addresses
// rather than contents matters, because two separately built painters would have equal contents
// and hide a second construction.
TEST(QXMarkupStyleSets, TheCardSelectionIsBuiltOnceWhenFirstAskedFromManyThreads)
{
    // Sized before the first thread starts and not resized later, so each thread can write its own
    // slot without a lock and no slot moves under it.
    std::vector<const QXMarkupPainter*> seen(8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing i while threads run; by
    // reference, several threads could write the same slot. The vector is captured by reference so
    // that the results reach the test.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &QXMarkupPainter::effectCardSelection(); });
    // Joining all threads first makes their writes visible to this one. Reading the slots earlier
    // would be a data race, and destroying a thread that is still joinable would end the process.
    for (auto& thread : threads)
        thread.join();
    for (const QXMarkupPainter* painter : seen)
        EXPECT_EQ(painter, seen.front());
}
