// TNQXRowControlMarkupTests: the readout's style list as its binding yields it (typed values around 100 and
// model values around 1.0, boost on and off), its italic and red variants and its foreground lock, the
// readout as a reset button or not; the chevron as one button, as a button under a separate chevron and with
// its badge; the badge's layers and place over a node of any size, and the disclosure triangle's accessibility with
// and without a title; the star's off state; the title's bold span; pixel centering that hugs what had a fixed size.
#include "TNQXRowControlMarkup.h"

#include <gtest/gtest.h>

#include "MainPopoverTesting.h"
#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "TNQXSliderKeyedEntry.h"
#include "platform/Dispatch/testing/World.h"

using namespace popover_cells;
using platform::foundation::Value;

// The style list comes from a binding evaluated against the model, so one markup node is read
// again for each row while the model and the typed value change underneath it.
TEST(TNQXVolumeReadout, ItsStylesAreTheModelsThenTypingThenBoostOnlyWhenDue)
{
    platform::testing::World world;
    auto model = std::make_shared<CellModel>();
    model->ownStyles = {"muted"};
    // The last argument allows the boost style. The two nodes are otherwise built alike, so each
    // row compares the same state with boost allowed and not allowed.
    const QXMarkupNode boosted
        = TNQXRowControlMarkup::volumeReadoutStyling(QXMarkupLabel::label("60"), "volume", true);
    const QXMarkupNode plain
        = TNQXRowControlMarkup::volumeReadoutStyling(QXMarkupLabel::label("60"), "volume", false);
    struct Row {
        const char* name;
        std::optional<double> typed;
        double volume;
        std::vector<std::string> withBoost;
        std::vector<std::string> withoutBoost;
    };
    // A typed value takes the place of the model's: typing 90 gives no boost although the volume
    // is 1.5, and typing 101 gives it although the volume is 0.5. Typed values are measured
    // against 100 and model values against 1.0, and both limits are exclusive, so exactly 100 and
    // exactly 1.0 are not boosted.
    const Row rows[] = {
        {"typing 90", 90.0, 1.5, {"muted", "keyedEntry"}, {"muted", "keyedEntry"}},
        {"typing exactly 100", 100.0, 0.5, {"muted", "keyedEntry"}, {"muted", "keyedEntry"}},
        {"typing 101", 101.0, 0.5, {"muted", "keyedEntry", "volumeBoost"}, {"muted", "keyedEntry"}},
        {"typing 150", 150.0, 0.5, {"muted", "keyedEntry", "volumeBoost"}, {"muted", "keyedEntry"}},
        {"at 1.0", std::nullopt, 1.0, {"muted"}, {"muted"}},
        {"at 1.01", std::nullopt, 1.01, {"muted", "volumeBoost"}, {"muted"}},
        {"at 0.9", std::nullopt, 0.9, {"muted"}, {"muted"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->volume = row.volume;
        // An empty value clears what the row before typed. Without that the last three rows would
        // still be judged by the typed 150 and not by the model's volume.
        TNQXSliderKeyedEntry::set(row.typed, model, "volume");
        // The lists are compared in order: the model's own styles, then typing, then boost.
        EXPECT_EQ(texts(bound(boosted, "qxStylesKeyPath", model)), row.withBoost);
        EXPECT_EQ(texts(bound(plain, "qxStylesKeyPath", model)), row.withoutBoost);
    }
    TNQXSliderKeyedEntry::set(std::nullopt, model, "volume");
}

TEST(TNQXVolumeReadout, TypingTurnsTheDigitsItalicAndBoostRedWhileOtherColoursLockTheForeground)
{
    // No reset key is passed here, so this is the plain readout. Its colour is the content colour,
    // the one case that leaves the foreground unlocked.
    const QXMarkupNode readout = TNQXRowControlMarkup::makeVolumeReadoutMarkup(
        "volumeReadout", std::nullopt, "volume", QXMarkupColor::content());
    ASSERT_EQ(readout.children.size(), 1u);
    const QXMarkupNode& digits = readout.children[0];
    ASSERT_EQ(digits.children.size(), 2u) << "the number, then \"%\"";
    // The number and the percent sign are separate labels, so both need the same variants, or
    // typing and boost would restyle only half of the readout.
    for (const QXMarkupNode& text : digits.children) {
        SCOPED_TRACE(keyText(text, "qxDefaultValue"));
        const MarkupDictionary fore = dictionaryAt(text.attributes, "qxForePainter");
        // The keys of the painter variants are the very names the style binding yields. A variant
        // takes effect only while the two spellings agree.
        EXPECT_EQ(
            QXMarkupPrinter::dictionaryText(dictionaryAt(fore, "keyedEntry")), R"({"qxFontItalic": true})");
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(dictionaryAt(fore, "volumeBoost")),
            R"({"qxFontColor": {"+": "systemRed"}})");
        EXPECT_EQ(keyText(text, "qxForegroundStyleLocked"), "false")
            << "plain content follows its surroundings";
    }
    EXPECT_EQ(keyText(digits.children[0], "nsClass"), "@class(TNQXCountingLabelView)");
    // The counting label is given the same style name that the binding adds while a value is being
    // typed.
    EXPECT_EQ(keyText(digits.children[0], "qxCountSnapStyles"), R"(["keyedEntry"])");

    const QXMarkupNode plain
        = TNQXRowControlMarkup::volumeReadoutStyling(QXMarkupLabel::label("60"), "volume", false);
    // Without boost the painter has no such variant at all, which matches the binding leaving the
    // style out. A missing dictionary reads as an empty one.
    EXPECT_TRUE(dictionaryAt(dictionaryAt(plain.attributes, "qxForePainter"), "volumeBoost").empty());

    // The content colour at 50 is in the list because it counts as another colour: sharing the
    // catalog name is not enough to stay unlocked.
    for (const QXMarkupColor& other :
        {QXMarkupColor::catalog("secondaryContent"), QXMarkupColor::catalog("content", 50)}) {
        const QXMarkupNode locked
            = TNQXRowControlMarkup::makeVolumeReadoutMarkup("volumeReadout", std::nullopt, "volume", other);
        EXPECT_EQ(keyText(locked.children[0].children[0], "qxForegroundStyleLocked"), "true");
    }
}

TEST(TNQXVolumeReadout, OnlyAReadoutWithAResetKeyIsAButtonThatTakesDoubleClicks)
{
    // Without a reset key the readout has neither the button class nor a double-click action, but
    // it has the fixed width of 35.
    const QXMarkupNode readout = TNQXRowControlMarkup::makeVolumeReadoutMarkup(
        "volumeReadout", std::nullopt, "volume", QXMarkupColor::content());
    EXPECT_EQ(keyText(readout, "qxBuilderDoubleClickAction"), "absent");
    EXPECT_NE(keyText(readout, "nsClass"), "@class(QXBuilderActionButtonView)");
    EXPECT_EQ(flexText(readout, "sizex"), "35.0");

    const QXMarkupNode reset = TNQXRowControlMarkup::makeVolumeReadoutMarkup(
        "volumeReadout", std::string("volumeReadoutReset"), "volume", QXMarkupColor::content());
    EXPECT_EQ(keyText(reset, "nsClass"), "@class(QXBuilderActionButtonView)");
    // The reset key serves twice, as the stem of the generated name and as the value key.
    EXPECT_EQ(reset.generatedNameStem, "volumeReadoutReset");
    EXPECT_EQ(keyText(reset, "qxValueKey"), R"("volumeReadoutReset")");
    EXPECT_NE(keyText(reset, "qxBuilderDoubleClickAction"), "absent");
    EXPECT_EQ(keyText(reset, "qxOperateOnMouseDown"), "true");
    // The button takes clicks but is kept out of the tab order.
    EXPECT_EQ(keyText(reset, "qxTabStop"), "false");
    ASSERT_EQ(reset.children.size(), 1u);
    // The digits lie over the button, so they must refuse the hit test, or they would catch the
    // double click meant for it.
    EXPECT_EQ(keyText(reset.children[0], "qxDenyHitTest"), "2")
        << "the button under the digits takes the click";
}

TEST(TNQXDisclosureChevron, OneButtonTurnsItselfASeparateChevronTurnsOverItsButtonAndABadgeWrapsBoth)
{
    // Fields not named in the braces keep their defaults, so this is the chevron with a toggle key
    // and nothing else.
    const QXMarkupNode alone
        = TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "systemExpanded"});
    EXPECT_EQ(keyText(alone, "nsClass"), "@class(QXBuilderButtonView)");
    EXPECT_TRUE(alone.children.empty());
    // One node both toggles and turns: the rotation is driven by the node's own value, which is
    // the toggle key itself.
    EXPECT_EQ(keyText(alone, "qxRotationDegrees"), "90.0");
    EXPECT_EQ(keyText(alone, "qxRotationValueDriven"), "true");
    EXPECT_EQ(keyText(alone, "qxValueKey"), R"("systemExpanded")");
    EXPECT_EQ(keyText(alone, "axRoleDescription"), R"("Toggle Button")")
        << "no title: the toggle's own accessibility";
    EXPECT_EQ(keyText(alone, "axRole"), "absent");
    EXPECT_EQ(keyText(alone, "qxClipsToBounds"), "false");
    EXPECT_EQ(QXMarkupPrinter::valueText(*dictionaryAt(alone.attributes, "qxForePainter").find("qxImage")),
        R"("chevron")");

    // The button toggles "expanded" while the chevron turns by "shown". A node has one value key,
    // so following two of them takes two nodes.
    const QXMarkupNode apart = TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "expanded",
        .rotationKey = "shown",
        .disableKey = "controlsDisabled",
        .accessibilityTitle = "Details"});
    ASSERT_EQ(apart.children.size(), 2u) << "the button, then the chevron over it";
    const QXMarkupNode& button = apart.children[0];
    const QXMarkupNode& chevron = apart.children[1];
    // Only the chevron turns. The button under it has no rotation, but carries the disable key and
    // the accessibility title and role.
    EXPECT_EQ(keyText(button, "qxRotationDegrees"), "absent");
    EXPECT_EQ(keyText(button, "qxDisableOnKey"), R"("controlsDisabled")");
    EXPECT_EQ(keyText(button, "axTitle"), R"("Details")");
    EXPECT_EQ(keyText(button, "axRole"), R"("AXDisclosureTriangle")");
    EXPECT_EQ(keyText(chevron, "qxValueKey"), R"("shown")");
    EXPECT_EQ(keyText(chevron, "qxRotationDegrees"), "90.0");
    // The chevron is drawn above the button, so it has to let clicks through to it.
    EXPECT_EQ(keyText(chevron, "qxDenyHitTest"), "2");
    EXPECT_EQ(flexText(apart, "sizex"), "24.0");

    const QXMarkupNode badged = TNQXRowControlMarkup::makeDisclosureChevronMarkup(
        {.toggleKey = "expanded", .badgeKey = "showFXBadge"});
    // The badge adds an accessibility host around the pair. The content is one level further down:
    // the host, its single child, then the chevron and the badge.
    EXPECT_EQ(keyText(badged, "nsClass"), "@class(QXMarkupAccessibilityHostView)");
    EXPECT_EQ(keyText(badged, "axChildren"), R"("ignore")");
    EXPECT_EQ(keyText(alone, "axChildren"), "absent") << "no badge, no host";
    ASSERT_EQ(badged.children.size(), 1u);
    ASSERT_EQ(badged.children[0].children.size(), 2u);
    const QXMarkupNode& badge = badged.children[0].children[1];
    EXPECT_EQ(keyText(badge, "qxShowOnKey"), R"("showFXBadge")");
    EXPECT_EQ(keyText(badge, "qxDenyHitTest"), "2") << "the badge never takes clicks";
    EXPECT_EQ(keyText(badge, "axIsIgnored"), "true");
}

TEST(TNQXEffectsBadge, TheBadgeKeepsItsSizeAndPlaceOverAnyNodeAndTakesNoClicks)
{
    // The same numbers are expected at 12, 24 and 80 points: the badge has a fixed size and is
    // offset from the node's centre, so its place does not depend on how large the node is.
    for (double side : {12.0, 24.0, 80.0}) {
        SCOPED_TRACE(side);
        const std::vector<QXMarkupNode> pair
            = TNQXRowControlMarkup::withEffectsBadge(QXMarkupNode::view().size(side, side), "hasEffects");
        ASSERT_EQ(pair.size(), 2u) << "the node, then the badge";
        // The node is made to stretch in the pair, in addition to the size it came with.
        EXPECT_NE(flexText(pair[0], "stretch"), "absent");
        const QXMarkupNode& badge = pair[1];
        EXPECT_EQ(flexText(badge, "sizex"), "16.0");
        EXPECT_EQ(flexText(badge, "sizey"), "10.0");
        EXPECT_EQ(flexText(badge, "anchor"), R"("center")");
        EXPECT_EQ(flexText(badge, "offset"), R"({"x": 8.0, "y": -7.0})");
        EXPECT_EQ(keyText(badge, "qxShowOnKey"), R"("hasEffects")");
        EXPECT_EQ(keyText(badge, "qxDenyHitTest"), "2");
        EXPECT_EQ(keyText(badge, "axIsIgnored"), "true");
        ASSERT_EQ(badge.children.size(), 3u);
    }

    // The order is the painting order: a plate in the window's background colour, the
    // accent-coloured plate, then the text. Swapping the plates would hide the accent colour.
    const std::vector<QXMarkupNode> layers = TNQXRowControlMarkup::effectsBadge();
    ASSERT_EQ(layers.size(), 3u);
    for (const auto& [index, color] : {std::pair {0, "windowBackground"}, std::pair {1, "AccentColor"}}) {
        SCOPED_TRACE(color);
        const MarkupDictionary plate = dictionaryAt(layers[index].attributes, "qxBackPainter");
        // The expected colour is printed from the catalog colour in the same way as the actual
        // one, so the check does not depend on how a colour is spelled out in markup.
        EXPECT_EQ(QXMarkupPrinter::valueText(*plate.find("qxFillColor")),
            QXMarkupPrinter::valueText(Value(QXMarkupColor::catalog(color).info())));
        EXPECT_EQ(QXMarkupPrinter::valueText(*plate.find("qxCornerRadius")), "3.0");
    }
    const QXMarkupNode& text = layers[2];
    EXPECT_EQ(keyText(text, "qxDefaultValue"), R"("FX")");
    const MarkupDictionary fore = dictionaryAt(text.attributes, "qxForePainter");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxFontColor")),
        QXMarkupPrinter::valueText(Value(QXMarkupColor::catalog("windowBackground").info())));
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxFontSize")), "8.0");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxFontWeight")), R"("bold")");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxLineBreakMode")), "4");
    EXPECT_EQ(keyText(text, "qxFontLocked"), "true");
    // The same rule as for the readout's digits: a label with a colour other than the plain
    // content colour has its foreground locked.
    EXPECT_EQ(keyText(text, "qxForegroundStyleLocked"), "true") << "the colour is not the content colour";
    EXPECT_EQ(keyText(text, "axIsIgnored"), "true");
    // Each layer stretches, so the plates and the text share the badge's 16 by 10 frame.
    for (const QXMarkupNode& layer : layers)
        EXPECT_NE(flexText(layer, "stretch"), "absent");
}

TEST(TNQXDisclosureChevron, ATitleMakesADisclosureTriangleAndNoTitleLeavesTheNodeAlone)
{
    const QXMarkupNode toggle = QXMarkupNode::valueToggleButton("expanded");
    const QXMarkupNode untitled = TNQXRowControlMarkup::accessibilityDisclosureTriangle(toggle, std::nullopt);
    // Without a title the attributes print the same as the toggle's own: no role and no role
    // description are added on the way.
    EXPECT_EQ(QXMarkupPrinter::valueText(Value(untitled.attributes)), QXMarkupPrinter::valueText(Value(toggle.attributes)));
    const QXMarkupNode titled = TNQXRowControlMarkup::accessibilityDisclosureTriangle(toggle, "Advanced");
    EXPECT_EQ(keyText(titled, "axRole"), R"("AXDisclosureTriangle")");
    EXPECT_EQ(keyText(titled, "axRoleDescription"), R"("disclosure triangle")");
    EXPECT_EQ(keyText(titled, "axTitle"), R"("Advanced")");
    const std::vector<QXMarkupNode> pair = TNQXRowControlMarkup::stretchedPair(toggle, QXMarkupNode::view());
    ASSERT_EQ(pair.size(), 2u);
    // Equal stretch values lay the two nodes over each other. Two missing values would be equal as
    // well, so the next check rules that out.
    EXPECT_EQ(flexText(pair[0], "stretch"), flexText(pair[1], "stretch"));
    EXPECT_NE(flexText(pair[1], "stretch"), "absent");
}

TEST(TNQXFavoriteButton, WithoutAnOffColourTheOutlineIsTheCardStyledRowControlFill)
{
    const QXMarkupColor accent = QXMarkupColor::catalog("AccentColor");
    // The path depends on the button's layer order, with the outline second. A change in that
    // structure makes at() throw instead of reading the wrong layer.
    const auto offStarPainter = [](const QXMarkupNode& button) {
        // The button, its star overlay, then the filled and the outline layers.
        return dictionaryAt(button.children.at(0).children.at(1).attributes, "qxForePainter");
    };
    // No off colour is given, so the outline falls back to the row control fill at 50 and gets the
    // card styling with it.
    const MarkupDictionary carded
        = offStarPainter(TNQXRowControlMarkup::makeFavoriteButtonMarkup("faved", accent, std::nullopt));
    EXPECT_EQ(QXMarkupPrinter::valueText(*carded.find("qxTintColor")),
        QXMarkupPrinter::valueText(Value(QXMarkupColor::catalog("rowControlFill", 50).info())));
    EXPECT_NE(carded.find("pressed"), nullptr) << "the card styling's pressed variant";
    // A colour given by the caller is used without the card styling, so there is no pressed
    // variant.
    const MarkupDictionary coloured = offStarPainter(TNQXRowControlMarkup::makeFavoriteButtonMarkup(
        "faved", accent, QXMarkupColor::catalog("content", 30)));
    EXPECT_EQ(coloured.find("pressed"), nullptr);
}

TEST(TNQXRowControlMarkup, TheTitleSetsItsFirstPartInBoldAndPixelCenteringHugsOnlyFixedAxes)
{
    const QXMarkupNode title = TNQXRowControlMarkup::makePopoverTitleMarkup();
    EXPECT_EQ(keyText(title, "nsClass"), "@class(TNQXMainPopoverTitleOffsetView)");
    EXPECT_EQ(keyText(title, "qxValueKey"), R"("titleOffsetX")");
    ASSERT_EQ(title.children.size(), 1u);
    // The title is one string with the bold span defined inline. It reads as bold only because the
    // painter has inline markup switched on, as checked below. Otherwise the tags would be plain
    // text.
    EXPECT_EQ(*title.children[0].attributes.find("qxDefaultValue")->string(),
        R"(<boldWeight:{"qxFontWeight":"bold"}>Ton</boldWeight>ara)");
    const MarkupDictionary fore = dictionaryAt(title.children[0].attributes, "qxForePainter");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxUseInlineMarkup")), "true");
    EXPECT_EQ(QXMarkupPrinter::valueText(*fore.find("qxFontSize")), "15.0");

    // A node without attributes or children, so whatever is found on the wrapped node was put
    // there by the wrapper.
    const QXMarkupNode bare {QXMarkupNode::infoAttributes({}), {}, "view"};
    // Only the width is fixed. The wrapper drops that fixed width and hugs its content on x
    // instead, which leaves it free to place the 20-point content.
    const QXMarkupNode wide
        = TNQXRowControlMarkup::makePixelCenteredMarkup(true, bare.size(20, std::nullopt));
    EXPECT_EQ(flexText(wide, "sizex"), "absent");
    EXPECT_EQ(flexText(wide, "hugx"), "true");
    // Without a fixed length on an axis the wrapper is laid out on it as any wrapper is.
    const MarkupDictionary attributes {{"tnPixelCenterFavorsBottom", Value(false)}};
    // With no fixed length on either axis nothing is converted to hugging, and the result equals
    // the plain wrapper with its one attribute.
    EXPECT_EQ(TNQXRowControlMarkup::makePixelCenteredMarkup(false, bare),
        bare.wrapped(QXClass("TNQXPixelCenteringView"), "pixelCentered", attributes));
    EXPECT_EQ(keyText(wide, "tnPixelCenterFavorsBottom"), "true");
}
