// QXMarkupTextTests: a fixed text goes under its key, a bound one under the key-path twin, and each clears the other.
#include "QXMarkupText.h"

#include <gtest/gtest.h>

namespace {

// The smallest binding that store() can work with: its bound value is "name", which is what must
// appear under the key-path key.
class NameBinding : public QXMarkupBindingBox {
public:
    MarkupValue boundValue() const override { return MarkupValue("name"); }
    std::string objectTypeName() const override { return "name binding"; }
};

} // namespace

TEST(QXMarkupText, FixedUnderTheKeyBoundUnderItsKeyPathTwin)
{
    QXMarkupNode node;
    // The returned node is assigned back, so the bound text below is stored over a node that
    // already holds the fixed one; otherwise there would be nothing to clear.
    node = QXMarkupText("Edit name").store(node, "qxToolTip");
    ASSERT_TRUE(node.attributes.find("qxToolTip"));
    EXPECT_EQ(*node.attributes.find("qxToolTip"), MarkupValue("Edit name"));
    EXPECT_FALSE(node.attributes.find("qxToolTipKeyPath"));

    node = QXMarkupText::bound(std::make_shared<NameBinding>()).store(node, "qxToolTip");
    EXPECT_FALSE(node.attributes.find("qxToolTip")) << "the fixed text gives way";
    ASSERT_TRUE(node.attributes.find("qxToolTipKeyPath"));
    EXPECT_EQ(*node.attributes.find("qxToolTipKeyPath"), MarkupValue("name"));

    // Text put together at run time, with quotes outside ASCII, must count as fixed and come back
    // unchanged, just like a literal.
    const std::string built = std::string("Rename ") + "\u201cMic\u201d";
    EXPECT_TRUE(QXMarkupText(built).isFixed());
    EXPECT_EQ(QXMarkupText(built).fixedText(), built);
}
