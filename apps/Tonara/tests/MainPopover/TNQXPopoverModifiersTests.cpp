// TNQXPopoverModifiersTests: spacing above and below (nothing for 0, margins with a back painter or without
// children, insets otherwise, amounts adding up), the column caption wider than its column, the context-menu
// button with and without a title, the width-progress wrappers on and off.
#include "TNQXPopoverModifiers.h"

#include <gtest/gtest.h>

#include "MainPopoverTesting.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"

using namespace popover_cells;
using platform::foundation::Value;

TEST(TNQXPopoverSpacing, GoesToMarginsOrInsetsByTheNodeAndZeroChangesNothing)
{
    const QXMarkupNode leaf = QXMarkupNode::drawView();
    const QXMarkupNode container = QXMarkupNode::vstack({leaf, leaf});
    // The same two children as the plain container. Only the back painter differs, so it alone
    // decides between insets and margins.
    const QXMarkupNode backed
        = container.attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::plain().attributes));
    struct Row {
        const char* name;
        QXMarkupNode node;
        const char* edges;
    };
    const Row rows[] = {{"a leaf", leaf, "margins"}, {"a container", container, "insets"},
        {"a container with a back painter", backed, "margins"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Zero has to give back an equal node, without an edges dictionary full of zeros, because
        // such a dictionary would already make the markup differ.
        EXPECT_EQ(TNQXPopoverModifiers::paddingTop(row.node, 0), row.node);
        EXPECT_EQ(TNQXPopoverModifiers::padding(row.node, 0, 0), row.node);
        // The second call adds to the edge the first one wrote instead of replacing it: 4 + 3 = 7.
        // The other three edges are written out as 0.
        const QXMarkupNode twice
            = TNQXPopoverModifiers::paddingTop(TNQXPopoverModifiers::paddingTop(row.node, 4), 3);
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(dictionaryAt(twice.flex(), row.edges)),
            R"({"b": 0.0, "l": 0.0, "r": 0.0, "t": 7.0})");
        // The arguments are top, then bottom: 2 lands in "t" and 5 in "b".
        const QXMarkupNode both = TNQXPopoverModifiers::padding(row.node, 2, 5);
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(dictionaryAt(both.flex(), row.edges)),
            R"({"b": 5.0, "l": 0.0, "r": 0.0, "t": 2.0})");
    }
}

TEST(TNQXColumnCaption, ANarrowColumnStillShowsItsTextCentredAndUnclipped)
{
    const QXMarkupNode caption = TNQXPopoverModifiers::makeColumnCaptionMarkup("Boost", 24);
    // The caption itself keeps the column's width, so the grid is not pushed apart by a long text.
    // Only the label inside is wider.
    EXPECT_EQ(flexText(caption, "sizex"), "24.0");
    EXPECT_EQ(flexText(caption, "sizey"), "10.0");
    // Clipping has to be off, or the part of the label outside the 24 points would be cut away.
    EXPECT_EQ(keyText(caption, "qxClipsToBounds"), "false");
    EXPECT_EQ(keyText(caption, "axIsIgnored"), "true");
    ASSERT_EQ(caption.children.size(), 1u);
    const QXMarkupNode& label = caption.children[0];
    // 24 + 2 * 40 = 104. The label is centred by its alignment of 0.5, so the extra room is shared
    // evenly by both sides.
    EXPECT_EQ(flexText(label, "sizex"), "104.0") << "40 past each side";
    const MarkupDictionary fore = dictionaryAt(label.attributes, "qxForePainter");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxHAlign")), "0.5");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxLineBreakMode")), "4");
}

TEST(TNQXContextMenuButton, AnUntitledButtonHasNoTitleOfItsOwnButStaysAccessible)
{
    int pressed = 0;
    // The action takes the view it is invoked for. It is stored in the markup as an attribute and
    // building the node does not run it.
    const QXMarkupNode titled = TNQXPopoverModifiers::makeContextMenuButtonMarkup("Mute",
        [&](const std::shared_ptr<platform::appkit::View>&) { ++pressed; }, {QXMarkupNode::drawView()});
    EXPECT_EQ(keyText(titled, "nsClass"), "@class(TNQXContextMenuBuilderActionButtonView)");
    EXPECT_EQ(titled.generatedNameStem, "contextButton");
    EXPECT_EQ(keyText(titled, "axTitle"), R"("Mute")");
    EXPECT_EQ(keyText(titled, "qxDrawsFocusRing"), "true");
    EXPECT_EQ(keyText(titled, "qxTabStop"), "true");
    // A missing attribute reads as "absent", so being different from that is the check that an
    // action was attached, whatever its printed form.
    EXPECT_NE(keyText(titled, "qxBuilderAction"), "absent");
    EXPECT_EQ(titled.children.size(), 1u);
    const QXMarkupNode untitled = TNQXPopoverModifiers::makeContextMenuButtonMarkup("", {}, {});
    // An empty title leaves the attribute out instead of writing an empty string, while the button
    // is still explicitly kept in the accessibility tree by the next check.
    EXPECT_EQ(keyText(untitled, "axTitle"), "absent");
    EXPECT_EQ(keyText(untitled, "axIsIgnored"), "false");
}

TEST(TNQXWidthProgressWrappers, WrapWhenEnabledAndLeaveTheNodeOtherwise)
{
    const QXMarkupNode node = QXMarkupLabel::label("Preset");
    // The first flag switches the wrapper on and the second is the ease-in. With the first off the
    // node comes back equal, whatever the second says.
    EXPECT_EQ(TNQXPopoverModifiers::makeWidthProgressMarkup(node, false, true), node);
    EXPECT_EQ(TNQXPopoverModifiers::makeCompactOnlyMarkup(node, false), node);
    const QXMarkupNode expanded = TNQXPopoverModifiers::makeWidthProgressMarkup(node, true, false);
    EXPECT_EQ(expanded.generatedNameStem, "expandedContent");
    // The ease-in flag is written even when it is false, so the attribute is present on the
    // wrapper either way.
    EXPECT_EQ(keyText(expanded, "qxWidthProgressEaseIn"), "false");
    const QXMarkupNode compact = TNQXPopoverModifiers::makeCompactContentMarkup(node);
    // The compact content wrapper and the compact-only one with its flag on must stay the same
    // node, down to the generated name stem.
    EXPECT_EQ(compact, TNQXPopoverModifiers::makeCompactOnlyMarkup(node, true));
    EXPECT_EQ(compact.generatedNameStem, "compactContent");
    EXPECT_EQ(keyText(compact, "nsClass"), "@class(TNQXWidthProgressContentView)");
    EXPECT_EQ(keyText(compact, "qxCompactContent"), "true");
    const QXMarkupNode scaled = TNQXPopoverModifiers::scale(node, 0.5);
    EXPECT_EQ(keyText(scaled, "qxScale"), "0.5");
    // Scaling sets two attributes: the factor and the request for a layer.
    EXPECT_EQ(keyText(scaled, "qxWantsLayer"), "true");
}
