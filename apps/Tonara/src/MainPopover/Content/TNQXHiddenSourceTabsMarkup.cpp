/*
 * Builds the node tree of a section's two tabs and sends their presses to the main model.
 * makeHiddenSourceTabsMarkup ties each tab to a visibility key and an items key; the tab lays its
 * content over a press area, and the content's strip repeats one icon node for each item under the
 * key. What is hidden and shown lives in the main model, reached by those key strings on the way
 * in and by its reveal calls on the way out. The containers let clicks through, so a click lands
 * on an icon, on the press area or on the list below.
 */
#include "TNQXHiddenSourceTabsMarkup.h"

#include <utility>

#include "platform/Foundation/Bundle.h"

#include "MarkupInfoValues.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXMarkupColor.h"
#include "QXMarkupNodeValue.h"
#include "QXMarkupPainter.h"
#include "QXTransition.h"
#include "QXView.h"
#include "TNModelSource.h"
#include "TNQXCardMarkup.h"
#include "TNQXImageMarkup.h"
#include "TNQXMainModel.h"

using platform::foundation::Value;

namespace {

// 1: the view itself lets clicks through to what is below; 2: nothing inside it takes them either.
constexpr int64_t kTabsPassClicks = 1;
// Needed where a node's inner views would otherwise catch the click, as with the arrow, which has
// no action of its own.
constexpr int64_t kTabsPassClicksWithSubtree = 2;
// With 2 points of padding above and below, a 16-point icon fills the 20 points of kTabHeight.
constexpr double kTabIconSize = 16;
constexpr double kTabCornerRadius = 5;

// The node passed in stays as it was; only the returned one carries the attribute, so callers must
// use the result.
QXMarkupNode tabsPassingClicks(const QXMarkupNode& node, int64_t how = kTabsPassClicks)
{
    return node.attribute("qxDenyHitTest", markupInteger(how));
}

// Black at a quarter, a point of blur, a point down: what lifts a tab and each icon off the rows.
QXMarkupNode tabsShadowed(const QXMarkupNode& node)
{
    return TNQXCardMarkup::shadow(node, QXMarkupColor::catalog("black", 25), 1, -1);
}

// Nothing a key press or VoiceOver stops on: the tabs are shortcuts to rows that are in the list already.
QXMarkupNode tabsOutOfTheKeyLoop(const QXMarkupNode& node)
{
    return node.tabStop(false).attribute("axIsIgnored", true);
}

// `fades` governs both directions, while the edges are given for each. A tab uses its own edge
// both ways and fades; an icon comes in at the leading edge, leaves at the trailing one and does
// not fade.
QXTransition tabsTransition(std::vector<QXEdge> insertion, std::vector<QXEdge> removal, bool fades)
{
    QXTransition transition;
    transition.insertion.opacity = fades;
    transition.insertion.edges = std::move(insertion);
    transition.removal.opacity = fades;
    transition.removal.edges = std::move(removal);
    return transition;
}

// Every section other than Excluded is treated as applications, in the keys and in the press
// action alike, so a new section would need its own case in both.
bool tabsSectionIsExcluded(TNQXHiddenSourceSection section)
{
    return section == TNQXHiddenSourceSection::Excluded;
}

} // namespace

namespace TNQXHiddenSourceTabsMarkup {

// The stem is part of the keys the main model answers to, so a change of spelling here must be
// made there too.
std::string sectionKeyStem(TNQXHiddenSourceSection section)
{
    return tabsSectionIsExcluded(section) ? "excluded" : "applications";
}

// Excluded with `above` true gives "excludedHiddenAbove".
std::string hiddenSourcesKey(TNQXHiddenSourceSection section, bool above)
{
    return sectionKeyStem(section) + (above ? "HiddenAbove" : "HiddenBelow");
}

// Applications with `above` false gives "applicationsHiddenBelowVisible". This key decides whether
// the tab shows, while the one without the suffix supplies its icons.
std::string hiddenSourcesVisibleKey(TNQXHiddenSourceSection section, bool above)
{
    return hiddenSourcesKey(section, above) + "Visible";
}

QXMarkupNode makeHiddenSourceTabsMarkup(TNQXHiddenSourceSection section)
{
    QXMarkupNode tabs = QXMarkupNode::drawView();
    // The class named here places the tabs, which is why customLayout is turned on below.
    tabs.attributes.set(Value("nsClass"), Value(QXClass("TNQXHiddenSourceTabsLayoutView")));
    tabs.generatedNameStem = "hiddenSourceTabs";
    for (const bool above : {true, false}) {
        const QXEdge edge = above ? QXEdge::top : QXEdge::bottom;
        QXMarkupNode tab = makeHiddenSourceTabMarkup(above, hiddenSourcesKey(section, above), section);
        // The tab enters and leaves by the edge it sits on, so the top tab never crosses the list.
        tabs.children.push_back(tab.transition(tabsTransition({edge}, {edge}, true)).showOnKey(hiddenSourcesVisibleKey(section, above)));
    }
    tabs = tabs.customLayout(true).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    // The view stretches over the whole list area, so it must let clicks through or the rows
    // beneath could not be pressed. Clipping cuts a tab off at the edge while it slides in or out.
    return tabsPassingClicks(tabs.attribute("qxClipsToBounds", true)).attribute("axIsIgnored", true);
}

QXMarkupNode makeHiddenSourceTabMarkup(bool above, std::string_view itemsKey, TNQXHiddenSourceSection section)
{
    // The rounded corners are those facing into the list.
    const std::vector<double> radii = above ? std::vector<double> {0, 0, kTabCornerRadius, kTabCornerRadius}
                                            : std::vector<double> {kTabCornerRadius, kTabCornerRadius, 0, 0};
    // The plain fill is the resting look; the "keyWindow" style replaces only the fill with the
    // accent colour, and the radii stay.
    const QXMarkupPainter painter = QXMarkupPainter::plain()
                                        .fillColor(QXMarkupColor::catalog("controlBackDisabled"))
                                        .cornerRadii(radii)
                                        .style("keyWindow", QXMarkupPainter().fillColor(QXMarkupColor::catalog("AccentColor")));
    const QXMarkupNode content = makeHiddenSourceTabContentMarkup(above, itemsKey);
    // The press area lies behind the content, whose icons take their own clicks.
    QXMarkupNode tab = QXMarkupNode::zstack(QXMarkupAlignment {QXMarkupAlignment::Position::Start, QXMarkupAlignment::Position::Centre},
        [&] { return std::vector {content}; });
    // As a row background the button covers the tab's whole area yet stays behind the icons.
    // Placed in front, it would take their clicks and no single source could be chosen.
    tab = tab.rowBackground([&] { return std::vector {makeHiddenSourceTabButtonMarkup(section, above)}; });
    // Only the height is fixed; the width follows the content, so the tab grows with the number of
    // icons.
    tab = tab.size(std::nullopt, kTabHeight).hug(QXMarkupAxis::x).attribute("qxBackPainter", QXMarkupPainter::make(painter.attributes));
    return tabsShadowed(tabsPassingClicks(tab));
}

QXMarkupNode makeHiddenSourceTabButtonMarkup(TNQXHiddenSourceSection section, bool above)
{
    QXMarkupNode area = QXMarkupNode::drawView();
    area.generatedNameStem = "view";
    const bool excluded = tabsSectionIsExcluded(section);
    // The closure holds two booleans and no node or view, and the main model is fetched at the
    // press.
    QXMarkupNode button = area.stretch(QXMarkupAxis::x | QXMarkupAxis::y).button([excluded, above](const std::shared_ptr<platform::appkit::View>&) {
        TNQXMainModel::sharedForMarkup().revealNearestHiddenSource(excluded, above);
    });
    return tabsOutOfTheKeyLoop(button);
}

QXMarkupNode makeHiddenSourceTabContentMarkup(bool above, std::string_view itemsKey)
{
    const std::string_view image = above ? kAboveArrowImage : kBelowArrowImage;
    QXMarkupNode arrow = TNQXImageMarkup::makeAssetImageMarkup(image, QXMarkupColor::catalog("secondaryContent"),
        *platform::foundation::Bundle::mainBundle());
    // White on the accent-filled tab of the key window.
    const QXMarkupPainter tint = QXMarkupPainter()
                                     .custom(QXClass("QXImagePainter"))
                                     .image(std::string(image))
                                     .alignment(0.5, 0.5)
                                     .tintColor(QXMarkupColor::catalog("secondaryContent"))
                                     .style("keyWindow", QXMarkupPainter().tintColor(QXMarkupColor::catalog("pureWhite")));
    // The painter draws the same image as the node and is what lets its tint follow the window's
    // key state.
    arrow = arrow.attribute("qxForePainter", QXMarkupPainter::make(tint.attributes)).size(kTabIconSize, kTabIconSize);
    // The arrow lies over the press area, so its whole subtree refuses clicks and a press on it
    // reaches the button behind.
    arrow = tabsPassingClicks(arrow, kTabsPassClicksWithSubtree);

    // The strip starts with no children; the provider set next makes one icon node per item under
    // `itemsKey`.
    QXMarkupNode strip = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, {});
    strip = strip.attribute("qxChildProvider",
        Value(MarkupDictionary {{"itemsKeyPath", Value(itemsKey)}, {"itemView", QXMarkupNodeValue::make(makeHiddenSourceIconMarkup())}}));
    MarkupDictionary stripFlex = strip.flex();
    // This is the slot where each icon carries -4; the strip's 4 makes up for the one icon at the
    // end that overlaps no neighbour.
    QXMarkupNode::margins(stripFlex, 0, 0, 4, 0);
    strip = strip.withFlex(std::move(stripFlex)).hug(QXMarkupAxis::x).size(std::nullopt, kTabHeight);
    // Clipping keeps icons that slide in or out within the strip, so they do not run over the
    // arrow. Clicks that miss an icon pass on to the press area.
    strip = tabsPassingClicks(strip.attribute("qxWantsLayer", true).attribute("qxClipsToBounds", true));

    QXMarkupNode row = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(2)}}, "x", {}, {arrow, strip});
    row = row.padding(2, 2, 2, 2, 0, 0).hug(QXMarkupAxis::x);
    return tabsPassingClicks(row);
}

// This node is a template for every item of the strip. With the overlap, each icon after the first
// adds 12 points: three span 16 + 12 + 12 = 40.
QXMarkupNode makeHiddenSourceIconMarkup()
{
    QXMarkupNode icon = TNQXImageMarkup::makeTemplateImageMarkup("iconImage", std::nullopt, false, TNQXImageMarkup::kTemplateImagePainter, 1)
                            .size(kTabIconSize, kTabIconSize);
    icon = tabsShadowed(icon);
    MarkupDictionary flex = icon.flex();
    // The icons overlap by 4 points.
    QXMarkupNode::margins(flex, 0, 0, -4, 0);
    icon = icon.withFlex(std::move(flex));
    // One handler serves all icons, so it captures no source and finds it through the pressed
    // view's element. No view, no element or a model that is not a TNModelSource ends the press
    // without effect.
    QXMarkupNode button = icon.button([](const std::shared_ptr<platform::appkit::View>& view) {
        QXElement* element = view ? vlHelperMaybe(*view) : nullptr;
        if (!element)
            return;
        const std::shared_ptr<QXModelBase> model = element->model();
        if (auto source = std::dynamic_pointer_cast<TNModelSource>(model))
            TNQXMainModel::sharedForMarkup().revealHiddenSource(source);
    });
    return tabsOutOfTheKeyLoop(button).transition(tabsTransition({QXEdge::leading}, {QXEdge::trailing}, false));
}

} // namespace TNQXHiddenSourceTabsMarkup
