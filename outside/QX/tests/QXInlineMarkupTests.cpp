// QXInlineMarkupTests: spans taken apart into styled runs, and every malformed or unclosed span kept as
// literal text so that no character is lost; the string painter drawing a styled run in its own weight.
#include "QXInlineMarkup.h"

#include <gtest/gtest.h>

#include "QXInfo.h"
#include "QXStringPainter.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::graphics::kFontWeightBold;

namespace {

std::string joined(const std::vector<QXInlineRun>& runs)
{
    std::string text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

} // namespace

TEST(QXInlineMarkup, SpansBecomeStyledRunsBetweenLiteralText)
{
    EXPECT_EQ(QXParseInlineMarkup(R"(<boldWeight:{"qxFontWeight":"bold"}>Ton</boldWeight>ara)"),
        (std::vector<QXInlineRun> {
            {"Ton", kFontWeightBold, std::nullopt}, {"ara", std::nullopt, std::nullopt}}));
    EXPECT_EQ(QXParseInlineMarkup(R"(Press <key:{"qxFontWeight":0.5,"qxFontSize":11}>⌘K</key> to mute)"),
        (std::vector<QXInlineRun> {{"Press ", std::nullopt, std::nullopt}, {"⌘K", 0.5, 11.0},
            {" to mute", std::nullopt, std::nullopt}}));
    EXPECT_EQ(QXParseInlineMarkup(R"(<b:{"qxFontColor":{"+":"content"}}>x</b>)"),
        (std::vector<QXInlineRun> {{"x", std::nullopt, std::nullopt}}))
        << "attributes it does not draw are ignored, the span still read";
    EXPECT_TRUE(QXParseInlineMarkup("").empty());
}

TEST(QXInlineMarkup, AnythingButAWholeSpanStaysAsWritten)
{
    const char* const texts[] = {
        "1 < 2 and 3 > 2",
        "<b:{\"qxFontWeight\":\"bold\"}>never closed",
        "<b:{\"qxFontWeight\":\"bold\"}>closed by another</i>",
        "<b:{not json}>x</b>",
        "<b:[1,2]>x</b>",
        "<:{}>x</>",
        "<b:{\"a\":\"}>\"}",
        "a </b> stray close",
        "<b:{\"qxFontWeight\":\"bold\"}",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto runs = QXParseInlineMarkup(text);
        EXPECT_EQ(joined(runs), text);
        for (const auto& run : runs) {
            EXPECT_FALSE(run.fontWeight);
            EXPECT_FALSE(run.fontSize);
        }
    }
    // An unknown weight name or a size that is no size styles nothing, yet the span's tags go.
    EXPECT_EQ(QXParseInlineMarkup(R"(<b:{"qxFontWeight":"huge","qxFontSize":-3}>x</b>)"),
        (std::vector<QXInlineRun> {{"x", std::nullopt, std::nullopt}}));
}

TEST(QXInlineMarkup, TheStringPainterMeasuresAStyledRunInItsOwnSize)
{
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    const auto painterFor = [](bool inlineMarkup) {
        QXStringPainter painter;
        EXPECT_TRUE(painter
                        .vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {
                            {"qxFontSize", Value(13.0)}, {"qxUseInlineMarkup", Value(inlineMarkup)}})))
                        .ok());
        return painter;
    };
    const Value text(std::string(R"(<big:{"qxFontSize":26}>AB</big>AB)"));
    const CGRect room = CGRectMake(0, 0, 1000, 100);
    const CGSize plain = painterFor(false).sizeWithValue(Value(std::string("ABAB")), room);
    const CGSize styled = painterFor(true).sizeWithValue(text, room);
    EXPECT_GT(styled.width, plain.width) << "the first pair at twice the size";
    EXPECT_GT(styled.height, plain.height);
    const CGSize literal = painterFor(false).sizeWithValue(text, room);
    EXPECT_GT(literal.width, styled.width) << "without inline markup the tags are text";
}
