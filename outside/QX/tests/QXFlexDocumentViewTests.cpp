// QXFlexDocumentViewTests: a scroll view's document taking the length it is given along its fitted axis and the
// length its content needs along the other, again whenever the content changes; one fitting neither keeps its frame.
#include "QXFlexDocumentView.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXFlexStyle.h"
#include "QXInfo.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Value documentChild(const char* name, Dictionary flex)
{
    return Value(Dictionary {{"nsClass", Value(QXClass("QXView"))}, {"qxViewName", name}, {"qxFlex", std::move(flex)}});
}

// The class goes in first and the case's keys are copied over it. A failed build is recorded with
// its message and gives null, which is why callers assert on the result before using it.
std::shared_ptr<QXFlexDocumentView> makeDocument(Dictionary keys)
{
    Dictionary info {{"nsClass", Value(QXClass("QXFlexDocumentView"))}};
    for (const auto& entry : keys)
        info.set(entry.key, entry.value);
    auto made = vlObjectFromInfo<QXFlexDocumentView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXView");
    EXPECT_TRUE(made.ok()) << (made ? "" : made.error().message);
    return made ? made.value() : nullptr;
}

// A column as the scroll builder makes it: insets, a gap, rows stretching across.
Dictionary columnKeys()
{
    // Along the height this comes to 15 + 20 + 4 + 30 + 10 = 79: top inset, first row, gap, second
    // row, bottom inset. Both tests count from these numbers, so a change here changes their
    // expectations.
    return {{"qxFitWidth", true},
        {"qxFlex", Dictionary {{"flow", "top"}, {"hugy", true}, {"stretch", Dictionary {{"x", 1}}},
                       {"insets", Dictionary {{"l", 10}, {"t", 15}, {"r", 10}, {"b", 10}}}, {"gap", Dictionary {{"h", 4}}}}},
        {"qxChildren", Array {documentChild("name", {{"sizey", 20}, {"stretch", Dictionary {{"x", 1}}}}),
                           documentChild("pane", {{"sizey", 30}, {"stretch", Dictionary {{"x", 1}}}})}}};
}

} // namespace

TEST(FlexDocumentView, TakesTheGivenLengthAndWhatItsContentNeedsAlongTheOther)
{
    // Declared before any document, so it is destroyed after them.
    platform::testing::World world;
    // Each case gives a frame size and names the size the document should have afterwards. Along
    // the fitted axis the given length stands; along the other the content decides, whether the
    // given length was too small (0) or too large (500 becomes 79). The row works out to 5 + 20 +
    // 2 + 30 + 5 = 62 wide. With neither key the size stays as given, even at a height of 0.
    const struct {
        const char* name;
        Dictionary keys;
        CGSize given;
        CGSize expected;
    } cases[] = {
        {"fitted to its width", columnKeys(), CGSizeMake(300, 0), CGSizeMake(300, 15 + 20 + 4 + 30 + 10)},
        {"too tall for where it is shown", columnKeys(), CGSizeMake(300, 500), CGSizeMake(300, 79)},
        {"fitted to its height",
            {{"qxFitHeight", true},
                {"qxFlex", Dictionary {{"flow", "left"}, {"hugx", true}, {"insets", Dictionary {{"l", 5}, {"r", 5}}}, {"gap", Dictionary {{"w", 2}}}}},
                {"qxChildren", Array {documentChild("a", {{"sizex", 20}}), documentChild("b", {{"sizex", 30}})}}},
            CGSizeMake(0, 50), CGSizeMake(5 + 20 + 2 + 30 + 5, 50)},
        {"fitting neither", {{"qxFlex", Dictionary {{"flow", "top"}}}, {"qxChildren", Array {documentChild("a", {{"sizey", 20}})}}},
            CGSizeMake(300, 0), CGSizeMake(300, 0)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto document = makeDocument(each.keys);
        ASSERT_TRUE(document);
        document->setFrameSize(each.given);
        EXPECT_EQ(document->frame().size.width, each.expected.width);
        EXPECT_EQ(document->frame().size.height, each.expected.height);
    }

    // The sizes alone would not show that the children were placed, so the column is made again
    // and its rows are looked at. The width left for them is 300 - 10 - 10 = 280, and the second
    // row starts below inset, first row and gap, at 39.
    auto document = makeDocument(columnKeys());
    ASSERT_TRUE(document);
    document->setFrameSize(CGSizeMake(300, 0));
    const auto name = vlSubviewWithName(*document, "name");
    const auto pane = vlSubviewWithName(*document, "pane");
    ASSERT_TRUE(name && pane);
    EXPECT_EQ(name->vlFrame().origin.x, 10);
    EXPECT_EQ(name->vlFrame().origin.y, 15);
    EXPECT_EQ(name->vlFrame().size.width, 280) << "the rows laid out across the given width";
    EXPECT_EQ(pane->vlFrame().origin.y, 15 + 20 + 4);
}

TEST(FlexDocumentView, ContentThatGrowsOrShrinksChangesItsLength)
{
    platform::testing::World world;
    auto document = makeDocument(columnKeys());
    ASSERT_TRUE(document);
    document->setFrameSize(CGSizeMake(300, 0));
    const auto pane = vlSubviewWithName(*document, "pane");
    ASSERT_TRUE(pane);
    // Growing comes first and shrinking second, so the second round shows that the length also
    // comes back down: 15 + 20 + 4 + 230 + 10 = 279, then 49. A row of height 0 is still a row and
    // keeps its gap.
    for (double paneHeight : {230.0, 0.0}) {
        SCOPED_TRACE(paneHeight);
        // The new style replaces the whole old one, so the stretch has to be given again along
        // with the height.
        const Value grown(Dictionary {{"sizey", paneHeight}, {"stretch", Dictionary {{"x", 1}}}});
        pane->vlFlexLayout()->setStyle(QXFlexStyle::fromValue(&grown));
        // Asked of the child, while nobody sets the document's size again: the new height has to
        // come from the request travelling up to the document.
        pane->vlTriggerLayout();
        EXPECT_EQ(document->frame().size.height, 15 + 20 + 4 + paneHeight + 10);
        EXPECT_EQ(document->frame().size.width, 300);
    }
}
