// TNQXSourceOptionsPopoverMarkup: the options popover's sections, its toggle and its actions.
#include "TNQXSourceOptionsPopoverMarkup.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Event.h"
#include "platform/CoreGraphics/FontWeights.h"

#include "platform/Foundation/Check.h"

#include "MenuGroup.h"
#include "QXBuilderAction.h"
#include "MenuItem.h"
#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXHotkeyRecorderView.h"
#include "QXInfo.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "QXPopoverStyle.h"
#include "QXSelection.h"
#include "SourceRowFaces.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource.h"
#include "TNQXKeyGlyphRow.h"
#include "TNQXLabelledRowMarkup.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXSourceRowControls.h"
#include "TNSourceOptionTexts.h"

using platform::foundation::Value;

namespace {

constexpr uint64_t kTruncateTail = 4;
// The shortcut glyphs at a row's trailing edge.
constexpr double kKeyGlyphRowWidth = 55;
// The options button: only the gear in the compact row layout, the gear and the word in the wide one.
constexpr double kOptionsButtonCompactWidth = 48;
constexpr double kOptionsButtonExpandedWidth = 100;
constexpr double kOptionsWordExpandedWidth = 50;
constexpr double kOptionsButtonHeight = 24;
constexpr uint64_t kWrapWords = 0;

MarkupDictionary gap(const char* axis, double amount)
{
    // The single key names the direction of the gap: row passes "w" and column passes "h".
    return MarkupDictionary {{axis, markupCGFloat(amount)}};
}

QXMarkupNode row(double spacing, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", gap("w", spacing), "x", {}, QXMarkupNode::alignEach(std::move(children), "y", 0));
}

QXMarkupNode column(double spacing, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("vstack", "top", gap("h", spacing), "y", {}, QXMarkupNode::alignEach(std::move(children), "x", -1));
}

QXMarkupNode withInsets(const QXMarkupNode& node, double leading, double top, double trailing, double bottom)
{
    // Starts from the node's present layout, so its other flex values stay and only the insets
    // change. The order is leading, top, trailing, bottom, which is easy to mix up in a call with
    // four bare numbers.
    MarkupDictionary layout = node.flex();
    QXMarkupNode::insets(layout, leading, top, trailing, bottom);
    return node.withFlex(std::move(layout));
}

QXMarkupNode text(const std::string& words, double weight, QXMarkupHAlign alignment)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(words), QXMarkupColor::catalog("content"), alignment, QXMarkupVAlign::Centre,
        kTruncateTail, std::nullopt, 13, weight);
}

QXMarkupText sourceText(const char* label, std::string (*compute)(const TNModelSource&))
{
    // For text that depends on the source itself. The function pointer is captured by value, so
    // the binding does not depend on this call's arguments staying alive, and the words are
    // computed from whichever source it is given.
    return QXMarkupText::bound(std::make_shared<TNModelSourceTextBinding>(label, [compute](TNModelSource& source) { return compute(source); }));
}

QXMarkupText rowText(const char* label, std::string (*compute)(const std::shared_ptr<QXModelBase>&))
{
    // The counterpart of sourceText for rows whose model need not be a TNModelSource, such as
    // those of the shortcuts list. It hands the function a shared pointer, so the model must be
    // owned by one.
    return QXMarkupText::bound(std::make_shared<QXModelBaseTextBinding>(
        label, [compute](QXModelBase& model) { return compute(model.shared_from_this()); }));
}

QXMarkupNode divider()
{
    QXMarkupColor colour = QXMarkupColor::catalog("content", 18);
    colour.alphaScalesTemplate = false;
    // The negative side insets let the line run past the column's edges, further than the 10
    // points of inset that the root puts around its content.
    return withInsets(QXMarkupNode::backgroundColor(colour, 1).stretch(QXMarkupAxis::x), -20, 0, -20, 0);
}

// The popover's content, compiled once and registered by name: inside a row's markup it would nest too deep.
const char* popoverContentName()
{
    // The static's initializer runs on the first call only, so the markup is compiled and
    // registered once, before any toggle can carry the name. The returned pointer is to a string
    // literal and stays valid for the life of the process.
    static const char* const name = [] {
        constexpr const char* kName = "TNQXSourceOptionsPopover";
        MarkupDictionary entry;
        entry.set(Value(kName), Value(QXMarkupNode::singleRoot(TNQXSourceOptionsPopoverMarkup::markup()).compileInfo()));
        const auto merged = QXInfo::mergeInfoDictionary(Value(std::move(entry)));
        // A refused entry fails here, at registration, and not later when a popover looks for its
        // content by name.
        platform::check(merged.ok(), "the source options popover's markup is refused by the registry");
        return kName;
    }();
    return name;
}

std::shared_ptr<TNModelSource> sourceOf(const std::shared_ptr<platform::appkit::View>& view)
{
    return TNQXSourceRowControls::rowSource(view);
}

QXMarkupNode menuBarOption()
{
    // The words come from the value key, so they follow the model. The width is fixed at 260 and
    // the height left open, which gives a long label room to wrap on to more lines.
    QXMarkupNode option = makeCustomLabelSwitchMarkup("menuBar", QXMarkupColor::catalog("AccentColor"), [] {
        return QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value("sourceOptionsMenuBarLabel")),
            QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, kWrapWords, std::nullopt, 13,
            platform::graphics::kFontWeightRegular)
            .size(260, std::nullopt);
    });
    option = withInsets(option.fitContent(true, true), 0, 0, 20, 0)
                 .toolTip(sourceText("menuBarToolTip", menuBarToolTip))
                 .attribute("axTitleKeyPath", Value("sourceOptionsMenuBarTitle"));
    // The wrapper carries the condition, so the option is disclosed only for a source whose
    // canShowInMenuBar is true.
    return option.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey("canShowInMenuBar");
}

// Builds two forms of one setting, a switch and a pop-up menu. Both stay in the markup and hang on
// the same key, "meterUsesToggle": one is shown when it is true and the other is hidden, so one of
// them is on view at a time.
QXMarkupNode meterOption()
{
    // The row speaks for its parts: the children are ignored by accessibility and the row carries
    // the title, so the switch and its label are not met as separate elements.
    QXMarkupNode toggle = row(0, {makeLabelledSwitchMarkup("meteringEnabledForOptions", QXMarkupColor::catalog("AccentColor"), "Meters")})
                              .size(std::nullopt, 20)
                              .stretch(QXMarkupAxis::x)
                              .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
                              .accessibilityTitle("Meters")
                              .toolTip(sourceText("meterToolTip", meterToolTip))
                              .fitContent(true, true);
    toggle = toggle.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey("meterUsesToggle");
    QXMarkupNode face = QXMarkupNode::popupButtonLabel("Meters", std::string("meterStrategySummary"), true, true,
        QXMarkupFont::regular13(), QXMarkupPainter::rowControlBackground())
                            .size(100, 24);
    // The menu is made by a closure that looks up the enclosing source when it runs, so the markup
    // holds no source of its own. With no source found, meterStrategyMenu returns an empty menu.
    // The cast is there because the pop-up wants a mutable item.
    QXMarkupNode popup = face.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr, []() -> std::shared_ptr<MenuItemConvertible> {
                                 return std::const_pointer_cast<MenuView>(
                                     TNQXSourceOptionsPopoverMarkup::meterStrategyMenu(enclosingModelOfType<TNModelSource>()));
                             })
                             .accessibilityTitle("Meters")
                             .attribute("axValueKeyPath", Value("meterStrategySummary"));
    // The label takes 46 points and the gap 8, so the pop-up of 100 points begins 54 points in.
    QXMarkupNode labelled = makeLabelMarkup(
        {.title = "Meters:", .width = 46, .height = 20, .gap = 8, .alignment = TNQXLabelAlignment::centre}, popup)
                                .size(std::nullopt, 24)
                                .stretch(QXMarkupAxis::x);
    return column(0, {toggle, disclosureHideOnKey(labelled, "meterUsesToggle")});
}

QXMarkupNode shortcutRow()
{
    // The fixed words are only the starting text; the value key puts each row's own title in their
    // place. The title is left out of the tab order and of accessibility, so that focus goes to
    // the recorder, which carries its own spoken label.
    QXMarkupNode title = text("Shortcut:", platform::graphics::kFontWeightRegular, QXMarkupHAlign::Trailing)
                             .valueKey(Value(*rowText("sourceHotkeyTitle", sourceHotkeyTitle).binding()))
                             .size(100, 24)
                             .tabStop(false)
                             .attribute("axIsIgnored", Value(true));
    QXMarkupNode recorder = QXHotkeyRecorderView::markup(false, std::string("hotkey"), std::nullopt)
                                .size(160, 20)
                                .attribute("axIsIgnored", Value(false))
                                .accessibilityTitleText(rowText("sourceHotkeyLabel", sourceHotkeyLabel))
                                .toolTip(rowText("sourceHotkeyHelp", sourceHotkeyHelp));
    // The height of 24 with 2 above and 2 below makes 28, the same figure that shortcutsSection
    // passes to the list. Change them together.
    return withInsets(row(8, {title, recorder}).stretch(QXMarkupAxis::x).size(std::nullopt, 24), 2, 2, 12, 2);
}

QXMarkupNode bypassOption()
{
    // The focus ID is attached to the switch itself and not to the whole row, so a request for
    // "FXBypass" concerns the control a person can change.
    QXMarkupNode toggle = notificationFocusID(
        makeLabelledSwitchMarkup("disableEffects", QXMarkupColor::catalog("accentOrange"), "Bypass Effects"), std::string("FXBypass"));
    // The invisible button behind the row that takes ⌥⌘B while the popover shows.
    QXMarkupNode keys = QXMarkupNode::textButton("", true, QXBuilderAction::initWithViewBlock([](const std::shared_ptr<platform::appkit::View>& view) {
                            // The source is looked up from the view at the moment the keys are
                            // pressed, and nothing happens if there is none.
                            if (std::shared_ptr<TNModelSource> source = sourceOf(view))
                                TNQXSourceOptionsPopoverMarkup::toggleBypassEffects(*source);
                        }))
                            .keyEquivalent("b", platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagCommand)
                            .size(0, 0)
                            .attribute("axIsIgnored", Value(true));
    // The glyphs are only a drawing of the shortcut. They are not derived from the keyEquivalent
    // call above, so a new shortcut must be changed in both places.
    std::vector<QXMarkupNode> parts = TNQXSourceOptionsPopoverMarkup::keyEquivalentGlyphs(toggle, std::vector<std::string> {"⌥", "⌘", "B"});
    // Last in a row without spacing and with a size of zero, the key button takes no room and
    // leaves the glyphs at the trailing edge.
    parts.push_back(keys);
    return row(0, std::move(parts))
        .size(std::nullopt, 20)
        .stretch(QXMarkupAxis::x)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .accessibilityTitle("Bypass Effects")
        .toolTip(sourceText("bypassToolTip", bypassToolTip))
        .showOnKey("effectsOptionVisible");
}

QXMarkupNode fallbackOption()
{
    // Built like the bypass row, but without a shortcut and with fixed help text, since the words
    // do not depend on the source. The row is shown only where "supportsFallbackCapture" is true.
    return row(0, {makeLabelledSwitchMarkup("forceStereoMixdownMode", QXMarkupColor::catalog("AccentColor"), "Use Fallback Capture Mode")})
        .size(std::nullopt, 20)
        .stretch(QXMarkupAxis::x)
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .accessibilityTitle("Use Fallback Capture Mode")
        .attribute("axHelp", Value("Uses the fallback capture path for this application"))
        .showOnKey("supportsFallbackCapture");
}

QXMarkupNode resetButton()
{
    // Plain, on the row controls' background; its title in "secondaryContent" while disabled.
    QXMarkupNode button = QXMarkupNode::textButton("Reset to Defaults…", true,
        QXBuilderAction::initWithViewBlock([](const std::shared_ptr<platform::appkit::View>& view) {
            if (std::shared_ptr<TNModelSource> source = sourceOf(view))
                TNQXSourceOptionsPopoverMarkup::resetSourceOptions(*source);
        }));
    // The disabled style is added to the painter the button already has, so the looks of its other
    // states are kept. If there is no painter dictionary the button stays as it was made.
    const MarkupValue* fore = button.attributes.find("qxForePainter");
    if (fore && fore->dictionary()) {
        const QXMarkupPainter disabledTitle = QXMarkupPainter(*fore->dictionary())
            .style("disabled", QXMarkupPainter().fontColor(QXMarkupColor::catalog("secondaryContent")));
        button = button.attribute("qxForePainter", QXMarkupPainter::make(disabledTitle.attributes));
    }
    // Disabled by the model's key, which is also the state in which the painter's added title
    // colour applies.
    return button.size(145, 24)
        .attribute("qxDisableOnKey", Value("resetOptionsDisabled"))
        .toolTip(sourceText("resetToolTip", resetToolTip));
}

} // namespace

std::vector<QXMarkupNode> TNQXSourceOptionsPopoverMarkup::keyEquivalentGlyphs(
    const QXMarkupNode& row, const std::optional<std::vector<std::string>>& glyphs)
{
    // No value means the row alone, with no spacer. A list that is present but empty still gets
    // the spacer and a glyph row, so pass nullopt for a row without a shortcut.
    if (!glyphs)
        return {row};
    QXMarkupNode glyphRow = TNQXKeyGlyphRow::markup(*glyphs, kKeyGlyphRowWidth, 13, platform::graphics::kFontWeightRegular);
    return {row, QXMarkupNode::spacer(), glyphRow};
}

QXMarkupNode TNQXSourceOptionsPopoverMarkup::generalSection()
{
    return column(8, {menuBarOption(), meterOption()}).stretch(QXMarkupAxis::x);
}

QXMarkupNode TNQXSourceOptionsPopoverMarkup::shortcutsSection()
{
    QXMarkupNode keyboard = QXMarkupNode::symbol("keyboard", {.size = 17, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))})
                                .flexOffset(2, 0)
                                .size(16, 20);
    // The heading role lets a screen reader treat these words as the start of a section. Growing
    // takes up the width the keyboard symbol leaves.
    QXMarkupNode title = text("Global Shortcuts", platform::graphics::kFontWeightBold, QXMarkupHAlign::Leading)
                             .fitContent(true, false)
                             .accessibilityElement(QXMarkupAccessibilityChildren::Combine)
                             .accessibilityRole("AXHeading")
                             .grow(1);
    QXMarkupNode header = row(12, {keyboard, title}).size(std::nullopt, 20).stretch(QXMarkupAxis::x);
    // The list makes its rows from "hotkeys.rows" and recycles them, so whatever differs between
    // rows has to come from a binding in shortcutRow and not from words fixed when the markup is
    // built. Hugging along y keeps the list as tall as its rows.
    QXMarkupNode list = QXMarkupNode::list("hotkeys.rows", false, false, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), 28, 0, 0, 0, [] { return std::vector {shortcutRow()}; })
                            .noDefaultRowHighlight()
                            .stretch(QXMarkupAxis::x)
                            .hug(QXMarkupAxis::y);
    return column(0, {header, list}).stretch(QXMarkupAxis::x);
}

QXMarkupNode TNQXSourceOptionsPopoverMarkup::advancedSection()
{
    // The symbol points right while the options are closed and turns by 90 degrees, to point down,
    // when the value key becomes true. It is hidden from accessibility because the button around
    // it reports the expanded state itself.
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.right", {.size = 13, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightHeavy))})
                               .size(16, 20)
                               .attribute("axIsIgnored", Value(true))
                               .valueKey(Value("rowFace.optionsAdvancedExpanded"))
                               .attribute("qxRotationDegrees", markupCGFloat(90))
                               .attribute("qxRotationValueDriven", Value(true))
                               .attribute("qxAnimationResponse", markupCGFloat(0.3))
                               .attribute("qxAnimationDamping", markupCGFloat(0.6));
    QXMarkupNode title = text("Advanced", platform::graphics::kFontWeightBold, QXMarkupHAlign::Leading).fitContent(true, true);
    // The system's own wording for the role is preferred, with a fixed English phrase if it has
    // none. It is asked for while the markup is built, which for the registered popover is once.
    const std::optional<std::string> words = platform::appkit::accessibilityRoleDescription(
        platform::appkit::kAccessibilityDisclosureTriangleRole, std::nullopt);
    // The whole row is the button, so a click on the title or on the space between works as well
    // as one on the chevron.
    QXMarkupNode button = row(0, {title, QXMarkupNode::spacer(), chevron})
                              .stretch(QXMarkupAxis::x)
                              .button([](const std::shared_ptr<platform::appkit::View>&) { toggleAdvancedOptions(); })
                              .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
                              .attribute("axRole", Value(platform::appkit::kAccessibilityDisclosureTriangleRole))
                              .attribute("axRoleDescription", Value(words.value_or("disclosure triangle")))
                              .accessibilityTitle("Advanced")
                              .attribute("axExpandedKeyPath", Value("optionsAdvancedVisible"));
    QXMarkupNode options = withInsets(column(10, {bypassOption(), fallbackOption(), resetButton()}).stretch(QXMarkupAxis::x), 10, 10, 10, 10);
    // Uses the same key as the button's axExpandedKeyPath, so what is spoken as expanded agrees
    // with what is disclosed. Keep the two alike.
    QXMarkupNode disclosed = options.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {}).showOnKey("optionsAdvancedVisible");
    return column(0, {button, disclosed}).stretch(QXMarkupAxis::x);
}

std::vector<QXMarkupNode> TNQXSourceOptionsPopoverMarkup::markup()
{
    // Every call builds a fresh tree. The closure below copies the root, so it still has a valid
    // one if it is run after this function returns.
    QXMarkupNode root = withInsets(column(8, {generalSection(), divider(), shortcutsSection(), divider(), advancedSection()}).fitContent(true, true),
        10, 10, 10, 10);
    return QXMarkupNode::faceModelKeyPath("rowFace", [root] { return std::vector {root}; });
}

QXMarkupNode TNQXSourceOptionsPopoverMarkup::optionsToggle()
{
    // The word goes in the compact layout, leaving the gear.
    QXMarkupNode word = text("Options", platform::graphics::kFontWeightRegular, QXMarkupHAlign::Leading)
                            .attribute("qxFontLocked", Value(true))
                            .attribute("qxForegroundStyleLocked", Value(false))
                            .size(std::nullopt, 18)
                            .attribute("qxDenyHitTest", markupInteger(2))
                            .compactExpandingSlot(0, kOptionsWordExpandedWidth);
    // The inner box of 25 by 20 is centred in an outer one of 15 by 18. The layout counts only the
    // smaller box, so the wide symbol spills over its edges, and clipping is turned off to keep it
    // from being cut.
    QXMarkupNode gear = QXMarkupNode::symbol("gearshape.2.fill",
        {.color = QXMarkupColor::catalog("content"), .scale = 1, .size = 15,
            .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))})
                            .size(25, 20)
                            .frame(QXMarkupAlignment::centre())
                            .size(15, 18)
                            .attribute("qxClipsToBounds", Value(false))
                            .attribute("qxDenyHitTest", markupInteger(2));
    QXMarkupNode face = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector {row(5, {gear, word})}; })
                            .paddingAxes(6, 6)
                            .stretch(QXMarkupAxis::both)
                            .size(std::nullopt, kOptionsButtonHeight)
                            .toolTip(sourceText("optionsToolTip", optionsPopoverTitle))
                            .attribute("axRoleDescription", Value("Source Options"))
                            .size(std::nullopt, kOptionsButtonHeight);
    // The button and the popover host around it share one key, "rowFace.optionsPresented".
    // Pressing the button changes the value the host follows, so neither needs a reference to the
    // other.
    QXMarkupNode toggle = QXMarkupNode::toggleButton("rowFace.optionsPresented", [face] { return std::vector {face}; });
    // The host gets the content by name. Asking popoverContentName() for it here also makes sure
    // that the content is registered before the host is built.
    return toggle.wrapped(QXClass("QXMarkupPopoverHostView"), "popover", {})
        .valueKey(Value("rowFace.optionsPresented"))
        .attribute("qxPresentationContentName", Value(popoverContentName()))
        .attribute("qxPopoverStyle", Value(QXPopoverStyle::standard().info()))
        .attribute("qxPopoverArrowEdge", markupInteger(1))
        .attribute("axPopoverTitleKey", Value("optionsPopoverTitle"))
        .accessibilityTitle("Options")
        .compactExpandingSlot(kOptionsButtonCompactWidth, kOptionsButtonExpandedWidth)
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .focusRingOptions(false, std::nullopt, false);
}

AnyMenuView TNQXSourceOptionsPopoverMarkup::meterStrategyMenu(const std::shared_ptr<TNModelSource>& source)
{
    // Happens when the menu's closure finds no enclosing source.
    if (!source)
        return MenuGroup::build({});
    std::vector<AnyMenuView> items;
    // Read once, while the menu is built, so the tick shows the strategy in force at that time. If
    // that strategy is not among those offered, no item is ticked.
    const TNMeterActivationStrategy current = source->effectiveMeterActivationStrategy();
    // The items' actions hold the source weakly, so an open menu does not keep a removed source
    // alive. Choosing an item after the source has gone does nothing.
    std::weak_ptr<TNModelSource> weakSource = source;
    for (TNMeterActivationStrategy strategy : source->offeredMeterActivationStrategies()) {
        MenuItem item(meterStrategyTitle(strategy), [weakSource, strategy]() -> platform::concurrency::Async<void> {
            if (std::shared_ptr<TNModelSource> chosen = weakSource.lock())
                setMeterStrategyFromMenu(chosen, strategy);
            co_return;
        });
        items.push_back(item.selected(strategy == current).id(std::string(rawValue(strategy))).view());
    }
    return MenuGroup::build(items);
}

void TNQXSourceOptionsPopoverMarkup::toggleAdvancedOptions()
{
    // The flag is kept by the face class and not by a source, so opening the section in one
    // popover leaves it open for the others too.
    TNQXSourceRowFace::setOptionsAdvancedExpanded(!TNQXSourceRowFace::optionsAdvancedExpanded());
}

void TNQXSourceOptionsPopoverMarkup::toggleBypassEffects(TNModelSource& source)
{
    // The source's setter tells of the change and refreshes the effects badge.
    source.setDisableEffects(!source.disableEffects());
    // Committed after the setter, so that the commit sees the new value.
    source.commitModel();
}

// Resets the source and, once that has completed, makes it the selection. The source must be owned
// by a shared_ptr, since a weak pointer to it is taken here.
void TNQXSourceOptionsPopoverMarkup::resetSourceOptions(TNModelSource& source)
{
    std::weak_ptr<TNModelSource> weakSource = std::static_pointer_cast<TNModelSource>(source.shared_from_this());
    resetOptionsWithCompletion(source, [weakSource] {
        // The completion may run after the source has gone; then there is nothing left to select.
        if (std::shared_ptr<TNModelSource> reset = weakSource.lock())
            selectSourceAsAnchor(*reset);
    });
}

void TNQXSourceOptionsPopoverMarkup::selectSourceAsAnchor(TNModelSource& source)
{
    std::shared_ptr<QXSelection> selection = source.selection();
    if (!selection)
        return;
    // Cleared first, so the source ends up as the only one selected and as the anchor from which a
    // range selection extends.
    selection->clear();
    selection->selectAsAnchor(source.uid());
}
