// TNQXBoostToggleFaceTests: the face's layers scaled against each other by the toggle's value (the whole tree is in
// the tonara-markup golden), and the chevrons taken from the top of the screen down in
// flipped and unflipped columns, level ones in their order.
#include "TNQXBoostToggleFace.h"

#include <gtest/gtest.h>

#include "QXMarkupPrinter.h"
#include "platform/AppKit/View.h"

using platform::appkit::View;

namespace {

// Gives the value as the markup printer writes it, so strings carry their quotes and numbers their
// decimals. A key that isn't there becomes "absent", which shows in the failure message instead of
// ending in a null dereference.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

std::shared_ptr<View> chevronAt(double y)
{
    return View::create(CGRectMake(0, y, 15, 6));
}

} // namespace

TEST(TNQXBoostToggleFace, TheDiscGrowsInWhileOnAsTheBackdropShrinksAway)
{
    const QXMarkupNode face = TNQXBoostToggleFace::makeBoostToggleFace("boost");
    EXPECT_EQ(keyText(face, "qxDenyHitTest"), "2");
    // Asserted, since the children are taken by index below: two scaled layers, then the chevron
    // column.
    ASSERT_EQ(face.children.size(), 3u);
    struct Layer {
        const char* name;
        const char* on;
        const char* off;
    };
    // The two layers mirror each other: each one's scale for on is the other's for off. With the
    // same key and durations they cross over together.
    const Layer layers[] = {{"the accent disc", "1.0", "0.001"}, {"the backdrop", "0.001", "1.0"}};
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(layers[index].name);
        const QXMarkupNode& layer = face.children[index];
        EXPECT_EQ(keyText(layer, "qxScale"), layers[index].on);
        EXPECT_EQ(keyText(layer, "qxScaleOff"), layers[index].off);
        EXPECT_EQ(keyText(layer, "qxValueKey"), "\"boost\"");
        EXPECT_EQ(keyText(layer, "qxScaleValueDriven"), "true");
        EXPECT_EQ(keyText(layer, "qxScaleDuration"), "0.15");
        EXPECT_EQ(keyText(layer, "qxScaleOffDuration"), "0.15");
        EXPECT_EQ(keyText(layer, "qxWantsLayer"), "true");
        EXPECT_EQ(keyText(layer, "qxClipsToBounds"), "false");
    }
    const QXMarkupNode& column = face.children[2];
    EXPECT_EQ(keyText(column, "nsClass"), "@class(TNQXBoostChevronsView)");
    ASSERT_EQ(column.children.size(), 3u);
    for (const QXMarkupNode& chevron : column.children)
        EXPECT_EQ(keyText(chevron, "nsClass"), "@class(TNQXBoostChevronView)");
}

TEST(TNQXBoostToggleFace, ChevronsAreTakenFromTheTopOfTheScreenDown)
{
    const auto low = chevronAt(0);
    const auto middle = chevronAt(5);
    const auto high = chevronAt(10);
    const auto levelWithMiddle = chevronAt(5);
    struct Row {
        const char* name;
        bool flipped;
        std::vector<std::shared_ptr<View>> expected;
    };
    // Two views share y 5. In the input `middle` comes before `levelWithMiddle`, and that order
    // must survive in both directions, though low and high change places. The vectors compare
    // pointers, so the two level views are told apart despite their equal frames.
    const Row rows[] = {
        {"unflipped: the largest y is highest", false, {high, middle, levelWithMiddle, low}},
        {"flipped: the smallest y is highest", true, {low, middle, levelWithMiddle, high}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNQXBoostToggleFace::sortedTopDown({middle, low, levelWithMiddle, high}, row.flipped), row.expected);
    }
    // The same pair the other way round: a tie broken by anything but input order would fail here
    // or above.
    EXPECT_EQ(TNQXBoostToggleFace::sortedTopDown({levelWithMiddle, middle}, false),
        (std::vector<std::shared_ptr<View>>{levelWithMiddle, middle}))
        << "level chevrons keep the order they came in";
}

