// QXPopoverStyleTests: the presets through info and back, the reader's rule for each field, and the window info the
// chrome builds around content.
#include "QXPopoverStyle.h"

#include <gtest/gtest.h>

#include "platform/Foundation/Array.h"

#include "QXClasses.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "QXPopoverChrome.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Returns a copy of the dictionary under `key`, or an empty one when the key is missing or its
// value is of another kind. A missing level therefore reads as an empty dictionary, and calls can
// be nested to walk down the info.
MarkupDictionary dictionaryAt(const MarkupDictionary& info, const char* key)
{
    // find gives a null pointer for an absent key, so the pointer is tested before the kind of the
    // value.
    const Value* value = info.find(key);
    return value && value->dictionary() ? *value->dictionary() : MarkupDictionary {};
}

// The entry of a child list named `name`.
MarkupDictionary childNamed(const MarkupDictionary& info, const char* listKey, const char* name)
{
    // The first child whose qxViewName is text equal to `name` wins. Children without such a name
    // are passed over, so an unnamed child cannot stop the search.
    const Value* list = info.find(listKey);
    if (list && list->array())
        for (const Value& child : *list->array())
            if (const Value* childName = child.find("qxViewName"); childName && childName->string() && *childName->string() == name)
                return *child.dictionary();
    // No list, a value that is no array and no match all end here. The callers compare the result
    // with a full dictionary or look for a key in it, so an empty one fails their checks.
    return {};
}

// Sends each preset through info() and back through fromInfo(), then compares whole styles. A
// field that info() leaves out or fromInfo() reads differently shows up as a mismatch.
TEST(QXPopoverStyle, ThePresetsComeBackWhole)
{
    struct Row {
        const char* name;
        const QXPopoverStyle& preset;
        // The one field that may differ after the trip. The solid window goes out with no material
        // and comes back with "thick".
        std::optional<std::string> materialReadBack;
    };
    const Row rows[] = {
        {"standard", QXPopoverStyle::standard(), "thick"},
        // No material cannot be written: it reads back as the standard one, as markup expects.
        {"solid window", QXPopoverStyle::solidWindow(), "thick"},
        {"pointerless", QXPopoverStyle::pointerless(), "thick"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MarkupDictionary info = row.preset.info();
        // The key is written only when the style has a material, which is how markup tells "not
        // given" from a named one.
        EXPECT_EQ(info.contains("material"), row.preset.material.has_value());
        EXPECT_TRUE(info.contains("stroke"));
        // Start from the preset and change the material alone, so the last comparison holds all
        // other fields to the preset's own values.
        QXPopoverStyle expected = row.preset;
        expected.material = row.materialReadBack;
        const QXPopoverStyle read = QXPopoverStyle::fromInfo(info);
        // Background and stroke are compared before the whole style, so that a failure names the
        // field at fault.
        EXPECT_EQ(read.background, expected.background) << "a palette background is read, not replaced";
        // Guards the dereference below. An ASSERT leaves the whole test, so the rows after a
        // failing one are not run.
        ASSERT_TRUE(read.stroke) << "a palette stroke is read, so the outline keeps its stroke";
        EXPECT_EQ(*read.stroke, *expected.stroke);
        EXPECT_EQ(read, expected);
    }
    // The loop only shows that what goes out comes back, and it would pass for presets of any
    // colour. These lines pin the actual values.
    EXPECT_EQ(QXPopoverStyle::solidWindow().background, QXMarkupColor::catalog("windowBackground"));
    EXPECT_EQ(QXPopoverStyle::standard().stroke->alpha, 14);
    EXPECT_FALSE(QXPopoverStyle::standard().stroke->alphaScalesTemplate);
    EXPECT_TRUE(QXPopoverStyle::standard().background.alphaScalesTemplate);
}

// Reads one small info per row. A field that is missing or of the wrong kind keeps the standard
// style's value, without spoiling the other fields; only the stroke differs, as a missing one
// means no stroke at all.
TEST(QXPopoverStyle, EachFieldIsReadOnItsOwnOverTheStandardStyle)
{
    const QXPopoverStyle& standard = QXPopoverStyle::standard();
    // The alpha counts to 100, not to 1: 80 here is the qxAlpha of 80 in the row below. The flag
    // is cleared because the reader leaves it off for a hex colour whose info does not mention it.
    QXMarkupColor hexFill = QXMarkupColor::hex(0x336699, 80);
    hexFill.alphaScalesTemplate = false;
    QXMarkupColor hexOpaque = QXMarkupColor::hex(0xABCDEF, 100);
    hexOpaque.alphaScalesTemplate = false;
    struct Row {
        const char* name;
        MarkupDictionary info;
        QXPopoverStyle expected;
    };
    // Builds an expected style from a fresh copy of the standard one, takes the stroke away, then
    // applies the row's change. Each row gets its own copy, so changes do not add up from row to
    // row.
    auto with = [&](auto change) {
        QXPopoverStyle style = standard;
        style.stroke = std::nullopt;   // What every row without a stroke reads.
        change(style);
        return style;
    };
    // Kinds are strict but for two allowances: a length may be an integer or a CGFloat, and the
    // shadow may be a number, where 0 means off. Text is not converted, so "1" and "NO" leave the
    // standard values. Margins are read side by side: a top of 3 alone gives 3, 12, 12, 12, and a
    // left of "2" counts as missing.
    const Row rows[] = {
        {"nothing: no stroke, the rest standard", {}, with([](QXPopoverStyle&) {})},
        {"a hex background with its alpha",
            {{"background", Value(MarkupDictionary {{"qxP3HexColor", markupUnsigned(0x336699)}, {"qxAlpha", markupCGFloat(80)}})}},
            with([&](QXPopoverStyle& s) { s.background = hexFill; })},
        {"a hex stroke, alpha by default 100", {{"stroke", Value(MarkupDictionary {{"qxP3HexColor", markupUnsigned(0xABCDEF)}})}},
            with([&](QXPopoverStyle& s) { s.stroke = hexOpaque; })},
        {"a background that is no dictionary", {{"background", Value("red")}}, with([](QXPopoverStyle&) {})},
        {"a hex value that is text", {{"background", Value(MarkupDictionary {{"qxP3HexColor", Value("336699")}})}},
            with([](QXPopoverStyle&) {})},
        {"an empty material", {{"material", Value("")}}, with([](QXPopoverStyle&) {})},
        {"a material", {{"material", Value("menu")}}, with([](QXPopoverStyle& s) { s.material = "menu"; })},
        {"numbers", {{"strokeWidth", markupCGFloat(1)}, {"cornerRadius", markupInteger(8)}, {"pointerLength", markupCGFloat(0)},
                        {"pointerTipRadius", markupCGFloat(2)}},
            with([](QXPopoverStyle& s) {
                s.strokeWidth = 1;
                s.cornerRadius = 8;
                // Zero is a real length and replaces the standard pointer length. It must not be
                // taken for "not given".
                s.pointerLength = 0;
                s.pointerTipRadius = 2;
            })},
        {"numbers of the wrong kind", {{"strokeWidth", Value("1")}, {"cornerRadius", Value(true)}}, with([](QXPopoverStyle&) {})},
        {"the shadow as a Boolean", {{"hasShadow", Value(false)}}, with([](QXPopoverStyle& s) { s.hasShadow = false; })},
        {"the shadow as a number", {{"hasShadow", markupInteger(0)}}, with([](QXPopoverStyle& s) { s.hasShadow = false; })},
        {"the shadow as text", {{"hasShadow", Value("NO")}}, with([](QXPopoverStyle&) {})},
        {"margins with only a top", {{"margins", Value(MarkupDictionary {{"top", markupCGFloat(3)}})}},
            with([](QXPopoverStyle& s) { s.margins = QXEdgeInsets {3, 12, 12, 12}; })},
        {"margins with an entry of text", {{"margins", Value(MarkupDictionary {{"top", markupCGFloat(3)}, {"left", Value("2")}})}},
            with([](QXPopoverStyle& s) { s.margins = QXEdgeInsets {3, 12, 12, 12}; })},
        {"margins that are no dictionary", {{"margins", Value(Array {Value(1)})}}, with([](QXPopoverStyle&) {})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Whole styles are compared, so a row also fails when reading one field disturbs another.
        EXPECT_EQ(QXPopoverStyle::fromInfo(row.info), row.expected);
    }
}

// Checks the info of one shape layer in both its uses, a fill without a stroke and a stroke
// without a fill. The window test below builds its expected layers with the same function, so the
// details are settled here.
TEST(QXPopoverChrome, AShapeLayerHostFillsItsSuperviewWithItsPainter)
{
    // The arguments are the fill, the stroke, the layer's z position and the stroke width. The
    // background goes at -10 and the outline at 10, which puts whatever lies at 0 between them.
    const MarkupDictionary filled = popoverShapeLayerInfo(QXMarkupColor::catalog("windowBackground"), std::nullopt, -10, 0);
    EXPECT_EQ(*filled.find("nsClass"), Value(QXClass("QXLayerHostingView")));
    EXPECT_EQ(*filled.find("qxIsFlipped"), Value(false));
    // The two constraints hold all four edges at distance 0, so the layer host follows its
    // superview's size.
    EXPECT_EQ(*filled.find("qxLayout"), Value(Array {Value("H:|-0-[self]-0-|"), Value("V:|-0-[self]-0-|")}));
    const MarkupDictionary root = dictionaryAt(filled, "qxRootLayer");
    EXPECT_EQ(*root.find("nsClass"), Value(QXClass("QXShapeLayer")));
    EXPECT_EQ(root.find("qxLayerZPosition")->doubleValue(), -10);
    const MarkupDictionary painter = dictionaryAt(root, "qxPainter");
    EXPECT_EQ(*painter.find("qxFillColor"), Value(QXMarkupColor::catalog("windowBackground").info()));
    // A width of 0 is still written, and as a number. The absence of a stroke is told by the
    // missing qxFrameColor instead.
    EXPECT_TRUE(painter.find("qxStrokeWidth")->isNumber());
    EXPECT_EQ(painter.find("qxStrokeWidth")->doubleValue(), 0);
    EXPECT_FALSE(painter.contains("qxFrameColor"));

    const MarkupDictionary stroked = popoverShapeLayerInfo(std::nullopt, QXPopoverStyle::standard().stroke, 10, 0.5);
    const MarkupDictionary strokePainter = dictionaryAt(dictionaryAt(stroked, "qxRootLayer"), "qxPainter");
    // Fill and stroke are treated differently when absent: the fill key stays, with the clear
    // colour, while the stroke's colour key is left out.
    EXPECT_EQ(*strokePainter.find("qxFillColor"), Value(QXMarkupPainter::clearColor().info())) << "no fill: fully transparent";
    EXPECT_EQ(*strokePainter.find("qxFrameColor"), Value(QXPopoverStyle::standard().stroke->info()));
    EXPECT_EQ(strokePainter.find("qxStrokeWidth")->doubleValue(), 0.5);
}

// Checks the whole window info for the two kinds of chrome. The content sits in qxChildViews and
// the chrome in qxContentView, so the two are looked up separately.
TEST(QXPopoverChrome, TheWindowInfoDressesTheContentInTheStylesChrome)
{
    struct Row {
        const char* name;
        QXPopoverStyle style;
        const char* chromeClass;
        // True when the style has no usable material. It decides both whether the material keys
        // are expected and whether the background layer carries the style's colour.
        bool filled;
    };
    // Set on the style directly, because fromInfo() reads an empty material as the standard one
    // and so could not produce this case.
    QXPopoverStyle emptyMaterial = QXPopoverStyle::standard();
    emptyMaterial.material = "";
    const Row rows[] = {
        {"a material: the container, the outline unfilled", QXPopoverStyle::standard(), "TNQXMaterialContainerView", false},
        {"no material: a draw view with a filled outline", QXPopoverStyle::solidWindow(), "QXDrawView", true},
        {"an empty material counts as none", emptyMaterial, "QXDrawView", true},
    };
    const MarkupDictionary content {{"qxViewName", Value("anything")}, {"qxFlex", Value(MarkupDictionary {})}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last three arguments are the window's class, the class that hosts the payload and
        // whether the height may change. They come back as nsClass, qxPayloadClass and
        // qxResizableHeight.
        const MarkupDictionary window = popoverWindowInfo(content, row.style, QXClass("QXPopover"), "MarkupFlexHostView", true);
        EXPECT_EQ(*window.find("nsClass"), Value(QXClass("QXPopover")));
        EXPECT_EQ(*window.find("qxHasShadow"), Value(true));
        EXPECT_EQ(window.find("qxCornerRadius")->doubleValue(), 20);
        EXPECT_EQ(window.find("qxPointerLength")->doubleValue(), 5.5);
        EXPECT_EQ(window.find("qxPointerTipRadius")->doubleValue(), 4);
        EXPECT_EQ(*window.find("qxPayloadClass"), Value("MarkupFlexHostView"));
        EXPECT_EQ(*window.find("qxResizableHeight"), Value(true));
        // This is the window's own flex. The content brings an empty qxFlex, which must stay with
        // the content and not be merged into this one.
        EXPECT_EQ(*window.find("qxFlex"), Value(MarkupDictionary {{"flow", Value("top")}, {"hugx", Value(true)}, {"hugy", Value(true)},
                                              {"gap", Value(MarkupDictionary {{"h", markupCGFloat(8)}})}}));
        // Top and bottom differ here, 6 and 4. The pointerless style further down gets 1 and 1,
        // and the sides are 0 for both.
        EXPECT_EQ(*window.find("qxPopoverMargins"), Value(MarkupDictionary {{"top", markupCGFloat(6)}, {"left", markupCGFloat(0)},
                                                        {"bottom", markupCGFloat(4)}, {"right", markupCGFloat(0)}}));
        EXPECT_EQ(childNamed(window, "qxChildViews", "anything"), content) << "the content itself, under its own name";

        const MarkupDictionary chrome = dictionaryAt(window, "qxContentView");
        EXPECT_EQ(*chrome.find("nsClass"), Value(QXClass(row.chromeClass)));
        EXPECT_EQ(*chrome.find("qxWantsLayer"), Value(true));
        // The material keys and a filled outline exclude each other: a style has one or the other.
        EXPECT_EQ(chrome.contains("qxMaterial"), !row.filled);
        if (!row.filled) {
            EXPECT_EQ(*chrome.find("qxMaterial"), Value("thick"));
            EXPECT_EQ(*chrome.find("qxBlendingMode"), Value("behindWindow"));
            EXPECT_EQ(*chrome.find("qxState"), Value("active"));
        }
        // With a material the background layer is built without a fill, so it stays clear and does
        // not paint over the material.
        const std::optional<QXMarkupColor> fill = row.filled ? std::optional(row.style.background) : std::nullopt;
        MarkupDictionary background = popoverShapeLayerInfo(fill, std::nullopt, -10, 0);
        // The shape layer info comes without a name, so the name is added before comparing.
        // childNamed needs it to find the layer among the chrome's children.
        background.set(Value("qxViewName"), Value("popoverBackground"));
        EXPECT_EQ(childNamed(chrome, "qxChildViews", "popoverBackground"), background);
        // The outline is the same for all three rows: no fill, the style's stroke, z position 10
        // and a width of 0.5. Only the background depends on the material.
        MarkupDictionary foreground = popoverShapeLayerInfo(std::nullopt, row.style.stroke, 10, 0.5);
        foreground.set(Value("qxViewName"), Value("popoverForeground"));
        EXPECT_EQ(childNamed(chrome, "qxChildViews", "popoverForeground"), foreground);
    }

    // A pointer length of 0 must be written as such, and the margins shrink along with the
    // pointer.
    const MarkupDictionary pointerless = popoverWindowInfo(content, QXPopoverStyle::pointerless(), QXClass("QXPopover"), "MarkupFlexHostView", true);
    EXPECT_EQ(pointerless.find("qxPointerLength")->doubleValue(), 0);
    EXPECT_EQ(*pointerless.find("qxPopoverMargins"), Value(MarkupDictionary {{"top", markupCGFloat(1)}, {"left", markupCGFloat(0)},
                                                         {"bottom", markupCGFloat(1)}, {"right", markupCGFloat(0)}}));
    // The margins are optional in the style. Without them the key is left out, not written as
    // zeros.
    QXPopoverStyle noMargins = QXPopoverStyle::standard();
    noMargins.margins = std::nullopt;
    EXPECT_FALSE(popoverWindowInfo(content, noMargins, QXClass("QXPopover"), "MarkupFlexHostView", true).contains("qxPopoverMargins"));
}

// Content with a scale gives up its scale and layer keys to the chrome, so that the chrome scales
// along with it. Content without one keeps its keys.
TEST(QXPopoverChrome, ScalingContentHandsItsScaleKeysToTheChrome)
{
    // The installed mark is shared by the whole process, so one left by an earlier test would fail
    // the check that plain content installs nothing.
    resetMarkupRuntimeInstallsForTesting();
    const MarkupDictionary plain {{"qxClipsToBounds", Value(true)}};
    const MarkupDictionary kept = popoverWindowInfo(plain, QXPopoverStyle::solidWindow(), QXClass("QXPopover"), "P", false);
    EXPECT_TRUE(childNamed(kept, "qxChildViews", "body").contains("qxClipsToBounds")) << "no scale: nothing moves; unnamed, it is the body";
    EXPECT_FALSE(markupModifierRuntimeInstalled());

    // qxWantsLayer is false here while the chrome's own value is true, and qxScaleOff holds an
    // empty value. These two tell replacing from keeping, and removing from setting.
    const MarkupDictionary scaling {{"qxScale", markupCGFloat(0.9)}, {"qxClipsToBounds", Value(true)}, {"qxWantsLayer", Value(false)},
        {"qxValueKey", Value("shown")}, {"qxScaleOff", Value()}, {"qxViewName", Value("content")}};
    const MarkupDictionary window = popoverWindowInfo(scaling, QXPopoverStyle::solidWindow(), QXClass("QXPopover"), "P", false);
    // Building the info is enough to install the runtime; no window has to be made first.
    EXPECT_TRUE(markupModifierRuntimeInstalled());
    const MarkupDictionary body = childNamed(window, "qxChildViews", "content");
    const MarkupDictionary chrome = dictionaryAt(window, "qxContentView");
    // The keys must leave the body, or the scale would be applied twice, once on the chrome and
    // once on the content inside it.
    for (const char* key : {"qxScale", "qxClipsToBounds", "qxWantsLayer", "qxValueKey", "qxScaleOff"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(body.contains(key));
    }
    EXPECT_EQ(chrome.find("qxScale")->doubleValue(), 0.9);
    EXPECT_EQ(*chrome.find("qxClipsToBounds"), Value(true));
    EXPECT_EQ(*chrome.find("qxWantsLayer"), Value(false)) << "the content's word replaces the chrome's own";
    EXPECT_EQ(*chrome.find("qxValueKey"), Value("shown"));
    EXPECT_FALSE(chrome.contains("qxScaleOff")) << "an empty value is removed, not set";
    // Only the keys listed above move. The name stays, which is also how childNamed found the
    // body.
    EXPECT_TRUE(body.contains("qxViewName"));
}

// Here the body is not a direct child of the window: a payload view stands between them and takes
// over the flex and the resizing keys.
TEST(QXPopoverChrome, TheControllersVariantNestsTheBodyInAPayloadHost)
{
    const MarkupDictionary content {{"qxViewName", Value("editor")}};
    for (bool resizes : {false, true}) {
        SCOPED_TRACE(resizes);
        const MarkupDictionary window = controllerPopoverWindowInfo(content, QXPopoverStyle::solidWindow(), QXClass("QXPopover"), resizes);
        // These belong to the plain window info. Here the payload carries the flex and the height
        // key, and qxChildren takes the place of qxChildViews.
        for (const char* key : {"qxFlex", "qxPayloadClass", "qxResizableHeight", "qxChildViews"})
            EXPECT_FALSE(window.contains(key)) << key;
        EXPECT_TRUE(window.contains("qxContentView"));
        const Value* children = window.find("qxChildren");
        // Guards the indexing and the dereference below, and holds the window to a single child.
        ASSERT_TRUE(children && children->array() && children->array()->size() == 1);
        const MarkupDictionary payload = *(*children->array())[0].dictionary();
        EXPECT_EQ(*payload.find("nsClass"), Value(QXClass("QXFlexHostView"))) << "a class the runtime can make";
        EXPECT_EQ(*payload.find("qxViewName"), Value("payload"));
        // Only the flex is taken from the plain window info, so the null class and the empty
        // payload name do not matter here.
        EXPECT_EQ(*payload.find("qxFlex"), *popoverWindowInfo(content, QXPopoverStyle::solidWindow(), nullptr, "", false).find("qxFlex"));
        // One flag drives both directions, unlike the plain window info, whose argument is checked
        // for the height alone.
        EXPECT_EQ(*payload.find("qxResizableWidth"), Value(resizes));
        EXPECT_EQ(*payload.find("qxResizableHeight"), Value(resizes));
        EXPECT_EQ(*payload.find("qxChildren"), Value(Array {Value(content)}));
    }
}

} // namespace
