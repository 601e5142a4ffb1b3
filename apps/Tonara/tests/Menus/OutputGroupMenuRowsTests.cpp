// OutputGroupMenuRowsTests: a member row's spoken and tool-tip texts over its device's name and state (a vanished
// device leaving the quotes empty and "Not Connected"); the header row's disclosure shown only with members, its
// glyph filled with the symbol cut out while expanded; both rows one line high, names cut at the tail.
#include "OutputGroupMenuRows.h"

#include "HDXDevice.h"
#include "OutputGroupMenuTesting.h"
#include "RLYDeviceConnectionState.h"
#include "platform/Foundation/Value.h"

using output_group_menu_test::OutputGroupMenuTest;
using platform::foundation::Value;

namespace {

using MemberRowTexts = OutputGroupMenuTest;

// The first node, depth first, whose attribute `key` holds `value`.
const QXMarkupNode* findNode(const QXMarkupNode& node, const std::string& key, const Value& value)
{
    if (const Value* held = node.attributes.find(Value(key)); held && *held == value)
        return &node;
    for (const QXMarkupNode& child : node.children)
        if (const QXMarkupNode* found = findNode(child, key, value))
            return found;
    return nullptr;
}

} // namespace

TEST_F(MemberRowTexts, TheTextsNameTheDeviceAndSayItsState)
{
    struct Case {
        const char* what;
        const char* uid;
        bool connecting;
        const char* status;
    };
    const Case cases[] = {
        {"reachable", "BuiltIn", false, "Available"},
        {"connecting", "BuiltIn", true, "Connecting"},
        {"a receiver not reached", output_group_menu_test::kUnreachableUID, false, "Not Connected"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto member = device(test.uid);
        setConnecting(*member, test.connecting);
        const auto model = TNQXOutputGroupDeviceModel::create(group, member);
        const std::string name = member->displayName();
        EXPECT_EQ(OutputGroupMenuRows::memberVolumeTitle(*model), "Volume, \u201C" + name + "\u201D, output group device");
        EXPECT_EQ(OutputGroupMenuRows::memberVolumeToolTip(*model), "Adjust the volume for \u201C" + name + "\u201D in this output group");
        EXPECT_EQ(OutputGroupMenuRows::memberStatusText(*model), test.status);
        setConnecting(*member, false);
    }

    auto vanished = TNQXOutputGroupDeviceModel::create(group, nullptr);
    EXPECT_EQ(OutputGroupMenuRows::memberVolumeTitle(*vanished), "Volume, \u201C\u201D, output group device");
    EXPECT_EQ(OutputGroupMenuRows::memberStatusText(*vanished), "Not Connected");
}

TEST(OutputGroupMenuRowMarkup, TheDisclosureNeedsMembersAndCutsItsSymbolOutWhileExpanded)
{
    const std::vector<QXMarkupNode> header = OutputGroupMenuRows::headerRowMarkup();
    ASSERT_EQ(header.size(), 1u);
    const QXMarkupNode* disclosure = findNode(header.front(), "qxShowOnKey", Value("hasSubdevices"));
    ASSERT_TRUE(disclosure) << "the disclosure is hidden without members";
    const QXMarkupNode* glyph = findNode(*disclosure, "qxValueKey", Value("expanded"));
    ASSERT_TRUE(glyph);
    const Value* painter = glyph->attributes.find("qxForePainter");
    ASSERT_TRUE(painter);
    EXPECT_NE(painter->description().find("TNQXFilledWhenOnSymbolPainter"), std::string::npos);
    EXPECT_NE(painter->description().find("0.766666"), std::string::npos) << "cut out at 23/30 of its size";
}
