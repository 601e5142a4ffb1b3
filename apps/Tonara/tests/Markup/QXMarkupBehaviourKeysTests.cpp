// QXMarkupBehaviourKeysTests: focus and focus rings, accessibility, clipping, resizing, detents, the slot and face models.
#include "QXMarkupNode.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "MarkupTesting.h"
#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"

using namespace markup_testing;
using platform::foundation::Value;

namespace {

// Shared input for most rows below. The modifiers hand back a new node, so one constant can serve
// them. The second argument is the stem that opens the node's line in printed text, as in `button
// {...}`; a leaf made without one prints as `draw`.
const QXMarkupNode kButton = leaf({{"qxTitle", "Mute"}}, "button");

// Children come first here because most callers give no attributes, while QXMarkupNode itself is
// filled in the order attributes, children, stem.
QXMarkupNode row(std::vector<QXMarkupNode> children, MarkupDictionary attributes = {})
{
    return QXMarkupNode{std::move(attributes), std::move(children), "row"};
}

} // namespace

// Each row applies one modifier to one node, then checks two separate effects: the keys written
// into the result, and whether the call installed the process's focus ring hooks. A modifier that
// writes correct keys but installs nothing, or installs when it should leave the node alone, fails
// its row.
TEST(QXMarkupNode, TabStopAndFocusableWriteTheirKeys)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        // A std::function lets calls with quite different arguments share one table; the node goes
        // in as const and the result comes back as a new one.
        std::function<QXMarkupNode(const QXMarkupNode&)> modify;
        std::string printed;
        // Expected answer for both install checks in the loop, since the hooks and the modifier
        // run time are expected to come together or not at all.
        bool installs;
    };
    // The rows show what focusable's four arguments do: tab stop, ring drawn at all times, model
    // key, splash. With (false, true, "isRecording", true) the ring keys and the splash appear but
    // neither tab stop key does. A node that already has qxDrawsFocusRing gets no tab stop keys
    // even when the first argument is true. The disabling key counts only as a Boolean: the text
    // "true" is ignored and the ring is added as usual.
    const Row rows[] = {
        {"a tab stop off writes both keys as false", kButton, [](const auto& node) { return node.tabStop(false); },
            R"({"qxCanBecomeKeyView": false, "qxTabStop": false, "qxTitle": "Mute"})", false},
        {"focusable as callers usually ask", kButton,
            [](const auto& node) { return node.focusable(true, false, std::nullopt, false); },
            R"({"qxCanBecomeKeyView": true, "qxDrawsFocusRing": true, "qxTabStop": true, "qxTitle": "Mute"})", true},
        {"focusable without a tab stop", kButton,
            [](const auto& node) { return node.focusable(false, true, "isRecording", true); },
            R"({"qxAlwaysDrawsFocusRing": true, "qxDrawsFocusRing": true, "qxFocusRingModelKey": "isRecording", )"
            R"("qxFocusRingModelSplash": true, "qxTitle": "Mute"})",
            true},
        {"a splash without a model key is not written", kButton,
            [](const auto& node) { return node.focusable(false, false, std::nullopt, true); },
            R"({"qxDrawsFocusRing": true, "qxTitle": "Mute"})", true},
        {"a node that draws a ring already gains only the options", leaf({{"qxDrawsFocusRing", true}}),
            [](const auto& node) { return node.focusable(true, true, "isRecording", false); },
            R"({"qxAlwaysDrawsFocusRing": true, "qxDrawsFocusRing": true, "qxFocusRingModelKey": "isRecording"})", true},
        {"a disabled focus effect: unchanged, nothing installed", leaf({{"qxFocusEffectDisabled", true}}),
            [](const auto& node) { return node.focusable(true, true, "isRecording", true); },
            R"({"qxFocusEffectDisabled": true})", false},
        {"a disabled focus effect given as text does not count", leaf({{"qxFocusEffectDisabled", "true"}}),
            [](const auto& node) { return node.focusable(true, false, std::nullopt, false); },
            R"({"qxCanBecomeKeyView": true, "qxDrawsFocusRing": true, "qxFocusEffectDisabled": "true", "qxTabStop": true})",
            true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The install flags outlive a single call, so they are cleared per row. Without this the
        // disabled row, which expects false, would still see the hooks installed by the rows
        // before it.
        resetMarkupRuntimeInstallsForTesting();
        EXPECT_EQ(attributesText(r.modify(r.node)), r.printed);
        EXPECT_EQ(focusRingHooksInstalled(), r.installs);
        EXPECT_EQ(markupModifierRuntimeInstalled(), r.installs) << "the hooks stand on the modifier run time";
    }
}

// Checks focusRing on a container: ring keys found on descendants are gathered onto the outer node
// and taken off the inner ones, so that a group shows one ring and not several.
TEST(QXMarkupNode, AFocusRingMovesUpFromTheControlsInside)
{
    // Made with focusable and not by hand, so it carries the ring key and both tab stop keys. Only
    // the ring key may move up; the button must stay reachable by keyboard.
    const QXMarkupNode focusedButton = kButton.focusable(true, false, std::nullopt, false);
    // Carries a ring, a model key and a splash at once. Rows below use it as it is or with the key
    // replaced by "second", which leaves this constant untouched.
    const QXMarkupNode recorder = leaf({{"qxDrawsFocusRing", true}, {"qxFocusRingModelKey", "isRecording"},
                                          {"qxFocusRingModelSplash", true}},
        "recorder");
    // Spreads the options over two depths: the always flag on the inner row, the model key on a
    // leaf below it. Neither node has qxDrawsFocusRing, so where this is used the drawn ring comes
    // from the recorder beside it.
    const QXMarkupNode deeper = row({leaf({{"qxFocusRingModelKey", "first"}})}, {{"qxAlwaysDrawsFocusRing", true}});
    struct Row {
        const char* name;
        QXMarkupNode node;
        std::optional<std::string> modelKey;
        std::string printed;
    };
    // In the second row the walk meets "first" in the leaf under `deeper` before it reaches
    // "second" on the recorder, so "first" is kept, while the always flag and the splash are
    // collected from different branches. In the fourth row the inner ring is explicitly false: the
    // outer row takes a copy of the key "inner", gains the tab stop keys itself, and the leaf
    // keeps both of its keys. The last row expects the printed input, meaning no change.
    const Row rows[] = {
        {"an inner button's ring moves up, its tab stop stays", row({focusedButton}), std::nullopt,
            "row {\"qxDrawsFocusRing\": true}\n"
            "  button {\"qxCanBecomeKeyView\": true, \"qxTabStop\": true, \"qxTitle\": \"Mute\"}\n"},
        {"the first model key in pre-order wins; every descendant loses its own",
            row({deeper, row({recorder.attribute("qxFocusRingModelKey", "second")})}), std::nullopt,
            "row {\"qxAlwaysDrawsFocusRing\": true, \"qxDrawsFocusRing\": true, \"qxFocusRingModelKey\": \"first\", "
            "\"qxFocusRingModelSplash\": true}\n"
            "  row {}\n    draw {}\n  row {}\n    recorder {}\n"},
        {"the caller's own model key always wins", row({deeper, recorder}), "isEditing",
            "row {\"qxAlwaysDrawsFocusRing\": true, \"qxDrawsFocusRing\": true, \"qxFocusRingModelKey\": \"isEditing\", "
            "\"qxFocusRingModelSplash\": true}\n"
            "  row {}\n    draw {}\n  recorder {}\n"},
        {"a ring turned off inside: the row itself becomes focusable, the inside kept",
            row({leaf({{"qxDrawsFocusRing", false}, {"qxFocusRingModelKey", "inner"}})}), std::nullopt,
            "row {\"qxCanBecomeKeyView\": true, \"qxDrawsFocusRing\": true, \"qxFocusRingModelKey\": \"inner\", "
            "\"qxTabStop\": true}\n"
            "  draw {\"qxDrawsFocusRing\": false, \"qxFocusRingModelKey\": \"inner\"}\n"},
        {"a disabled focus effect leaves everything", row({focusedButton}, {{"qxFocusEffectDisabled", true}}),
            std::nullopt, QXMarkupPrinter::nodeText(row({focusedButton}, {{"qxFocusEffectDisabled", true}}))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        resetMarkupRuntimeInstallsForTesting();
        // Apart from the model key the arguments are the same for each row. Always and splash are
        // passed as false, so where the printed text has them they were lifted from a descendant.
        const QXMarkupNode ringed = r.node.focusRing(true, false, r.modelKey, false);
        EXPECT_EQ(QXMarkupPrinter::nodeText(ringed), r.printed);
        // Looks for the disabling key on the outer node itself; it is the one case in the table
        // that must not install the hooks.
        EXPECT_EQ(focusRingHooksInstalled(), !r.node.attributes.contains("qxFocusEffectDisabled"));
    }
}

// Compares whole printed trees, because some of these modifiers write keys on the node and others
// put a new host around it.
TEST(QXMarkupNode, AccessibilityClippingAndResizingKeys)
{
    // The radius must come back unchanged as 1000.0 inside the host's nested qxClipPainter
    // dictionary.
    const QXMarkupPainter capsule = QXMarkupPainter::plain().cornerRadius(1000);
    struct Row {
        const char* name;
        QXMarkupNode built;
        std::string printed;
    };
    // Where a host is added, the button drops to the second, indented line. The host hugs on both
    // axes, while the child's own hugging is turned off and its size becomes "content" with a
    // stretch of 1, so the child fills the host. Role, title, resizing and face model key path
    // leave the tree at one line. A title also writes axIsIgnored as false, while a role does not.
    const Row rows[] = {
        {"an element that ignores its children is still an element",
            kButton.accessibilityElement(QXMarkupAccessibilityChildren::Ignore),
            "accessibilityElement {\"axChildren\": \"ignore\", \"axIsIgnored\": false, \"nsClass\": "
            "@class(QXMarkupAccessibilityHostView), \"qxFlex\": {\"flow\": \"top\", \"hugx\": true, \"hugy\": true}}\n"
            "  button {\"qxFlex\": {\"hugx\": false, \"hugy\": false, \"sizex\": \"content\", \"sizey\": \"content\", "
            "\"stretch\": {\"x\": 1, \"y\": 1}}, \"qxTitle\": \"Mute\"}\n"},
        {"role", kButton.accessibilityRole("AXRadioGroup"), "button {\"axRole\": \"AXRadioGroup\", \"qxTitle\": \"Mute\"}\n"},
        {"title on the node itself", kButton.accessibilityTitle("Mute Speakers"),
            "button {\"axIsIgnored\": false, \"axTitle\": \"Mute Speakers\", \"qxTitle\": \"Mute\"}\n"},
        {"a clip shape host", kButton.clipShape(capsule),
            "clipShape {\"nsClass\": @class(QXMarkupClipShapeView), \"qxClipPainter\": {\"nsClass\": @class(QXPainter), "
            "\"qxCornerRadius\": 1000.0}, \"qxClipShapeHost\": true, \"qxClipsToBounds\": false, \"qxFlex\": {\"flow\": "
            "\"top\", \"hugx\": true, \"hugy\": true}, \"qxWantsLayer\": true}\n"
            "  button {\"qxFlex\": {\"hugx\": false, \"hugy\": false, \"sizex\": \"content\", \"sizey\": \"content\", "
            "\"stretch\": {\"x\": 1, \"y\": 1}}, \"qxTitle\": \"Mute\"}\n"},
        {"resizable in height alone", leaf().resizable(QXMarkupAxis::y),
            "draw {\"qxResizableHeight\": true, \"qxResizableWidth\": false}\n"},
        {"resizable both ways", leaf().resizable(QXMarkupAxis::both),
            "draw {\"qxResizableHeight\": true, \"qxResizableWidth\": true}\n"},
        {"the face model's key path", QXMarkupNode::faceModelKeyPath("symbolBrowser", [] {
            return std::vector{kButton};
        }).at(0),
            "button {\"qxFaceModel\": {\"qxFaceModelKeyPath\": \"symbolBrowser\"}, \"qxTitle\": \"Mute\"}\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(QXMarkupPrinter::nodeText(r.built), r.printed);
    }
    // The two kinds left over from the table. The expected child is taken from a plain `wrapped`
    // call; the class and stem given there do not matter, as only the first child is compared.
    for (auto [children, text] : {std::pair{QXMarkupAccessibilityChildren::Combine, "combine"},
             std::pair{QXMarkupAccessibilityChildren::Contain, "contain"}}) {
        const QXMarkupNode host = kButton.accessibilityElement(children);
        EXPECT_EQ(*host.attributes.find("axChildren")->string(), text);
        EXPECT_EQ(host.children.front(), kButton.wrapped(QXClass("QXDrawView"), "any", {}).children.front())
            << "the element's node is only wrapped";
    }
    // Content of two nodes must still come back as one, unlike the single button above, which
    // receives the key directly.
    EXPECT_EQ(QXMarkupNode::faceModelKeyPath("symbolBrowser", [] { return std::vector{kButton, kButton}; }).size(), 1u);
}

// Detents travel as one comma-separated text, so each row checks both directions: the exact text
// written, and that reading it gives back the same doubles.
TEST(QXMarkupNode, DetentsAreTextsThatReadBack)
{
    // Kept out of the table because NaN is unequal to itself: comparing the vectors would fail
    // even for a correct round trip.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<double> values;
        std::string text;
    };
    const Row rows[] = {
        {"integral values keep a decimal", {0, 1, 2}, "0.0, 1.0, 2.0"},
        {"fractions in their shortest form", {0.25, 0.5, 0.1}, "0.25, 0.5, 0.1"},
        {"negative and tiny", {-3, 1e-7}, "-3.0, 1e-07"},
        {"large magnitudes in exponent form", {1e21}, "1e+21"},
        {"no values: the empty text", {}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QXMarkupNode slider = leaf().detents(r.values);
        const MarkupValue* text = slider.attributes.find("qxDetents");
        // Stops the test before the pointer is used; the isString check below does the same for
        // the text.
        ASSERT_NE(text, nullptr);
        ASSERT_TRUE(text->isString());
        EXPECT_EQ(*text->string(), r.text);
        // Exact comparison with no tolerance, so the text must carry enough digits for the same
        // double: "0.1" is short and still reads back to 0.1. The empty text must give an empty
        // list and not one zero.
        EXPECT_EQ(QXMarkupNode::detentValues(*text->string()), r.values);
    }
    // 0.1 + 0.2 is 0.30000000000000004, a different double from 0.3. A writer that rounded to a
    // few digits would pass the table above and fail here.
    const auto odd = QXMarkupNode::detentValues(*leaf().detents({nan, 0.1 + 0.2}).attributes.find("qxDetents")->string());
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_TRUE(std::isnan(odd[0]));
    EXPECT_EQ(odd[1], 0.1 + 0.2) << "every bit of the value survives";
    // The pieces are "1.0", an empty one, " x" and " 2". The middle two are dropped without ending
    // the read, a space before a number is accepted, and "2" needs no decimal.
    EXPECT_EQ(QXMarkupNode::detentValues("1.0,, x, 2"), (std::vector<double>{1, 2})) << "pieces that are no number are skipped";
}

TEST(QXMarkupNode, TheCompactSlotHugsDownOnlyWithoutAFixedHeight)
{
    struct Row {
        const char* name;
        QXMarkupNode node;
        std::string slotFlex;
    };
    // The second node's fixed height of 24 is copied to the slot and turns hugy off; otherwise the
    // slot would hug its content and have a set height at the same time.
    const Row rows[] = {
        {"no fixed height: the wrapper's vertical hugging stays", kButton,
            R"({"flow": "top", "hugx": false, "hugy": true, "sizex": 100.0, "stretch": {"x": 0}})"},
        {"a fixed height stops it", leafWithFlex(dict({{"sizey", cg(24)}})),
            R"({"flow": "top", "hugx": false, "hugy": false, "sizex": 100.0, "sizey": 24.0, "stretch": {"x": 0}})"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        resetMarkupRuntimeInstallsForTesting();
        // Compact width 48, expanded width 100. The slot's layout takes the expanded one as sizex,
        // and 48 shows up only in qxCompactWidth.
        const QXMarkupNode slot = r.node.compactExpandingSlot(48, 100);
        EXPECT_EQ(slot.generatedNameStem, "expandingWidth");
        EXPECT_EQ(flexText(slot), r.slotFlex);
        // Works on a copy with the layout taken out, as the layout differs per row; the keys that
        // remain must be the same for both.
        MarkupDictionary keys = slot.attributes;
        keys.remove(Value("qxFlex"));
        EXPECT_EQ(QXMarkupPrinter::dictionaryText(keys),
            R"({"nsClass": @class(TNQXCompactExpandingSlotView), "qxClipsToBounds": true, "qxCompactWidth": 48.0, )"
            R"("qxExpandedWidth": 100.0})");
        EXPECT_FALSE(markupModifierRuntimeInstalled()) << "the slot view reads its own keys";
    }
}
