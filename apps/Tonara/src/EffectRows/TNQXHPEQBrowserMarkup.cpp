/*
 * Builds the headphone EQ profile browser as a column of title, filter field, profile list and
 * footer. What the controls show is bound by key, so filtering, selection and loading reach the
 * views through the models and not through code here. Actions go the other way: a button, or the
 * browser's appearing or disappearing, hands over its view, and the TNQXHPEQBrowserModel is found
 * from that view's environment and called. The markup therefore holds no model itself, and it has
 * to be placed where such a model encloses it, which hpeqBrowserNode does through a key path.
 */
#include "TNQXHPEQBrowserMarkup.h"

#include <memory>
#include <vector>

#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "TNQXHPEQBrowserKeys.h"
#include "TNQXHPEQBrowserModel.h"
#include "TNQXTextField.h"
#include "TNQXWindow.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;

namespace {

constexpr double kPadding = 10;

// The lookup searches the current environment, so the view is pushed for just that one call. Each
// push needs its pop, which is why the result is held in a local and returned only after the
// environment is restored.
std::shared_ptr<TNQXHPEQBrowserModel> browserOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    auto browser = enclosingModelOfType<TNQXHPEQBrowserModel>();
    QXEnvironmentRuntime::popView();
    return browser;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything; they get the
// browser as their argument. If no browser encloses the view, the action does nothing.
std::shared_ptr<QXBuilderAction> onBrowser(void (*act)(TNQXHPEQBrowserModel&))
{
    return QXBuilderAction::initWithViewBlock([act](const std::shared_ptr<platform::appkit::View>& view) {
        if (auto browser = browserOf(view))
            act(*browser);
    });
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

QXMarkupNode divider()
{
    return QXMarkupNode::backgroundColor(QXMarkupColor::catalog("content", 18), 1).stretch(QXMarkupAxis::x).attribute("axIsIgnored", true);
}

QXMarkupNode title()
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label("Select Headphone EQ Profile"), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightBold)
        .paddingUniform(kPadding)
        .stretch(QXMarkupAxis::x);
}

QXMarkupNode searchField()
{
    TNQXTextField::NodeOptions options;
    options.textKey = "searchText";
    options.placeholder = "Filter";
    options.insetTop = 3;
    options.insetLeft = 8;
    options.insetBottom = 3;
    options.insetRight = 8;
    options.viewClass = QXClass("TNQXHPEQSearchField");
    options.backPainter = QXMarkupPainter().fillColor(QXMarkupColor::catalog("controlBackDisabled")).cornerRadius(6);
    return TNQXTextField::node(options)
        .size(std::nullopt, 24)
        .stretch(QXMarkupAxis::x)
        .padding(kPadding, kPadding, kPadding, 0, 0, 0)
        .axTitle("Search headphone profiles");
}

// One line of a row: the indent, the mark (a chevron for providers and sets, the selected mark for headphones), the title.
QXMarkupNode line(bool leaf, double indent, const char* shownKey)
{
    // With the gap of 5 between parts, titles start further in at each level: 18 + 5 = 23 for a
    // provider, 7 + 5 + 18 + 5 = 35 for a set, and 31 + 5 + 15 + 5 = 56 for a headphone.
    std::vector<QXMarkupNode> parts;
    // A zero indent adds no part, since even a label without width would bring the stack's gap of
    // 5 with it.
    if (indent > 0)
        parts.push_back(QXMarkupLabel::label("").size(indent, 22).attribute("axIsIgnored", true));
    // The selected mark keeps its box when hidden, so every headphone's title starts at one place.
    QXMarkupNode mark = leaf ? hstack(0, {QXMarkupLabel::label("●").size(15, 22).showOnKey("profileSelectionVisible")}).size(15, 22)
                             : QXMarkupLabel::label("›").size(18, 22);
    parts.push_back(mark.attribute("axIsIgnored", true));
    parts.push_back(QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value("title")), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular)
                        .size(std::nullopt, 22)
                        .stretch(QXMarkupAxis::x));
    return hstack(5, std::move(parts)).size(std::nullopt, 22).stretch(QXMarkupAxis::x).showOnKey(shownKey);
}

// The three lines of a row, of which its kind shows one.
QXMarkupNode row()
{
    // The row is only as high as one line, 22, so the three visibility keys must exclude each
    // other; two lines shown together would not fit. The accessibility label and value are set on
    // the row as a whole, from its model.
    return QXMarkupNode::vstack({line(false, 0, "manufacturerIndentVisible"), line(false, 7, "versionIndentVisible"),
                                    line(true, 31, "profileIndentVisible")})
        .padding(10, 0, 6, 0, 0, 0)
        .size(std::nullopt, 22)
        .stretch(QXMarkupAxis::x)
        .attribute("axLabelKeyPath", Value("accessibilityRowLabel"))
        .attribute("axValueKeyPath", Value("accessibilityRowValue"))
        .attribute("axHelp", Value("Selects a profile or expands a provider"));
}

QXMarkupNode list()
{
    // The rows come from the filtered items, not from the full set. The 22 here matches the height
    // set in row(), so change the two together.
    QXMarkupNode rows = QXMarkupNode::list("itemsFilter.models", true, true, QXClass("TNQXListView"), QXClass("QXListAccessibilityRowView"),
        22, 0, 10, 0, [] { return std::vector<QXMarkupNode> {row()}; })
                            .listItemSelectable(1)
                            .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
                            .accessibilityTitle("Headphone EQ profiles");
    QXMarkupNode spinner = QXMarkupLabel::label("…").size(20, 16).showOnKey("loading").attribute("axIsIgnored", true);
    // The loading mark and the rows share a fixed height of 240, so the browser keeps its size
    // while the profiles load and when the filter leaves few of them.
    return QXMarkupNode::vstack({spinner, rows}).size(std::nullopt, 240).stretch(QXMarkupAxis::x);
}

QXMarkupNode footer()
{
    QXMarkupNode cancel = QXMarkupNode::textButton("Cancel", true, onBrowser([](TNQXHPEQBrowserModel& browser) { browser.cancel(); }))
                              .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter().fillColor(QXMarkupColor::catalog("controlBackDisabled")).cornerRadius(1000).attributes))
                              .axTitle("Cancel")
                              .size(72, 24);
    // Done sits in a face on the "footer" model so that "commitDisabled" is read from there, while
    // its action still looks up the enclosing browser. The face call returns a sequence, from
    // which the node is taken. The key equivalent is Return.
    QXMarkupNode done = QXMarkupNode::faceModelKeyPath("footer", [] {
        return std::vector<QXMarkupNode> {QXMarkupNode::textButton("Done", false, onBrowser([](TNQXHPEQBrowserModel& browser) { browser.commit(); }))
                                              .attribute("qxDisableOnKey", Value("commitDisabled"))
                                              .keyEquivalent("\r", 0)
                                              .attribute("axHelp", Value("Applies the selected headphone profile"))
                                              .axTitle("Done")
                                              .size(62, 24)};
    }).front();
    return hstack(8, {cancel, QXMarkupNode::spacer(), done}).paddingUniform(kPadding).stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode hpeqBrowserMarkup()
{
    auto appear = [](const std::shared_ptr<platform::appkit::View>& view) {
        auto browser = browserOf(view);
        // The key handler belongs to the window, so it can be installed only once the view is in
        // one, and only in a TNQXWindow; elsewhere the browser works without it.
        if (auto window = std::dynamic_pointer_cast<TNQXWindow>(view ? view->window() : nullptr); window && browser)
            window->appKeyDownHandler = makeHPEQBrowserKeyHandler(browser);
    };
    auto disappear = [](const std::shared_ptr<platform::appkit::View>& view) {
        // Runs whichever way the browser goes away, so handleDisappear() may well follow a
        // cancel() or commit() on the same model.
        if (auto browser = browserOf(view))
            browser->handleDisappear();
    };
    // Only the width is fixed; the height is the sum of the parts.
    return QXMarkupNode::vstack({title(), divider(), searchField(), list(), divider(), footer()})
        .size(410, std::nullopt)
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter().fillColor(QXMarkupColor::catalog("secondaryWindowBackground")).attributes))
        .onAppear(appear)
        .onDisappear(disappear);
}

QXMarkupNode hpeqBrowserNode(std::string_view browserKeyPath)
{
    // The key path's model becomes the model of the face, and that is what lets browserOf() find
    // the browser from the views inside.
    return QXMarkupNode::faceModelKeyPath(browserKeyPath, [] { return std::vector<QXMarkupNode> {hpeqBrowserMarkup()}; }).front();
}
