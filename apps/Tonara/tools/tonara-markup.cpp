// tonara-markup: sample interface markup built with the real builders, compiled (and finalised), printed canonically.
//
//     tonara-markup                        # the sample row, compiled
//     tonara-markup switch                 # one primitive's sample (--help lists them)
//     tonara-markup --finalize --collapsed # in the renderer's shape, and how many wrappers went
//     tonara-markup --finalize lists       # every list of the application, as its window builds it
//     tonara-markup --accessibility        # the element trees of sample host trees
//     tonara-markup --window               # the popover's cells drawn in a window on $DISPLAY, until it is closed
//     tonara-markup --window expanded-row  # an expanded source row and its options popover, the same way
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11Display.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"

#include "ApplicationDrawing.h"
#include "MarkupAccessibilityTrees.h"
#include "TNQXCellSheet.h"
#include "TNEffectKinds.h"
#include "TNQXEffectRowsSheet.h"
#include "TNQXSourceRowExpansionSheet.h"
#include "TNQXSourceRowSheet.h"
#include "X11WindowShowing.h"
#include "TNQXPresetManagerMarkup.h"
#include "TNQXSaveQuickConfigModel.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXMarkupBuilder.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"
#include "QXMarkupPrinter.h"
#include "QXWidgetMarkup.h"
#include "TNQXBoostToggleFace.h"
#include "TNQXImageMarkup.h"
#include "TNQXMuteView.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXRowMarkup.h"
#include "TNQXSectionHeaderMarkup.h"
#include "TNQXSliderMarkup.h"
#include "TNQXSystemCheckBoxButton.h"
#include "platform/Foundation/Bundle.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

using platform::foundation::Value;

namespace {

// Printed to stdout by --help. The sample names listed here are plain strings matched in main: the
// keys of samples() and the five group names (lists, widgets, popover, rows, managers), so a new
// sample needs a line here as well as its table entry.
constexpr const char* kUsage
    = "usage: tonara-markup [--finalize] [--collapsed] [SAMPLE] | --accessibility | --window [rows|effects|expanded-row] [--close-after S] | --help\n"
        "  SAMPLE       the sample to print (default row):\n"
        "               row          labels, a framed stack and an overlay in a row\n"
        "               stack        a row whose stretching children grow\n"
        "               group        two nodes grouped\n"
        "               disclosure   a header over content shown on a model key, built late\n"
        "               items        a column of one row per model element\n"
        "               detailItems  the device detail pane's rows\n"
        "               textButton   the plain and the prominent text button side by side\n"
        "               valueToggle  the small value toggle\n"
        "               toggle       a toggle over content\n"
        "               segment      two segments of a selector\n"
        "               popupLabel   a pop-up face of a title bound to a model key\n"
        "               popupFace    a pop-up face of custom content, chevron hidden\n"
        "               switch       a switch of the default size\n"
        "               circle       a filled and outlined circle\n"
        "               slider       a slider from 0 to 200\n"
        "               spinner      the busy spinner bound to a model key\n"
        "               padding      a label padded on its sides\n"
        "               lists        every list of the application with its options, one after another\n"
        "               widgets      the widgets' modifiers and row pieces, one after another\n"
        "               popover      the cells the main popover and other windows are built from, one after another\n"
        "               rows         the pieces a source row is drawn with, one after another\n"
        "               managers     the preset manager, the Vedid Uvazod manager and the \"Create New Config\" sheet\n"
        "  --finalize   print the compiled tree in the shape the builder renderer reads\n"
        "  --collapsed  then print how many generated wrappers the compiler collapsed\n"
        "  --accessibility  print the element trees assistive technologies read of sample host trees\n"
        "               (role, title, label, value, help, description and custom actions, children indented)\n"
        "  --window     draw the sheet of the popover's cells (slider, chevron with its badge, readouts at 90 and\n"
        "               150 %, the star off and on, a section band expanded and collapsed) into a window on the X11\n"
        "               display $DISPLAY names, which stays until it is closed; also to popover-cells.png in\n"
        "               $TONARA_PICTURE_DIR when that is set\n"
        "  --window rows  the same for the pieces a source row is drawn with (the header's widths, the mute glyphs\n"
        "               and ring, the stripes and hatch, the slider in a boost range with its limit mark, the boost\n"
        "               chevrons); also to source-row-pieces.png\n"
        "  --window expanded-row  an expanded application row with three effects, and its options popover;\n"
        "               also to source-row-expanded.png\n"
        "  --close-after S  with --window: close it after S seconds instead\n"
        "Output: the canonical text of the info (sorted keys, number kinds and objects marked).\n";

// Returns the status rather than exiting, so that main can end with "return usage(...)". 2 stands
// for a bad command line, apart from the 1 that showSheet gives when the display or the sheet
// cannot be had. The message goes to stderr, which keeps stdout for the markup text.
int usage(const std::string& problem)
{
    std::fprintf(stderr, "tonara-markup: %s; try --help\n", problem.c_str());
    return 2;
}

// A source row: its name, a level framed at the trailing edge inside a
// stack of its own, and a badge of two labels overlaid.
QXMarkupNode sampleRow()
{
    const QXMarkupNode name = QXMarkupLabel::label("Speakers").padding(0, 0, 0, 0, 4, 0);
    const QXMarkupNode level = QXMarkupNode::vstack({QXMarkupLabel::label("60%")})
                                   .frame({QXMarkupAlignment::Position::End, QXMarkupAlignment::Position::Centre});
    const QXMarkupNode badge = QXMarkupNode::zstack(QXMarkupAlignment::centre(),
        [] { return QXMarkupBuilder::buildBlock(QXMarkupLabel::label("2"), QXMarkupLabel::label("new")); });
    // A stack kept around the badge, which hugs it and gives way to it.
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {},
        {name, level, QXMarkupNode::vstack({badge})});
}

// The nodes a tree would make views of, templates included.
size_t nodeCount(const QXMarkupNode& node)
{
    // The node itself counts as 1, so a leaf gives 1 and a node with two leaves and no template
    // gives 3.
    size_t count = 1;
    for (const auto& child : node.children)
        count += nodeCount(child);
    // A row template or a document view is held among the attributes, not the children, so the
    // loop above does not meet it. A value that is no node makes nodeIn give null and adds
    // nothing.
    for (const char* key : {"qxListItemView", "qxDocumentView"}) {
        const Value* held = node.attributes.find(key);
        if (const QXMarkupNode* inner = held ? QXMarkupNodeValue::nodeIn(*held) : nullptr)
            count += nodeCount(*inner);
    }
    return count;
}

// The same count over compiled info.
size_t viewCount(const MarkupDictionary& info)
{
    // This has to cover the same parts of the tree as nodeCount: children, row template and
    // document view. printTree subtracts one count from the other, so a key added to only one of
    // them would shift the number --collapsed prints.
    size_t count = 1;
    for (const char* key : {"qxChildViews", "qxChildLayers"}) {
        const Value* list = info.find(key);
        // Info without this key, or with something other than an array under it, has no children
        // of that sort; it still counts as 1 for itself.
        if (!list || !list->array())
            continue;
        // Entries that are not dictionaries are passed over, since only a dictionary is a compiled
        // view or layer here.
        for (const auto& child : *list->array()) {
            if (const MarkupDictionary* compiled = child.dictionary())
                count += viewCount(*compiled);
        }
    }
    // After compiling, the template is a dictionary in its own right, where nodeCount found a node
    // wrapped in a value; hence the different test for the same two keys.
    for (const char* key : {"qxListItemView", "qxDocumentView"}) {
        const Value* held = info.find(key);
        if (const MarkupDictionary* compiled = held ? held->dictionary() : nullptr)
            count += viewCount(*compiled);
    }
    return count;
}

// Keys whose arrays appendInfo opens up, one child after another. It names qxChildren too, which
// viewCount does not look for: viewCount is given only the compiled info, while appendInfo may
// also be given the finalised one.
bool isViewListKey(const std::string& key)
{
    return key == "qxChildViews" || key == "qxChildLayers" || key == "qxChildren";
}

// Keys that hold the info of a single view. appendInfo descends only when the value is also a
// dictionary; anything else under such a key is printed as a plain value on the key's line.
bool isViewKey(const std::string& key)
{
    return key == "qxListItemView" || key == "qxDocumentView" || key == "qxItemView" || key == "qxVScrollbar"
        || key == "qxHScrollbar" || key == "qxCornerFillView";
}

// The printer's canonical text, one key a line and each view's info indented
// below its parent, so that a person can follow the tree.
void appendInfo(std::string& out, const MarkupDictionary& info, size_t indent)
{
    // Each entry points at the value inside info instead of copying it, so info must stay alive
    // and unchanged until the text is written. The callers hold it in a const local or a parent
    // dictionary for that long.
    std::vector<std::pair<std::string, const Value*>> entries;
    // A string key gives its bare text and any other key its printed form, so that both kinds can
    // be sorted together as strings.
    for (const auto& entry : info)
        entries.emplace_back(entry.key.string() ? *entry.key.string() : QXMarkupPrinter::valueText(entry.key), &entry.value);
    // Sorting makes the text independent of the order the dictionary keeps, so two outputs can be
    // compared line by line. The comparison is by character code: qxChildLayers comes before
    // qxChildViews because L is below V.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // indent is the column of this info's closing brace, and its keys stand two further in. For
    // the root, with indent 0, the keys start at column 2 and the last brace at column 0.
    const std::string pad(indent + 2, ' ');
    // The opening brace gets no padding here, because the caller has already written whatever
    // stands before it on the line: nothing for the root, the key for a single view, the padding
    // for a list element. Empty info comes out as the two braces on lines of their own.
    out += "{\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [key, value] = entries[i];
        out += pad + QXMarkupPrinter::valueText(Value(key)) + ": ";
        // The name alone is not enough: without an array behind it the value falls through to the
        // plain printing at the end of the chain.
        if (isViewListKey(key) && value->array()) {
            out += "[\n";
            for (size_t j = 0; j < value->array()->size(); ++j) {
                const Value& child = (*value->array())[j];
                // The elements stand two columns inside the key, which is four inside this info,
                // and that is the indent the recursion gets. From a root at 0, a child opens at
                // column 4, has its keys at 6 and closes at 4.
                out += pad + "  ";
                if (const MarkupDictionary* childInfo = child.dictionary())
                    appendInfo(out, *childInfo, indent + 4);
                else
                    out += QXMarkupPrinter::valueText(child);
                // A comma follows each element but the last. The size is at least 1 here, as the
                // loop does not run for an empty array.
                out += j + 1 < value->array()->size() ? ",\n" : "\n";
            }
            out += pad + "]";
        } else if (isViewKey(key) && value->dictionary()) {
            // The nested brace opens on the key's own line, so its closing brace has to line up
            // with the key: from a root at 0, the key is at column 2, the nested keys at 4 and the
            // closing brace at 2.
            appendInfo(out, *value->dictionary(), indent + 2);
        } else {
            out += QXMarkupPrinter::valueText(*value);
        }
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    // No line break after the brace: what follows differs by caller, a comma or a new line inside
    // a tree, and the final new line that printTree adds.
    out += std::string(indent, ' ') + "}";
}

// Ready content for samples whose structure matters more than their text. The group sample takes
// the vector at once, while the disclosure, items and toggle samples call this from closures they
// hand to the builder.
std::vector<QXMarkupNode> two(const char* first, const char* second)
{
    return {QXMarkupLabel::label(first), QXMarkupLabel::label(second)};
}

using Sample = std::pair<const char*, std::function<QXMarkupNode()>>;

// Each primitive built as a caller would, to read its node compiled.
const std::vector<Sample>& samples()
{
    // Built on the first call and shared from then on, so the begin() and end() that main takes
    // from separate calls belong to the same vector. The table holds functions, not nodes: a
    // sample is built only when its function is called.
    static const std::vector<Sample> table {
        {"row", sampleRow},
        {"stack",
            [] {
                return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(6)}}, "x", {},
                    {QXMarkupLabel::label("Speakers").stretch(QXMarkupAxis::x), QXMarkupLabel::label("40%")});
            }},
        {"group", [] { return QXMarkupNode::group(two("Input", "Output")); }},
        {"disclosure",
            [] {
                return QXMarkupNode::disclosureSection("showsAdvanced", true, [] { return two("Advanced", ""); },
                    [] { return two("Buffer size", "Sample rate"); });
            }},
        {"items", [] { return QXMarkupNode::itemsStack("rowItems", 4, [] { return two("Name", "Level"); }); }},
        {"detailItems", [] { return QXMarkupNode::deviceDetailItemsStack("deviceItems", 2); }},
        {"textButton",
            [] {
                // One action that does nothing serves both buttons, since the sample is compiled
                // and printed and nobody presses them. The two differ in their title and in the
                // flag before the action.
                auto action = QXBuilderAction::initWithBlock([] {});
                return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {},
                    {QXMarkupNode::textButton("Cancel", true, action), QXMarkupNode::textButton("Done", false, action)});
            }},
        {"valueToggle", [] { return QXMarkupNode::valueToggleButton("isMember"); }},
        {"toggle", [] { return QXMarkupNode::toggleButton("isExpanded", [] { return two("Speakers", "Built-in"); }); }},
        {"segment",
            [] {
                // Makes the two segments alike but for title, value and the inactive flag. The
                // other texts derive from the title: "Input" gives the key canShowInputPane and
                // the text "Input device settings". Each sum starts with a std::string because two
                // C strings cannot be added.
                auto segment = [](const char* title, const char* value, bool inactive) {
                    return QXMarkupNode::segmentButton(title, QXMarkupSegmentValue(Value(value)), "selectedPane",
                        std::string("canShow") + title + "Pane", 13, 0, std::string(title) + " device settings", inactive,
                        nullptr);
                };
                // Both segments are tied to the same key, selectedPane, and differ in the value
                // they carry, "input" or "output"; that is what makes them alternatives in one
                // selector.
                return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
                    {segment("Input", "input", false), segment("Output", "output", true)});
            }},
        {"popupLabel",
            [] {
                return QXMarkupNode::popupButtonLabel("", std::string("selectedOutputOnlyMenuValue"), true, true,
                    QXMarkupFont::standard(), QXMarkupPainter::rowControlBackground());
            }},
        {"popupFace",
            [] {
                return QXMarkupNode::popupButtonFace("Add Effect", false, false, QXMarkupPainter::rowControlBackground(),
                    [] { return std::vector {QXMarkupLabel::label("Add Effect")}; });
            }},
        {"switch", [] { return QXMarkupNode::toggleSwitch("isOn", std::nullopt, QXMarkupColor::catalog("AccentColor")); }},
        {"circle",
            [] { return QXMarkupNode::circle(QXMarkupColor::catalog("Mute"), QXMarkupColor::catalog("content"), 1); }},
        {"slider", [] { return QXMarkupNode::slider("volume", 0, 200, std::nullopt); }},
        {"spinner", [] { return QXMarkupNode::spinner(std::string("isBusy")); }},
        {"padding", [] { return QXMarkupLabel::label("Balance").paddingAxes(6, 10); }},
    };
    return table;
}

// One row of content, a name label bound to the element's model.
std::vector<QXMarkupNode> nameRow()
{
    return {QXMarkupLabel::label("").valueKey(Value("name"))};
}

// Takes the options that vary from window to window. The classes come last so that they can be
// left out, whereas QXMarkupNode::list wants them ahead of the heights, so take care with the
// order when adding a parameter. The argument after topHeight is 0 for the lists made here.
// nameRow is handed over as a function, not called here.
QXMarkupNode systemList(std::string_view valueKey, bool scrolls, bool overlayScrollers, double itemHeight,
    double interItemHeight = 0, double topHeight = 0, QXMarkupClass listClass = nullptr, QXMarkupClass rowClass = nullptr)
{
    return QXMarkupNode::list(
        valueKey, scrolls, overlayScrollers, listClass, rowClass, itemHeight, interItemHeight, topHeight, 0, nameRow);
}

// A source section of the main popover.
QXMarkupNode sourceList(std::string_view valueKey, const char* dropContext, bool reorderable)
{
    // The three sections of the main popover differ in model key, drop context and whether their
    // rows can be reordered. What they share is set here once, the item height of 40 included, so
    // a change reaches all three.
    QXMarkupNode list = systemList(valueKey, true, true, 40)
                            .configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection)
                            .configureDocumentList(QXMarkupNode::listItemSelectionFollowsFirstResponder)
                            .listItemSelectable(2)
                            .noDefaultRowHighlight()
                            .scrollingListDropContext(dropContext)
                            .scrollIndicatorInsets(QXMarkupEdgeSet::bottom, 10);
    // Reordering is added last and only on request: the application and excluded sections ask for
    // it, the system section does not and gets the list as it stands.
    return reorderable ? list.reorderableList(false, {}) : list;
}

using ListSample = std::pair<const char*, std::function<QXMarkupNode()>>;

// The widgets' markup modifiers and the pieces rows are made of.
const std::vector<ListSample>& widgetSamples()
{
    // Same shape as samples(), but the first half of each entry is a heading for people, not a
    // word for the command line. main prints the whole table under the name "widgets" and does not
    // look up a single entry.
    static const std::vector<ListSample> table {
        {"a wrapping label", [] { return QXWidgetMarkup::wrappingLabel(QXMarkupLabel::label("A longer note"), true); }},
        {"a value animated on a spring",
            [] { return QXWidgetMarkup::animatedValueKey(QXMarkupNode::drawView(), "level", 0.3, 0.8); }},
        {"a label stack with a second line",
            [] { return QXWidgetMarkup::labelStack("Speakers", std::string("deviceName"), std::string("Built-in")); }},
        {"the device icon", [] { return QXWidgetMarkup::sharedDeviceIcon("deviceIcon", 32, 32); }},
        {"a switch row", [] { return TNQXRowMarkup::makeSwitchRowMarkup("meters", "Meters", 45, 20); }},
        {"an icon slot with a busy key", [] { return TNQXRowMarkup::iconSlot("speaker", "connecting"); }},
        {"the favourite star",
            [] {
                return TNQXRowMarkup::makeFavoriteStarMarkup(QXMarkupColor::catalog("AccentColor"), "isFavorite",
                    TNQXRowMarkup::makeFavoriteImageMarkup(QXMarkupColor::catalog("content")));
            }},
        {"the icon cell", [] { return TNQXRowMarkup::makeIconCellContent("speaker"); }},
        {"the volume readout",
            [] { return TNQXRowMarkup::makeVolumeReadoutMarkup(QXMarkupLabel::label("60"), QXMarkupColor::content()); }},
        {"the boost toggle face", [] { return TNQXBoostToggleFace::makeBoostToggleFace("boost"); }},
        {"a check-box row",
            [] {
                // The node below refers to the check box by its class name, so the class is
                // registered first. Doing it inside the closure means it happens only when this
                // sample is built.
                TNQXRegisterSystemCheckBox();
                // A plain view becomes the check box through its nsClass attribute; the value key
                // ties it to startsAtLogin in the model.
                const QXMarkupNode box = QXMarkupNode::view()
                                             .attribute("nsClass", Value(QXClass("TNQXSystemCheckBoxButton")))
                                             .valueKey(Value("startsAtLogin"));
                // checkBoxRowContent supplies the children and the stack around them is made here,
                // so the spacing of this sample is its own choice.
                return QXMarkupNode::stack("checkBoxRow", "left", MarkupDictionary {{"w", markupCGFloat(6)}}, "x", {},
                    checkBoxRowContent(box, std::string("Start at login"), 13));
            }},
    };
    return table;
}

// The preset manager's window content in its two kinds, and the sheet a Vedid Uvazod is saved from.
const std::vector<ListSample>& managerSamples()
{
    // One builder makes both managers, chosen by its two flags: both false for the presets and
    // both true for the other kind. The mixed pairs are not sampled.
    static const std::vector<ListSample> table {
        {"the preset manager", [] { return presetManagerMarkup(false, false); }},
        {"the Vedid Uvazod manager", [] { return presetManagerMarkup(true, true); }},
        {"the Create New Config sheet", [] { return TNQXSaveQuickConfigModel::markup(); }},
    };
    return table;
}

// The cells the main popover and other windows are built from, each variant once.
// The pieces a source row is drawn with.
const std::vector<ListSample>& sourceRowSamples()
{
    // Printed for the sample name "rows". The option --window rows is something else: it draws
    // TNQXSourceRowSheet and does not read this table, so a piece added here does not appear in
    // that window.
    static const std::vector<ListSample> table {
        {"the mute glyph of a source row", [] { return TNQXMuteView().node(); }},
        {"the mute glyph without the microphone and the ring",
            [] {
                // Starts from the default glyph and takes parts away. The keys are cleared in
                // pairs, two for the microphone and two for the timer's ring, and before node() is
                // called, since the node is made from the fields as they stand then.
                TNQXMuteView speakerOnly;
                speakerOnly.usesMicrophoneKey = std::nullopt;
                speakerOnly.micKey = std::nullopt;
                speakerOnly.timerActiveKey = std::nullopt;
                speakerOnly.timerProgressKey = std::nullopt;
                speakerOnly.size = 16;
                return speakerOnly.node();
            }},
    };
    return table;
}

// Printed for the sample name "popover". A plain --window draws TNQXCellSheet instead and does not
// read this table. Builders with optional parts appear more than once, so that the printed trees
// show what each option changes.
const std::vector<ListSample>& popoverSamples()
{
    using TNQXRowControlMarkup::Chevron;
    static const std::vector<ListSample> table {
        {"an asset image, dimmed outside the key window",
            [] { return TNQXImageMarkup::makeAssetImageMarkup("gear", std::nullopt, *platform::foundation::Bundle::mainBundle()); }},
        {"an asset image in a colour",
            [] {
                return TNQXImageMarkup::makeAssetImageMarkup(
                    "gear", QXMarkupColor::catalog("AccentColor"), *platform::foundation::Bundle::mainBundle());
            }},
        {"a template image, dimmed outside the key window",
            [] {
                return TNQXImageMarkup::makeTemplateImageMarkup(
                    "iconImage", std::nullopt, true, TNQXImageMarkup::kTemplateImagePainter, 1);
            }},
        {"a template image of another painter at a fraction",
            [] {
                return TNQXImageMarkup::makeTemplateImageMarkup(
                    "statusIcon", QXMarkupColor::catalog("content", 50), false, "QXImagePainter", 0.8);
            }},
        {"the keyed-entry volume slider", [] { return TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5); }},
        {"the keyed-entry volume slider with a detent",
            [] { return TNQXSliderMarkup::makeKeyedEntrySliderMarkup("selectedVolume", 1, 4).detents({1.0}); }},
        {"a toggle button", [] { return TNQXImageMarkup::makeToggleButtonMarkup("pinned", QXMarkupLabel::label("Pin")); }},
        {"a toggle button whose content draws no focus ring",
            [] {
                // The attribute is set on the label inside, not on the button. Key and title are
                // those of the entry above, so any difference between the two printed trees comes
                // from this attribute.
                return TNQXImageMarkup::makeToggleButtonMarkup(
                    "pinned", QXMarkupLabel::label("Pin").attribute("qxFocusEffectDisabled", true));
            }},
        {"a switch",
            [] {
                // The last callback ignores both its arguments and gives a fixed text, so the
                // printed tree does not depend on what the builder passes to it.
                return TNQXSliderMarkup::makeSwitchMarkup("sortingEnabled", std::nullopt,
                    [] { return std::vector{QXMarkupLabel::label("Sort by activity")}; }, 45, 24,
                    [](const std::string&, const std::optional<std::string>&) { return std::optional<std::string>("switch"); });
            }},
        {"a node turned a quarter", [] { return TNQXSliderMarkup::rotationDegrees(QXMarkupNode::drawView(), 90); }},
        {"the card painter on a back painter",
            [] { return TNQXSliderMarkup::rowControlCardPainter(QXMarkupNode::drawView(), QXPainterSlot::Back); }},
        {"the popover title", [] { return TNQXRowControlMarkup::makePopoverTitleMarkup(); }},
        {"a chevron turning itself",
            [] { return TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "systemExpanded", .size = 24}); }},
        {"a chevron over a badge, turning apart from its button",
            [] {
                // Two keys are at work: the button toggles "expanded" while the rotation follows
                // "expandedShown". The entry above gives no rotation key and turns by its toggle
                // key. Designated initialisers must keep the order in which Chevron declares its
                // fields, so a new one cannot simply go at the end.
                return TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "expanded",
                    .badgeKey = "showFXBadge", .rotationKey = "expandedShown", .size = 24, .disableKey = "controlsDisabled",
                    .accessibilityTitle = "Details"});
            }},
        {"the volume readout with its reset",
            [] {
                return TNQXRowControlMarkup::makeVolumeReadoutMarkup(
                    "volumeReadout", std::string("volumeReadoutReset"), "volume", QXMarkupColor::content());
            }},
        {"a volume readout in another colour, without a reset",
            [] {
                // With nullopt where the entry above names volumeReadoutReset, the readout has no
                // reset; the colour differs as well.
                return TNQXRowControlMarkup::makeVolumeReadoutMarkup(
                    "volumeReadout", std::nullopt, "volume", QXMarkupColor::catalog("secondaryContent"));
            }},
        {"the favourite star",
            [] { return TNQXRowControlMarkup::makeFavoriteButtonMarkup("faved", QXMarkupColor::catalog("AccentColor"), std::nullopt); }},
        {"the favourite star with an off colour",
            [] {
                return TNQXRowControlMarkup::makeFavoriteButtonMarkup(
                    "faved", QXMarkupColor::catalog("AccentColor"), QXMarkupColor::catalog("content", 30));
            }},
        {"the boost toggle", [] { return TNQXRowControlMarkup::makeBoostToggleMarkup("boost"); }},
        {"the source icon", [] { return TNQXRowControlMarkup::makeSourceIconMarkup("iconImage"); }},
        {"the source name", [] { return TNQXRowControlMarkup::makeSourceNameLabelMarkup("name"); }},
        {"pixel-centred content of a fixed width",
            [] { return TNQXRowControlMarkup::makePixelCenteredMarkup(true, QXMarkupNode::drawView().size(20, std::nullopt)); }},
        {"a context-menu button",
            [] { return TNQXPopoverModifiers::makeContextMenuButtonMarkup("Mute", {}, {QXMarkupNode::drawView()}); }},
        {"an untitled context-menu button",
            [] { return TNQXPopoverModifiers::makeContextMenuButtonMarkup("", {}, {QXMarkupNode::drawView()}); }},
        {"a column caption", [] { return TNQXPopoverModifiers::makeColumnCaptionMarkup("Boost", 24); }},
        {"the System header band",
            [] { return QXMarkupNode::vstack(TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::system())); }},
        {"the Excluded header band",
            [] { return QXMarkupNode::vstack(TNQXSectionHeaderMarkup::makeSectionHeaderRowMarkup(TNQXSectionHeader::excluded())); }},
        {"the preset summary of the main popover",
            [] { return QXMarkupNode::vstack(TNQXSectionHeaderMarkup::makePresetSummaryMarkup(false)); }},
        {"the preset summary in a popover",
            [] { return QXMarkupNode::vstack(TNQXSectionHeaderMarkup::makePresetSummaryMarkup(true)); }},
        {"the Excluded note", [] { return QXMarkupNode::vstack(TNQXSectionHeaderMarkup::makeExcludedNoteContentMarkup()); }},
        {"content of the compact width", [] { return TNQXPopoverModifiers::makeCompactContentMarkup(QXMarkupNode::drawView()); }},
        {"content of the expanded width, easing in",
            [] { return TNQXPopoverModifiers::makeWidthProgressMarkup(QXMarkupNode::drawView(), true, true); }},
    };
    return table;
}

// The lists of the application's windows, with the options each window
// gives its list (drop imports aside, whose types and tokens are the
// windows'), until those windows' own markup is here; each row is a name
// label. The icon browser's own list and row classes are declared here for
// the same reason.
const std::vector<ListSample>& systemLists()
{
    // The numbers in each entry are positional: item height, space between items, space at the
    // top. The preset manager's 40, 2, 1 thus means items of 40 with 2 between them and 1 above,
    // and an entry with a single number leaves the other two at 0.
    static const std::vector<ListSample> table {
        {"main popover: system sources", [] { return sourceList("systemSources.rows", "devices", false); }},
        {"main popover: application sources", [] { return sourceList("applicationSources.rows", "applications", true); }},
        {"main popover: excluded sources", [] { return sourceList("excludedSources.rows", "excluded", true); }},
        {"headphone EQ profile browser", [] { return systemList("itemsFilter.models", true, true, 22).listItemSelectable(1); }},
        {"effects of a source row",
            [] {
                // The only list in this table that does not scroll, and the only one to pass true
                // as the first argument of reorderableList; the other reorderable lists pass
                // false.
                return systemList("subModel", false, false, 44, 8)
                    .configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection)
                    .configureDocumentList(QXMarkupNode::listItemSelectionFollowsFirstResponder)
                    .noDefaultRowHighlight()
                    .reorderableList(true, {});
            }},
        {"settings: excluded applications",
            [] {
                return systemList("exclusions.items", true, true, 24)
                    .listItemSelectable(2)
                    .scrollingListDropContext("excludedApplications");
            }},
        {"audio devices window sidebar",
            [] { return systemList("sidebarItems", true, true, 24).listContextMenuRowHighlight(); }},
        {"output groups window: groups", [] { return systemList("groupItems", true, false, 24); }},
        {"output groups window: devices of a group",
            [] {
                // The edges combine with a bar, so one call insets the scroll indicator by 10 at
                // both top and bottom.
                return systemList("deviceItems", true, true, 22, 6)
                    .noDefaultRowHighlight()
                    .scrollIndicatorInsets(QXMarkupEdgeSet::top | QXMarkupEdgeSet::bottom, 10);
            }},
        {"preferred device order sheet",
            [] {
                return systemList("deviceItems", true, true, 24)
                    .reorderableList(false, {})
                    .scrollIndicatorInsets(QXMarkupEdgeSet::top | QXMarkupEdgeSet::bottom, 10);
            }},
        {"icon browser",
            [] {
                using platform::runtime::ClassRegistry;
                // The two zeros only repeat the defaults, but must be written out because the
                // class parameters come after them. declareClass gives back the class it declares,
                // which is passed straight on. The two calls may run in either order, as neither
                // class builds on the other.
                return systemList("rowItems", true, true, 62, 0, 0,
                    ClassRegistry::declareClass("TNQXSymbolBrowserListView", "TNQXListView"),
                    ClassRegistry::declareClass("TNQXSymbolBrowserRowView", "QXListAccessibilityRowView"))
                    .noDefaultRowHighlight()
                    .scrollIndicatorInsets(QXMarkupEdgeSet::top, 40);
            }},
        {"preset manager",
            [] {
                // Takes the focus-follows-selection option without its counterpart, selection
                // following the first responder, which the main popover's sections set as well.
                return systemList("rows.subModels", true, true, 40, 2, 1)
                    .configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection)
                    .listItemSelectable(2)
                    .noDefaultRowHighlight();
            }},
    };
    return table;
}

// The tree of `node` compiled, finalised when asked, then the wrappers the compiler collapsed.
void printTree(const QXMarkupNode& node, bool finalize, bool collapsed)
{
    // The compiled info is kept apart from what is printed because the count below needs it in
    // this shape, even when the finalised one goes to the output.
    const MarkupDictionary compiled = node.compileInfo();
    const MarkupDictionary printed = finalize ? QXMarkupNode::finalizeInfo(compiled) : compiled;
    std::string text;
    appendInfo(text, printed, 0);
    std::printf("%s\n", text.c_str());
    // Compares the tree before compiling with the tree after: 7 nodes that compile to 5 views
    // print 2. The count uses the compiled info, not the printed one, so --finalize does not
    // change the number.
    if (collapsed)
        std::printf("wrappers collapsed: %zu\n", nodeCount(node) - viewCount(compiled));
}

// A sheet (the popover's cells, or the source rows' pieces) in a window on the real display, until it is closed
// (or `closeAfter` seconds); its picture also goes to `pictureName` in TONARA_PICTURE_DIR when that is set.
template<class Sheet>
int showSheet(std::optional<double> closeAfter, const char* pictureName)
{
    // The display comes first: without one there is nothing to show, and the run ends with the
    // reason on stderr and status 1 before any drawing is set up.
    auto display = platform::appkit::X11Display::open("");
    if (!display) {
        std::fprintf(stderr, "tonara-markup: %s\n", display.error().message.c_str());
        return 1;
    }
    // Must come before the sheet is made, whose views are drawn with it. It also loads the node
    // kinds, so whatever has to be offered ahead of that belongs in the caller, before showSheet.
    tools::installApplicationDrawing();
    // What a Sheet type must provide: a static make() whose result tests false on failure and then
    // has error().message, and on success leads to an object with a window and a picture().
    auto sheet = Sheet::make();
    if (!sheet) {
        std::fprintf(stderr, "tonara-markup: %s\n", sheet.error().message.c_str());
        return 1;
    }
    // Blocks until the window goes and returns the status that becomes the program's exit code.
    // The callback borrows sheet and pictureName by reference, so it may run only while this call
    // lasts.
    return tools::showUntilClosed(**display, *sheet->window, closeAfter, "tonara-markup", [&] {
        // Without the variable no picture was asked for, which counts as success, so the callback
        // returns true.
        const char* folder = std::getenv("TONARA_PICTURE_DIR");
        if (!folder)
            return true;
        // With the folder /tmp/shots and the default sheet this gives
        // /tmp/shots/popover-cells.png. The folder is not created here.
        const std::filesystem::path path = std::filesystem::path(folder) / pictureName;
        if (auto written = sheet->picture().writePNG(path); !written) {
            std::fprintf(stderr, "tonara-markup: %s\n", written.error().message.c_str());
            // A picture that was asked for and could not be written is reported as a failure,
            // unlike one nobody asked for.
            return false;
        }
        return true;
    });
}

} // namespace

// Arguments are read from left to right. --help, --accessibility and --window act as soon as they
// are met and end the run, so flags before them have no effect; after --help or --accessibility
// the rest is not even looked at. The remaining arguments only set the three variables below, and
// printing starts after the loop. An unknown word ahead of --help therefore still ends in the
// usage error.
int main(int argc, char** argv)
{
    bool finalize = false;
    bool collapsed = false;
    // Used when no sample is named. Each name overwrites the one before, so the last of several
    // wins. The view points into a literal or argv, both of which outlast main.
    std::string_view chosen = "row";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--accessibility") {
            printMarkupAccessibilityTrees();
            return 0;
        }
        if (argument == "--window") {
            // The bound is tested before argv is read, here and below, so --window as the last
            // argument looks at nothing beyond it. At most one of the three can be true.
            const bool rows = i + 1 < argc && std::string_view(argv[i + 1]) == "rows";
            const bool effects = i + 1 < argc && std::string_view(argv[i + 1]) == "effects";
            const bool expandedRow = i + 1 < argc && std::string_view(argv[i + 1]) == "expanded-row";
            // Steps over the sheet's name. Without one, i stays put and the next argument is still
            // there for the --close-after test.
            if (rows || effects || expandedRow)
                ++i;
            // Stays empty unless --close-after is given, and the window then waits to be closed by
            // hand. For "--window rows --close-after 5", i goes from 1 to 2 for the name and to 4
            // for the option and its number; nothing follows, so the sheet is shown.
            std::optional<double> closeAfter;
            if (i + 1 < argc && std::string_view(argv[i + 1]) == "--close-after") {
                if (i + 2 >= argc)
                    return usage("--close-after needs a number of seconds");
                char* end = nullptr;
                const double seconds = std::strtod(argv[i + 2], &end);
                // Three ways to be refused: nothing was read ("abc"), something is left over
                // ("5s"), or the number is below zero. Writing the last test as a negated >= also
                // turns away NaN, for which any such comparison is false. 0 and fractions are
                // accepted.
                if (end == argv[i + 2] || *end != '\0' || !(seconds >= 0))
                    return usage("--close-after takes a number of seconds, not \"" + std::string(argv[i + 2]) + "\"");
                closeAfter = seconds;
                i += 2;
            }
            // Nothing may follow the window's own options, so a misspelt sheet name such as
            // "--window row" ends here instead of opening the default sheet, and so does a
            // printing flag such as --finalize.
            if (i + 1 < argc)
                return usage("unknown argument \"" + std::string(argv[i + 1]) + "\" after --window");
            if (effects) {
                // Before the drawing is installed, which loads the node kinds: offered later, the headphone EQ's
                // kind would stay on the framework's deny list.
                TNOfferApplicationNodeKinds();
                return showSheet<TNQXEffectRowsSheet>(closeAfter, "effect-rows.png");
            }
            if (expandedRow)
                return showSheet<TNQXSourceRowExpansionSheet>(closeAfter, "source-row-expanded.png");
            // The sheets are different types and showSheet is a template, so the choice is made by
            // branches, not by a table. Without a name the popover's cells are shown.
            return rows ? showSheet<TNQXSourceRowSheet>(closeAfter, "source-row-pieces.png")
                        : showSheet<TNQXCellSheet>(closeAfter, "popover-cells.png");
        }
        // Names are checked while reading, so that a wrong one stops the run before anything is
        // printed. The five group names are not in samples() and are tested one by one; a new
        // group has to be added here, in the condition after the loop and in the choice of table
        // there.
        if (argument == "--finalize")
            finalize = true;
        else if (argument == "--collapsed")
            collapsed = true;
        else if (argument == "lists" || argument == "widgets" || argument == "popover" || argument == "rows"
            || argument == "managers" || std::find_if(samples().begin(), samples().end(), [&](const Sample& sample) { return argument == sample.first; })
                != samples().end())
            chosen = argument;
        else
            return usage("unknown argument \"" + std::string(argument) + "\"");
    }
    if (chosen == "lists" || chosen == "widgets" || chosen == "popover" || chosen == "rows" || chosen == "managers") {
        // The last branch needs no test of its own, since the condition around it leaves only
        // "managers". The five functions return the same reference type, so the table is bound,
        // not copied.
        const auto& table = chosen == "lists" ? systemLists()
            : chosen == "widgets"             ? widgetSamples()
            : chosen == "popover"             ? popoverSamples()
            : chosen == "rows"                ? sourceRowSamples()
                                              : managerSamples();
        for (const auto& [title, build] : table) {
            // The heading separates the trees in one long output. Both flags apply to each tree on
            // its own, so --collapsed prints a count after every one of them.
            std::printf("# %s\n", title);
            printTree(build(), finalize, collapsed);
        }
        return 0;
    }
    // Cannot come up empty: the default "row" is in the table, any other name was found there when
    // the arguments were read, and the group names have returned above. That is why the result is
    // used without comparing it with end().
    const auto sample =
        std::find_if(samples().begin(), samples().end(), [&](const Sample& entry) { return chosen == entry.first; });
    printTree(sample->second(), finalize, collapsed);
    return 0;
}
