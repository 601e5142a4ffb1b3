// TNQXSliderMarkupTests: the keyed-entry slider's keys (typed percent, steps, knob, limit, insets, height,
// grow), its track insets by painter class, insets moving to margins with a back painter; the toggle whose
// content turns its focus effect off; the switch read out as a switch; rotation and the card painter.
#include "TNQXSliderMarkup.h"

#include <gtest/gtest.h>

#include "MainPopoverTesting.h"
#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "TNQXImageMarkup.h"

using namespace popover_cells;
using platform::foundation::Value;

TEST(TNQXKeyedEntrySlider, ReadsTypedNumbersInPercentAndInsetsItsTrack)
{
    const QXMarkupNode slider = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5);
    EXPECT_EQ(keyText(slider, "nsClass"), "@class(TNQXVolumeSliderView)");
    EXPECT_EQ(keyText(slider, "qxKeyedEntryScale"), "100.0") << "a typed 150 is 1.5";
    // 0.0625 is one sixteenth, so with the range of 0 to 1 checked below, sixteen such steps span
    // the whole slider.
    EXPECT_EQ(keyText(slider, "qxKeystrokeFraction"), "0.0625");
    EXPECT_EQ(keyText(slider, "qxRangeMin"), "0.0d");
    EXPECT_EQ(keyText(slider, "qxRangeMax"), "1.0d");
    EXPECT_EQ(keyText(slider, "qxDefaultValue"), "1.0d");
    EXPECT_EQ(flexText(slider, "sizey"), "20.0");
    EXPECT_EQ(flexText(slider, "grow"), "1.0");
    // The whole dictionary is compared as text, so an extra edge would fail the test just as a
    // wrong number would.
    EXPECT_EQ(QXMarkupPrinter::dictionaryText(dictionaryAt(slider.flex(), "insets")),
        R"({"b": 0.0, "l": 5.0, "r": 5.0, "t": 0.0})");
    const MarkupDictionary limit = dictionaryAt(slider.attributes, "qxLimitPainter");
    EXPECT_EQ(QXMarkupPrinter::valueText(*limit.find("qxCornerRadius")), "1000.0");
    EXPECT_EQ(QXMarkupPrinter::valueText(*limit.find("qxStrokeWidth")), "2.0");
    EXPECT_EQ(QXMarkupPrinter::valueText(*limit.find("qxFrameColor")),
        QXMarkupPrinter::valueText(Value(QXMarkupColor::catalog("content", 25).info())));
}

// Each row builds a track painter, sends it through withTrackInsets on a plain draw view and reads
// the painter back from the returned node. The class and an already present background inset are
// the two inputs; either one is enough to get the second inset.
TEST(TNQXKeyedEntrySlider, OnlyASymbolTrackOrOneWithABackgroundInsetGetsTheBackgroundInsetToo)
{
    struct Row {
        const char* name;
        bool symbolClass;
        bool hasBackgroundInset;
        // The expected outcome, unlike the two flags above it, which describe the painter going
        // in.
        bool backgroundInset;
    };
    const Row rows[] = {
        {"a plain track", false, false, false},
        {"a plain track with a background inset", false, true, true},
        {"a symbol track", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QXMarkupPainter track
            = QXMarkupPainter().custom(QXClass(row.symbolClass ? "QXSystemSymbolPainter" : "QXPainter"));
        // The inset goes in as an empty dictionary, so the key exists before the call but holds no
        // edges. The check at the end of the loop can then tell an inset that was filled in from
        // one merely left as it was.
        if (row.hasBackgroundInset)
            track = track.setting(Value(MarkupDictionary {}), "qxBackgroundInset");
        const MarkupDictionary edges = {{"b", markupCGFloat(0)}, {"l", markupCGFloat(2)},
            {"r", markupCGFloat(2)}, {"t", markupCGFloat(0)}};
        const QXMarkupNode edited = TNQXSliderMarkup::withTrackInsets(
            QXMarkupNode::drawView().attribute("qxTrackPainter", QXMarkupPainter::make(track.attributes)));
        const MarkupDictionary painter = dictionaryAt(edited.attributes, "qxTrackPainter");
        // These edges, 2 at the left and right and 0 at the top and bottom, are expected in every
        // row, whatever the painter's class.
        EXPECT_EQ(QXMarkupPrinter::valueText(*painter.find("qxEdgeInsets")),
            QXMarkupPrinter::valueText(Value(edges)));
        // Finding the key comes first, so a plain track without it yields false before its
        // dictionary is read. In the second row the key was there from the start, and only edges
        // added by the call make this true.
        EXPECT_EQ(painter.find("qxBackgroundInset") && !dictionaryAt(painter, "qxBackgroundInset").empty(),
            row.backgroundInset);
    }
}

// The same button is built twice, differing only in the label's qxFocusEffectDisabled, so the lost
// ring can come from nothing but the content. The quiet one must still be reachable by keyboard,
// hence the tab stop and key view checks.
TEST(TNQXToggleMarkup, ContentWithoutAFocusEffectStaysATabStopWithoutARing)
{
    const QXMarkupNode ringed
        = TNQXImageMarkup::makeToggleButtonMarkup("pinned", QXMarkupLabel::label("Pin"));
    EXPECT_EQ(keyText(ringed, "qxDrawsFocusRing"), "true");
    EXPECT_EQ(keyText(ringed, "axRoleDescription"), R"("Toggle Button")");
    EXPECT_EQ(keyText(ringed, "qxButtonType"), R"("toggle")");
    const QXMarkupNode quiet = TNQXImageMarkup::makeToggleButtonMarkup(
        "pinned", QXMarkupLabel::label("Pin").attribute("qxFocusEffectDisabled", true));
    // The key is expected to be absent, not present with the value false.
    EXPECT_EQ(keyText(quiet, "qxDrawsFocusRing"), "absent");
    EXPECT_EQ(keyText(quiet, "qxTabStop"), "true");
    EXPECT_EQ(keyText(quiet, "qxCanBecomeKeyView"), "true");

    // Answers every lookup with nothing, which forces makeSwitchMarkup to supply its own role
    // description, the plain "switch" expected below.
    const auto none
        = [](const std::string&, const std::optional<std::string>&) { return std::optional<std::string>(); };
    const QXMarkupNode toggle = TNQXSliderMarkup::makeSwitchMarkup(
        "menuBar", std::nullopt, [] { return std::vector {QXMarkupLabel::label("Show in menu bar")}; }, 45,
        20, none);
    EXPECT_EQ(keyText(toggle, "axRoleDescription"), R"("switch")") << "the system gives none";
    EXPECT_EQ(keyText(toggle, "qxValueKey"), R"("menuBar")");
    // An assertion that stops the test, because the next line reads the first child.
    ASSERT_EQ(toggle.children.size(), 1u);
    const QXMarkupNode& row = toggle.children[0];
    EXPECT_EQ(row.generatedNameStem, "hstack");
    EXPECT_EQ(row.children.size(), 2u) << "the switch, then its label";

    // The turned view must also stop clipping to its bounds, as a rotated drawing can reach
    // outside the unrotated rectangle.
    const QXMarkupNode turned = TNQXSliderMarkup::rotationDegrees(QXMarkupNode::drawView(), 90);
    EXPECT_EQ(keyText(turned, "qxRotationDegrees"), "90.0");
    EXPECT_EQ(keyText(turned, "qxClipsToBounds"), "false");
    // The card painter is tried on both paths: here the slot already holds a painter, which gains
    // a "pressed" entry; below, the Knob slot is empty and a painter of class QXPainter has to be
    // created.
    const QXMarkupNode carded = TNQXSliderMarkup::rowControlCardPainter(
        QXMarkupNode::drawView().attribute("qxForePainter",
            QXMarkupPainter::make(QXMarkupPainter::plain().fillColor(QXMarkupColor::content()).attributes)),
        QXPainterSlot::Fore);
    EXPECT_NE(dictionaryAt(carded.attributes, "qxForePainter").find("pressed"), nullptr);
    const QXMarkupNode fresh
        = TNQXSliderMarkup::rowControlCardPainter(QXMarkupNode::drawView(), QXPainterSlot::Knob);
    EXPECT_EQ(QXMarkupPrinter::valueText(*dictionaryAt(fresh.attributes, "qxKnobPainter").find("nsClass")),
        "@class(QXPainter)");
}
