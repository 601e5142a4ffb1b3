// QXMarkupPainterTests: the builders, style variants, and the increased-contrast looks derived on compiling.
#include "QXMarkupPainter.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "QXClasses.h"

#include "QXMarkupNode.h"
#include "QXMarkupPrinter.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

std::string text(const MarkupDictionary& dictionary)
{
    return QXMarkupPrinter::dictionaryText(dictionary);
}

// Alpha is given in percent: 100 is opaque, 60 translucent and 0 invisible.
MarkupDictionary colour(const char* name, double alpha = 100)
{
    return QXMarkupColor::catalog(name, alpha).info();
}

MarkupDictionary contrastStroke()
{
    return colour("contrastStroke");
}

// Starts from plain() because a painter without a class takes no part in the contrast derivation;
// most tests below need one that does.
QXMarkupPainter filled()
{
    return QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("fill"));
}

// Returns a copy, so changing the result does not reach the painter until it is set back.
MarkupDictionary variantOf(const MarkupDictionary& painter, const char* name)
{
    return markupDictionary(painter, name);
}

// The derived looks: a 1-point outline for a borderless fill, a solid colour for a translucent frame.
MarkupDictionary fillOutline()
{
    // The width is an integer here, while strokeWidth() stores a CGFloat; the printed texts would
    // differ if the two were mixed up.
    return {{"qxFrameColor", Value(contrastStroke())}, {"qxStrokeWidth", markupInteger(1)}, {"qxDSLGeneratedContrast", Value(true)}};
}
MarkupDictionary solidFrame()
{
    // No width is listed, because the frame keeps the one the painter already has.
    return {{"qxFrameColor", Value(contrastStroke())}, {"qxDSLGeneratedContrast", Value(true)}};
}

} // namespace

// Compiling may add one key, increasedContrast, and must leave the others alone. A missing
// expectation means that the compiled dictionary equals the written attributes.
TEST(QXMarkupPainter, ContrastDerivedForThePainterItself)
{
    struct Row {
        const char* what;
        QXMarkupPainter painter;
        std::optional<MarkupDictionary> contrast;
    };
    const QXMarkupColor frame = QXMarkupColor::catalog("separator");
    // A frame counts only if it is visible and wider than 0, so a width of 0 leads to the same
    // 1-point outline as no frame. A frame at 60 percent and width 2 gets a look with just the
    // solid colour. Fills with alpha 0, or with the clear symbol colour, have no shape to outline.
    const Row rows[] = {
        {"a visible fill without a frame gains an outline", filled(), fillOutline()},
        {"a solid frame needs nothing", filled().frameColor(frame).strokeWidth(1), std::nullopt},
        {"a translucent frame turns solid, keeping its width", filled().frameColor(QXMarkupColor::catalog("separator", 60)).strokeWidth(2),
            solidFrame()},
        {"a frame of width 0 is no outline", filled().frameColor(frame).strokeWidth(0), fillOutline()},
        {"a transparent fill", QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("fill", 0)), std::nullopt},
        {"a clear fill", QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("clearSymbol")), std::nullopt},
        {"a circle takes part", filled().custom(QXClass("QXCirclePainter")), fillOutline()},
        {"a painter without a class", QXMarkupPainter().fillColor(QXMarkupColor::catalog("fill")), std::nullopt},
    };
    for (const Row& row : rows) {
        MarkupDictionary compiled = row.painter.info();
        // Points into the compiled dictionary, so it has to be read before the key is removed
        // further down.
        const Value* contrast = compiled.find("increasedContrast");
        if (!row.contrast) {
            EXPECT_EQ(text(compiled), text(row.painter.attributes)) << row.what;
            continue;
        }
        ASSERT_TRUE(contrast && contrast->dictionary()) << row.what;
        EXPECT_EQ(text(*contrast->dictionary()), text(*row.contrast)) << row.what;
        // With the derived look taken out, what remains can be compared with the attributes as
        // written.
        compiled.remove(Value("increasedContrast"));
        EXPECT_EQ(text(compiled), text(row.painter.attributes)) << row.what << ": the rest stays as written";
    }
}

// A hand-written increasedContrast look on the painter switches the derivation off for its states
// as well, and so do the painter classes listed here.
TEST(QXMarkupPainter, PaintersOutsideTheDerivationCompileAsWritten)
{
    // A frame at 40 percent is the kind that would get a solid look in a state of a painter that
    // takes part, so its absence shows that the states were skipped too.
    const QXMarkupPainter pressedFrame =
        QXMarkupPainter().frameColor(QXMarkupColor::catalog("separator", 40));
    const QXMarkupPainter rows[] = {
        filled().style("increasedContrast", QXMarkupPainter().strokeWidth(3)).style("selected", pressedFrame),
        filled().custom(QXClass("QXSystemSymbolPainter")).style("selected", pressedFrame),
        filled().custom(QXClass("TNQXInnerShadowPainter")).style("selected", pressedFrame),
        filled().custom(QXClass("TNQXMaxVolumeTrackPainter")),
        filled().setting(Value("QXPainter"), "nsClass"),
    };
    for (const QXMarkupPainter& painter : rows)
        EXPECT_EQ(text(painter.info()), text(painter.attributes));
}

// Every painter here is filled without a frame, so its base look is the 1-point outline. A state
// needs a look of its own only if that outline would be wrong for it.
TEST(QXMarkupPainter, StateVariantsGetContrastOnlyWhereLayingThemOverTheBaseLookFallsShort)
{
    struct Row {
        const char* what;
        QXMarkupPainter painter;
        const char* state;
        std::optional<MarkupDictionary> contrast;
    };
    // Unlike the look of the base painter, the state's look repeats its width, with the CGFloat 2
    // it was written with.
    const MarkupDictionary translucentSelected {{"qxFrameColor", Value(contrastStroke())}, {"qxStrokeWidth", markupCGFloat(2)},
        {"qxDSLGeneratedContrast", Value(true)}};
    // The derived "no outline" colour is compared key by key in text form, so this one needs the
    // same alpha and the same alphaScalesTemplate setting.
    QXMarkupColor transparent = QXMarkupColor::hex(0, 0);
    transparent.alphaScalesTemplate = false;
    const MarkupDictionary noOutline {{"qxFrameColor", Value(transparent.info())}, {"qxStrokeWidth", markupInteger(0)},
        {"qxDSLGeneratedContrast", Value(true)}};
    // A frame at 50 percent, which would call for a solid look if it stood directly under a state
    // name.
    const QXMarkupPainter nested = QXMarkupPainter().frameColor(QXMarkupColor::catalog("separator", 50));
    // A darker fill or another radius is still served by the base outline. Clearing the fill
    // leaves that outline around nothing, so the state's look sets a transparent frame of width 0.
    // The name effectCard is not treated as a state, and a variant inside a state is not descended
    // into.
    const Row rows[] = {
        {"a darker fill of a borderless painter", filled().style("pressed", QXMarkupPainter().fillColor(QXMarkupColor::catalog("fill", 80))),
            "pressed", std::nullopt},
        {"a translucent selected frame",
            filled().style("selected", QXMarkupPainter().frameColor(QXMarkupColor::catalog("accent", 50)).strokeWidth(2)), "selected",
            translucentSelected},
        {"a radius-only change", filled().style("hover", QXMarkupPainter().cornerRadius(4)), "hover", std::nullopt},
        {"a state that clears the fill", filled().style("off", QXMarkupPainter().fillColor(QXMarkupColor::catalog("fill", 0))), "off",
            noOutline},
        {"a variant under another name", filled().style("effectCard", nested), "effectCard", std::nullopt},
        {"a variant nested in a state", filled().style("selected", QXMarkupPainter().cornerRadius(2).style("pressed", nested)), "selected",
            std::nullopt},
    };
    for (const Row& row : rows) {
        const MarkupDictionary compiled = row.painter.info();
        EXPECT_EQ(text(variantOf(compiled, "increasedContrast")), text(fillOutline())) << row.what;
        // A named copy, because the pointer taken from it on the next line is used until the end
        // of the loop body.
        MarkupDictionary variant = variantOf(compiled, row.state);
        const Value* contrast = variant.find("increasedContrast");
        if (!row.contrast) {
            EXPECT_EQ(text(variant), text(variantOf(row.painter.attributes, row.state))) << row.what;
            continue;
        }
        ASSERT_TRUE(contrast && contrast->dictionary()) << row.what;
        EXPECT_EQ(text(*contrast->dictionary()), text(*row.contrast)) << row.what;
    }
}

// Compiling has to be repeatable, since a compiled dictionary can be wrapped in a painter and
// compiled again.
TEST(QXMarkupPainter, CompilingACompiledPainterGivesTheSameDictionary)
{
    const QXMarkupPainter painter = filled()
                                        .style("selected", QXMarkupPainter().frameColor(QXMarkupColor::catalog("accent", 50)))
                                        .style("pressed", QXMarkupPainter().strokeWidth(3).style("increasedContrast",
                                            QXMarkupPainter().strokeWidth(4)));
    const MarkupDictionary once = painter.info();
    // The looks derived the first time are now part of the attributes; they must neither block the
    // derivation nor pile up.
    EXPECT_EQ(text(QXMarkupPainter(once).info()), text(once));
    // Only the marker tells a derived look from a written one: without it the same look is kept as it stands.
    MarkupDictionary written = once;
    MarkupDictionary look = variantOf(once, "increasedContrast");
    look.remove(Value("qxDSLGeneratedContrast"));
    // A derived outline would have width 1, so a 7 that survives shows that the look was kept and
    // not derived again.
    look.set("qxStrokeWidth", markupInteger(7));
    written.set("increasedContrast", Value(look));
    EXPECT_EQ(text(QXMarkupPainter(written).info()), text(written));
    // A hand-written look inside a state survives a compile.
    EXPECT_EQ(text(variantOf(variantOf(once, "pressed"), "increasedContrast")),
        text(MarkupDictionary {{"qxStrokeWidth", markupCGFloat(4)}}));
}

// A variant is stored under the name given to style() and under each name it lists with
// alsoStyle(). Later calls for the same name add to what is there.
TEST(QXMarkupPainter, StyleVariantsRegisterUnderEveryNameAndMerge)
{
    const QXMarkupPainter base = QXMarkupPainter::plain().cornerRadius(4);
    // The second call lists no extra name, so the stroke width reaches "selected" but not "on".
    const QXMarkupPainter twice =
        base.style("selected", QXMarkupPainter().custom(QXClass("QXCirclePainter")).fillColor(QXMarkupColor::catalog("accent")).alsoStyle("on"))
            .style("selected", QXMarkupPainter().strokeWidth(2));
    // The circle class is missing on purpose: a painter class set on a variant is not carried into
    // the stored look.
    const MarkupDictionary expectedSelected {
        {"qxFillColor", Value(colour("accent"))}, {"qxStrokeWidth", markupCGFloat(2)}};
    EXPECT_EQ(text(variantOf(twice.attributes, "selected")), text(expectedSelected));
    EXPECT_EQ(text(variantOf(twice.attributes, "on")), text(MarkupDictionary {{"qxFillColor", Value(colour("accent"))}}));
    // The list of extra names is used up while registering and does not remain in the attributes.
    EXPECT_FALSE(twice.attributes.contains("qxDSLAddStyles"));
    // The two are the attribute that plain() brings and the corner radius.
    EXPECT_TRUE(base.attributes.size() == 2) << "the painter passed in is not changed";

    const QXMarkupPainter listed = QXMarkupPainter().alsoStyle("on").alsoStyle("hover").alsoStyle("on");
    // Repeating "on" adds nothing, and the names keep the order in which they first came.
    EXPECT_EQ(text(listed.attributes), text(MarkupDictionary {{"qxDSLAddStyles", Value(Array {Value("on"), Value("hover")})}}));

    // A value under a style name that is not a dictionary gives way; an extra-names value that is not a string list adds none.
    const QXMarkupPainter odd = base.setting(Value(3), "pressed")
                                    .style("pressed", QXMarkupPainter().alpha(0.5).setting(Value(Array {Value("on"), Value(2)}), "qxDSLAddStyles"));
    // One number in the list of names voids all of it, so not even "on" is registered, and the
    // list itself is dropped from the variant.
    EXPECT_EQ(text(variantOf(odd.attributes, "pressed")), text(MarkupDictionary {{"qxAlpha", markupCGFloat(0.5)}}));
    EXPECT_FALSE(odd.attributes.contains("on"));
}

// The selected fill is registered under "selected" and "parentSelected" alike. Each variant also
// nests an effectCard look with the painter's normal fill, so that inside a card the fill does not
// change.
TEST(QXMarkupPainter, SelectedFillKeepsTheNormalFillInsideAnEffectCard)
{
    const QXMarkupPainter accent = QXMarkupPainter().fillColor(QXMarkupColor::catalog("accent"));
    const MarkupDictionary bothFills = filled().selectedFill(accent).attributes;
    const MarkupDictionary expected {{"qxFillColor", Value(colour("accent"))},
        {"effectCard", Value(MarkupDictionary {{"qxFillColor", Value(colour("fill"))}})}};
    EXPECT_EQ(text(variantOf(bothFills, "selected")), text(expected));
    EXPECT_EQ(text(variantOf(bothFills, "parentSelected")), text(expected));

    // The nested look needs both fills: without a normal fill there is nothing to restore, and
    // without a selected fill nothing is replaced. In either case the variant is stored as given.
    const MarkupDictionary noBaseFill = QXMarkupPainter::plain().selectedFill(accent).attributes;
    EXPECT_EQ(text(variantOf(noBaseFill, "selected")), text(accent.attributes));
    const MarkupDictionary frameOnly = filled().selectedFill(QXMarkupPainter().strokeWidth(2)).attributes;
    EXPECT_EQ(text(variantOf(frameOnly, "parentSelected")), text(MarkupDictionary {{"qxStrokeWidth", markupCGFloat(2)}}));
}

// The call comes after the styles because it walks the variants already present. It marks the
// painter and its states, and goes on into states nested in states, such as hover inside pressed.
// The effectCard variant is no state and stays unmarked.
TEST(QXMarkupPainter, FocusRingIgnoredMarksStateVariantsOnly)
{
    const QXMarkupPainter painter = filled()
                                        .style("pressed", QXMarkupPainter().alpha(0.5).style("hover", QXMarkupPainter().alpha(0.4)))
                                        .style("effectCard", QXMarkupPainter().alpha(0.3))
                                        .focusRingIgnored();
    const Value yes(true);
    EXPECT_EQ(painter.attributes.find("qxFocusRingIgnored")->isIdenticalTo(yes), true);
    const MarkupDictionary pressed = variantOf(painter.attributes, "pressed");
    EXPECT_TRUE(pressed.contains("qxFocusRingIgnored"));
    EXPECT_TRUE(variantOf(pressed, "hover").contains("qxFocusRingIgnored"));
    EXPECT_FALSE(variantOf(painter.attributes, "effectCard").contains("qxFocusRingIgnored"));
}

TEST(QXMarkupPainter, WrittenAttributesKeepTheirForm)
{
    struct Row {
        const char* what;
        QXMarkupPainter painter;
        const char* key;
        MarkupValue stored;
    };
    // Radii are joined into one string with commas, each with a decimal part; the list need not
    // have four entries, and an empty one still stores an empty string. A painter passed as a
    // setting is compiled first, so its expected value is info(), with the derived contrast look,
    // and not the bare attributes.
    const Row rows[] = {
        {"radii", QXMarkupPainter().cornerRadii({5, 5, 0, 0}), "qxCornerRadii", Value("5.0,5.0,0.0,0.0")},
        {"fractional radii", QXMarkupPainter().cornerRadii({12, 2.5}), "qxCornerRadii", Value("12.0,2.5")},
        {"no radii", QXMarkupPainter().cornerRadii({}), "qxCornerRadii", Value("")},
        {"a painter value is stored as its dictionary", QXMarkupPainter().setting(QXMarkupPainter::make(filled().attributes), "qxSub"),
            "qxSub", Value(filled().info())},
        {"size", QXMarkupPainter().defaultSize(16, 12), "qxDefaultSize",
            Value(MarkupDictionary {{"w", markupCGFloat(16)}, {"h", markupCGFloat(12)}})},
    };
    for (const Row& row : rows) {
        const Value* stored = row.painter.attributes.find(row.key);
        ASSERT_TRUE(stored) << row.what;
        EXPECT_EQ(QXMarkupPrinter::valueText(*stored), QXMarkupPrinter::valueText(row.stored)) << row.what;
    }
    // Setting a null value removes the key instead of storing null.
    EXPECT_FALSE(filled().setting(Value(), "qxFillColor").attributes.contains("qxFillColor"));

    MarkupDictionary shadow = colour("shadow");
    shadow.set("qxBlur", markupCGFloat(2));
    // The offset changes sign on the way in: 0.5 passed to shadow() is stored as -0.5. Blur and
    // offset sit beside the colour's own keys in one dictionary.
    shadow.set("qxOffset", markupCGFloat(-0.5));
    const QXMarkupPainter shaded = QXMarkupPainter().shadow(QXMarkupColor::catalog("shadow"), 2, 0.5);
    EXPECT_EQ(text(variantOf(shaded.attributes, "qxShadow")), text(shadow));
}

// Either a symbol painter class or the mere presence of the qxBackgroundInset key is enough; an
// empty dictionary under the key counts too.
TEST(QXMarkupPainter, BackgroundInsetWantedBySymbolPaintersAndPaintersThatHaveOne)
{
    EXPECT_TRUE(QXMarkupPainter().custom(QXClass("QXSystemSymbolPainter")).wantsBackgroundInset());
    EXPECT_TRUE(QXMarkupPainter().custom(QXClass("TNQXFilledWhenOnSymbolPainter")).wantsBackgroundInset());
    EXPECT_TRUE(filled().setting(Value(MarkupDictionary {}), "qxBackgroundInset").wantsBackgroundInset());
    EXPECT_FALSE(filled().wantsBackgroundInset());
    EXPECT_FALSE(QXMarkupPainter().wantsBackgroundInset());
}

TEST(QXMarkupPainter, OutlineReadingFallsBackOnValuesOfAnotherType)
{
    struct Row {
        const char* what;
        MarkupDictionary attributes;
        // The width read back, or nothing when the frame does not count as an outline.
        std::optional<double> width;
    };
    // Reading is lenient towards visibility: a missing or non-numeric width counts as 1, so the
    // text "3" gives 1, and an alpha of "0" as text still counts as opaque. Only a missing frame,
    // a numeric alpha of 0, the clear colour or a width that is not positive gives no outline.
    const Row rows[] = {
        {"a width that is not a number counts as 1", {{"qxFrameColor", Value(colour("separator"))}, {"qxStrokeWidth", Value("3")}}, 1},
        {"an integer width", {{"qxFrameColor", Value(colour("separator"))}, {"qxStrokeWidth", markupInteger(2)}}, 2},
        {"an absent opacity is opaque", {{"qxFrameColor", Value(MarkupDictionary {{"+", "separator"}})}}, 1},
        {"an opacity that is not a number is opaque", {{"qxFrameColor", Value(MarkupDictionary {{"qxAlpha", "0"}})}}, 1},
        {"a colour that is not a dictionary is visible", {{"qxFrameColor", Value("red")}}, 1},
        {"no frame", {{"qxStrokeWidth", markupInteger(2)}}, std::nullopt},
        {"a transparent frame", {{"qxFrameColor", Value(colour("separator", 0))}}, std::nullopt},
        {"a clear frame", {{"qxFrameColor", Value(colour("clearSymbol"))}}, std::nullopt},
        {"a negative width", {{"qxFrameColor", Value(colour("separator"))}, {"qxStrokeWidth", markupCGFloat(-1)}}, std::nullopt},
    };
    for (const Row& row : rows) {
        auto outline = QXMarkupPainter::stroke(row.attributes);
        // Has to stop the test on a mismatch, because both optionals are dereferenced below.
        ASSERT_EQ(outline.has_value(), row.width.has_value()) << row.what;
        if (outline) {
            EXPECT_EQ(outline->width, *row.width) << row.what;
        }
    }
    // A frame colour that is not a dictionary reads as opaque: no solid frame to derive.
    EXPECT_FALSE(QXMarkupPainter::generatedContrast(rows[4].attributes));
}
