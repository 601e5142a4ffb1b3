// QXInfoMarkupTests: the markup's colour and painter keys, infos that know their key and parent, and images added by name.
#include "QXAssets.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/SystemSymbols.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Number;
using platform::foundation::Value;

namespace {

// Reports a refused merge with the refusal's own message. The ASSERT returns from this helper
// alone, so after a failure the calling test goes on with what the registry held before.
void merge(const Dictionary& entries)
{
    auto merged = QXInfo::mergeInfoDictionary(entries);
    ASSERT_TRUE(merged.ok()) << merged.error().message;
}

// Turns a colour into one comparable text, such as "#336699@80" for an alpha of 0.8. The rounding
// matters: 0.29 * 100 falls just below 29 in binary, and a plain cast would print 28. A missing
// colour gives "none", so it fails a comparison instead of being dereferenced.
std::string rgba(const std::optional<QXColor>& color)
{
    if (!color)
        return "none";
    return color->hexString() + "@" + std::to_string(static_cast<int>(std::lround(color->alpha * 100)));
}

} // namespace

TEST(QXInfoMarkup, ColourReadsTakeTheMarkupsHexAlphaDarkeningAndVariants)
{
    // MarkupTint's own alpha of 80 overrides the 100 it inherits. A style dictionary replaces just
    // the keys it names: lightMode gives a hex and no alpha, so the 80 stays, while darkMode gives
    // both.
    merge({{"BaseColor", Dictionary{{"qxAlpha", 100}}},
        {"MarkupTint", Dictionary{{"+", "BaseColor"}, {"qxP3HexColor", 0x336699}, {"qxAlpha", 80},
                           {"lightMode", Dictionary{{"qxP3HexColor", 0xFFFFFF}}},
                           {"darkMode", Dictionary{{"qxP3HexColor", "#000000"}, {"qxAlpha", 50}}},
                           {"keyWindow", Dictionary{{"qxAlpha", 100}}},
                           {"disabled", Dictionary{{"qxDarken", 50}}}}}});
    struct Row {
        const char* name;
        Value colour;
        std::string appearance;
        std::vector<std::string> styles;
        const char* expected;
    };
    // Darkening by 50 halves each channel and rounds: FF becomes 80, 80 becomes 40 and 40 becomes
    // 20. For the disabled MarkupTint, 33, 66 and 99 become 1A, 33 and 4D with the alpha
    // untouched. In the dark key window both styles apply, darkMode first, so keyWindow's alpha of
    // 100 replaces darkMode's 50.
    const Row rows[] = {
        {"a number hex", Value(Dictionary{{"qxP3HexColor", 0x336699}}), "", {}, "#336699@100"},
        {"an unsigned number hex", Value(Dictionary{{"qxP3HexColor", Number::of(uint32_t(0x336699))}}), "", {}, "#336699@100"},
        {"a text hex, as the theme writes it", Value(Dictionary{{"qxP3HexColor", "#336699"}}), "", {}, "#336699@100"},
        {"alpha in percent", Value(Dictionary{{"qxP3HexColor", 0xFF0000}, {"qxAlpha", 25}}), "", {}, "#FF0000@25"},
        {"alpha past 100 is opaque", Value(Dictionary{{"qxP3HexColor", 0xFF0000}, {"qxAlpha", 250}}), "", {}, "#FF0000@100"},
        {"darkened by half", Value(Dictionary{{"qxP3HexColor", 0xFF8040}, {"qxDarken", 50}}), "", {}, "#804020@100"},
        {"a colour object's dictionary", Value(Dictionary{{"qxP3HexColor", 0x00FF00}, {"qxAlpha", 100}}), "", {}, "#00FF00@100"},
        {"a named info, no style", Value("MarkupTint"), "", {}, "#336699@80"},
        {"light appearance", Value("MarkupTint"), "lightMode", {}, "#FFFFFF@80"},
        {"dark appearance", Value("MarkupTint"), "darkMode", {}, "#000000@50"},
        {"dark appearance in the key window", Value("MarkupTint"), "darkMode", {"keyWindow"}, "#000000@100"},
        {"a view state", Value("MarkupTint"), "", {"disabled"}, "#1A334D@80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The appearance is one setting for all infos, so each row sets it, even to empty;
        // otherwise a row without an appearance would read with that of the row before.
        QXInfo::setAppearanceMode(row.appearance);
        auto holder = QXInfo::infoWithDictionary(Dictionary{{"qxFillColor", row.colour}});
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(rgba(holder->colorForKey("qxFillColor", row.styles)), row.expected);
    }
    // A view reads its colours with the styles its parents give it.
    QXInfo::setAppearanceMode("darkMode");
    // Neither the window nor its child has a style of its own yet, so the child's fill reads
    // darkMode's alpha of 50.
    auto window = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Dictionary{
        {"qxChildren", Array{Value(Dictionary{{"qxFillColor", "MarkupTint"}})}}}), "QXView");
    ASSERT_TRUE(window.ok()) << window.error().message;
    auto swatch = (*window)->vlChildren().at(0);
    EXPECT_EQ(rgba(swatch->vlInfo()->colorForKey("qxFillColor", swatch->vlHelper().styles())), "#000000@50");
    (*window)->vlHelper().setStyles({"keyWindow"});
    // The style was set on the window, not on the child. That the child's styles now include it
    // shows in the alpha, which goes from 50 to 100.
    EXPECT_EQ(rgba(swatch->vlInfo()->colorForKey("qxFillColor", swatch->vlHelper().styles())), "#000000@100");
    // Back to no appearance, since the setting outlives the test and would change the colours that
    // later tests read.
    QXInfo::setAppearanceMode("");
}

TEST(QXInfoMarkup, PainterKeysAsTheMarkupWritesThem)
{
    Value painter = Dictionary{
        {"qxFillColor", Dictionary{{"qxP3HexColor", 0xFFFFFF}, {"qxAlpha", 100}}},
        {"qxFrameColor", Dictionary{{"qxP3HexColor", 0x000000}, {"qxAlpha", 60}}},
        {"qxCornerRadii", "5.0,5.0,0.0,0.0"},
        {"qxEdgeInsets", Dictionary{{"l", 1}, {"t", 2}, {"r", 3}, {"b", 4}}},
        {"qxBackgroundInset", Dictionary{{"l", 1}, {"t", 2}, {"r", 3}, {"b", 4}}},
        {"qxShadow", Dictionary{{"qxP3HexColor", 0x000000}, {"qxAlpha", 10}, {"qxBlur", 2}, {"qxOffset", -0.5}}},
        {"selected", Dictionary{{"qxFrameColor", Dictionary{{"qxP3HexColor", 0x0000FF}}}, {"qxStrokeWidth", 2}}},
    };
    // The checker and the reader get the same dictionary, so a key the reader understands must
    // also be one the checker accepts.
    ASSERT_TRUE(QXInfo::validateMarkup(Dictionary{{"qxBackPainter", painter}, {"qxFontWeight", "ultralight"}}).ok());
    auto holder = QXInfo::infoWithDictionary(Dictionary{{"qxBackPainter", painter}, {"qxFontWeight", "ultralight"}});
    auto plain = holder->painterForKey("qxBackPainter");
    ASSERT_TRUE(plain);
    EXPECT_EQ(rgba(plain->fillColor), "#FFFFFF@100");
    EXPECT_EQ(rgba(plain->strokeColor), "#000000@60");
    EXPECT_EQ(plain->strokeWidth, 1.0) << "a frame strokes one point unless told";
    EXPECT_EQ(plain->radii, (std::vector<double>{5, 5, 0, 0}));
    // The struct's order is top, left, bottom, right, so l 1, t 2, r 3, b 4 comes out as 2, 1, 4,
    // 3.
    EXPECT_EQ(plain->insets, (QXEdgeInsets{2, 1, 4, 3}));
    ASSERT_TRUE(plain->shadow);
    EXPECT_EQ(rgba(plain->shadow->color), "#000000@10");
    EXPECT_EQ(plain->shadow->blurRadius, 2.0);
    EXPECT_EQ(plain->shadow->offsetY, -0.5);
    auto selected = holder->painterForKey("qxBackPainter", {"selected"});
    // The style's colour has no alpha and reads as 100, not as the 60 of the plain frame: a nested
    // colour is replaced whole, not key by key.
    EXPECT_EQ(rgba(selected->strokeColor), "#0000FF@100");
    EXPECT_EQ(selected->strokeWidth, 2.0);
    EXPECT_EQ(holder->fontWeightForKey("qxFontWeight", 0), platform::graphics::kFontWeightUltraLight);

    struct Row {
        const char* name;
        Dictionary markup;
        const char* path;
    };
    // The quotes are part of what is looked for, so a path has to match from its first key to its
    // last: 'qxShadow.qxBlur' names the blur inside the shadow. The number past 32 bits is one
    // more than 0xFFFFFFFF.
    const Row rows[] = {
        {"a hex number with a fraction", Dictionary{{"qxP3HexColor", 1.5}}, "'qxP3HexColor'"},
        {"a negative hex number", Dictionary{{"qxP3HexColor", -1}}, "'qxP3HexColor'"},
        {"a hex number past 32 bits", Dictionary{{"qxP3HexColor", int64_t(0x100000000)}}, "'qxP3HexColor'"},
        {"radii of three", Dictionary{{"qxCornerRadii", "1,2,3"}}, "'qxCornerRadii'"},
        {"radii not numbers", Dictionary{{"qxCornerRadii", "a,b,c,d"}}, "'qxCornerRadii'"},
        {"radii as numbers", Dictionary{{"qxCornerRadii", 4}}, "'qxCornerRadii'"},
        {"a darkening of text", Dictionary{{"qxDarken", "much"}}, "'qxDarken'"},
        {"a shadow blur of text", Dictionary{{"qxShadow", Dictionary{{"qxBlur", "soft"}}}}, "'qxShadow.qxBlur'"},
        {"a frame colour that is a number", Dictionary{{"qxFrameColor", 3}}, "'qxFrameColor'"},
        {"a class given by name", Dictionary{{"nsClass", "QXPainter"}}, "'nsClass'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto valid = QXInfo::validateMarkup(row.markup);
        ASSERT_FALSE(valid.ok());
        EXPECT_NE(valid.error().message.find(row.path), std::string::npos) << valid.error().message;
    }
}

TEST(QXInfoMarkup, AChildInfoKnowsItsKeyAndParentAndTheObjectsMadeOfIt)
{
    merge({{"MarkupPanel", Dictionary{{"qxViewName", "panel"},
                               {"qxContentView", Dictionary{{"qxClass", "QXView"}, {"qxViewName", "content"}}},
                               {"qxChildViews", Array{Value(Dictionary{{"qxViewName", "first"}})}}}}});
    auto panel = QXInfo::infoForKey("MarkupPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->key(), "MarkupPanel");
    EXPECT_EQ(panel->parent(), nullptr);

    auto content = panel->childInfoForKey("qxContentView");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->key(), "qxContentView");
    EXPECT_EQ(content->parent(), panel);
    // The path leaves out the name of the root info. An array element adds its zero-based index,
    // as in "qxChildViews.0" below.
    EXPECT_EQ(content->keyPath(), "qxContentView");
    EXPECT_EQ(panel->childInfoForKey("qxContentView"), content) << "one child per key";
    auto first = (*panel->childInfoArrayForKey("qxChildViews"))[0];
    EXPECT_EQ(first->keyPath(), "qxChildViews.0");
    EXPECT_EQ(first->childInfoForKey("qxNothing"), nullptr);

    auto made = vlObjectFromInfo<QXView>(content, "QXView");
    ASSERT_TRUE(made.ok()) << made.error().message;
    // Making a view from the child info records it with the parent under the child's key path.
    // Nothing was made of the first child view, so its path finds none.
    EXPECT_EQ(panel->objectForChildKey("qxContentView"), *made);
    EXPECT_EQ(panel->objectForChildKey("qxChildViews.0"), nullptr);

    // The fields read by name, and missing while switched off.
    struct Row {
        const char* field;
    };
    for (const Row& row : {Row{"_markup"}, Row{"_parent"}, Row{"_objects"}}) {
        SCOPED_TRACE(row.field);
        auto on = content->fieldNamed(row.field);
        ASSERT_TRUE(on);
        // The switch is static, not tied to this info, so it is turned back before the next row;
        // the reads after the loop dereference these same fields.
        QXInfo::setFieldMissing(row.field, true);
        EXPECT_FALSE(content->fieldNamed(row.field));
        QXInfo::setFieldMissing(row.field, false);
    }
    EXPECT_EQ(std::get<std::shared_ptr<const QXInfo>>(*content->fieldNamed("_parent")), panel);
    EXPECT_EQ(std::get<Value>(*content->fieldNamed("_markup")).find("qxViewName")->description(), "content");
    auto objects = std::get<QXInfo::Objects>(*panel->fieldNamed("_objects"));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.at("qxContentView"), *made);
    EXPECT_FALSE(panel->fieldNamed("_radii"));

    // Made objects are held weakly: a view that goes is no longer found.
    objects.clear();
    // The copied map was emptied first and the result is overwritten here, so neither can keep the
    // view alive when the parent is asked again.
    made = platform::Error{"test", 0, "dropped"};
    EXPECT_EQ(panel->objectForChildKey("qxContentView"), nullptr);

    auto keyed = QXInfo::infoWithKey("popover", Dictionary{{"qxViewName", "top"}});
    EXPECT_EQ(keyed->key(), "popover");
    EXPECT_EQ(keyed->stringForKey("qxViewName"), "top");
    // A base that cannot be found gives no info at all, not one with the remaining keys.
    EXPECT_EQ(QXInfo::infoWithKey("broken", Dictionary{{"+", "NoSuchInfo"}}), nullptr);
}

TEST(QXInfoMarkup, AnImageAddedByNameIsFoundAndEveryAddIsRecorded)
{
    // The record of adds is shared by the whole process, so the test counts from where it stood.
    auto before = QXAssets::addedImageCalls().size();
    platform::graphics::SystemSymbols::add("star.fill");
    platform::graphics::SystemSymbols::add("chevron.right");
    auto favorite = platform::graphics::Image::systemSymbol("star.fill");
    auto chevron = platform::graphics::Image::systemSymbol("chevron.right");
    ASSERT_TRUE(favorite && chevron);
    EXPECT_FALSE(QXAssets::addedImageNamed("markup-favorite"));
    QXAssets::addImage(*favorite, "markup-favorite");
    QXAssets::addImage(*chevron, "markup-chevron");
    // The second add under this name replaces the image, yet the record keeps both calls in order,
    // so the name appears twice below.
    QXAssets::addImage(*chevron, "markup-favorite");
    EXPECT_EQ(QXAssets::addedImageNamed("markup-favorite"), chevron) << "the later image replaces the earlier";
    EXPECT_EQ(QXAssets::addedImageNamed("markup-chevron"), chevron);
    auto calls = QXAssets::addedImageCalls();
    // An ASSERT, because the iterator range below starts at the old count and needs the three new
    // entries to be there.
    ASSERT_EQ(calls.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
        (std::vector<std::string>{"markup-favorite", "markup-chevron", "markup-favorite"}));
}
