// ParameterViewStyleTables: the row templates and base styles of the node framework's generic parameter view, and the three text colours.
#include "ParameterViewStyleTables.h"

#include <memory>
#include <optional>

#include "QXClasses.h"
#include "QXElement.h"
#include "QXModelBase.h"
#include "QXSelection.h"
#include "QXView.h"

#include "QXBuilderAction.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// The framework's row class: a descriptor the framework binds its maker to, never linked from here.
constexpr std::string_view kParameterRowClass = "PXGenericAUParameterRow";

// Class entries go in as a QXClass, not as plain text, which keeps them apart from string values
// such as a label template's name.
Value classValue(std::string_view name)
{
    return Value(QXClass(name));
}

// Width and height under `w` and `h`, each as a CGFloat value: size(16, 16) gives the slider's
// small knob.
Value size(double width, double height)
{
    return Value(MarkupDictionary {{"w", markupCGFloat(width)}, {"h", markupCGFloat(height)}});
}

// The arguments run left, top, right, bottom: edges(12, 2, 28, 2) leaves 12 on the left and 28 on
// the right.
Value edges(double left, double top, double right, double bottom)
{
    return Value(MarkupDictionary {{"l", markupCGFloat(left)}, {"t", markupCGFloat(top)}, {"r", markupCGFloat(right)},
        {"b", markupCGFloat(bottom)}});
}

// A number as the reduction reads a flex length: CGFloat, Double or any other
// number object; a Boolean, a string or nothing is no length.
std::optional<double> lengthNumber(const Value* value)
{
    // The null test comes first because callers pass the result of a dictionary find() straight
    // in.
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->number()->doubleValue();
}

// Wraps the key as a Value so that call sites can use plain text. Used after styleEntry(), so what
// it sets has the last word over anything the compiled markup brought along.
void set(MarkupDictionary& dictionary, std::string_view key, Value value)
{
    dictionary.set(Value(key), std::move(value));
}

// Builds the slider's style and hands its two main painters back through the parameters, so that
// parameterViewStyleTables() can also publish them as entries of their own. A parameter is left as
// the caller passed it if the compiled style has no dictionary under that painter's key.
MarkupDictionary sliderView(MarkupDictionary& trackPainter, MarkupDictionary& knobPainter)
{
    const QXMarkupPainter track = QXMarkupPainter()
                                      .custom(QXClass("QXPainter"))
                                      .fillColor(QXMarkupColor::catalog("AccentColor"))
                                      .alsoStyle("on")
                                      .style("trackUnfilled", QXMarkupPainter::muteButton())
                                      .focusRingIgnored();
    const QXMarkupPainter knob = QXMarkupPainter::focusedSliderKnob();
    const QXMarkupPainter detent = QXMarkupPainter()
                                       .custom(QXClass("QXPainter"))
                                       .fillColor(QXMarkupColor::catalog("content", 35))
                                       .cornerRadius(0)
                                       .defaultSize(1, 5)
                                       .focusRingIgnored();
    // styleEntry() strips the value key and range, so the "value", 0 and 1 given here serve the
    // builder and not the rows; sliderItem() binds the slider to `paramValue` itself.
    QXMarkupNode node = QXMarkupNode::slider("value", 0, 1, std::nullopt)
                            .attribute("qxTrackPainter", QXMarkupPainter::make(track.attributes))
                            .attribute("qxKnobPainter", QXMarkupPainter::make(knob.attributes))
                            .attribute("qxDetentPainter", QXMarkupPainter::make(detent.attributes));
    // The height is dropped even if styleEntry() has just taken it from a flex length, since
    // `removing` is applied last. The row decides it instead: sliderItem() gives the slider a
    // height of 24.
    MarkupDictionary style = styleEntry(node, {"qxIntrinsicHeight"});
    // The painters are copied from the compiled style, not from the builders above, so the
    // separate track and knob entries match what the slider itself holds. The copies are made
    // before the style is changed further below.
    if (const Value* compiled = style.find("qxTrackPainter"); compiled && compiled->dictionary())
        trackPainter = *compiled->dictionary();
    if (const Value* compiled = style.find("qxKnobPainter"); compiled && compiled->dictionary())
        knobPainter = *compiled->dictionary();
    set(style, "qxClickMakesFirstResponder", Value(false));
    set(style, "qxLabelTemplate", Value("LabelView.left.size13"));
    set(style, "axRoleDescription", Value("Slider"));
    set(style, "smallKnob", Value(MarkupDictionary {{"qxLogicalKnobSize", size(16, 16)}}));
    return style;
}

// Builds the switch style that PopoverOnOffSwitch and, through "SwitchView.small", the switch row
// refer to. The base is horizontal; the nested `vertical` dictionary holds the one value that
// differs in that variant.
MarkupDictionary switchView()
{
    const QXMarkupColor accent = QXMarkupColor::catalog("AccentColor", 100);
    // Starts from the shared row control background and gives only its "on" state a fill of its
    // own, so the off state keeps the look of the other row controls.
    const QXMarkupPainter back =
        QXMarkupPainter::rowControlBackground().style("on", QXMarkupPainter::pressedFill(accent, 12));
    QXMarkupNode node = QXMarkupNode::toggleSwitch("value", std::nullopt, accent)
                            .attribute("qxBackPainter", QXMarkupPainter::make(back.attributes));
    MarkupDictionary style = styleEntry(node);
    set(style, "qxVertical", Value(false));
    set(style, "vertical", Value(MarkupDictionary {{"qxVertical", Value(true)}}));
    return style;
}

MarkupDictionary popupMenuView()
{
    // nearestWeight() gives an index into weightNames(), which turns the numeric weight 0.18 into
    // the name that `qxFontWeight` is given as a string.
    const std::string& weights = QXMarkupFont::weightNames()[size_t(QXMarkupFont::nearestWeight(0.18))];
    const QXMarkupPainter fore = QXMarkupPainter()
                                     .custom(QXClass("QXStringPainter"))
                                     .fontColor(QXMarkupColor::content())
                                     .fontSize(13)
                                     .settingString(weights, "qxFontWeight")
                                     .setting(markupCGFloat(0), "qxHAlign")
                                     .setting(markupCGFloat(0.5), "qxVAlign")
                                     .lineBreakMode(4);
    // The chevrons are aligned to the right edge (1) while the title above is aligned to the left
    // (0). The view's insets below are wider on the right, 28 against 12, the side on which the
    // chevrons stand.
    const QXMarkupPainter extra = QXMarkupPainter()
                                      .custom(QXClass("QXSystemSymbolPainter"))
                                      .settingString("chevron.up.chevron.down", "qxSymbolName")
                                      .fontSize(10)
                                      .settingString("black", "qxFontWeight")
                                      .symbolScale(1)
                                      .setting(markupCGFloat(1), "qxHAlign")
                                      .setting(markupCGFloat(0.5), "qxVAlign")
                                      .tintColor(QXMarkupColor::content())
                                      .setting(edges(0, 0, 15, 0), "qxBackgroundInset")
                                      .setting(Value(false), "qxDisableOnNil");
    QXMarkupNode node {QXMarkupNode::makeAttributes({{"nsClass", classValue("TNQXPopupMenuView")},
        {"qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes)},
        {"qxForePainter", QXMarkupPainter::make(fore.attributes)},
        {"qxExtraPainter", QXMarkupPainter::make(extra.attributes)}, {"qxEdgeInsets", edges(12, 2, 28, 2)}})};
    node.generatedNameStem = "popup";
    node = node.focusRing(true, false, std::string("popup"), false);
    // The height, baseline and label template are set after the reduction, so they hold whatever
    // lengths the compiled markup carried.
    MarkupDictionary style = styleEntry(node);
    set(style, "qxIntrinsicHeight", markupCGFloat(24));
    set(style, "qxBaselineOffset", markupCGFloat(6));
    set(style, "qxLabelTemplate", Value("LabelView.right"));
    return style;
}

// The empty title and the fresh action only satisfy the builder: styleEntry() removes `qxTitle`
// and `qxBuilderAction`. The intrinsic width goes as well, since a width that suited an empty
// title would not suit a button with text.
MarkupDictionary buttonView()
{
    MarkupDictionary style =
        styleEntry(QXMarkupNode::textButton("", true, std::make_shared<QXBuilderAction>()), {"qxIntrinsicWidth"});
    set(style, "nsClass", classValue("QXButtonView"));
    set(style, "qxLabelTemplate", Value("LabelView.content2.size11"));
    return style;
}

// A variation on the SwitchView entry, which it names under `+`. It is bound to the node's own
// enabled state rather than to a parameter, and has one tooltip for each state because the click
// does the opposite thing in each.
MarkupDictionary popoverOnOffSwitch()
{
    return MarkupDictionary {{"+", "SwitchView"}, {"qxValueKey", "node.isEnabled"},
        {"qxToolTip", "This effect is currently enabled; click to disable, causing audio not be modified"},
        {"qxOffToolTip", "This effect is currently disabled; click to enable it"}, {"axTitle", "Enable effect node"},
        {"axHelp", "When disabled this effect does not modify the audio "}};
}

// The row template for a parameter that is on or off: a label, then a small switch bound to
// `paramValue` and locked through `paramLocked`. The children are listed in the order in which the
// row lays them out from the left.
MarkupDictionary switchItem()
{
    const MarkupDictionary label {{"+", "GenericAULabel"}, {"qxViewName", "label"},
        {"qxFlex", Value(MarkupDictionary {{"sizex", markupCGFloat(40)}})}};
    const MarkupDictionary control {{"+", "SwitchView.small"}, {"qxViewName", "switch"}, {"qxValueKey", "paramValue"},
        {"qxLockOnKey", "paramLocked"}, {"axTitleKeyPath", "axTitle"}};
    // Spacing comes from the row here, not from the children: an inset of 10, the label's 40 and
    // the gap of 8 place the switch 58 from the row's left edge.
    return MarkupDictionary {{"nsClass", classValue(kParameterRowClass)}, {"qxDefaultItemHeight", markupCGFloat(28)},
        {"qxFlex", Value(MarkupDictionary {{"flow", "left"}, {"gap", Value(MarkupDictionary {{"w", markupCGFloat(8)}})},
                       {"insets", Value(MarkupDictionary {{"l", markupCGFloat(10)}, {"r", markupCGFloat(10)}})},
                       {"baseline", Value(true)}})},
        {"qxChildren", Value(Array {Value(label), Value(control)})}};
}

// Fixed size plus a right margin for one child of a slider row. Only the right side has a margin,
// so the space between two children is set once, by the left one of the pair, and the row needs no
// gap.
Value childFlex(double width, double height, double rightMargin)
{
    return Value(MarkupDictionary {{"sizex", markupCGFloat(width)}, {"sizey", markupCGFloat(height)},
        {"margins", Value(MarkupDictionary {{"r", markupCGFloat(rightMargin)}})}});
}

// The row template for a continuous parameter. With these sizes the label starts at 10, the slider
// at 65 (10 + 40 + 15) and the readout at 325 (65 + 240 + 20); with the readout's 40, its margin
// of 10 and the right inset of 10 the row needs 385. Changing one child's width or margin shifts
// all that stand to its right.
MarkupDictionary sliderItem()
{
    const MarkupDictionary label {{"+", "GenericAULabel"}, {"qxViewName", "label"}, {"qxFlex", childFlex(40, 18, 15)}};
    // Value, lock and accessibility texts are bound by key path, so the template holds no data of
    // a particular parameter and can serve every slider row.
    const MarkupDictionary slider {{"+", "SliderView"}, {"qxViewName", "slider"}, {"qxValueKey", "paramValue"},
        {"qxLockOnKey", "paramLocked"}, {"axTitleKeyPath", "axTitle"}, {"axValueKeyPath", "axValue"},
        {"axHelpKeyPath", "axHelp"}, {"qxMultiFocusGroup", "GenericAUSliderGroup"},
        {"qxKeystrokeFraction", markupCGFloat(0.01)}, {"qxFlex", childFlex(240, 24, 20)}};
    // The readout follows `paramValue` but shows the text under `readoutText`. It is hidden from
    // accessibility because the slider beside it already offers the value through `axValue`.
    const MarkupDictionary readout {{"+", "ReadoutView.centery"}, {"nsClass", classValue("TNQXCountingLabelView")},
        {"qxCountSnapStyles", Value(Array {Value("italic")})}, {"qxViewName", "readout"}, {"qxValueKey", "paramValue"},
        {"qxDisplayValueKey", "readoutText"}, {"qxStylesKeyPath", "readoutStyles"}, {"axIsIgnored", Value(true)},
        {"qxFlex", childFlex(40, 18, 10)}};
    return MarkupDictionary {{"nsClass", classValue(kParameterRowClass)}, {"qxDefaultItemHeight", markupCGFloat(28)},
        {"qxFlex", Value(MarkupDictionary {{"flow", "left"},
                       {"insets", Value(MarkupDictionary {{"l", markupCGFloat(10)}, {"r", markupCGFloat(10)}})}})},
        {"qxChildren", Value(Array {Value(label), Value(slider), Value(readout)})}};
}

// The template of a group's header row: the shared header content inside a toggle button on
// `@scope.expanded`, with insets around it. It is finalized as a complete template and doesn't go
// through styleEntry(), which would strip the child views and value key that the row needs.
MarkupDictionary groupItem()
{
    // The header's 22 and the insets of 4 above and 4 below add up to 30, the row height set at
    // the end. Change the three together.
    QXMarkupNode header = groupHeaderMarkup().size(std::nullopt, 22).stretch(QXMarkupAxis::x);
    QXMarkupNode row = QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {header});
    // The closure refers to the local `row`, so the children have to be built while this call
    // runs.
    QXMarkupNode toggle = QXMarkupNode::toggleButton("@scope.expanded", [&] { return std::vector {row}; })
                              .attribute("qxDenyHitTest", markupInteger(2))
                              .attribute("nsClass", classValue("TNQXGenericAUGroupHeaderView"));
    // `toggle` is both captured by reference and assigned the result, so edgeInsets() has to run
    // the closure before it returns. Run later, it would find the wrapper in `toggle` and not the
    // button.
    toggle = QXMarkupNode::edgeInsets(4, 10, 4, 10, [&] { return std::vector {toggle}; });
    // The two row measures are added after finalizing, directly to the outermost dictionary, which
    // is the one that stands for the row.
    MarkupDictionary info = QXMarkupNode::finalizeInfo(toggle.compileInfo());
    set(info, "qxDefaultItemHeight", markupCGFloat(30));
    set(info, "qxContentIndent", markupCGFloat(18));
    return info;
}

// Compiles the search field as a complete template. styleEntry() is not used, because the field
// has to keep its `filterText` binding and its view name, both of which the reduction removes.
MarkupDictionary filterField()
{
    QXMarkupPainter text = QXMarkupPainter()
                               .custom(QXClass("QXStringPainter"))
                               .fontColor(QXMarkupColor::content())
                               .setting(markupCGFloat(0.5), "qxVAlign")
                               .lineBreakMode(4);
    // Derived from the finished text painter, so the placeholder sits exactly where typed text
    // will and differs in colour alone.
    QXMarkupPainter placeholder = text.fontColor(QXMarkupColor::catalog("content", 50));
    const QXMarkupPainter fore = QXMarkupPainter()
                                     .custom(QXClass("QXSystemSymbolPainter"))
                                     .settingString("magnifyingglass", "qxSymbolName")
                                     .fontSize(12)
                                     .settingString("semibold", "qxFontWeight")
                                     .setting(markupCGFloat(0), "qxHAlign")
                                     .setting(markupCGFloat(0.5), "qxVAlign")
                                     .tintColor(QXMarkupColor::content());
    // The left inset of 36 against 10 on the right keeps the text clear of the magnifying glass,
    // which is aligned to the left edge.
    QXMarkupNode node {QXMarkupNode::makeAttributes({{"nsClass", classValue("TNQXTextField")},
        {"qxValueKey", "filterText"}, {"qxViewName", "genericAUFilterField"},
        {"qxPlaceholderString", "Search Parameters"}, {"qxEdgeInsets", edges(36, 5, 10, 5)},
        {"qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::controlBackPressed().attributes)},
        {"qxTextPainter", QXMarkupPainter::make(text.attributes)},
        {"qxPlaceholderPainter", QXMarkupPainter::make(placeholder.attributes)},
        {"qxForePainter", QXMarkupPainter::make(fore.attributes)}, {"axIsIgnored", Value(false)},
        {"qxIsSingleLine", Value(true)}})};
    node.generatedNameStem = "filter";
    node = node.accessibilityTitle("Search parameters");
    // Compiled before the measures and focus ring flags are set, so those are written over the
    // result and not passed through the markup.
    MarkupDictionary info = node.compileInfo();
    set(info, "qxIntrinsicHeight", markupCGFloat(28));
    set(info, "qxStripInsets", edges(12, 10, 12, 4));
    set(info, "qxDrawsFocusRing", Value(true));
    set(info, "qxAlwaysDrawsFocusRing", Value(true));
    return info;
}

} // namespace

// Works in three steps whose order matters: adopt lengths from the flex, strip the keys that
// belong to a single row, then strip the caller's own. Markup that compiles to nothing yields an
// empty style.
MarkupDictionary styleEntry(const QXMarkupNode& node, const std::vector<std::string>& removing)
{
    MarkupDictionary info = node.compileInfo();
    if (!info.empty()) {
        if (const Value* flexValue = info.find("qxFlex"); flexValue && flexValue->dictionary()) {
            // A copy, because `flexValue` points into `info` and adopt() adds keys to `info` while
            // the flex is still being read.
            const MarkupDictionary flex = *flexValue->dictionary();
            // A given intrinsic length wins over the flex. With `sizey` 24 and no intrinsic
            // height, the style gets a height of 24; with a height of 30 already there, it stays
            // 30. A `sizey` that is 0, negative or not a number adds nothing.
            const auto adopt = [&](std::string_view intrinsic, std::string_view flexKey) {
                if (info.contains(intrinsic))
                    return;
                if (auto length = lengthNumber(flex.find(flexKey)); length && *length > 0)
                    info.set(Value(intrinsic), markupCGFloat(*length));
            };
            adopt("qxIntrinsicHeight", "sizey");
            adopt("qxIntrinsicWidth", "sizex");
            // Removed whether or not a length was adopted: how a control flexes is for each row to
            // say, as childFlex() does for the slider row.
            info.remove(Value("qxFlex"));
        }
    }
    // Left in, these would be passed on to every row that builds on the style, such as a view name
    // or binding that belongs to the sample markup alone. Removing a key that isn't there does no
    // harm.
    for (std::string_view key : {"qxViewName", "qxValueKey", "qxRangeMin", "qxRangeMax", "qxDefaultValue",
             "qxBuilderAction", "qxTitle", "axTitle", "qxChildViews", "qxChildLayers", "qxDefaultDisplayValue"})
        info.remove(Value(key));
    // Comes last so that a caller can also drop a length adopted above, as sliderView() does with
    // the height and buttonView() with the width.
    for (const std::string& key : removing)
        info.remove(Value(key));
    return info;
}

// Dark mode is the base case and light mode the override. The hex texts are stored as given,
// without a check of their form. In the key window the mix percentage is 0, so the dimming shows
// only elsewhere.
MarkupDictionary colourStyleEntry(std::string_view base, std::string_view light)
{
    MarkupDictionary entry {{"+", "BaseColor"}, {"qxP3HexColor", Value(base)},
        {"lightMode", Value(MarkupDictionary {{"qxP3HexColor", Value(light)}})},
        {"keyWindow", Value(MarkupDictionary {{"qxMixPercent", markupInteger(0)}})}};
    // Copied in after the entry's own keys, the bypassed variant last. On a shared key the later
    // value replaces the earlier one whole; nested dictionaries are not joined.
    for (const MarkupDictionary& extra : {QXMarkupColor::mix(), QXMarkupColor::effectBypassedVariant()})
        for (const auto& [key, value] : extra)
            entry.set(key, value);
    return entry;
}

// Returns fresh markup on each call, which groupItem() then sizes, stretches and wraps. Chevron
// and name are both 20 high, within the 22 that groupItem() gives the stack.
QXMarkupNode groupHeaderMarkup()
{
    QXMarkupSymbolOptions chevronOptions;
    chevronOptions.size = 12;
    // Bound to the same `@scope.expanded` key as the toggle button in groupItem(), so a click on
    // the header also turns the chevron: by 90 degrees, from pointing right to pointing down, on a
    // spring.
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.right", chevronOptions)
                               .attribute("qxRotationKey", Value("@scope.expanded"))
                               .attribute("qxRotationDegrees", markupCGFloat(90))
                               .attribute("qxRotationValueDriven", Value(true))
                               .attribute("qxSpringResponse", markupCGFloat(0.3))
                               .attribute("qxSpringDamping", markupCGFloat(0.6))
                               .size(18, 20);
    MarkupDictionary painter = QXMarkupLabel::textPainter();
    painter.set(Value("qxFontWeight"),
        Value(QXMarkupFont::weightNames()[size_t(QXMarkupFont::nearestWeight(QXMarkupFont::standard().weight))]));
    // The label is made with empty text and gets its content from the `name` key. Its width is
    // left open and it grows, so it takes what the chevron's 18 leaves of the row.
    QXMarkupNode name = QXMarkupLabel::forePainter(QXMarkupLabel::label(""), painter)
                            .valueKey(Value("name"))
                            .attribute("qxFontLocked", Value(true))
                            .attribute("qxForegroundStyleLocked", Value(false))
                            .size(std::nullopt, 20)
                            .grow(1);
    return QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, {chevron, name});
}

bool groupHeaderIsExpanded(platform::appkit::View& view)
{
    QXElement* helper = vlHelperMaybe(view);
    if (!helper || !helper->model())
        return false;
    // Asked before expanded(), so a model with nothing selected counts as collapsed.
    if (!helper->model()->selection())
        return false;
    return helper->model()->expanded();
}

// Builds all entries anew on each call and keeps no copy; the theme calls it inside its
// once-per-process merge. The keys are the names under which rows and styles refer to each other
// through `+`, so renaming one means changing its users as well.
MarkupDictionary parameterViewStyleTables()
{
    MarkupDictionary tables;
    MarkupDictionary track;
    MarkupDictionary knob;
    // Has to run before the track and knob entries are set below, because it is this call that
    // fills `track` and `knob`.
    const MarkupDictionary slider = sliderView(track, knob);
    tables.set(Value("SliderView"), Value(slider));
    tables.set(Value("SliderTrack"), Value(track));
    tables.set(Value("BaseSliderKnob"), Value(knob));
    tables.set(Value("SwitchView"), Value(switchView()));
    tables.set(Value("PopupMenuView"), Value(popupMenuView()));
    tables.set(Value("ButtonView"), Value(buttonView()));
    tables.set(Value("PopoverOnOffSwitch"), Value(popoverOnOffSwitch()));
    tables.set(Value("GenericAUSwitchItem"), Value(switchItem()));
    tables.set(Value("GenericAUSliderItem"), Value(sliderItem()));
    tables.set(Value("GenericAUGroupItem"), Value(groupItem()));
    tables.set(Value("GenericAUFilterField"), Value(filterField()));
    // Gives nothing but the view class.
    tables.set(Value("ScrollBarView"), Value(MarkupDictionary {{"nsClass", classValue("TNOverlayScroller")}}));
    // The three levels step from strongest to weakest contrast in both modes: level 1 is white on
    // dark and #222222 on light, while level 3 is #6B6B6B on dark and #B8B8B8 on light.
    tables.set(Value("Content1Color"), Value(colourStyleEntry("#FFFFFF", "#222222")));
    tables.set(Value("Content2Color"), Value(colourStyleEntry("#B6B6B6", "#6B6B6B")));
    tables.set(Value("Content3Color"), Value(colourStyleEntry("#6B6B6B", "#B8B8B8")));
    return tables;
}
