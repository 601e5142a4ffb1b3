// QXInlineMarkupTests: spans taken apart into styled runs, and every malformed or unclosed span kept as
// literal text so that no character is lost; the string painter measuring, wrapping and drawing styled runs
// in their own weights and sizes.
#include "QXInlineMarkup.h"

#include <gtest/gtest.h>

#include "QXInfo.h"
#include "QXStringPainter.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/AppKit/TextField.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/GraphicsContext.h"

using platform::graphics::kFontWeightBold;

namespace {

// Puts the runs' texts back together, so a test can demand that no character was lost without
// fixing how the text is cut into runs.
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
    // An empty weight or size in a run means that the markup set none there. Text outside the
    // spans comes back as runs with both empty.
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
    // These fail at different points: no tag at all, a missing or different closing tag,
    // attributes that are not JSON or not an object, an empty name, a "}>" inside a quoted JSON
    // string, a close without an opening.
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
        // A refused span must not leave its styling behind either, so each run is checked as well
        // as the text.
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
    // The same four letters without tags. This test installs no measurer, so it compares sizes
    // with each other instead of expecting exact numbers.
    const CGSize plain = painterFor(false).sizeWithValue(Value(std::string("ABAB")), room);
    const CGSize styled = painterFor(true).sizeWithValue(text, room);
    EXPECT_GT(styled.width, plain.width) << "the first pair at twice the size";
    EXPECT_GT(styled.height, plain.height);
    const CGSize literal = painterFor(false).sizeWithValue(text, room);
    EXPECT_GT(literal.width, styled.width) << "without inline markup the tags are text";
}

namespace {

// Fixed advances: half the font size a byte, lines 1.25 sizes high.
struct InlineFixedAdvances {
    InlineFixedAdvances()
    {
        platform::appkit::TextField::setMeasurer([](std::string_view text, const platform::graphics::Font& font) {
            return CGSizeMake(double(text.size()) * font.size / 2, font.size * 1.25);
        });
    }
    // The measurer is a static setting; taking it out in the destructor also covers a test that an
    // ASSERT leaves early.
    ~InlineFixedAdvances() { platform::appkit::TextField::setMeasurer(nullptr); }
};

// Each line's parts as "text/b" (bold) or "text", joined by "|".
std::string linesText(const std::vector<platform::appkit::StyledLine>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += " || ";
        for (size_t index = 0; index < line.parts.size(); ++index) {
            const auto& part = line.parts[index];
            text += (index ? "|" : "") + part.text + (part.font.weight == platform::graphics::FontWeight::Bold ? "/b" : "");
        }
    }
    return text;
}

} // namespace

TEST(QXInlineMarkup, StyledRunsWrapByWordsAcrossRunsAsOneTextWould)
{
    InlineFixedAdvances advances;
    using platform::appkit::StyledRun;
    const auto regular = platform::graphics::Font::system(10);
    const auto bold = platform::graphics::Font::system(10, platform::graphics::FontWeight::Bold);
    const auto big = platform::graphics::Font::system(20);
    // At size 10, "Note: Setting" is 13 bytes, 65 points, and fits in 70; " this" would make it
    // 90. "Tonara" is exactly 30 wide and may fill its line. "Big" at size 20 takes 30 and "
    // small" another 30; that line is 25 high, the next 12.5, and 37.5 comes out as 38. Kept on
    // one line, 25 bytes make 125.
    const struct {
        const char* name;
        std::vector<StyledRun> runs;
        CGFloat width;
        int mode;
        const char* lines;
        CGSize size;
    } cases[] = {
        {"a bold lead-in, then words while they fit", {{"Note:", bold}, {" Setting this device", regular}}, 70, 0,
            "Note:/b| Setting || this device", {65, 25}},
        {"a word split between runs stays whole", {{"Ton", bold}, {"ara is", regular}}, 30, 0, "Ton/b|ara || is", {30, 25}},
        {"a newline ends the line, in any run", {{"a", bold}, {"\nb c", regular}}, 100, 0, "a/b || b c", {15, 25}},
        {"a line as high as its tallest part", {{"Big", big}, {" small words", regular}}, 60, 0, "Big| small || words",
            {60, 38}},
        {"cut at the tail: one line however wide", {{"Note:", bold}, {" Setting this device", regular}}, 70, 4,
            "Note:/b| Setting this device", {125, 13}},
        {"no runs: one empty line", {}, 50, 0, "", {0, 17}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(linesText(platform::appkit::linesOfRuns(each.runs, each.width, each.mode)), each.lines);
        // Line breaking and measuring are separate calls and have to agree for the same runs,
        // width and mode.
        EXPECT_EQ(platform::appkit::sizeWithRuns(each.runs, CGRectMake(0, 0, each.width, 100), each.mode), each.size);
    }
}

TEST(QXInlineMarkup, TheStringPainterDrawsWrappedStyledRunsOnTheLinesItMeasured)
{
    InlineFixedAdvances advances;
    using platform::foundation::Dictionary;
    using platform::foundation::Value;
    QXStringPainter painter;
    ASSERT_TRUE(painter
                    .vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxFontSize", Value(10.0)}, {"qxFontColor", "#0000FF"},
                        {"qxLineBreakMode", 0}, {"qxVAlign", 0}, {"qxUseInlineMarkup", true}})))
                    .ok());
    const Value note(std::string(R"(<b:{"qxFontWeight":"bold"}>Note:</b> Setting this device)"));
    // The words and width of the first wrapping case above, now through the markup and the
    // painter, so the size must be the same 65 by 25.
    EXPECT_EQ(painter.sizeWithValue(note, CGRectMake(0, 0, 70, 100)), CGSizeMake(65, 25));

    // The bitmap is 40 rows high for 25 rows of text, which leaves room for a stray third line to
    // show.
    auto bitmap = platform::graphics::Bitmap::create(70, 40);
    ASSERT_TRUE(bitmap.ok());
    {
        // The scope makes the bitmap's context the one drawInRect draws into, and the block ends
        // it before the pixels are read. Bitmap and rectangle are both 70 by 40, so the bands of
        // rows below can follow the measured line heights.
        platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::withBitmap(*bitmap, 1));
        painter.drawInRect(CGRectMake(0, 0, 70, 40), note);
    }
    // Ink in a band of rows: the first line's, the second's, none below both.
    const auto inkedRows = [&](int from, int to) {
        int inked = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < bitmap->width(); ++x)
                inked += bitmap->pixel(x, y).alpha > 0;
        return inked;
    };
    EXPECT_GT(inkedRows(0, 13), 0);
    EXPECT_GT(inkedRows(13, 25), 0) << "the words that did not fit go onto a second line";
    // Starts two rows below the measured 25, so ink just past the edge of the second line does not
    // count as a third.
    EXPECT_EQ(inkedRows(27, 40), 0);
}
