// OutputGroupsRowContentTests: what the group and member rows bind and how their names differ: the group row's lets
// clicks through and is padded, the member row's may shrink to nothing.
#include "OutputGroupsRowContent.h"

#include <gtest/gtest.h>

namespace {

// The node and everything below it, printed.
std::string printed(const QXMarkupNode& node)
{
    std::string text = platform::foundation::Value(node.attributes).description();
    for (const QXMarkupNode& child : node.children)
        text += printed(child);
    return text;
}

TEST(OutputGroupsRowContent, BothRowsBindIconConnectingAndNameAndDifferInTheirNames)
{
    struct Case {
        const char* what;
        QXMarkupNode row;
        bool groupRow;
    };
    const Case cases[] = {
        {"group row", makeGroupRowContent(), true},
        {"member row", makeMemberRowContent(), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        ASSERT_EQ(each.row.children.size(), 2u);
        const QXMarkupNode& icon = each.row.children[0];
        const QXMarkupNode& name = each.row.children[1];
        EXPECT_NE(printed(icon).find("deviceConnecting"), std::string::npos)
            << "a spinner while connecting";
        const platform::foundation::Value* valueKey = name.attributes.find("qxValueKey");
        ASSERT_TRUE(valueKey && valueKey->string());
        EXPECT_EQ(*valueKey->string(), "name");
        EXPECT_EQ(name.attributes.find("qxDenyHitTest") != nullptr, each.groupRow) << "clicks go to the group row";
        EXPECT_EQ(name.flex().find("minx") != nullptr, !each.groupRow) << "a member's name may shrink to nothing";
        EXPECT_EQ(each.row.flex().find("insets") != nullptr, each.groupRow) << "the group row's padding";
        EXPECT_TRUE(name.flex().find("grow"));
    }
}

} // namespace
