// QXMarkupNodeTextModifiersTests: the constant accessibility value read back through its script getter, the tool
// tip and title keys for fixed and bound texts, and the computed show-on-key binding.
#include "QXMarkupNode.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

#include "QXMarkupJSBinding.h"
#include "QXMarkupNodeComputedKeys.h"
#include "QXMarkupText.h"
#include "QXModelTree.h"
#include "QXScriptContext.h"

using platform::foundation::Value;

namespace {

// A missing key gives null, so the tests assert on the result before they call through it.
std::shared_ptr<QXScriptFunction> functionUnder(const QXMarkupNode& node, std::string_view key)
{
    const Value* value = node.attributes.find(key);
    return value ? value->objectAs<QXScriptFunction>() : nullptr;
}

// The binding answers one constant text. The tool tip test never calls it and only looks at which
// key it lands under.
std::shared_ptr<QXMarkupBindingBox> scriptAnswering(std::string_view text)
{
    return std::make_shared<QXMarkupJSBinding>(QXMarkupConstantTextGetterBody(text));
}

} // namespace

// One axValue call stores the text twice: as given under axValue, and inside a script function
// under axValueKeyPath.
TEST(QXMarkupNodeTextModifiers, AConstantValueReadsTheSameThroughItsKeyAndItsScriptGetter)
{
    // Declared first so that it is destroyed last, after the nodes and functions made below.
    platform::testing::World world;
    struct Row {
        const char* name;
        std::string text;
        // Differs from the text only in the last row, whose bytes are not valid UTF-8: the key
        // still keeps them, while the getter answers an empty string.
        std::string scriptAnswer;
    };
    // The script-looking row would close a string literal and throw if it were pasted in
    // unescaped, and the call would then not be ok.
    const Row rows[] = {
        {"empty", "", ""},
        {"quotes and backslashes", "say \"hi\" C:\\dir\\", "say \"hi\" C:\\dir\\"},
        {"new lines", "two\nlines\r\n", "two\nlines\r\n"},
        {"non-ASCII", "\xE2\x80\x9CWork\xE2\x80\x9D \xF0\x9F\x8E\xA7", "\xE2\x80\x9CWork\xE2\x80\x9D \xF0\x9F\x8E\xA7"},
        {"script-looking text", "\"; throw 1; //", "\"; throw 1; //"},
        {"a text the JSON writer refuses", "AirPods \xED\xA0\xBD", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode node = QXMarkupNode().axValue(row.text);
        ASSERT_TRUE(node.attributes.find("axValue"));
        EXPECT_EQ(*node.attributes.find("axValue"), Value(row.text)) << "the key keeps the text as given";
        auto getter = functionUnder(node, "axValueKeyPath");
        ASSERT_TRUE(getter);
        // An empty model is enough, because the answer is fixed when the node is built.
        auto answer = getter->callWithModel(std::make_shared<QXModelTree>());
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        EXPECT_EQ(**answer, Value(row.scriptAnswer));
    }
}

// Fixed and bound texts live under separate keys, the bound one with the KeyPath suffix. Setting
// one kind never clears the other, so both orders of calls end with both keys present.
TEST(QXMarkupNodeTextModifiers, ToolTipAndTitleWriteOnlyTheKeyOfTheirTextsKind)
{
    platform::testing::World world;
    auto bound = scriptAnswering("Bound tip");
    const QXMarkupNode boundFirst = QXMarkupNode().toolTip(QXMarkupText::bound(bound)).toolTip("Fixed tip");
    EXPECT_EQ(*boundFirst.attributes.find("qxToolTip"), Value("Fixed tip"));
    EXPECT_TRUE(functionUnder(boundFirst, "qxToolTipKeyPath")) << "a fixed tip leaves the bound one";
    const QXMarkupNode fixedFirst = QXMarkupNode().toolTip("Fixed tip").toolTip(QXMarkupText::bound(bound));
    EXPECT_EQ(*fixedFirst.attributes.find("qxToolTip"), Value("Fixed tip")) << "a bound tip leaves the fixed one";
    EXPECT_TRUE(functionUnder(fixedFirst, "qxToolTipKeyPath"));

    const QXMarkupNode fixedTitle = QXMarkupNode().accessibilityTitleText("Presets");
    EXPECT_EQ(*fixedTitle.attributes.find("axTitle"), Value("Presets"));
    // Both forms of the title also write axIsIgnored as false, so the flag does not depend on the
    // text's kind.
    EXPECT_EQ(*fixedTitle.attributes.find("axIsIgnored"), Value(false));
    EXPECT_FALSE(fixedTitle.attributes.find("axTitleKeyPath"));
    const QXMarkupNode boundTitle = QXMarkupNode().accessibilityTitleText(QXMarkupText::bound(bound));
    EXPECT_TRUE(functionUnder(boundTitle, "axTitleKeyPath"));
    EXPECT_EQ(*boundTitle.attributes.find("axIsIgnored"), Value(false));
    EXPECT_FALSE(boundTitle.attributes.find("axTitle"));
    // The title is written as attributes of the node itself; no child is added to carry it.
    EXPECT_TRUE(boundTitle.children.empty());
}

TEST(QXMarkupNodeTextModifiers, AComputedShowKeyReplacesAnEarlierOneAndAnswersFromTheModel)
{
    platform::testing::World world;
    QXMarkupNode node = QXMarkupNode().showOnKey("presetsEmpty");
    // Set by hand before the computed modifier runs, to show that the stem comes out unchanged.
    node.generatedNameStem = "showOnKey";
    auto model = std::make_shared<QXModelTree>();
    // The closure holds a reference to this local, so each call reads its current value. Flipping
    // it later changes the answer without rebuilding the node.
    bool empty = true;
    node = node.showOnKey<QXModelBase>([&empty](QXModelBase&) { return empty; });
    EXPECT_EQ(node.generatedNameStem, "showOnKey");
    auto shown = functionUnder(node, "qxShowOnKey");
    ASSERT_TRUE(shown) << "the key now holds the computed binding, not the key name";
    auto answer = shown->callWithModel(model);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(**answer, Value(true));
    empty = false;
    answer = shown->callWithModel(model);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(**answer, Value(false));
}
