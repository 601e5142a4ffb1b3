// QXWindowMarkupTests: a markup window's seven attributes and style masks, and the minimum-height modifier.
#include "QXWindowMarkup.h"

#include <limits>

#include "platform/Foundation/Number.h"

#include "QXClasses.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Each row builds a markup with the same title and reads its attributes back through info(). The
// style masks show how the two flags add up: 7 with neither, 8 more when resizable (15), 32768
// more with full-size content (32775), and both additions together give 32783.
TEST(QXWindowMarkup, TheAttributesNameTheClassTitleStyleAndSizes)
{
    struct Row {
        bool resizable;
        bool fullSize;
        uint64_t mask;
    };
    for (const Row row : {Row{false, false, 7}, Row{true, false, 15}, Row{false, true, 32775}, Row{true, true, 32783}}) {
        SCOPED_TRACE(row.mask);
        const Dictionary info = QXWindowMarkup{"Audio Devices", row.resizable, row.fullSize, {}}.info();
        EXPECT_EQ(info.size(), 7u);
        // The attribute holds the class as an object value, so the class is cast to the same base
        // type and the two pointers are compared.
        EXPECT_EQ(info.find("nsClass")->object(), std::static_pointer_cast<platform::foundation::ObjectValue>(QXClass("TNQXWindow")));
        EXPECT_EQ(*info.find("qxWindowTitle")->string(), "Audio Devices");
        EXPECT_EQ(info.find("qxWindowStyleMask")->integerValue(), int64_t(row.mask));
        EXPECT_EQ(info.find("qxFullSizeContentView")->boolean(), row.fullSize);
        EXPECT_EQ(info.find("qxInitialWindowSize")->find("w")->doubleValue(), 0);
        EXPECT_EQ(info.find("qxWindowMinSize")->find("h")->doubleValue(), 0);
        // A maximum left unset reads as a huge finite number, not as 0 like the other two sizes,
        // since a maximum of 0 would leave the window no height.
        EXPECT_EQ(info.find("qxWindowMaxSize")->find("h")->doubleValue(), 3.4028234663852886e38);
    }
}

TEST(QXWindowMarkup, MinHeightSetsMinyAndKeepsTheRest)
{
    QXMarkupNode node{MarkupDictionary{{"qxFlex", Value(Dictionary{{"minx", markupCGFloat(10)}, {"sizex", markupCGFloat(80)}})},
                          {"qxViewName", Value("row")}},
        {QXMarkupNode{}}, "stem"};
    // The inner call creates "miny" at 30 and the outer call must overwrite it with 44, not add to
    // it or keep the first.
    node = minHeight(minHeight(node, 30), 44);
    const Value* flex = node.attributes.find("qxFlex");
    ASSERT_NE(flex, nullptr);
    EXPECT_EQ(flex->find("miny")->doubleValue(), 44) << "the last value holds";
    EXPECT_EQ(flex->find("minx")->doubleValue(), 10);
    EXPECT_EQ(flex->find("sizex")->doubleValue(), 80);
    EXPECT_EQ(*node.attributes.find("qxViewName")->string(), "row");
    EXPECT_EQ(node.children.size(), 1u);
    EXPECT_EQ(node.generatedNameStem, "stem");

    // Here "qxFlex" holds a string, which has no place for "miny", so the modifier has to put a
    // new dictionary there.
    QXMarkupNode odd{MarkupDictionary{{"qxFlex", Value("not a dictionary")}}, {}, ""};
    EXPECT_EQ(minHeight(odd, 12).attributes.find("qxFlex")->find("miny")->doubleValue(), 12) << "a value of another kind is replaced";
}
