// symbolBrowserMarkup: the browser's tree, its list's row template, the grid row of five and the cell.
#include "TNQXSymbolBrowserMarkup.h"

#include <memory>
#include <string>
#include <vector>

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupAnchor.h"
#include "QXMarkupColor.h"
#include "QXMarkupEdgeSet.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNodeComputedKeys.h"
#include "QXMarkupPainter.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserListView.h"
#include "TNQXSymbolBrowserModel.h"
#include "QXSelection.h"
#include "QXTransition.h"
#include "TNQXTextField.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;

template<>
struct QXComputedBindingSourceName<TNQXSymbolBrowserModel> {
    static constexpr const char* value = "TNQXSymbolBrowserModel";
};

namespace {

template<typename Model>
std::shared_ptr<Model> enclosingOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}

MarkupDictionary glyphPainter(const char* tint)
{
    return MarkupDictionary {{"nsClass", Value(QXClass("TNQXDynamicSymbolPainter"))}, {"qxSymbolName", Value("")},
        {"qxFontSize", Value(33)}, {"qxFontWeight", Value("regular")}, {"qxSymbolScale", Value(1)}, {"qxHAlign", Value(0.5)},
        {"qxVAlign", Value(0.5)}, {"qxTintColor", Value(tint)}};
}

// A layer over the whole of its container holding `node` at `anchor` ("fillx" at the top, vertical `align` -1, for the
// search bar; "fill" for the empty state and a row's grid): an anchored node is placed by its anchor, not by its
// stretching.
QXMarkupNode overLayer(const QXMarkupNode& node, bool clipsToBounds, const char* anchor, double align)
{
    QXMarkupNode layer = QXMarkupNode::overlayLayer(node, clipsToBounds);
    MarkupDictionary layerFlex = layer.flex();
    layerFlex.set(Value("anchor"), Value("fill"));
    layer = layer.withFlex(std::move(layerFlex));
    QXMarkupNode& held = layer.children.front();
    MarkupDictionary flex = held.flex();
    flex.set(Value("anchor"), Value(anchor));
    flex.set(Value("align"), Value(MarkupDictionary {{"y", markupCGFloat(align)}}));
    held = held.withFlex(std::move(flex));
    return layer;
}

void centreGlyph(QXMarkupNode& node)
{
    for (QXMarkupNode& child : node.children) {
        const Value* viewClass = child.attributes.find("nsClass");
        if (viewClass && *viewClass == Value(QXClass("TNQXSymbolIconView"))) {
            child = child.size(30, 30).anchored().flexAnchor(QXMarkupAnchor::Center);
            return;
        }
        centreGlyph(child);
    }
}

// One icon: the glyph in a button that chooses on a double click and highlights on a click; fillers show nothing.
QXMarkupNode cell()
{
    MarkupDictionary painter = glyphPainter("content");
    painter.set(Value("selected"), Value(glyphPainter("AccentColor")));
    painter.set(Value("parentSelected"), Value(glyphPainter("AccentColor")));
    QXMarkupNode glyph = QXMarkupNode::drawView()
                             .attribute("nsClass", Value(QXClass("TNQXSymbolIconView")))
                             .valueKey(Value("symbolName"))
                             .attribute("qxForePainter", Value(std::move(painter)))
                             .size(30, 30);
    auto click = [](const std::shared_ptr<platform::appkit::View>& view) {
        auto clicked = enclosingOf<TNQXSymbolBrowserCellModel>(view);
        if (clicked && !clicked->symbolName().empty())
            if (auto selection = clicked->selection())
                selection->selectOnlyUID(clicked->uid());
        if (auto list = view ? TNQXSymbolBrowserListView::findAbove(*view) : nullptr)
            list->announceFocusedCell();
    };
    auto choose = [](const std::shared_ptr<platform::appkit::View>& view) {
        if (auto chosen = enclosingOf<TNQXSymbolBrowserCellModel>(view))
            chosen->choose();
    };
    // Hidden from accessibility: the list's table stands for the cells.
    QXMarkupNode host = glyph.actionButton(choose)
        .attribute("nsClass", Value(QXClass("TNQXSymbolBrowserIconHostView")))
        .attribute("qxCanMoveWindow", false)
        .onPress(click)
        .attribute("qxToolTipKeyPath", Value("symbolName"))
        .showOnKey("hasIcon")
        .size(80, 62);
    // The button took the glyph's size as its own: the glyph keeps 30 x 30, centred in the host.
    centreGlyph(host);
    return host;
}

QXMarkupNode gridRow()
{
    std::vector<QXMarkupNode> cells;
    for (int column = 0; column < 5; ++column)
        for (auto& node : QXMarkupNode::faceModelKeyPath("cell" + std::to_string(column), [] { return std::vector<QXMarkupNode> {cell()}; }))
            cells.push_back(std::move(node));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, std::move(cells))
        .size(std::nullopt, 62)
        .stretch(QXMarkupAxis::x);
}

// One list row: the section header on its material, or the grid row.
QXMarkupNode rowTemplate()
{
    QXMarkupNode title = QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value("title")), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, QXMarkupEdgeInsets {0, 10, 0, 0}, 13, platform::graphics::kFontWeightBold)
                             .size(std::nullopt, 40)
                             .stretch(QXMarkupAxis::x)
                             .attribute("axIsIgnored", true);
    QXMarkupNode header = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, {title})
                              .paddingUniform(1)
                              .wrapped(QXClass("TNQXMaterialContainerView"), "materialBackground",
                                  {{"tnMaterial", Value("thick")}, {"tnBlendingMode", Value("behindWindow")}, {"tnMaterialState", Value("active")}})
                              .clipShape(QXMarkupPainter().fillColor(QXMarkupColor::catalog("pureWhite")).cornerRadii({12, 12, 0, 0}))
                              .showOnKey("headerVisible");
    std::vector<QXMarkupNode> grid = QXMarkupNode::faceModelKeyPath("grid", [] { return std::vector<QXMarkupNode> {gridRow()}; });
    QXMarkupNode gridShown = grid.front().showOnKey("gridVisible");
    QXMarkupNode row = header.wrapped(QXClass("QXDrawView"), "overlay", {}).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    row.children.push_back(overLayer(gridShown, false, "fill", 0));
    return row;
}

QXMarkupNode searchField()
{
    TNQXTextField::NodeOptions options;
    options.textKey = "searchText";
    options.placeholder = "Search Icons";
    options.placeholderColor = QXMarkupColor::catalog("secondaryContent");
    options.fontSize = 13;
    options.insetTop = 3;
    options.insetLeft = 8;
    options.insetBottom = 3;
    options.insetRight = 8;
    options.viewClass = QXClass("TNQXSymbolBrowserSearchField");
    options.backPainter = QXMarkupPainter().fillColor(QXMarkupColor::catalog("controlBackDisabled")).cornerRadius(1000);
    return TNQXTextField::node(options).size(200, 24).axTitle("Search Icons");
}

QXMarkupNode searchBar()
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, {QXMarkupNode::spacer(), searchField()})
        .size(std::nullopt, 40)
        .padding(0, 2, 10, 0, 0, 0)
        .paddingUniform(5)
        .stretch(QXMarkupAxis::x)
        .attribute("qxDenyHitTest", 1);
}

QXMarkupNode emptyState()
{
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label("No Results"), QXMarkupColor::catalog("secondaryContent"),
        QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular)
                             .size(396, 28)
                             .attribute("qxForegroundStyleLocked", true);
    // On whole pixels, so the text is as sharp at 1x as at 2x; it fades in and out where it stands.
    const QXMarkupNode centred = label.wrapped(QXClass("TNQXPixelCenteringView"), "pixelCentered", {}).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    return centred.transition(QXTransition::opacity())
        .showOnKey<TNQXSymbolBrowserModel>([](TNQXSymbolBrowserModel& browser) { return browser.rowItems()->empty(); });
}

QXMarkupNode buttons()
{
    auto restore = QXBuilderAction::initWithViewBlock([](const std::shared_ptr<platform::appkit::View>& view) {
        if (auto browser = enclosingOf<TNQXSymbolBrowserModel>(view))
            browser->restoreDefault();
    });
    auto select = QXBuilderAction::initWithViewBlock([](const std::shared_ptr<platform::appkit::View>& view) {
        if (auto browser = enclosingOf<TNQXSymbolBrowserModel>(view))
            browser->selectFocused();
    });
    std::vector<QXMarkupNode> items {
        QXMarkupNode::textButton("", true, restore)
            .attribute("qxDisplayValueKey", Value("restoreButtonTitle"))
            .attribute("axTitleKeyPath", Value("restoreButtonTitle"))
            .size(std::nullopt, 24)
            .grow(1),
        QXMarkupNode::textButton("Select", false, select)
            .attribute("qxDisableOnKey", Value("selectDisabled"))
            .keyEquivalent("\r", 0)
            .axTitle("Select")
            .size(std::nullopt, 24)
            .grow(1),
    };
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, std::move(items))
        .paddingUniform(10)
        .stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode symbolBrowserMarkup()
{
    QXMarkupNode list = QXMarkupNode::list("rowItems", true, false, QXClass("TNQXSymbolBrowserListView"), QXClass("TNQXSymbolBrowserRowView"),
        62, 0, 0, 0, [] { return std::vector<QXMarkupNode> {rowTemplate()}; })
                            .scrollIndicatorInsets(QXMarkupEdgeSet::top, 40)
                            .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    QXMarkupNode results = list.wrapped(QXClass("QXDrawView"), "overlay", {}).size(std::nullopt, 351).stretch(QXMarkupAxis::x);
    results.children.push_back(overLayer(searchBar(), false, "fillx", -1));
    results.children.push_back(overLayer(emptyState(), true, "fill", 0));
    QXMarkupNode divider = QXMarkupNode::backgroundColor(QXMarkupColor::catalog("content", 18), 1).stretch(QXMarkupAxis::x).attribute("axIsIgnored", true);
    return QXMarkupNode::vstack({results, divider, buttons()}).paddingUniform(2).size(400, 400).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
}

QXMarkupNode symbolBrowserNode(std::string_view browserKeyPath)
{
    return QXMarkupNode::faceModelKeyPath(browserKeyPath, [] { return std::vector<QXMarkupNode> {symbolBrowserMarkup()}; }).front();
}
