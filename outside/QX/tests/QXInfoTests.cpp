// QXInfoTests: merging, inheritance and "BaseColor", typed reads, styles, colours, painters, and bad markup refused.
#include "QXInfo.h"
#include "QXInfoPoint.h"

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The registry is static and nothing here empties it, so an entry merged by one test is still
// there for the next one in the same process, and a second merge of a name adds to the first.
void merge(const Dictionary& entries)
{
    auto merged = QXInfo::mergeInfoDictionary(entries);
    ASSERT_TRUE(merged.ok()) << merged.error().message;
}

} // namespace

TEST(QXInfo, LaterMergesReplaceKeysOneByOneAndInheritanceFollowsPlus)
{
    // SmallKnob reaches Control through Knob, two steps of "+". Both lists two bases that each
    // give a qxSize, 12 from Knob and 99 from Labelled, so the order of the list decides.
    merge({
        {"Control", Dictionary{{"qxSize", 10}, {"qxTint", "grey"}, {"qxViewName", "control"}}},
        {"Knob", Dictionary{{"+", "Control"}, {"qxSize", 12}}},
        {"SmallKnob", Dictionary{{"+", "Knob"}, {"qxSize", 8}}},
        {"Labelled", Dictionary{{"qxLabel", "yes"}, {"qxSize", 99}}},
        {"Both", Dictionary{{"+", Array{Value("Knob"), Value("Labelled")}}}},
    });
    // This comes after the infos that inherit from Control and names qxTint alone. Knob must then
    // read "blue", so a base's keys cannot be copied for good when the inheriting info is stored,
    // and Control must keep its qxViewName.
    merge({{"Control", Dictionary{{"qxTint", "blue"}}}});

    struct Row {
        const char* name;
        const char* info;
        const char* key;
        Value expected;  // Null: missing.
    };
    const Row rows[] = {
        {"a key kept from the first merge", "Control", "qxViewName", "control"},
        {"a key replaced by the second merge", "Control", "qxTint", "blue"},
        {"inherited from the base, as merged later", "Knob", "qxTint", "blue"},
        {"own key over the base's", "Knob", "qxSize", 12},
        {"two levels down", "SmallKnob", "qxViewName", "control"},
        {"nearest own key wins", "SmallKnob", "qxSize", 8},
        {"several bases, the later one wins", "Both", "qxSize", 99},
        {"several bases, keys of each", "Both", "qxTint", "blue"},
        {"\"+\" itself is not a key of the result", "Knob", "+", Value()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = QXInfo::infoForKey(row.info);
        ASSERT_NE(info, nullptr);
        const Value* found = info->objectForKey(row.key);
        if (row.expected.isNull())
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_TRUE(found && *found == row.expected);
    }
}

TEST(QXInfo, BaseColorGivesEveryColourItsDefaultsAndAMergeOfItReachesThemAll)
{
    merge({{"Tint", Dictionary{{"+", "BaseColor"}, {"qxHexColor", "#336699"}}}});
    auto tint = QXInfo::infoForKey("Tint");
    ASSERT_NE(tint, nullptr);
    // The default of -1 differs from both expected values, so reading 100 and 0 shows that the
    // keys were inherited. The markup counts alpha in percent; the colour below has it as 1.0.
    EXPECT_EQ(tint->floatForKey("qxAlpha", -1), 100.0);
    EXPECT_EQ(tint->floatForKey("qxMixPercent", -1), 0.0);

    merge({{"Holder", Dictionary{{"qxFillColor", "Tint"}}}});
    auto before = QXInfo::infoForKey("Holder")->colorForKey("qxFillColor");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->hexString(), "#336699");
    EXPECT_DOUBLE_EQ(before->alpha, 1.0);
    // Tint is not merged again, yet its alpha falls from 1.0 to 0.5 through BaseColor. The change
    // stays in the registry after the test, so in the same process a colour that takes its alpha
    // from BaseColor is half transparent until BaseColor is merged again.
    merge({{"BaseColor", Dictionary{{"qxAlpha", 50}}}});
    auto after = QXInfo::infoForKey("Holder")->colorForKey("qxFillColor");
    ASSERT_TRUE(after);
    EXPECT_DOUBLE_EQ(after->alpha, 0.5);
}

TEST(QXInfo, MissingBasesAndCyclesGiveNoInfo)
{
    // The merge accepts all four, as the helper's check demands; a missing base or a cycle comes
    // to light at the lookup.
    merge({
        {"Orphan", Dictionary{{"+", "Nowhere"}, {"qxSize", 1}}},
        {"LoopA", Dictionary{{"+", "LoopB"}}},
        {"LoopB", Dictionary{{"+", "LoopA"}}},
        {"Self", Dictionary{{"+", "Self"}}},
    });
    // Orphan has a qxSize of its own and still gives nothing: an info whose base cannot be
    // resolved is not given in part. The lookup must also come to an end on a cycle, through two
    // names or through one.
    for (const char* name : {"Orphan", "LoopA", "Self", "NeverMerged"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(QXInfo::infoForKey(name), nullptr);
    }
}

TEST(QXInfo, BadMarkupIsRefusedNamingTheKeyAndNothingIsMerged)
{
    struct Row {
        const char* name;
        Value entries;
        const char* mentions;
    };
    // The path starts at the entry's name and uses zero-based indexes for arrays: the empty
    // dictionary at 0 is accepted and the number given as qxViewName sits in the second child,
    // hence 'A.qxChildren.1.qxViewName'.
    const Row rows[] = {
        {"not a dictionary", Value(Array{Value(1)}), "dictionary of named infos"},
        {"an entry that is no dictionary", Value(Dictionary{{"A", 5}}), "'A'"},
        {"a number key of text", Value(Dictionary{{"A", Dictionary{{"qxAlpha", "half"}}}}), "'A.qxAlpha'"},
        {"a flex that is no dictionary", Value(Dictionary{{"A", Dictionary{{"qxFlex", 3}}}}), "'A.qxFlex'"},
        {"a bad key in a child", Value(Dictionary{{"A", Dictionary{{"qxChildren",
            Array{Value(Dictionary{}), Value(Dictionary{{"qxViewName", 7}})}}}}}), "'A.qxChildren.1.qxViewName'"},
        {"a base that is no name", Value(Dictionary{{"A", Dictionary{{"+", 4}}}}), "'A.+'"},
        {"radii of three", Value(Dictionary{{"A", Dictionary{{"qxCornerRadius", Array{Value(1), Value(2), Value(3)}}}}}),
            "'A.qxCornerRadius'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A good entry beside the bad one is not merged either.
        Value entries = row.entries;
        // The array row has no entries to put a neighbour beside and is passed as it is.
        if (const auto* dictionary = row.entries.dictionary()) {
            Dictionary withGood = *dictionary;
            withGood.set("GoodNeighbour", Dictionary{{"qxSize", 1}});
            entries = withGood;
        }
        auto merged = QXInfo::mergeInfoDictionary(entries);
        ASSERT_FALSE(merged.ok());
        EXPECT_EQ(merged.error().domain, QXInfoErrorDomain);
        EXPECT_NE(merged.error().message.find(row.mentions), std::string::npos) << merged.error().message;
        // Both names must be absent, so no entry may be stored before all are checked. A test that
        // merged one of these names in the same process would make these lookups fail.
        EXPECT_EQ(QXInfo::infoForKey("GoodNeighbour"), nullptr);
        EXPECT_EQ(QXInfo::infoForKey("A"), nullptr);
    }
}

TEST(QXInfo, MarkupNestedTooDeeplyIsRefused)
{
    Value nested = Dictionary{{"qxSize", 1}};
    // Each pass puts the value so far inside another qxFlex, a key that does take a dictionary, so
    // that the depth is what gets refused. With the two extra passes the innermost dictionary lies
    // beyond the limit whether or not the entry itself counts as a level.
    for (int i = 0; i < QXInfo::kMaxNesting + 2; ++i)
        nested = Dictionary{{"qxFlex", nested}};
    auto merged = QXInfo::mergeInfoDictionary(Dictionary{{"Deep", nested}});
    ASSERT_FALSE(merged.ok());
    EXPECT_NE(merged.error().message.find("deeper"), std::string::npos);
}

TEST(QXInfo, TypedReadsGiveTheDefaultForMissingOrOtherKinds)
{
    merge({{"Reads", Dictionary{{"qxNumber", 0.1}, {"qxText", "12.5"}, {"qxFlag", true}, {"qxList", Array{}},
                         {"qxHuge", 1e300}}}});
    auto info = QXInfo::infoForKey("Reads");
    // Single precision, widened: 0.1 reads as the float nearest to it.
    EXPECT_EQ(info->floatForKey("qxNumber", 0), static_cast<double>(0.1f));
    EXPECT_EQ(info->floatForKey("qxText", 0), 12.5);
    EXPECT_EQ(info->floatForKey("qxFlag", 0), 1.0);
    EXPECT_EQ(info->floatForKey("qxList", 7), 7.0);
    EXPECT_EQ(info->floatForKey("qxMissing", 7), 7.0);
    EXPECT_EQ(info->floatForKey("qxHuge", 7), 7.0);  // Beyond a float: not a number it can give.
    EXPECT_EQ(info->integerForKey("qxText", 0), 12);
    EXPECT_TRUE(info->boolForKey("qxFlag", false));
    EXPECT_TRUE(info->boolForKey("qxMissing", true));
    // The conversion goes one way: text that spells a number is read as one, but a number is not
    // turned into text.
    EXPECT_EQ(info->stringForKey("qxNumber", "none"), "none");
    EXPECT_EQ(info->stringForKey("qxText"), "12.5");
}

TEST(QXInfo, InsetsReadFromEachForm)
{
    struct Row {
        const char* name;
        Value value;
        QXEdgeInsets expected;
    };
    const QXEdgeInsets fallback{9, 9, 9, 9};
    // The four numbers stand for top, left, bottom, right, as the named forms show: r alone fills
    // the last place, and top 1 with bottom 2 gives 1, 0, 2, 0. One named side is enough to make
    // the others 0 instead of the default. Text is refused here, although floatForKey reads a
    // number from text.
    const Row rows[] = {
        {"one number", Value(4), {4, 4, 4, 4}},
        {"four numbers", Value(Array{Value(1), Value(2), Value(3), Value(4)}), {1, 2, 3, 4}},
        {"short names, missing sides 0", Value(Dictionary{{"r", 15}}), {0, 0, 0, 15}},
        {"long names", Value(Dictionary{{"top", 1}, {"bottom", 2}}), {1, 0, 2, 0}},
        {"an array of two", Value(Array{Value(1), Value(2)}), fallback},
        {"a text", Value("4"), fallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = QXInfo::infoWithDictionary(Dictionary{{"qxMargins", row.value}});
        EXPECT_EQ(info->insetsForKey("qxMargins", fallback), row.expected);
    }
    EXPECT_EQ(QXInfo::infoWithDictionary(Dictionary{})->insetsForKey("qxMargins", fallback), fallback);
}

TEST(QXInfo, ChildInfosByDictionaryOrNameWithTheirOwnInheritance)
{
    // The first child takes qxViewName from Label and keeps its own qxSize of 13; the second is
    // Label itself, with 11.
    merge({
        {"Label", Dictionary{{"qxViewName", "label"}, {"qxSize", 11}}},
        {"Row", Dictionary{{"qxChildren", Array{Value(Dictionary{{"+", "Label"}, {"qxSize", 13}}), Value("Label"),
                                               Value(5), Value("Missing")}},
                    {"qxHeader", "Label"}}},
    });
    auto row = QXInfo::infoForKey("Row");
    auto children = row->childInfoArrayForKey("qxChildren");
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 2u);  // The number and the missing name are no infos.
    EXPECT_EQ((*children)[0]->floatForKey("qxSize", 0), 13.0);
    EXPECT_EQ((*children)[0]->stringForKey("qxViewName"), "label");
    EXPECT_EQ((*children)[1]->floatForKey("qxSize", 0), 11.0);
    EXPECT_EQ(row->childInfoForKey("qxHeader")->stringForKey("qxViewName"), "label");
    // A text under the key names one info and is not taken as a list of one.
    EXPECT_FALSE(row->childInfoArrayForKey("qxHeader"));
    EXPECT_EQ(row->childInfoForKey("qxNothing"), nullptr);
}

TEST(QXInfo, ColoursMixDesaturateAndFollowStyles)
{
    QXColor::setNamedColor("accent", *QXColor::fromHex("#0000FF"));
    QXColor::setNamedColor("windowBackground", *QXColor::fromHex("#FFFFFF"));
    // Theme has no key but "+", so the styles it follows are inherited ones, nested dictionaries
    // included.
    merge({{"ThemeBase", Dictionary{{"+", "BaseColor"}, {"qxColorName", "accent"},
                             {"qxMixToward", Dictionary{{"+", "BaseColor"}, {"qxColorName", "windowBackground"}}},
                             {"qxMixPercent", 40}, {"keyWindow", Dictionary{{"qxMixPercent", 0}}},
                             {"effectBypassed", Dictionary{{"qxDesaturate", 100}}},
                             {"darkMode", Dictionary{{"qxColorName", "textColor"}}}}},
        {"Theme", Dictionary{{"+", "ThemeBase"}}}});
    auto holder = QXInfo::infoWithDictionary(Dictionary{{"qxFillColor", "Theme"}});
    struct Row {
        const char* name;
        std::vector<std::string> styles;
        const char* hex;
    };
    // Mixing 40 % of white into 0000FF raises red and green to 0.4 * 255 = 102, hex 66, and leaves
    // blue at FF. The greys fit luminance weights of 0.2126, 0.7152 and 0.0722: 0.9278 * 102 +
    // 0.0722 * 255 is about 113, hex 71. With keyWindow nothing is mixed in, and blue alone gives
    // 0.0722 * 255, about 18, hex 12.
    const Row rows[] = {
        {"no style: 40 % toward the window background", {}, "#6666FF"},
        {"key window: no mix", {"keyWindow"}, "#0000FF"},
        {"bypassed: grey of the mixed colour", {"effectBypassed"}, "#717171"},
        {"both, in order", {"keyWindow", "effectBypassed"}, "#121212"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto color = holder->colorForKey("qxFillColor", row.styles);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->hexString(), row.hex);
    }
    // Adjusting the named colour reaches every colour that names it, one with the hex of an earlier accent beside
    // its name too; a name not registered falls back to that hex.
    merge({{"Written", Dictionary{{"+", "BaseColor"}, {"qxColorName", "accent"}, {"qxP3HexColor", "#00FF00"}}},
        {"Unnamed", Dictionary{{"+", "BaseColor"}, {"qxColorName", "noSuchColour"}, {"qxP3HexColor", "#00FF00"}}}});
    auto written = QXInfo::infoWithDictionary(Dictionary{{"qxFillColor", "Written"}, {"qxFrameColor", "Unnamed"}});
    // This changes the colour behind the name, not the infos, so both holders see red without
    // another merge. The keyWindow style is passed below to switch the mix off and show the named
    // colour bare.
    QXColor::adjustColorsNamed({"accent"}, *QXColor::fromHex("#FF0000"));
    EXPECT_EQ(holder->colorForKey("qxFillColor", {"keyWindow"})->hexString(), "#FF0000");
    EXPECT_EQ(written->colorForKey("qxFillColor", {})->hexString(), "#FF0000");
    EXPECT_EQ(written->colorForKey("qxFrameColor", {})->hexString(), "#00FF00");
    // The appearance's styles come first.
    QXInfo::setAppearanceMode("darkMode");
    EXPECT_EQ(QXInfo::appearanceStyles(), (QXInfo::Styles{"darkMode"}));
    EXPECT_EQ(holder->colorForKey("qxFillColor", {"keyWindow"})->hexString(), "#000000");
    QXInfo::setAppearanceMode("lightMode");
    // Theme has no lightMode dictionary; an appearance style without one changes nothing, and the
    // adjusted accent is back.
    EXPECT_EQ(holder->colorForKey("qxFillColor", {"keyWindow"})->hexString(), "#FF0000");
    QXInfo::setAppearanceMode("");
    EXPECT_TRUE(QXInfo::appearanceStyles().empty());
}

TEST(QXInfo, ColourTextsAndTheirFailures)
{
    struct Row {
        const char* name;
        Value value;
        std::optional<std::string> hex;
    };
    // Three digits are doubled one by one, so fa0 is FFAA00. Hex digits may be in either case and
    // come out in capitals. A dictionary must name a colour: an alpha alone gives none.
    const Row rows[] = {
        {"six digits", Value("#1a2B3c"), "#1A2B3C"},
        {"three digits", Value("#fa0"), "#FFAA00"},
        {"a named colour", Value("white"), "#FFFFFF"},
        {"bad digits", Value("#12345G"), std::nullopt},
        {"five digits", Value("#12345"), std::nullopt},
        {"an unknown name", Value("chartreuse-ish"), std::nullopt},
        {"a dictionary with no colour", Value(Dictionary{{"qxAlpha", 1}}), std::nullopt},
        {"a number", Value(3), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto color = QXInfo::infoWithDictionary(Dictionary{{"qxFillColor", row.value}})->colorForKey("qxFillColor");
        EXPECT_EQ(color ? std::optional<std::string>(color->hexString()) : std::nullopt, row.hex);
    }
    // With eight digits the alpha comes last: hex 80 is 128 of 255, about 0.502.
    auto translucent = QXColor::fromHex("#00000080");
    ASSERT_TRUE(translucent);
    EXPECT_NEAR(translucent->alpha, 128 / 255.0, 1e-12);
}

TEST(QXInfo, PaintersShadowsAndFontWeights)
{
    // The second entry of qxPainters names no info, so it is left out and one child remains. The
    // single 2 of qxInsets spreads to all four sides.
    merge({{"Card", Dictionary{{"qxFillColor", "#FFFFFF"}, {"qxStrokeColor", "#000000"}, {"qxStrokeWidth", 1},
                        {"qxCornerRadius", Array{Value(1), Value(2), Value(3), Value(4)}}, {"qxDash", Array{Value(2), Value(1)}},
                        {"qxInsets", 2}, {"qxGlideTime", 0.25},
                        {"qxShadow", Dictionary{{"qxShadowBlur", 6}, {"qxShadowOffsetY", -2}}},
                        {"qxPainters", Array{Value(Dictionary{{"qxFillColor", "#FF0000"}}), Value("Card.missing")}},
                        {"pressed", Dictionary{{"qxFillColor", "#CCCCCC"}}}}}});
    auto holder = QXInfo::infoWithDictionary(Dictionary{{"qxPainter", "Card"}, {"qxFontWeight", "semibold"},
        {"qxOtherWeight", 5}, {"qxBadWeight", "feathery"}});
    auto painter = holder->painterForKey("qxPainter");
    ASSERT_TRUE(painter);
    EXPECT_EQ(painter->fillColor->hexString(), "#FFFFFF");
    EXPECT_EQ(painter->strokeWidth, 1.0);
    EXPECT_EQ(painter->radii, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(painter->dash, (std::vector<double>{2, 1}));
    EXPECT_EQ(painter->insets, (QXEdgeInsets{2, 2, 2, 2}));
    EXPECT_EQ(painter->glideTime, static_cast<double>(0.25f));
    ASSERT_TRUE(painter->shadow);
    EXPECT_EQ(painter->shadow->blurRadius, 6.0);
    EXPECT_EQ(painter->shadow->offsetY, -2.0);
    ASSERT_EQ(painter->children.size(), 1u);
    EXPECT_EQ(painter->children[0].fillColor->hexString(), "#FF0000");
    EXPECT_EQ(holder->painterForKey("qxPainter", {"pressed"})->fillColor->hexString(), "#CCCCCC");
    EXPECT_FALSE(holder->painterForKey("qxNoPainter"));
    EXPECT_EQ(holder->fontWeightForKey("qxFontWeight", 0), platform::graphics::kFontWeightSemibold);
    EXPECT_EQ(holder->fontWeightForKey("qxOtherWeight", 0), 1.0);  // Clamped to the scale.
    // An unknown weight name gives the caller's default, while a number out of range is kept and
    // limited.
    EXPECT_EQ(holder->fontWeightForKey("qxBadWeight", -0.5), -0.5);
}

TEST(QXInfo, TheRegistryIsReadWhileOtherThreadsMerge)
{
    // Merged before the thread starts, because the reader asserts that even its first lookup finds
    // something.
    merge({{"Shared", Dictionary{{"qxSize", 1}}}});
    std::atomic<bool> stop{false};
    // A merge may come between the reader's lookup and its read. Any size from 1 to 200 is right,
    // since the moment is not fixed; 0, the default, would mean that the key was missing for an
    // instant. The ASSERTs leave the lambda, not the test.
    std::thread reader([&] {
        while (!stop.load()) {
            auto info = QXInfo::infoForKey("Shared");
            ASSERT_NE(info, nullptr);
            double size = info->floatForKey("qxSize", 0);
            ASSERT_TRUE(size >= 1 && size <= 200);
        }
    });
    for (int i = 2; i <= 200; ++i)
        ASSERT_TRUE(QXInfo::mergeInfoDictionary(Dictionary{{"Shared", Dictionary{{"qxSize", i}}}}).ok());
    // The flag has to be set before the join, or the reader would loop on and the join would not
    // return.
    stop = true;
    reader.join();
    EXPECT_EQ(QXInfo::infoForKey("Shared")->floatForKey("qxSize", 0), 200.0);
}

TEST(QXInfo, PointsAreDictionariesOrPairs)
{
    struct Row {
        const char* name;
        // No value means that the key is left out of the dictionary altogether, not stored as
        // null.
        std::optional<Value> stored;
        CGPoint point;
    };
    // A missing coordinate is 0, but one of the wrong kind rejects the whole point: x as text
    // gives 7, 7 rather than 0, 0. An array of three is refused too, not cut to its first two.
    const Row rows[] = {
        {"a dictionary", Value(Dictionary{{"x", Value(3)}, {"y", Value(-4.5)}}), CGPointMake(3, -4.5)},
        {"a missing coordinate is 0", Value(Dictionary{{"y", Value(2)}}), CGPointMake(0, 2)},
        {"a pair", Value(Array{Value(1), Value(2)}), CGPointMake(1, 2)},
        {"a coordinate that is no number", Value(Dictionary{{"x", Value("3")}}), CGPointMake(7, 7)},
        {"three numbers", Value(Array{Value(1), Value(2), Value(3)}), CGPointMake(7, 7)},
        {"a text", Value("{1, 2}"), CGPointMake(7, 7)},
        {"no key", std::nullopt, CGPointMake(7, 7)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Dictionary dictionary;
        if (row.stored)
            dictionary.set(Value("qxPopupMenuOffset"), *row.stored);
        auto info = QXInfo::infoWithDictionary(Value(dictionary));
        const CGPoint point = pointForKey(*info, "qxPopupMenuOffset", CGPointMake(7, 7));
        EXPECT_EQ(point.x, row.point.x);
        EXPECT_EQ(point.y, row.point.y);
    }
}
