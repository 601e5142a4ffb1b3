// TNQXRowControlMarkup: the title, chevron, readout, star, boost, icon, name and pixel-centering builders.
#include "TNQXRowControlMarkup.h"

#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "TNQXBoostToggleFace.h"
#include "TNQXCountingLabelView.h"
#include "TNQXImageMarkup.h"
#include "TNQXRowMarkup.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNQXSliderMarkup.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;
using platform::graphics::kFontWeightRegular;

namespace {

// Assembles the popover's small controls as markup nodes, which are values: each step returns a
// changed copy, so a result that isn't assigned back is lost. Controls made of several parts are
// stacked in a centred zstack from back to front, and the parts that should not take the mouse are
// marked so that clicks reach the control beneath. State arrives through model keys written into
// the nodes. The volume readout also carries a computed binding that picks style names, and these
// must match the style entries written into its painter.
constexpr int64_t kDenyHitTestWithSubtree = 2;
// The product's name, split where the title's bold part ends.
constexpr std::string_view kTitleBoldPart = "Ton";
constexpr std::string_view kTitleRegularPart = "ara";

// Covers the node together with its subtree, so a wrapped label or stacked layer doesn't take the
// click either.
QXMarkupNode denyHitTest(const QXMarkupNode& node)
{
    return node.attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree));
}

QXMarkupNode centred(std::vector<QXMarkupNode> layers)
{
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return layers; });
}

// Returns a copy, empty when the key is missing or holds something other than a dictionary.
// Callers can therefore add entries without checking, but must write the result back under the
// key.
MarkupDictionary dictionaryAt(const MarkupDictionary& dictionary, std::string_view key)
{
    const Value* value = dictionary.find(key);
    return value && value->dictionary() ? *value->dictionary() : MarkupDictionary {};
}

QXMarkupNode withDisableKey(const QXMarkupNode& node, const std::optional<std::string>& disableKey)
{
    return disableKey ? node.attribute("qxDisableOnKey", Value(*disableKey)) : node;
}

// Turns a quarter while the bound value is true, on the chevron's spring.
QXMarkupNode rotatingWith(const QXMarkupNode& node, const std::string& rotationKey)
{
    // This replaces the node's value key with the rotation key, so a node that needs its own value
    // key for something else can't be rotated directly.
    return TNQXSliderMarkup::rotationDegrees(node, 90)
        .valueKey(Value(rotationKey))
        .attribute("qxRotationValueDriven", true)
        .attribute("qxAnimationResponse", markupCGFloat(0.3))
        .attribute("qxAnimationDamping", markupCGFloat(0.6));
}

QXMarkupPainter chevronPainter()
{
    // The insets of 4 on each side leave a 16 × 16 area for the image in a chevron of the default
    // size 24.
    return QXMarkupPainter()
        .custom(QXClass("QXImagePainter"))
        .tintColor(QXMarkupColor::catalog("content"))
        .setting(Value(MarkupDictionary {{"l", markupCGFloat(4)}, {"t", markupCGFloat(4)},
                     {"r", markupCGFloat(4)}, {"b", markupCGFloat(4)}}),
            "qxEdgeInsets")
        .alignment(0.5, 0.5)
        .image("chevron");
}

// Shared by the digits and the percent sign, so that both have the same font, size and vertical
// alignment.
QXMarkupNode readoutText(const std::string& text, const QXMarkupColor& color, QXMarkupHAlign alignment)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(text), color, alignment, QXMarkupVAlign::Centre, 4,
        std::nullopt, 11, kFontWeightRegular);
}

} // namespace

QXMarkupNode TNQXRowControlMarkup::makePopoverTitleMarkup()
{
    // The inline tag around the first part carries its own style, so the text reads as one word,
    // "Ton" in bold followed by "ara" in the regular weight.
    const std::string text = std::string(R"(<boldWeight:{"qxFontWeight":"bold"}>)")
        + std::string(kTitleBoldPart) + "</boldWeight>" + std::string(kTitleRegularPart);
    QXMarkupNode label = QXMarkupLabel::label(text).inlineMarkup();
    // The label's existing painter is copied and just its font size changed; a new dictionary
    // would drop the settings the label already put there.
    MarkupDictionary fore = dictionaryAt(label.attributes, "qxForePainter");
    fore.set(Value("qxFontSize"), markupCGFloat(15));
    label = label.attribute("qxForePainter", Value(fore)).attribute("axIsIgnored", true);
    // The value key goes on the wrapper, not on the label, because the model value moves the title
    // and doesn't replace its text.
    return label.wrapped(QXClass("TNQXMainPopoverTitleOffsetView"), "mainPopoverTitleOffset", {})
        .valueKey(Value("titleOffsetX"));
}

QXMarkupNode TNQXRowControlMarkup::makeDisclosureChevronMarkup(const Chevron& chevron)
{
    // Without a rotation key the chevron turns with the value it toggles.
    const std::string rotationKey = chevron.rotationKey.value_or(chevron.toggleKey);
    const double size = chevron.size;
    QXMarkupNode button = QXMarkupNode::valueToggleButton(chevron.toggleKey);
    button = accessibilityDisclosureTriangle(button, chevron.accessibilityTitle);
    button = button.attribute(
        "qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes));
    QXMarkupNode result;
    // The keys are compared, not whether one was given: toggleKey "expanded" with rotationKey
    // "expanded" also takes this path. One node can then do both jobs, since clicking and turning
    // share a value key.
    if (rotationKey == chevron.toggleKey) {
        button = button.attribute("qxForePainter", QXMarkupPainter::make(chevronPainter().attributes))
                     .size(size, size);
        result = rotatingWith(withDisableKey(button, chevron.disableKey), rotationKey);
    } else {
        // With two different keys the button keeps the toggle key and draws just its background,
        // while a separate view on top holds the rotation key and draws the chevron.
        button = button.attribute("qxForePainter", QXMarkupButtonFaces::emptyPainter()).size(size, size);
        QXMarkupNode turning
            = QXMarkupNode::view()
                  .attribute("qxForePainter", QXMarkupPainter::make(chevronPainter().attributes))
                  .size(size, size);
        // Clicks go through the turning chevron to the button under it.
        turning = denyHitTest(rotatingWith(turning, rotationKey));
        // The disable key goes to the button alone, as the chevron above it takes no clicks
        // anyway.
        result = centred({withDisableKey(button, chevron.disableKey), turning}).size(size, size);
    }
    if (!chevron.badgeKey)
        return result;
    // The size is set again because the control inside is now stretched to fill this stack and no
    // longer determines its size.
    return centred(withEffectsBadge(result, *chevron.badgeKey))
        .size(size, size)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore);
}

QXMarkupNode TNQXRowControlMarkup::accessibilityDisclosureTriangle(
    const QXMarkupNode& node, const std::optional<std::string>& title)
{
    // Without a title the role is left out as well, so the node keeps whatever accessibility it
    // had.
    if (!title)
        return node;
    const std::string role = platform::appkit::kAccessibilityDisclosureTriangleRole;
    const std::string description = platform::appkit::accessibilityRoleDescriptionForRole(role);
    // The system's role description is preferred; the English text stands in when it comes back
    // empty.
    return node.accessibilityRole(role)
        .attribute("axRoleDescription", Value(description.empty() ? "disclosure triangle" : description))
        .accessibilityTitle(*title);
}

std::vector<QXMarkupNode> TNQXRowControlMarkup::stretchedPair(const QXMarkupNode& first, const QXMarkupNode& second)
{
    return {first.stretch(QXMarkupAxis::both), second.stretch(QXMarkupAxis::both)};
}

std::vector<QXMarkupNode> TNQXRowControlMarkup::withEffectsBadge(const QXMarkupNode& node, const std::string& shownOnKey)
{
    QXMarkupNode badge = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return effectsBadge(); });
    // In a 24 × 24 control the centre moves from (12, 12) to (20, 5), so the badge covers x from
    // 12 to 28 and y from 0 to 10. It runs 4 past the right edge and just touches the top.
    badge = badge.size(16, 10).flexAnchor(QXMarkupAnchor::Center).flexOffset(8, -7).showOnKey(shownOnKey);
    // The badge takes no clicks and says nothing: the control under it does both.
    return {node.stretch(QXMarkupAxis::both), denyHitTest(badge).attribute("axIsIgnored", true)};
}

std::vector<QXMarkupNode> TNQXRowControlMarkup::effectsBadge()
{
    // Takes a catalog colour name, so the two plates differ in nothing but their fill.
    auto plate = [](const char* color) {
        return QXMarkupNode::view()
            .attribute("qxBackPainter",
                QXMarkupPainter::make(
                    QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog(color)).cornerRadius(3).attributes))
            .stretch(QXMarkupAxis::both);
    };
    QXMarkupNode text = QXMarkupLabel::textStyle(QXMarkupLabel::label("FX"), QXMarkupColor::catalog("windowBackground"),
        QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4, std::nullopt, 8, platform::graphics::kFontWeightBold);
    text = denyHitTest(text).attribute("axIsIgnored", true).stretch(QXMarkupAxis::both);
    // The order is the stacking order: the text must come last or the plates would cover it.
    return {plate("windowBackground"), plate("AccentColor"), text};
}

std::vector<std::string> TNQXRowControlMarkup::volumeReadoutStyles(
    const QXModelBase& model, const std::string& stylingKey, bool boost)
{
    // The two style names passed here are the keys under which volumeReadoutStyling stores the
    // looks. Renaming one in a single place would leave the style without effect.
    return keyedEntryReadoutStyles(model, stylingKey, "keyedEntry", boost, "volumeBoost");
}

QXMarkupNode TNQXRowControlMarkup::volumeReadoutStyling(
    const QXMarkupNode& text, std::string_view stylingKey, bool boost)
{
    QXMarkupNode node = text;
    // Needs the painter that the text style set, so this must run after it. Without a painter
    // dictionary the looks are skipped, but the binding is still attached.
    if (const Value* current = text.attributes.find("qxForePainter"); current && current->dictionary()) {
        MarkupDictionary fore = *current->dictionary();
        // Existing entries of the style are kept, and italic is added to them.
        MarkupDictionary typing = dictionaryAt(fore, "keyedEntry");
        typing.set(Value("qxFontItalic"), Value(true));
        fore.set(Value("keyedEntry"), Value(typing));
        // The styles can apply together: with boost on, a typed 150 is both italic and red.
        if (boost) {
            MarkupDictionary boosted = dictionaryAt(fore, "volumeBoost");
            boosted.set(Value("qxFontColor"), Value(QXMarkupColor::catalog("systemRed").info()));
            fore.set(Value("volumeBoost"), Value(boosted));
        }
        node = node.attribute("qxForePainter", Value(fore));
    }
    // The key is copied into a string because the binding is evaluated long after this call, when
    // the view passed in may no longer point at valid text.
    auto styles = std::make_shared<QXModelBaseTextListBinding>(
        "QXComputedBinding", [key = std::string(stylingKey), boost](QXModelBase& model) {
            return volumeReadoutStyles(model, key, boost);
        });
    return node.attribute("qxStylesKeyPath", Value(styles));
}

QXMarkupNode TNQXRowControlMarkup::makeVolumeReadoutMarkup(std::string_view readoutKey,
    const std::optional<std::string>& resetKey, std::string_view stylingKey, const QXMarkupColor& color)
{
    // While a number is typed the digits show it at once instead of counting to it.
    QXMarkupNode number = TNQXCountingLabelView::countingLabel(
        readoutText("", color, QXMarkupHAlign::Trailing).valueKey(Value(readoutKey)), std::nullopt,
        {"keyedEntry"}, QXMarkupNode::infoValue(Value(TNQXRowMarkup::volumeFadeDurationBinding())));
    number = volumeReadoutStyling(number, stylingKey, true).size(24, 15).attribute("axIsIgnored", true);
    // Styled with the same key and flag as the number, so the sign turns italic or red together
    // with the digits.
    QXMarkupNode percent
        = volumeReadoutStyling(readoutText("%", color, QXMarkupHAlign::Leading), stylingKey, true);
    percent = denyHitTest(percent.size(10, 15)).attribute("axIsIgnored", true);
    // The number is aligned to its trailing edge and the sign to its leading edge, so they stay
    // side by side for short numbers too. Together they take 24 + 10 = 34 of the readout's 35.
    const QXMarkupNode digits
        = QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {number, percent})
              .hug(QXMarkupAxis::both)
              .flexAnchor(QXMarkupAnchor::Right);
    QXMarkupNode readout = centred({digits}).size(35, 15).flexOffset(0, -0.5).attribute("axIsIgnored", true);
    // Without a reset key the readout is a plain display with no button around it.
    if (!resetKey)
        return readout;
    // The readout gives up its clicks so that the button wrapped around it receives the double
    // click.
    QXMarkupNode button
        = denyHitTest(readout).wrapped(QXClass("QXBuilderActionButtonView"), "volumeReadoutReset", {});
    // The button is bound to the reset key, not the volume, and both painters are empty so that
    // the readout inside is what shows.
    button = button.valueKey(Value(*resetKey))
                 .attribute("qxBackPainter", QXMarkupButtonFaces::emptyPainter())
                 .attribute("qxForePainter", QXMarkupButtonFaces::emptyPainter())
                 .onDoubleClick(TNQXRowMarkup::readoutResetAction)
                 .attribute("qxOperateOnMouseDown", true)
                 .attribute("qxDisableOnNil", false);
    // Reset is a mouse shortcut here: the button is left out of the tab order and of
    // accessibility.
    return button.tabStop(false).attribute("axIsIgnored", true);
}

QXMarkupNode TNQXRowControlMarkup::makeFavoriteButtonMarkup(
    std::string_view valueKey, const QXMarkupColor& onColor, const std::optional<QXMarkupColor>& offColor)
{
    QXMarkupNode off = TNQXRowMarkup::makeFavoriteImageMarkup(
        offColor.value_or(QXMarkupColor::catalog("rowControlFill", 50)));
    // The card style belongs to the default fill; a colour given by the caller is used as it is.
    if (!offColor)
        off = TNQXSliderMarkup::rowControlCardPainter(off, QXPainterSlot::Fore);
    // The star and the button around it share one value key, so the picture follows the state that
    // a click toggles.
    const QXMarkupNode star = TNQXRowMarkup::makeFavoriteStarMarkup(onColor, valueKey, off);
    return TNQXImageMarkup::makeToggleButtonMarkup(valueKey, star)
        .attribute("axIsIgnored", false)
        .size(22, 22)
        .attribute("qxClipsToBounds", false);
}

QXMarkupNode TNQXRowControlMarkup::makeBoostToggleMarkup(std::string_view valueKey)
{
    // The key is passed twice, to the face and to the button, and both must get the same one or
    // the face would show another value than the click changes.
    return TNQXImageMarkup::makeToggleButtonMarkup(
        valueKey, TNQXBoostToggleFace::makeBoostToggleFace(valueKey))
        .attribute("qxUseOnStyle", true)
        .size(24, 24);
}

QXMarkupNode TNQXRowControlMarkup::makeSourceIconMarkup(std::string_view iconKey)
{
    // A 30-wide image centred in the 25-wide cell runs from -2.5 to 27.5. Moving the cell right by
    // 2.5 puts it at 0 to 30, flush with the leading edge and 5 past the trailing one, which is
    // why clipping is off.
    return centred({TNQXRowMarkup::makeIconCellContent(iconKey)})
        .size(25, 28)
        .flexOffset(2.5, 0)
        .attribute("qxClipsToBounds", false);
}

QXMarkupNode TNQXRowControlMarkup::makeSourceNameLabelMarkup(std::string_view nameKey)
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value(nameKey)),
        QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt,
        13, kFontWeightRegular);
    // The name can grow beyond its 120 to use spare row width, and clicks on it pass through to
    // what lies below.
    return denyHitTest(label.grow(1).size(120, 28)).attribute("axIsIgnored", true);
}

QXMarkupNode TNQXRowControlMarkup::makePixelCenteredMarkup(bool favoursBottom, const QXMarkupNode& content)
{
    QXMarkupNode wrapper = content.wrapped(QXClass("TNQXPixelCenteringView"), "pixelCentered",
        MarkupDictionary {{"tnPixelCenterFavorsBottom", Value(favoursBottom)}});
    MarkupDictionary flex = wrapper.flex();
    // A fixed size on the wrapper would hold it there whatever its content does, so it is
    // exchanged for hugging. The axes are handled separately: with sizex set and no sizey, hugx
    // becomes true and y stays as it was.
    for (const char* axis : {"x", "y"}) {
        const std::string size = std::string("size") + axis;
        if (!flex.contains(std::string_view(size)))
            continue;
        flex.remove(Value(size));
        flex.set(Value(std::string("hug") + axis), Value(true));
    }
    return wrapper.withFlex(std::move(flex));
}
