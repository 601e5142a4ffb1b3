// TNQXLabelledRowMarkupTests: the labelled row (no label without a title or value key, a label bound to a value
// key, hugging or of a fixed width, the alignment table with the baseline), the plain label, the notification focus
// identifier set and taken away, and the hide-on-key disclosure around its content.
#include "TNQXLabelledRowMarkup.h"

#include <gtest/gtest.h>

#include "QXMarkupPrinter.h"
#include "QXMarkupLabel.h"

namespace {

// Values come back in their printed markup spelling, so a string keeps its quotes. A missing key
// gives the bare word absent, which no quoted string value can be mistaken for.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

std::string flexText(const QXMarkupNode& node, const char* key)
{
    // The dictionary is held in a local because find hands back a pointer into it, and the pointer
    // is still read on the return line.
    const MarkupDictionary flex = node.flex();
    const MarkupValue* value = flex.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// The vertical alignment sits one level deeper, as y inside the align dictionary. No align, an
// align that is not a dictionary and an align without y all read as absent.
std::string alignY(const QXMarkupNode& node)
{
    const MarkupDictionary flex = node.flex();
    const MarkupValue* align = flex.find("align");
    if (!align || !align->dictionary())
        return "absent";
    const MarkupValue* y = align->dictionary()->find("y");
    return y ? QXMarkupPrinter::valueText(*y) : "absent";
}

QXMarkupNode control()
{
    return QXMarkupLabel::label("control").size(80, 20);
}

} // namespace

TEST(LabelledRow, WithoutTitleOrValueKeyTheContentComesBackAlone)
{
    const QXMarkupNode content = control();
    // Comparing the printed text covers the whole tree, so a wrapper or an extra key around the
    // content would show up here.
    EXPECT_EQ(QXMarkupPrinter::nodeText(makeLabelMarkup({}, content)), QXMarkupPrinter::nodeText(content));

    const QXMarkupNode bound = makeLabelMarkup({.valueKey = std::string("summary")}, content);
    // An ASSERT, because the lines after it index into children and must not run on a shorter
    // list.
    ASSERT_EQ(bound.children.size(), 2u) << "an empty title with a value key still gets its label";
    EXPECT_EQ(keyText(bound.children[0], "qxValueKey"), "\"summary\"");
    EXPECT_EQ(keyText(bound.children[0], "axIsIgnored"), "true");
}

TEST(LabelledRow, TheLabelHugsItsTitleOrTakesItsWidthAndTheRowAlignsAsAsked)
{
    const QXMarkupNode hugging = makeLabelMarkup({.title = "Sample Rate:"}, control());
    const QXMarkupNode fixed = makeLabelMarkup({.title = "Meters:", .width = 46}, control());
    EXPECT_NE(QXMarkupPrinter::nodeText(hugging.children[0]), QXMarkupPrinter::nodeText(fixed.children[0]));
    // The width is looked for in the label's own text, which shows that it landed on the label and
    // not just on the row around it.
    EXPECT_NE(QXMarkupPrinter::nodeText(fixed.children[0]).find("46"), std::string::npos);

    struct Row {
        TNQXLabelAlignment alignment;
        const char* align;
        const char* baseline;
    };
    // Top and bottom write -1 and 1 as the label's y, while centre writes no y. Baseline writes no
    // y either but sets a flag on the row node itself. The value 7 is outside the enum's names and
    // must give the same result as top.
    const Row rows[] = {
        {TNQXLabelAlignment::top, "-1", "absent"},
        {TNQXLabelAlignment::centre, "absent", "absent"},
        {TNQXLabelAlignment::bottom, "1", "absent"},
        {TNQXLabelAlignment::baseline, "absent", "true"},
        {static_cast<TNQXLabelAlignment>(7), "-1", "absent"},
    };
    for (const Row& row : rows) {
        // The enum is traced as its number, so a failure in the last row reads as 7.
        SCOPED_TRACE(int(row.alignment));
        const QXMarkupNode labelled = makeLabelMarkup({.title = "Title:", .alignment = row.alignment}, control());
        ASSERT_EQ(labelled.children.size(), 2u);
        // A substring match, so an expected "-1" also accepts a number printed with decimals, such
        // as "-1.0".
        EXPECT_NE(alignY(labelled.children[0]).find(row.align), std::string::npos) << alignY(labelled.children[0]);
        EXPECT_EQ(flexText(labelled, "baseline"), row.baseline);
    }
}

TEST(LabelledRow, FocusAndHideModifiersSetTheirKeys)
{
    const QXMarkupNode plain = makePlainLabelMarkup("Meters");
    EXPECT_NE(QXMarkupPrinter::nodeText(plain).find("Meters"), std::string::npos);

    const QXMarkupNode focused = notificationFocusID(control(), std::string("FXBypass"));
    EXPECT_NE(keyText(focused, "qxNotificationFocusID"), "absent");
    // This starts from the node that already carries the identifier, so an absent key here means
    // it was removed and not that it was never set.
    EXPECT_EQ(keyText(notificationFocusID(focused, std::nullopt), "qxNotificationFocusID"), "absent") << "taken away";

    const QXMarkupNode hidden = disclosureHideOnKey(control(), "meterUsesToggle");
    EXPECT_NE(keyText(hidden, "nsClass").find("QXMarkupDisclosureView"), std::string::npos);
    EXPECT_EQ(hidden.generatedNameStem, "hideOnKey");
    // The key sits on the disclosure node that wraps the control, and the control itself is its
    // single child.
    EXPECT_EQ(keyText(hidden, "qxValueKey"), "\"meterUsesToggle\"");
    EXPECT_EQ(keyText(hidden, "qxHideOnKeyValueDriven"), "true");
    ASSERT_EQ(hidden.children.size(), 1u);
}
