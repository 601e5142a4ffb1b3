// TNQXSourceRowExpansionMarkup: the expansion's sections, their footers' items, texts and presses.
#include "TNQXSourceRowExpansionMarkup.h"

#include <cmath>
#include <memory>

#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"

#include "FocusedNotification.h"
#include "MenuGroup.h"
#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupNodeComputedKeys.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "QXModelFace.h"
#include "QXSharedSampleRatePopupView.h"
#include "SourceRowFaces.h"
#include "TNDropPayloads.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "TNPreferences.h"
#include "TNQXImageMarkup.h"
#include "TNQXLabelledRowMarkup.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXSourceOptionsPopoverMarkup.h"
#include "TNQXSourceRowControls.h"
#include "TimerMenu.h"
#include "VolumeController.h"

using platform::foundation::Value;

namespace {

// Every label made by styledLabel gets this line-break mode, so a text too long for its width is
// cut at its end.
constexpr uint64_t kTruncateTail = 4;
// Three spaces between two entries of the shortcut list, one between a kind and its key, at 10 points.
constexpr double kShortcutEntryGap = 8;
constexpr double kShortcutKeyGap = 3;

// `axis` is the spacing key of the stack it is meant for: "w" between the items of a horizontal
// stack, "h" between those of a vertical one.
MarkupDictionary gap(const char* axis, double amount)
{
    return MarkupDictionary {{axis, markupCGFloat(amount)}};
}

// Each child is centred vertically, so children of different heights, such as a 12-point icon
// beside an 18-point slot, share one middle line.
QXMarkupNode hstack(double spacing, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", gap("w", spacing), "x", {}, QXMarkupNode::alignEach(std::move(children), "y", 0));
}

// Shared layout of the sample-rate row and the footers: full width, 8 points between items,
// 10-point side insets. Insets are written into the layout dictionary taken from the row, which
// withFlex then puts back; dropping that last step would lose them.
QXMarkupNode insetRow(std::vector<QXMarkupNode> children)
{
    QXMarkupNode row = hstack(8, std::move(children)).hug(QXMarkupAxis::y).stretch(QXMarkupAxis::x).attribute("qxClipsToBounds", Value(false));
    MarkupDictionary layout = row.flex();
    QXMarkupNode::insets(layout, 10, 0, 10, 8);
    return row.withFlex(std::move(layout));
}

// A 32-point band of the expansion: the row itself, so that the row's markup stays within the toolkit's nesting.
QXMarkupNode band(const char* shownKey, const QXMarkupNode& row)
{
    return row.size(std::nullopt, 32).stretch(QXMarkupAxis::x).showOnKey(shownKey);
}

// The key controls the whole band, so a footer that is not shown gives up its 32 points together
// with its items.
QXMarkupNode footerBand(const char* shownKey, std::vector<QXMarkupNode> children)
{
    return band(shownKey, insetRow(std::move(children)));
}

// The source the model is (or the face over one presents); none for a model that stands in for a row.
TNModelSource* sourceIn(QXModelBase& model)
{
    // A row can be modelled by the source itself or by a face over it, so both are tried. The
    // returned pointer is borrowed and owns nothing: use it within the call and do not store it.
    if (auto* source = dynamic_cast<TNModelSource*>(&model))
        return source;
    if (auto* face = dynamic_cast<QXModelFace*>(&model))
        return dynamic_cast<TNModelSource*>(face->model().get());
    return nullptr;
}

// Bindings over any model: a stand-in row model (the pictures') reads the empty text or false.
std::shared_ptr<QXMarkupBindingBox> textBinding(const char* label, std::function<std::string(TNModelSource&)> compute)
{
    // The lambda takes over `compute` and resolves the source again at each evaluation, so one
    // binding can serve many rows.
    return std::make_shared<QXModelBaseTextBinding>(label, [compute = std::move(compute)](QXModelBase& model) {
        TNModelSource* source = sourceIn(model);
        return source ? compute(*source) : std::string();
    });
}

Value text(const char* label, std::function<std::string(TNModelSource&)> compute)
{
    return Value(textBinding(label, std::move(compute)));
}

Value truth(const char* label, std::function<bool(TNModelSource&)> compute)
{
    // The explicit conversion to the base binding type makes the Value hold the same kind of
    // pointer that textBinding supplies. With no source the condition is false, so an attribute
    // bound to it stays off.
    return Value(std::shared_ptr<QXMarkupBindingBox>(std::make_shared<QXComputedBinding<QXModelBase, bool>>(
        label, [compute = std::move(compute)](QXModelBase& model) {
            TNModelSource* source = sourceIn(model);
            return source && compute(*source);
        })));
}

QXMarkupNode styledLabel(QXMarkupNode label, const char* colour, double size, double weight, QXMarkupHAlign alignment)
{
    return QXMarkupLabel::textStyle(label, QXMarkupColor::catalog(colour), alignment, QXMarkupVAlign::Centre, kTruncateTail,
        std::nullopt, size, weight);
}

// The image is hidden from accessibility, so the control that contains it must carry the title;
// both users of this helper set one on the enclosing control.
QXMarkupNode assetImage(const char* name, const char* colour, double width, double height)
{
    return TNQXImageMarkup::makeAssetImageMarkup(name, QXMarkupColor::catalog(colour), *platform::foundation::Bundle::mainBundle())
        .size(width, height)
        .attribute("axIsIgnored", Value(true));
}

std::shared_ptr<TNModelSource> pressedSource(const std::shared_ptr<platform::appkit::View>& view)
{
    return TNQXSourceRowControls::rowSource(view);
}

// Any recorded hotkey counts here, active or not, and whether or not its type is among the
// source's offered types. shortcutEntries is stricter, so this can be true while that list is
// empty.
bool hasRecordedHotkey(const TNModelSource& source)
{
    for (const auto& [type, hotkey] : source.registeredHotkeysMap())
        if (hotkey && !hotkey->data.get().empty())
            return true;
    return false;
}

AnyMenuView addEffectMenuContent()
{
    // The menu is composed when the popup asks for it, and the source is found at that moment
    // through the enclosing model. Without one the menu is an empty group, not a null view.
    std::shared_ptr<TNModelSource> source = enclosingModelOfType<TNModelSource>();
    if (!source)
        return MenuGroup::build({});
    return TNQXSourceRowExpansionMarkup::effectMenuContent()(source);
}

AnyMenuView timedMuteMenuContent()
{
    std::shared_ptr<TNModelSource> source = enclosingModelOfType<TNModelSource>();
    // A missing source and a source without a volume controller both end as a null controller, so
    // one check covers the two cases.
    const std::shared_ptr<VolumeController> controller = source ? source->volumeController() : nullptr;
    if (!controller)
        return MenuGroup::build({});
    return MenuGroup::build({TimerMenu("Mute", controller->muteTimer()).view()});
}

// The kind and the key of the entry at `index`, two labels shown while the source has that many entries.
std::vector<QXMarkupNode> shortcutEntryLabels(std::size_t index)
{
    // The entries are worked out afresh on each read, so the labels follow changes to the hotkeys.
    // An index past the end gives an empty entry; its title would read ":" alone, which `shown`
    // keeps off screen.
    const auto entry = [index](TNModelSource& source) {
        std::vector<TNQXSourceRowExpansionMarkup::ShortcutEntry> entries = TNQXSourceRowExpansionMarkup::shortcutEntries(source);
        return index < entries.size() ? entries[index] : TNQXSourceRowExpansionMarkup::ShortcutEntry {};
    };
    QXMarkupNode title = styledLabel(QXMarkupLabel::label("").valueKey(text("shortcutEntryTitle",
                                         [entry](TNModelSource& source) { return entry(source).title + ":"; })),
        "secondaryContent", 10, platform::graphics::kFontWeightBold, QXMarkupHAlign::Centre);
    QXMarkupNode key = styledLabel(QXMarkupLabel::label("").valueKey(text("shortcutEntryKey",
                                       [entry](TNModelSource& source) { return entry(source).keyText; })),
        "secondaryContent", 10, platform::graphics::kFontWeightRegular, QXMarkupHAlign::Centre);
    // Title and key share this one condition, so a slot shows both labels or neither. With two
    // entries, slots 0 and 1 show and slot 2 and later stay hidden.
    const auto shown = [index](QXModelBase& model) {
        TNModelSource* source = sourceIn(model);
        return source && index < TNQXSourceRowExpansionMarkup::shortcutEntries(*source).size();
    };
    // The entries' three spaces: the gap of the list and the title's leading margin.
    title = title.fitContent(true, true).size(std::nullopt, 24);
    // The enclosing stack already puts 3 points between any two labels, so each title after the
    // first adds 8 - 3 = 5 points in front to make the 8-point gap between entries. The first
    // title needs none, since the keyboard symbol brings its own margin.
    if (index > 0) {
        MarkupDictionary layout = title.flex();
        QXMarkupNode::margins(layout, kShortcutEntryGap - kShortcutKeyGap, 0, 0, 0);
        title = title.withFlex(std::move(layout));
    }
    return {title.showOnKey<QXModelBase>(shown), key.fitContent(true, true).size(std::nullopt, 24).showOnKey<QXModelBase>(shown)};
}

} // namespace

// Hands out a reference to one shared builder, so assigning to the result replaces the row of
// every effect list. Until that happens a row is a blank view that fills its space.
TNQXSourceRowExpansionMarkup::EffectRowTemplate& TNQXSourceRowExpansionMarkup::effectRowTemplate()
{
    static EffectRowTemplate row = [] { return QXMarkupNode::drawView().stretch(QXMarkupAxis::both); };
    return row;
}

// Replaceable in the same way as the row template. The default ignores the source and gives an
// empty menu, so the "Add Effect" popup can be built before anything has been assigned.
TNQXSourceRowExpansionMarkup::EffectMenuContent& TNQXSourceRowExpansionMarkup::effectMenuContent()
{
    static EffectMenuContent menu = [](const std::shared_ptr<TNModelSource>&) { return MenuGroup::build({}); };
    return menu;
}

std::vector<QXMarkupNode> TNQXSourceRowExpansionMarkup::sections()
{
    // All five sections are returned in their display order whatever the source is like. Each
    // carries its own visibility key, so the keys decide what a row shows and the markup need not
    // be rebuilt.
    return {sampleRateSection(), effectListSection(), effectsFooterSection(), simpleFooterSection(), optionsFooterSection()};
}

QXMarkupNode TNQXSourceRowExpansionMarkup::sampleRateSection()
{
    // The popup gets no fixed tooltip because the text names the source; it is bound on the
    // control around the popup instead.
    QXSharedSampleRatePopupView popup {.deviceKeyPath = "expansionSampleRateDevice", .toolTip = std::nullopt,
        .background = QXMarkupPainter::rowControlBackground()};
    QXMarkupNode control = QXMarkupNode::stack("vstack", "top", gap("h", 0), "y", {}, popup.markup()).size(170, std::nullopt);
    control = QXMarkupText::bound(textBinding("sampleRateToolTip", sampleRateToolTip)).store(control, "qxToolTip");
    QXMarkupNode labelled = makeLabelMarkup({.title = "Sample Rate:", .alignment = TNQXLabelAlignment::baseline}, control);
    return band("expansionSampleRateVisible", insetRow({QXMarkupNode::spacer(), labelled}));
}

QXMarkupNode TNQXSourceRowExpansionMarkup::effectListSection()
{
    // The template is read inside the row builder, not when the list is made, so a template
    // assigned later is still used for rows built after that.
    QXMarkupNode list = QXMarkupNode::list("subModels", false, false, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), 44, 8, 0, 0, [] { return std::vector {effectRowTemplate()()}; });
    // Focus and selection are tied in both directions, which keeps the selected effect and the
    // keyboard focus on the same row; the delete key's command below acts on the selected effect.
    list = list.configureDocumentList([](MarkupDictionary& options) {
        QXMarkupNode::listItemFocusFollowsSelection(options);
        QXMarkupNode::listItemSelectionFollowsFirstResponder(options);
    });
    // Rows can be reordered by dragging, and kEffectContentType is the one content type the list
    // names for it.
    list = list.listRowHighlight(true, [] { return QXMarkupPainter::plain(); }, false)
               .reorderableList(true, {kEffectContentType})
               .attribute("qxDeleteKey", Value("deleteSelectedEffect"))
               .accessibilityTitle("Effects");
    QXMarkupNode section = list.stretch(QXMarkupAxis::x).hug(QXMarkupAxis::y);
    MarkupDictionary layout = section.flex();
    QXMarkupNode::insets(layout, 10, 0, 10, 8);
    return section.withFlex(std::move(layout)).showOnKey("showEffectsList");
}

QXMarkupNode TNQXSourceRowExpansionMarkup::addEffectPopup()
{
    QXMarkupNode face = QXMarkupNode::popupButtonLabel("Add Effect", std::nullopt, true, true, QXMarkupFont::regular13(),
        QXMarkupPainter::rowControlBackground())
                            .size(105, 24);
    // The content closure runs for each request of the menu, so the items reflect the source at
    // that time. The cast only removes the const of the built menu, which popupMenu's closure type
    // does not accept.
    return face.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr,
                   []() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(addEffectMenuContent()); })
        .accessibilityTitle("Add Effect")
        .attribute("qxToolTipKeyPath", Value("addEffectHelp"))
        .showOnKey("hostsEffects");
}

QXMarkupNode TNQXSourceRowExpansionMarkup::effectsBypassedIndicator()
{
    // Icon and words are shifted by one point in opposite directions, up and down, to line up by
    // eye; both boxes are 20 high and would otherwise be centred alike.
    QXMarkupNode icon = assetImage("fx-bypassed", "accentOrange", 20, 20).flexOffset(0, -1);
    QXMarkupNode words = styledLabel(QXMarkupLabel::label("Effects Bypassed"), "accentOrange", 11,
        platform::graphics::kFontWeightRegular, QXMarkupHAlign::Centre)
                             .size(110, 20)
                             .flexOffset(0, 1);
    // Only the words give way while the shortcuts are expanded. The icon stays, so the indicator
    // can still be seen and pressed in the narrower space.
    words = TNQXPopoverModifiers::makeWidthProgressMarkup(disclosureHideOnKey(words, "hotkeysExpanded"), true, false);
    return hstack(0, {icon, words})
        .button([](const std::shared_ptr<platform::appkit::View>& view) {
            if (std::shared_ptr<TNModelSource> source = pressedSource(view))
                showBypassOption(*source);
        })
        .accessibilityTitle("Effects bypassed")
        .showOnKey("effectsBypassed");
}

// The warning shrinks in steps: the words sit in a slot that can go from 150 points down to 0 and
// hide altogether under latencyLabelHidden, while the triangle stays. The tooltip and
// accessibility texts are on the whole row, so they remain available without the words.
QXMarkupNode TNQXSourceRowExpansionMarkup::latencyWarning()
{
    QXMarkupNode triangle = QXMarkupNode::symbol("exclamationmark.triangle.fill",
        {.color = QXMarkupColor::catalog("warningYellow"), .size = 15, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))})
                                .attribute("axIsIgnored", Value(true));
    QXMarkupNode words = styledLabel(QXMarkupLabel::label("Significant audio delay"), "content", 11,
        platform::graphics::kFontWeightRegular, QXMarkupHAlign::Leading)
                             .compactExpandingSlot(0, 150)
                             .attribute("qxHideOnKey", truth("latencyLabelHidden", [](TNModelSource& source) { return latencyLabelHidden(source); }));
    QXMarkupNode warning = hstack(4, {triangle, words}).size(std::nullopt, 24);
    MarkupDictionary layout = warning.flex();
    // hstack's result is told not to hug its content horizontally, so that the stretch on the next
    // line can give the warning the spare width of the footer.
    layout.set(Value("hugx"), Value(false));
    warning = warning.withFlex(std::move(layout)).stretch(QXMarkupAxis::x);
    // One computed text serves both the tooltip and the accessibility help, so the two cannot
    // drift apart.
    const Value contributing = text("contributingEffects", contributingEffectsText);
    return warning.showOnKey("latencyWarningVisible")
        .attribute("qxToolTipKeyPath", contributing)
        .attribute("axHelpKeyPath", contributing)
        .accessibilityTitle("Significant audio delay")
        .axValue("Significant audio delay");
}

QXMarkupNode TNQXSourceRowExpansionMarkup::timedMutePopup()
{
    // The popup's face is put together by hand from timer icon, slot and chevron, because the
    // middle part has to change between words and a speaker symbol as the footer narrows.
    QXMarkupNode timer = assetImage("icon-timer", "content", 12, 12);
    QXMarkupNode speaker = TNQXPopoverModifiers::makeCompactOnlyMarkup(
        QXMarkupNode::symbol("speaker.slash.fill", {.size = 14, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))})
            .size(15, 18)
            .attribute("qxDenyHitTest", markupInteger(2)),
        true);
    // Over the words, at the slot's leading edge.
    QXMarkupNode compact = speaker.align("x", -1);
    // The words follow the width's progress and the speaker shows only in the compact state; both
    // lie in one zstack, so the change does not move the icon or the chevron. Hit testing is
    // denied on both so that presses reach the popup underneath.
    QXMarkupNode words = TNQXPopoverModifiers::makeWidthProgressMarkup(
        styledLabel(QXMarkupLabel::label("Timed Mute"), "content", 13, platform::graphics::kFontWeightRegular, QXMarkupHAlign::Leading)
            .attribute("qxForegroundStyleLocked", Value(false))
            .attribute("qxDenyHitTest", markupInteger(2))
            .stretch(QXMarkupAxis::both),
        true, false);
    QXMarkupNode slot = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector {compact, words}; })
                            .grow(1)
                            .stretch(QXMarkupAxis::both);
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.up.chevron.down", {.color = QXMarkupColor::catalog("content"), .size = 9})
                               .size(10, 10)
                               .attribute("axIsIgnored", Value(true));
    // The content, then the toolkit's chevron, on the row controls' background.
    QXMarkupNode face = hstack(8, {timer, slot.size(std::nullopt, 18), chevron})
                            .attribute("qxTitle", Value(""))
                            .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
                            .size(110, 24);
    // The face has its own side insets, 8 and 6 points, since it does not go through insetRow.
    MarkupDictionary faceLayout = face.flex();
    QXMarkupNode::insets(faceLayout, 8, 0, 6, 0);
    face = face.withFlex(std::move(faceLayout));
    // compactExpandingSlot comes last and so wraps the finished popup: its width may range from 62
    // to 129 points, and the 110 set on the face is not the final word.
    return face.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr,
                   []() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(timedMuteMenuContent()); })
        .accessibilityTitle("Timed Mute")
        .compactExpandingSlot(62, 129);
}

QXMarkupNode TNQXSourceRowExpansionMarkup::shortcutsButton()
{
    // The symbol is mirrored instead of exchanged: its scale is 1 while "hotkeysExpanded" is false
    // and -1 while it is true, which turns the left-pointing chevron to the right. Both directions
    // use the same response and damping, so opening and closing move alike.
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.left", {.size = 11, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightBlack))})
                               .valueKey(Value("hotkeysExpanded"))
                               .attribute("qxScaleOff", markupCGFloat(1))
                               .attribute("qxScale", markupCGFloat(-1))
                               .attribute("qxScaleValueDriven", Value(true))
                               .attribute("qxAnimationResponse", markupCGFloat(0.25))
                               .attribute("qxAnimationDamping", markupCGFloat(0.9))
                               .attribute("qxScaleOffResponse", markupCGFloat(0.25))
                               .attribute("qxScaleOffDamping", markupCGFloat(0.9))
                               .stretch(QXMarkupAxis::both)
                               .size(22, 24);
    QXMarkupNode keyboard = QXMarkupNode::symbol("keyboard", {.size = 13, .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightSemibold))})
                                .size(15, 20);
    // The margin of 5 - 3 = 2 points and the stack's 3-point gap together put 5 points between the
    // keyboard symbol and the first entry.
    MarkupDictionary keyboardLayout = keyboard.flex();
    QXMarkupNode::margins(keyboardLayout, 0, 0, 5 - kShortcutKeyGap, 0);
    std::vector<QXMarkupNode> entries {keyboard.withFlex(std::move(keyboardLayout))};
    // Labels for a fixed number of slots are made once, and each pair shows itself when its entry
    // exists. A source with more than kShortcutSlots entries shows the first kShortcutSlots of
    // them.
    for (std::size_t index = 0; index < kShortcutSlots; ++index)
        for (QXMarkupNode& label : shortcutEntryLabels(index))
            entries.push_back(std::move(label));
    // A minimum width of 0 lets the list close completely inside the disclosure view.
    QXMarkupNode shown = hstack(kShortcutKeyGap, std::move(entries)).hug(QXMarkupAxis::x).minWidth(0)
                             .wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {})
                             .showOnKey("hotkeysExpanded");
    // The minimum of 22 equals the chevron's width, so the chevron stays whole and pressable when
    // the list is closed. Clipping cuts off labels that reach past the button while its width is
    // changing.
    QXMarkupNode content = hstack(0, {chevron, shown}).hug(QXMarkupAxis::x).size(std::nullopt, 24).minWidth(22)
                               .attribute("qxClipsToBounds", Value(true));
    return content
        .button([](const std::shared_ptr<platform::appkit::View>& view) {
            if (std::shared_ptr<TNModelSource> source = pressedSource(view))
                toggleShortcuts(*source);
        })
        .showOnKey("hotkeyFooterVisible")
        .accessibilityTitle("Keyboard Shortcuts")
        .attribute("axValueKeyPath", text("shortcutsShown", [](TNModelSource&) {
            // The source is not consulted: whether shortcuts are shown is one preference shared by
            // all rows.
            return std::string(TNPreferences::shared()->shortcutsExpanded.get() ? "Shown" : "Hidden");
        }))
        .attribute("axHelp", Value("Shows or hides the keyboard shortcuts"));
}

QXMarkupNode TNQXSourceRowExpansionMarkup::effectsFooterSection()
{
    // The spacer divides the row: effect controls and warnings gather on the left, timed mute,
    // shortcuts and options on the right. The warning also stretches, so it and the spacer take up
    // what the fixed items leave.
    QXMarkupNode row = insetRow({addEffectPopup(), effectsBypassedIndicator(), latencyWarning(), QXMarkupNode::spacer(),
        timedMutePopup(), shortcutsButton(), TNQXSourceOptionsPopoverMarkup::optionsToggle()});
    return band("expansionEffectsVisible", row);
}

QXMarkupNode TNQXSourceRowExpansionMarkup::simpleFooterSection()
{
    // The leading spacer pushes the items to the trailing edge, where the effects footer has them
    // too, so timed mute and options stay on the same side whichever footer shows.
    return footerBand("expansionSimpleFooterVisible",
        {QXMarkupNode::spacer(), timedMutePopup(), TNQXSourceOptionsPopoverMarkup::optionsToggle()});
}

QXMarkupNode TNQXSourceRowExpansionMarkup::optionsFooterSection()
{
    return footerBand("expansionOptionsVisible", {QXMarkupNode::spacer(), TNQXSourceOptionsPopoverMarkup::optionsToggle()});
}

// Lists the effects that add delay, in the source's order, one per line under a heading. With none
// the result is the empty text without the heading, so the tooltip has nothing to say.
std::string TNQXSourceRowExpansionMarkup::contributingEffectsText(TNModelSource& source)
{
    std::string lines;
    for (const std::shared_ptr<TNEffectModel>& effect : source.effects()) {
        // A null effect counts as having no latency. The negated comparison skips zero and
        // negative values and also NaN, for which `latency <= 0` would be false.
        const double latency = effect ? effect->latency : 0;
        if (!(latency > 0))
            continue;
        if (!lines.empty())
            lines += "\n";
        // The latency is in seconds and its milliseconds are cut, not rounded: 0.0129 gives 12.9
        // and reads "12 ms", and a positive latency under a millisecond is still listed, as "0
        // ms".
        lines += effect->name() + " (" + std::to_string(static_cast<long long>(std::trunc(latency * 1000))) + " ms)";
    }
    return lines.empty() ? lines : "Contributing Effects:\n" + lines;
}

bool TNQXSourceRowExpansionMarkup::latencyLabelHidden(const TNModelSource& source)
{
    // The words make room only if the shortcuts are expanded and this source has a recorded
    // hotkey; the preference alone is not enough, because it applies to every row.
    return TNPreferences::shared()->shortcutsExpanded.get() && hasRecordedHotkey(source);
}

std::string TNQXSourceRowExpansionMarkup::sampleRateToolTip(const TNModelSource& source)
{
    return "Set the sample rate for " + source.name();
}

std::vector<TNQXSourceRowExpansionMarkup::ShortcutEntry> TNQXSourceRowExpansionMarkup::shortcutEntries(const TNModelSource& source)
{
    std::vector<ShortcutEntry> entries;
    const TNModelSource::HotkeyMap hotkeys = source.registeredHotkeysMap();
    // Walking the source's types and not the map gives the entries the order in which the source
    // offers them. The slots in the footer are filled by this order.
    for (TNHotkeyType type : source.hotkeyTypes()) {
        auto found = hotkeys.find(type);
        // An entry needs a hotkey that is registered, not null, recorded and active. For example,
        // of three types with one unrecorded and one inactive, a single entry remains and takes
        // slot 0, with no hole for the others.
        if (found == hotkeys.end() || !found->second || found->second->data.get().empty() || !found->second->active)
            continue;
        entries.push_back({hotkeyTypeTitle(type), found->second->keyEquivalent()});
    }
    return entries;
}

// Opens the options popover at its bypass setting. The advanced part is expanded first, so the
// bypass control is already part of the content when the popover is presented, and the focus
// request goes out last.
void TNQXSourceRowExpansionMarkup::showBypassOption(TNModelSource& source)
{
    const std::shared_ptr<TNQXSourceRowFace>& face = source.rowFace();
    TNQXSourceRowFace::setOptionsAdvancedExpanded(true);
    // Without a row face there is no popover to present, but the advanced setting has been stored
    // by then and the focus request is still sent.
    if (face)
        face->setOptionsPresented(true);
    FocusedNotification::shared()->focus("FXBypass", std::nullopt);
}

void TNQXSourceRowExpansionMarkup::toggleShortcuts(TNModelSource& source)
{
    // The new value is the opposite of the shared preference, not of anything kept by this source,
    // so a press in any row flips the state that all rows read.
    source.setHotkeysExpanded(!TNPreferences::shared()->shortcutsExpanded.get());
}
