// symbolBrowserMarkup: the browser's tree, its list's row template, the grid row of five and the cell.
#include "TNQXSymbolBrowserMarkup.h"

#include <memory>
#include <string>
#include <vector>

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNodeComputedKeys.h"
#include "QXMarkupPainter.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserListView.h"
#include "TNQXSymbolBrowserModel.h"
#include "QXSelection.h"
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
    return glyph.actionButton(choose)
        .attribute("nsClass", Value(QXClass("TNQXSymbolBrowserIconHostView")))
        .attribute("qxCanMoveWindow", false)
        .onPress(click)
        .attribute("qxToolTipKeyPath", Value("symbolName"))
        .showOnKey("hasIcon")
        .size(80, 62);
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
                              .showOnKey("headerVisible");
    std::vector<QXMarkupNode> grid = QXMarkupNode::faceModelKeyPath("grid", [] { return std::vector<QXMarkupNode> {gridRow()}; });
    QXMarkupNode gridShown = grid.front().showOnKey("gridVisible");
    QXMarkupNode row = header.wrapped(QXClass("QXDrawView"), "overlay", {}).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    row.children.push_back(QXMarkupNode::overlayLayer(gridShown, false));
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
                             .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    return label.showOnKey<TNQXSymbolBrowserModel>([](TNQXSymbolBrowserModel& browser) { return browser.rowItems()->empty(); });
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
                            .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    QXMarkupNode results = list.wrapped(QXClass("QXDrawView"), "overlay", {}).size(std::nullopt, 351).stretch(QXMarkupAxis::x);
    results.children.push_back(QXMarkupNode::overlayLayer(searchBar(), false));
    results.children.push_back(QXMarkupNode::overlayLayer(emptyState(), true));
    QXMarkupNode divider = QXMarkupNode::backgroundColor(QXMarkupColor::catalog("content", 18), 1).stretch(QXMarkupAxis::x).attribute("axIsIgnored", true);
    return QXMarkupNode::vstack({results, divider, buttons()}).paddingUniform(2).size(400, 400).stretch(QXMarkupAxis::x | QXMarkupAxis::y);
}

QXMarkupNode symbolBrowserNode(std::string_view browserKeyPath)
{
    return QXMarkupNode::faceModelKeyPath(browserKeyPath, [] { return std::vector<QXMarkupNode> {symbolBrowserMarkup()}; }).front();
}
