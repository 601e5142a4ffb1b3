// TNQXRowMarkupTests: the switch row (its knob while on, its content, how it is read out, a click on its title), the
// icon slot with and without a busy key, the star's hidden scale and springs, the readout stack, the fade binding and
// the reset action.
#include "TNQXRowMarkup.h"

#include <gtest/gtest.h>

#include "EditableFieldTesting.h"
#include "QXBuilderButtonView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupPrinter.h"
#include "SubviewSearch.h"
#include "TNQXSwitchView.h"
#include "TNVolumeFade.h"
#include "WidgetTextTesting.h"
#include "platform/Dispatch/testing/World.h"

using platform::foundation::Value;

namespace {

// Gives the value as printed markup. Strings keep their quotes in it, so the bare word for a
// missing key can't be mistaken for a string value.
std::string keyText(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value ? QXMarkupPrinter::valueText(*value) : "absent";
}

// A missing key or a value that is no dictionary gives an empty dictionary, whose find() returns
// null.
MarkupDictionary painter(const QXMarkupNode& node, const char* key)
{
    const MarkupValue* value = node.attributes.find(key);
    return value && value->dictionary() ? *value->dictionary() : MarkupDictionary{};
}

// A model that can run a fade, or one that cannot.
class FadingModel : public QXModelBase, public TNVolumeFadeProviding {
public:
    std::optional<TNVolumeFade> fade;
    std::optional<TNVolumeFade> runningVolumeFade() const override { return fade; }
    std::optional<VolumeIdentity> volumeIdentity() const override { return std::nullopt; }
};

} // namespace

TEST(TNQXRowMarkup, TheSwitchIsAPictureOfTheStateWhoseKnobPaintsTheBackgroundWhileOn)
{
    const auto nodes = TNQXRowMarkup::makeSwitchRowContent("meters", QXMarkupColor::catalog("AccentColor"), {}, 45, 20);
    ASSERT_EQ(nodes.size(), 1u) << "no content: the switch alone";
    const QXMarkupNode& toggle = nodes[0];
    // These three keep the switch out of accessibility and the keyboard order, leaving the row's
    // button to be read out in its place.
    EXPECT_EQ(keyText(toggle, "axIsIgnored"), "true");
    EXPECT_EQ(keyText(toggle, "qxTabStop"), "false");
    EXPECT_EQ(keyText(toggle, "qxCanBecomeKeyView"), "false");
    // The nested dictionary holds what changes while the switch is on: the knob is then filled
    // with the window background and not punched out. Its position stays in the outer painter.
    const MarkupDictionary on = markupDictionary(painter(toggle, "qxForePainter"), "on");
    EXPECT_EQ(QXMarkupPrinter::valueText(*on.find("tnPunchOut")), "false");
    EXPECT_EQ(QXMarkupPrinter::valueText(*on.find("qxFillColor")), R"({"+": "windowBackground"})");
    EXPECT_NE(painter(toggle, "qxForePainter").find("qxPositionSize"), nullptr) << "the knob itself stays";

    // A switch with no painter at all gets one from scratch, hence exactly two entries: the class
    // and the on dictionary.
    const QXMarkupNode bare{QXMarkupNode::infoAttributes({}), {}, "switch"};
    const MarkupDictionary gained = painter(TNQXRowMarkup::withOnKnob(bare), "qxForePainter");
    EXPECT_EQ(QXMarkupPrinter::valueText(*gained.find("nsClass")), "@class(QXPainter)");
    EXPECT_EQ(gained.size(), 2u) << "a switch without a knob painter gains one holding only \"on\"";
    EXPECT_NE(gained.find("on"), nullptr);

    const auto withTitle = TNQXRowMarkup::makeSwitchRowContent("meters", QXMarkupColor::catalog("AccentColor"),
        [] { return std::vector{QXMarkupNode::drawView(), QXMarkupNode::spacer()}; }, 45, 20);
    ASSERT_EQ(withTitle.size(), 3u);
    EXPECT_EQ(withTitle[1], QXMarkupNode::drawView());
}

TEST(TNQXRowMarkup, TheSwitchRowIsReadAsASwitch)
{
    struct Row {
        const char* name;
        TNQXRowMarkup::RoleDescriber describe;
        const char* expected;
    };
    // Three ways to the role's wording: no describer function, one that returns a word, and one
    // that returns nothing. The first and last both end in "switch", so a silent system does not
    // leave the row without a description.
    const Row rows[] = {
        {"the platform's words", {}, "\"switch\""},
        {"words the system gives", [](const std::string&, const std::optional<std::string>&) {
             return std::optional<std::string>("interruptor"); }, "\"interruptor\""},
        {"no words from the system", [](const std::string&, const std::optional<std::string>&) {
             return std::optional<std::string>(); }, "\"switch\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QXMarkupNode button = TNQXRowMarkup::makeSwitchRowMarkup("meters", "Meters", 45, 20, row.describe);
        EXPECT_EQ(keyText(button, "axRoleDescription"), row.expected);
        EXPECT_EQ(keyText(button, "qxButtonType"), "\"toggle\"");
        EXPECT_EQ(keyText(button, "qxValueKey"), "\"meters\"");
    }
}

TEST(TNQXRowMarkup, AClickOnTheTitleReachesTheRowsToggle)
{
    platform::testing::World world;
    widgettext::FixedAdvances advances;
    auto model = QXEditableTextFieldPreviewModel::create();
    TNQXRegisterControlViews();
    auto built = editablefield::build({TNQXRowMarkup::makeSwitchRowMarkup("editing", "Meters", 45, 20)}, model, {200, 30});
    ASSERT_TRUE(built.root);
    auto title = firstSubviewOfKind<TNQXLabelView>(*built.root);
    ASSERT_TRUE(title);
    // The title's bounds are in its own coordinates; they are converted to the root's because the
    // hit test starts there.
    const CGRect rect = title->convertRectToView(title->bounds(), built.root.get());
    auto hit = built.root->hitTest(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
    std::shared_ptr<QXBuilderButtonView> toggle;
    // The hit may be the button or something inside it, so the loop climbs the superviews to the
    // nearest button. A null hit skips the loop and fails the assertion below.
    for (auto view = hit; view && !toggle; view = view->superview())
        toggle = std::dynamic_pointer_cast<QXBuilderButtonView>(view);
    ASSERT_TRUE(toggle) << "the press on the title goes to the row's button";
    EXPECT_EQ(toggle->vlInfo()->stringForKey("qxButtonType"), "toggle");
    EXPECT_EQ(toggle->vlInfo()->stringForKey("qxValueKey"), "editing");
    EXPECT_EQ(toggle->accessibilityRoleDescription(), "switch");
    // The switch is still built inside the row but leaves the reading to the button; otherwise the
    // same state would be announced twice.
    auto inner = firstSubviewOfKind<TNQXSwitchView>(*built.root);
    ASSERT_TRUE(inner);
    EXPECT_FALSE(inner->isAccessibilityElement()) << "only the row is read out";
}

TEST(TNQXRowMarkup, TheIconSlotHoldsASpinnerOnlyForABusyKey)
{
    const QXMarkupNode idle = TNQXRowMarkup::iconSlot("speaker", "");
    ASSERT_EQ(idle.children.size(), 1u);
    EXPECT_EQ(keyText(idle.children[0], "qxHideOnKey"), "absent");

    const QXMarkupNode busy = TNQXRowMarkup::iconSlot("speaker", "connecting");
    ASSERT_EQ(busy.children.size(), 2u);
    // The image hides on the same key that gives the spinner its value, so the two take turns in
    // the slot.
    EXPECT_EQ(keyText(busy.children[0], "qxHideOnKey"), "\"connecting\"");
    EXPECT_EQ(keyText(busy.children[1], "nsClass"), "@class(TNQXSpinnerView)");
    EXPECT_EQ(keyText(busy.children[1], "qxValueKey"), "\"connecting\"");
    for (const QXMarkupNode* slot : {&idle, &busy}) {
        EXPECT_EQ(keyText(*slot, "qxDenyHitTest"), "2");
        EXPECT_EQ(keyText(*slot, "axIsIgnored"), "true");
        const MarkupDictionary image = painter(slot->children[0], "qxForePainter");
        EXPECT_EQ(QXMarkupPrinter::valueText(*image.find("nsClass")), "@class(TNQXTemplateImagePainter)");
        // The artwork is at 50 by default and at 100 in the keyWindow dictionary, so it is dimmed
        // while the window is not key.
        EXPECT_EQ(QXMarkupPrinter::valueText(*image.find("qxArtworkAlpha")), "50.0");
        EXPECT_EQ(QXMarkupPrinter::valueText(*markupDictionary(image, "keyWindow").find("qxArtworkAlpha")), "100.0");
    }
}

TEST(TNQXRowMarkup, TheStarsHiddenLayerIsTinyNeverZeroAndSpringsIn)
{
    const QXMarkupNode star = TNQXRowMarkup::makeFavoriteStarMarkup(
        QXMarkupColor::catalog("AccentColor"), "isFavorite", QXMarkupNode::drawView());
    ASSERT_EQ(star.children.size(), 2u);
    // Both layers follow isFavorite with opposite scales: on gives 1.0 and 0.001, off gives 0.001
    // and 1.0, so one is full size while the other all but vanishes. A scale of exactly zero would
    // have no inverse transform.
    const QXMarkupNode& filled = star.children[0];
    const QXMarkupNode& outline = star.children[1];
    EXPECT_EQ(keyText(filled, "qxScale"), "1.0");
    EXPECT_EQ(keyText(filled, "qxScaleOff"), "0.001");
    EXPECT_EQ(keyText(outline, "qxScale"), "0.001");
    EXPECT_EQ(keyText(outline, "qxScaleOff"), "1.0");
    for (const QXMarkupNode* layer : {&filled, &outline}) {
        EXPECT_EQ(keyText(*layer, "qxValueKey"), "\"isFavorite\"");
        EXPECT_EQ(keyText(*layer, "qxScaleValueDriven"), "true");
    }
    // A damping below 1 lets the filled star overshoot as it appears; at 1.0 it leaves without
    // bouncing. The outline has plain durations instead, equal to the 0.15 response of the filled
    // star's way out.
    EXPECT_EQ(keyText(filled, "qxAnimationResponse"), "0.35");
    EXPECT_EQ(keyText(filled, "qxAnimationDamping"), "0.45");
    EXPECT_EQ(keyText(filled, "qxScaleOffResponse"), "0.15");
    EXPECT_EQ(keyText(filled, "qxScaleOffDamping"), "1.0");
    EXPECT_EQ(keyText(outline, "qxScaleDuration"), "0.15");
    EXPECT_EQ(keyText(outline, "qxScaleOffDuration"), "0.15");
    EXPECT_EQ(keyText(star, "qxClipsToBounds"), "false");
}

TEST(TNQXRowMarkup, TheReadoutIsTheValueThenAPercentSign)
{
    // The calls are counted because the styling function must run once, on the percent sign; the
    // value view comes ready made.
    int styled = 0;
    const QXMarkupNode readout = TNQXRowMarkup::makeVolumeReadoutMarkup(QXMarkupNode::drawView(),
        QXMarkupColor::catalog("content"), [&](const QXMarkupNode& node) { ++styled; return node.attribute("styled", true); });
    EXPECT_EQ(styled, 1);
    EXPECT_EQ(readout.generatedNameStem, "hstack");
    EXPECT_EQ(keyText(readout, "qxFlex"),
        R"({"anchor": "right", "flow": "left", "gap": {"w": 1.0}, "hugx": true, "hugy": true, "stretch": {"x": 0, "y": 0}})");
    ASSERT_EQ(readout.children.size(), 2u);
    EXPECT_EQ(keyText(readout.children[0], "qxDenyHitTest"), "2");
    const QXMarkupNode& percent = readout.children[1];
    EXPECT_EQ(keyText(percent, "styled"), "true");
    EXPECT_EQ(keyText(percent, "qxForegroundStyleLocked"), "false") << "plain content follows the row's colour";
    // No styling function is passed here, so it is optional. The accent colour, unlike the content
    // one, locks the percent sign's colour, so the row's does not replace it.
    const QXMarkupNode tinted = TNQXRowMarkup::makeVolumeReadoutMarkup(QXMarkupNode::drawView(),
        QXMarkupColor::catalog("AccentColor"));
    EXPECT_EQ(keyText(tinted.children[1], "qxForegroundStyleLocked"), "true");
}

TEST(TNQXRowMarkup, TheFadeBindingIsTheRunningFadesDuration)
{
    FadingModel fading;
    EXPECT_EQ(TNQXRowMarkup::volumeFadeDuration(fading), 0) << "no fade running";
    // With the start at 3 the result is still 0.4: the fade's whole duration, not its end or the
    // time left.
    fading.fade = TNVolumeFade{.start = 3, .duration = 0.4};
    EXPECT_EQ(TNQXRowMarkup::volumeFadeDuration(fading), 0.4);
    // QXModelBase alone does not provide fades, so it gives the same 0 as a provider with none
    // running.
    QXModelBase plain;
    EXPECT_EQ(TNQXRowMarkup::volumeFadeDuration(plain), 0) << "a model that cannot fade";
    EXPECT_TRUE(TNQXRowMarkup::volumeFadeDurationBinding());
}

TEST(TNQXRowMarkup, TheResetActionWritesTrueCommitted)
{
    platform::testing::World world;
    widgettext::FixedAdvances advances;
    auto model = QXEditableTextFieldPreviewModel::create();
    // The key ties the view to editing on the model, and the name is what the search below finds
    // it by.
    QXMarkupNode button = QXMarkupNode::drawView().valueKey(Value("editing")).attribute("qxViewName", "reset");
    auto built = editablefield::build({button}, model, {100, 30});
    ASSERT_TRUE(built.root);
    auto reset = vlSubviewWithName(*built.root, "reset");
    ASSERT_TRUE(reset);
    TNQXRowMarkup::readoutResetAction(reset);
    // Any write still queued is let through before the model is read.
    world.runUntilIdle();
    EXPECT_TRUE(model->editing());
    TNQXRowMarkup::readoutResetAction(platform::appkit::View::create());  // a view without a binding: nothing to write
}
