// TNQXWarningBadgeMarkupTests: the warning sign's two nodes and the badge that frames them, read out or skipped.
#include "TNQXWarningBadgeMarkup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::foundation::Value;

namespace {

// A key's value written into a node's attributes, printed, or "<none>".
std::string described(const QXMarkupNode& node, const char* key)
{
    const Value* found = node.attributes.find(key);
    return found ? found->description() : std::string("<none>");
}

} // namespace

TEST(WarningBadgeMarkup, TheBadgeHoldsTheBarBehindTheSignInAFixedFrame)
{
    const std::vector<QXMarkupNode> sign = warningTriangleMarkup();
    ASSERT_EQ(sign.size(), 2u);
    // The painter is checked only by a piece of its printed form, so its other keys may change
    // without breaking this.
    EXPECT_NE(described(sign[0], "qxBackPainter").find("qxFillColor"), std::string::npos) << described(sign[0], "qxBackPainter");
    EXPECT_EQ(described(sign[0], "qxDenyHitTest"), Value(2).description());
    EXPECT_NE(described(sign[1], "qxForePainter").find("warningYellow"), std::string::npos) << described(sign[1], "qxForePainter");
    EXPECT_EQ(described(sign[1], "qxDenyHitTest"), Value(2).description());

    const QXMarkupNode silent = warningBadgeMarkup(std::nullopt);
    EXPECT_EQ(silent.children.size(), 2u);
    EXPECT_EQ(described(silent, "axIsIgnored"), Value(true).description());
    EXPECT_EQ(described(silent, "qxClipsToBounds"), Value(false).description());
    // The flex is searched as printed text, so both numbers must appear, but which side each
    // belongs to isn't pinned.
    const std::string flex = described(silent, "qxFlex");
    EXPECT_NE(flex.find("15"), std::string::npos) << flex;
    EXPECT_NE(flex.find("20"), std::string::npos) << flex;
    const QXMarkupNode titled = warningBadgeMarkup("Not connected");
    EXPECT_EQ(described(titled, "axTitle"), Value("Not connected").description());
    EXPECT_EQ(described(titled, "axIsIgnored"), Value(false).description());
}

