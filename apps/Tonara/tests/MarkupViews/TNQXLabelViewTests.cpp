// TNQXLabelViewTests: labels letting the width transition go on a changed value, and wrapping labels' width and height.
#include "TNQXLabelView.h"

#include "platform/AppKit/StringDrawing.h"
#include "platform/AppKit/TextField.h"
#include "platform/QuartzCore/Layer.h"

#include "LayerPaintingFixtures.h"
#include "QXStringPainter.h"
#include "TNQXWidthTransition.h"

#include <gtest/gtest.h>

using namespace layerpainting;

namespace {

// Fixed advances: half the font size a byte, lines 1.25 sizes high.
class FixedText {
public:
    FixedText()
    {
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    ~FixedText() { platform::appkit::TextField::setMeasurer(nullptr); }
};

Dictionary text(Dictionary extra = {})
{
    Dictionary painter{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxFontSize", 10}, {"qxLineBreakMode", 0}};
    for (const auto& [key, value] : extra)
        painter.set(key, value);
    return Dictionary{{"qxForePainter", Value(std::move(painter))}};
}

} // namespace

TEST(TNQXLabelView, AChangedDisplayValueReleasesItFromTheWidthTransition)
{
    platform::testing::World world;
    TNQXRegisterLabelViews();
    struct Row { const char* name; std::optional<Value> before; std::optional<Value> after; bool released; };
    const Row rows[] = {
        {"a first value", std::nullopt, Value(1), true},
        {"an equal number of another type", Value(1), Value(1.0), false},
        {"another number", Value(1), Value(2), true},
        {"to none", Value(1), std::nullopt, true},
        {"none to none", std::nullopt, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = makeView<TNQXLabelView>("TNQXLabelView", text());
        label->adoptBackingLayer();
        label->vlHelper().setDisplayValue(row.before);
        (void)label->vlUpdateCustom();
        auto transition = std::make_shared<TNQXWidthTransition>();
        TNQXWidthTransition::setRunning(transition);
        transition->holdLabel(label->layer());
        label->vlHelper().setDisplayValue(row.after);
        (void)label->vlUpdateCustom();
        EXPECT_EQ(transition->holdsLabel(*label->layer()), !row.released);
        EXPECT_EQ(label->layer()->animationForKey("tnWidthHeld") == nullptr, row.released);
        EXPECT_EQ(label->lastDisplayValue(), row.after);
        transition->end();
    }
    // Without a running transition a change only takes the value.
    auto label = makeView<TNQXLabelView>("TNQXLabelView", text());
    label->adoptBackingLayer();
    label->vlHelper().setDisplayValue(Value("Speakers"));
    (void)label->vlUpdateCustom();
    EXPECT_EQ(label->lastDisplayValue(), Value("Speakers"));
}

TEST(TNQXLabelView, WithoutATextPainterItsContentSizeNeverChanges)
{
    platform::testing::World world;
    TNQXRegisterLabelViews();
    auto bare = makeView<TNQXLabelView>("TNQXLabelView", {});
    bare->vlFlexLayout()->clearNeedsLayout();
    EXPECT_FALSE(bare->vlUpdateContentSize());
    EXPECT_FALSE(bare->vlFlexLayout()->needsLayout());
    auto labelled = makeView<TNQXLabelView>("TNQXLabelView", text());
    labelled->vlFlexLayout()->clearNeedsLayout();
    EXPECT_TRUE(labelled->vlUpdateContentSize());
    EXPECT_TRUE(labelled->vlFlexLayout()->needsLayout());
}

TEST(TNQXWrappingLabelView, AsksForNoWidthOfItsOwnUnlessOneIsSpecified)
{
    platform::testing::World world;
    FixedText fixed;
    TNQXRegisterLabelViews();
    auto open = makeView<TNQXWrappingLabelView>("TNQXWrappingLabelView", text());
    open->vlHelper().setDisplayValue(Value("Headphones of the living room"));
    ASSERT_LT(open->vlSpecifiedSize().width, 0);
    EXPECT_EQ(open->vlDesiredSize().width, 0);
    EXPECT_EQ(open->vlDesiredSize().height, QXLabelView().vlDesiredSize().height) << "the inherited height";
    EXPECT_EQ(open->contentWidthForHeight(20), 0) << "not the unwrapped text's width";

    Dictionary sized = text();
    sized.set("qxFlex", Value(Dictionary{{"sizex", 80}}));
    auto fixedWidth = makeView<TNQXWrappingLabelView>("TNQXWrappingLabelView", sized);
    fixedWidth->vlHelper().setDisplayValue(Value("Headphones"));
    fixedWidth->vlFlexLayout()->publishSpecifiedSize();
    ASSERT_EQ(fixedWidth->vlSpecifiedSize().width, 80);
    EXPECT_GT(fixedWidth->contentWidthForHeight(20), 0);
}

TEST(TNQXWrappingLabelView, MeasuresItsWrappedTextsHeightForAWidth)
{
    platform::testing::World world;
    FixedText fixed;
    TNQXRegisterLabelViews();
    const auto font = platform::graphics::Font::system(10);
    auto heightAt = [&](const std::string& string, CGFloat width) {
        return platform::appkit::sizeWithString(string, font, CGRectMake(0, 0, width, 9999), 0).height;
    };
    std::string longText;
    for (int word = 0; word < 4000; ++word)
        longText += "x ";
    struct Row { const char* name; Dictionary info; std::optional<Value> value; double width; double height; };
    const Row rows[] = {
        {"wrapped to the width less the insets", text({{"qxEdgeInsets", Value(Dictionary{{"l", 6}, {"r", 6}, {"t", 2}, {"b", 3}})}}),
            Value("one two three four"), 40, std::ceil(5 + heightAt("one two three four", 28))},
        {"at least one point wide", text({{"qxEdgeInsets", Value(Dictionary{{"l", 6}, {"r", 6}})}}), Value("one two"), 10,
            std::ceil(heightAt("one two", 1))},
        {"cut at the measuring height", text(), Value(longText), 5, 9999},
        {"a number as its text", text(), Value(42), 100, std::ceil(heightAt("42", 100))},
        // Five points a byte at 50: "Note: two" and "three" are the lines; the span's tags would make four.
        {"styled runs measured as drawn, their tags no text", text({{"qxUseInlineMarkup", true}}),
            Value(R"(<b:{"qxFontWeight":"bold"}>Note:</b> two three)"), 50, std::ceil(heightAt("Note: two three", 50))},
        {"no text painter", Dictionary{{"qxForePainter", Value(Dictionary{})}}, Value("one"), 100, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto label = makeView<TNQXWrappingLabelView>("TNQXWrappingLabelView", row.info);
        label->vlHelper().setDisplayValue(row.value);
        EXPECT_EQ(label->contentHeightForWidth(row.width), row.height);
    }
    EXPECT_GT(heightAt(longText, 5), 9999) << "a text that reaches past the cap";

    // A text its binding gives is what the label shows, and so what it measures.
    auto bound = makeView<TNQXWrappingLabelView>("TNQXWrappingLabelView", text());
    bound->vlSetViewValue(Value("one two three four"));
    EXPECT_EQ(bound->contentHeightForWidth(40), std::ceil(heightAt("one two three four", 40)));
    EXPECT_GT(bound->contentHeightForWidth(40), heightAt("one", 40));
}

TEST(TNQXWrappingLabelView, MarksItsLayoutOnlyWhenItsTextChanges)
{
    platform::testing::World world;
    TNQXRegisterLabelViews();
    auto label = makeView<TNQXWrappingLabelView>("TNQXWrappingLabelView", text());
    struct Row { const char* name; std::optional<Value> value; bool marked; };
    const Row rows[] = {
        {"none, as before", std::nullopt, false},
        {"a text", Value("Speakers"), true},
        {"the same text", Value("Speakers"), false},
        {"another text", Value("Headphones"), true},
        {"a value that is no text", Value(3), true},
        {"none again", std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        label->vlFlexLayout()->clearNeedsLayout();
        label->vlHelper().setDisplayValue(row.value);
        (void)label->vlUpdateCustom();
        EXPECT_EQ(label->vlFlexLayout()->needsLayout(), row.marked);
    }
    // A bound text counts as the text shown, over the display value.
    label->vlHelper().setDisplayValue(Value("Speakers"));
    (void)label->vlUpdateCustom();
    (void)label->vlSetViewValue(Value("Bound text"));
    (void)label->vlUpdateCustom();
    EXPECT_EQ(label->lastWrapValue(), std::optional<std::string>("Bound text"));
}
