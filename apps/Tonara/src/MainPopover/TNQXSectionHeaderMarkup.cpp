// TNQXSectionHeaderMarkup: the header band, the column titles, the preset summary and the Excluded note.
#include "TNQXSectionHeaderMarkup.h"

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupSymbolOptions.h"
#include "QXTransition.h"
#include "TNQXImageMarkup.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSectionTexts.h"

#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;
using namespace platform::graphics;

namespace {

// Puts together the section header rows, the preset summary and the Excluded note from the shared
// control and modifier builders. A TNQXSectionHeader carries the model keys and titles of one
// section, and the row builder turns it into a header row plus, when the section has a column
// title, a layer of column titles to lie over it. Texts that depend on the model are computed
// bindings evaluated later, so their closures own copies of the keys they need. The collapsed
// summary and the column titles react to the section's state in opposite ways, one hidden and the
// other shown.
constexpr int64_t kDenyHitTestWithSubtree = 2;
constexpr double kBandHeight = 40;
// The summary grows with its text up to this width, then is cut at the tail.
constexpr double kSummaryMaxWidth = 200;

QXMarkupNode denyHitTest(const QXMarkupNode& node)
{
    return node.attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree));
}

// Fades in and out where it stands.
QXTransition fadeInPlace()
{
    QXTransition transition;
    transition.insertion.opacity = true;
    transition.insertion.scale = 0;
    // Copied after the insertion is filled in, so leaving mirrors entering; later changes to the
    // insertion would not carry over.
    transition.removal = transition.insertion;
    return transition;
}

// The function is kept and called with the row's model at run time, so it must not hold references
// to a builder's locals or parameters.
std::shared_ptr<QXModelBaseTextBinding> textBinding(std::function<std::string(QXModelBase&)> text)
{
    return std::make_shared<QXModelBaseTextBinding>("QXComputedBinding", std::move(text));
}

QXMarkupNode textLabel(QXMarkupNode label, std::string_view color, uint64_t lineBreakMode, double size,
    double weight, QXMarkupVAlign vAlign = QXMarkupVAlign::Centre)
{
    return QXMarkupLabel::textStyle(label, QXMarkupColor::catalog(std::string(color)),
        QXMarkupHAlign::Leading, vAlign, lineBreakMode, std::nullopt, size, weight);
}

QXMarkupNode collapsedSummary(const TNQXSectionHeader& section)
{
    auto summary = textBinding(
        [expandedKey = section.expandedKey, projection = section.projectionKeyPath](QXModelBase& model) {
            return TNQXSectionTexts::collapsedSectionSummary(model, expandedKey, projection);
        });
    QXMarkupNode label = textLabel(
        QXMarkupLabel::label("").valueKey(Value(summary)), "secondaryContent", 4, 11, kFontWeightRegular);
    label = label.size(std::nullopt, 24).fitContent(true, false);
    // These entries must be set after fitContent, because hugx is switched off again here to let
    // the width limit and the stretch decide.
    MarkupDictionary flex = label.flex();
    flex.set(Value("maxx"), markupCGFloat(kSummaryMaxWidth));
    flex.set(Value("hugx"), Value(false));
    // The stretch entry is read first and written back with x changed, so a stretch along y would
    // survive.
    MarkupDictionary stretch = markupDictionary(flex, "stretch");
    stretch.set(Value("x"), markupInteger(1));
    flex.set(Value("stretch"), Value(stretch));
    label = label.withFlex(std::move(flex)).attribute("axIsIgnored", true);
    // Hidden while the section is expanded, when its rows are visible and the column titles take
    // this space.
    return denyHitTest(label).transition(fadeInPlace()).hideOnKey(section.expandedKey);
}

} // namespace

TNQXSectionHeader TNQXSectionHeader::system()
{
    // The fields are filled by position and are mostly strings, so two swapped values would still
    // compile. The expanded key appears twice because it also decides when the column titles show.
    return {"systemExpanded", "systemSources", "System", "Device", "systemExpanded"};
}

TNQXSectionHeader TNQXSectionHeader::applications()
{
    return {"applicationsExpanded", "applicationSources", "Applications", "Redirect Audio To",
        "applicationsExpanded"};
}

TNQXSectionHeader TNQXSectionHeader::excluded()
{
    // Without a column title the show key is never read, so it can stay empty.
    return {"excludedExpanded", "excludedSources", "Excluded", std::nullopt, ""};
}

std::string TNQXSectionHeaderMarkup::sectionAccessibilityTitle(const std::string& title)
{
    std::string singular = title;
    // "Applications" becomes "Application Sources", while "System" becomes "System Sources". A
    // single lowercase s is removed, and an empty title never reaches pop_back.
    if (singular.ends_with('s'))
        singular.pop_back();
    return singular + " Sources";
}

std::vector<QXMarkupNode> TNQXSectionHeaderMarkup::makeSectionHeaderItemsMarkup(
    const TNQXSectionHeader& section)
{
    // No rotation key is given, so the chevron turns with the expanded key and stays a single
    // button.
    QXMarkupNode chevron
        = TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = section.expandedKey,
            .size = 24,
            .accessibilityTitle = sectionAccessibilityTitle(section.title)});
    // Computed at run time because the wording depends on whether the section is expanded at that
    // moment.
    auto toolTip
        = textBinding([expandedKey = section.expandedKey, title = section.title](QXModelBase& model) {
              return TNQXSectionTexts::sectionToggleToolTip(model, expandedKey, title);
          });
    chevron = chevron.attribute("qxToolTipKeyPath", Value(toolTip));
    QXMarkupNode title = textLabel(QXMarkupLabel::label(section.title), "content", 4, 13, kFontWeightBold);
    title = denyHitTest(title.size(100, 24));
    // Takes the width left over in the row, which keeps the other three items together at the
    // leading side.
    QXMarkupNode spacer {QXMarkupNode::infoAttributes({}), {}, "spacer"};
    spacer.attributes.set(Value("nsClass"), Value(QXClass("TNQXFlexSpacerView")));
    spacer = spacer.grow(1);
    return {chevron, title, collapsedSummary(section), spacer};
}

QXMarkupNode TNQXSectionHeaderMarkup::makeColumnTitlesMarkup(
    const std::string& columnTitle, const std::string& showKey)
{
    using TNQXPopoverModifiers::makeColumnCaptionMarkup;
    // Empty but needed: the layout view assigns columns by position, so without it the device
    // caption would land in the alert column and the last caption would be missing.
    QXMarkupNode gap = QXMarkupLabel::label("").size(15, 10).attribute("axIsIgnored", true);
    // The widths are those of the fully expanded grid, where the device column is 136 + 54 = 190.
    // The layout view sets the actual frames for the current width.
    QXMarkupNode titles {QXMarkupNode::infoAttributes({}),
        {makeColumnCaptionMarkup("Volume", 178), makeColumnCaptionMarkup("Boost", 24), gap,
            makeColumnCaptionMarkup(columnTitle, 190), makeColumnCaptionMarkup("FX", 24)},
        "columnTitles"};
    titles.attributes.set(Value("nsClass"), Value(QXClass("TNQXColumnTitlesLayoutView")));
    titles = titles.customLayout(true).size(std::nullopt, kBandHeight).stretch(QXMarkupAxis::x);
    // The titles lie over the whole header row, so they must let clicks through to the chevron and
    // title beneath.
    titles = denyHitTest(titles).attribute("qxClipsToBounds", false);
    return titles.transition(fadeInPlace()).showOnKey(showKey);
}

std::vector<QXMarkupNode> TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(
    const TNQXSectionHeader& section)
{
    QXMarkupNode row = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x",
        {}, makeSectionHeaderItemsMarkup(section));
    MarkupDictionary flex = row.flex();
    // 8 above and 8 below leave 24 of the band's 40, the height of the chevron, title and summary.
    QXMarkupNode::insets(flex, 10, 8, 8, 8);
    row = row.withFlex(std::move(flex)).size(std::nullopt, kBandHeight).stretch(QXMarkupAxis::both);
    std::vector<QXMarkupNode> nodes {row.accessibilityElement(QXMarkupAccessibilityChildren::Ignore)};
    // The Excluded section has no column title and yields the row alone; the other two yield two
    // nodes for the caller to stack, with the titles on top.
    if (section.columnTitle)
        nodes.push_back(makeColumnTitlesMarkup(*section.columnTitle, section.showKey));
    return nodes;
}

std::vector<QXMarkupNode> TNQXSectionHeaderMarkup::makePresetIconMarkup(bool inPopover)
{
    // Installed here because the disclosure wrapper below is built directly. In the popover the
    // width wrapper is not enabled and returns before it would install the runtime.
    installMarkupModifierRuntime();
    QXMarkupNode icon = TNQXImageMarkup::makeTemplateImageMarkup("presetIconImage",
        QXMarkupColor::catalog("content"), false, TNQXImageMarkup::kTemplateImagePainter, 1);
    icon = denyHitTest(icon.size(22, 18));
    icon = icon.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {})
               .showOnKey("presetIconVisible")
               .attribute("axIsIgnored", true);
    // Wrapped outside the disclosure, so outside the popover the icon needs both a visible preset
    // icon and the expanded width.
    icon = TNQXPopoverModifiers::makeWidthProgressMarkup(icon, !inPopover, false);

    QXMarkupNode bullet = QXMarkupNode::symbol("list.bullet",
        {.color = QXMarkupColor::catalog("content"),
            .size = 16,
            .weightIndex = double(QXMarkupFont::nearestWeight(kFontWeightRegular))});
    // Same 22 × 18 as the icon, so swapping one for the other doesn't shift the summary beside
    // them.
    bullet = bullet.size(22, 18).attribute("axIsIgnored", true);
    // No icon: the bullet in both widths; an icon: the bullet stands in for it only in the compact width.
    QXMarkupNode conditional = bullet.ifActive("presetIconVisible").attribute("qxHidden", inPopover);
    return {icon, conditional};
}

std::vector<QXMarkupNode> TNQXSectionHeaderMarkup::makePresetSummaryMarkup(bool inPopover)
{
    QXMarkupNode icons
        = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return makePresetIconMarkup(inPopover); });
    QXMarkupNode summary = textLabel(
        QXMarkupLabel::label("").valueKey(Value("presetSummary")), "content", 4, 13, kFontWeightRegular);
    summary = denyHitTest(summary.stretch(QXMarkupAxis::y).fitContent(true, false))
                  .attribute("axIsIgnored", true);
    // In the popover the summary shows at both widths; elsewhere it is limited to the expanded
    // width and eased in, unlike the icon, which has no easing.
    if (inPopover)
        summary = summary.attribute("qxWantsLayer", true);
    else
        summary = TNQXPopoverModifiers::makeWidthProgressMarkup(summary, true, true);
    return {icons, summary};
}

std::vector<QXMarkupNode> TNQXSectionHeaderMarkup::makeExcludedNoteContentMarkup()
{
    // The closure ignores the model, as the note's text doesn't depend on a row. The same binding
    // later supplies the accessibility title, so the spoken and the visible text stay the same.
    auto note = textBinding([](QXModelBase&) { return TNQXSectionTexts::excludedNoteText(); });
    QXMarkupNode text = QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value(note)),
        QXMarkupColor::catalog("secondaryContent"), QXMarkupHAlign::Leading, QXMarkupVAlign::Top, 0,
        QXMarkupEdgeInsets {.top = 1, .left = 28, .bottom = -1, .right = 0}, 11, kFontWeightRegular);
    text = text.size(std::nullopt, 30)
               .grow(1)
               .attribute("axTitleKeyPath", Value(note))
               .attribute("axIsIgnored", false);

    auto open = QXBuilderAction::initWithBlock([] { TNQXSectionTexts::openExcludedApplicationsSettings(); });
    QXMarkupNode link = QXMarkupNode::textButton("Open Settings\u2026", true, std::move(open));
    link = link.size(127, 24);
    // This painter is built from nothing instead of extending the button's own, so whatever the
    // text should look like must be listed here.
    MarkupDictionary fore {{"nsClass", Value(QXClass("QXStringPainter"))},
        {"qxFontColor", Value(QXMarkupColor::catalog("content").info())}, {"qxFontSize", markupCGFloat(13)},
        {"qxFontWeight", Value(QXMarkupFont::weightNames()[QXMarkupFont::nearestWeight(kFontWeightRegular)])},
        {"qxHAlign", markupCGFloat(0.5)}, {"qxVAlign", markupCGFloat(0.5)},
        {"qxLineBreakMode", markupUnsigned(4)}};
    // The accessibility title leaves out the ellipsis that the visible title ends with.
    link = link.attribute("qxForePainter", Value(fore)).attribute("axTitle", Value("Open Settings"));
    return {text, link.attribute("axIsIgnored", false)};
}
