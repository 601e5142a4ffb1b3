// TNQXSaveQuickConfigModel::markup: the "Create New Config" sheet: a title, the name field, Cancel and Create Config.
#include "TNQXSaveQuickConfigModel.h"

#include <memory>
#include <vector>

#include "MWOperatingSystem.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupColor.h"
#include "QXMarkupPainter.h"
#include "QXWidgetMarkup.h"
#include "TNQXTextField.h"

using platform::foundation::Value;

namespace {

using SheetStep = void (TNQXSaveQuickConfigModel::*)();

// The buttons hold no model: each finds the sheet's through the view pressed.
void runOnEnclosingSheet(const std::shared_ptr<platform::appkit::View>& view, SheetStep step)
{
    // enclosingModelOfType takes no view, so it searches from the one on top of the environment's
    // stack; the pressed view is pushed for just that lookup. The pop comes before the step runs,
    // so a presenter's closure called by commit or dismiss doesn't run with this view still
    // pushed.
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<TNQXSaveQuickConfigModel> sheet = enclosingModelOfType<TNQXSaveQuickConfigModel>();
    QXEnvironmentRuntime::popView();
    // A view with no sheet model around it makes the press do nothing. The shared pointer keeps
    // the model alive until the step returns.
    if (sheet)
        ((*sheet).*step)();
}

std::shared_ptr<QXBuilderAction> sheetAction(SheetStep step)
{
    // The block captures the member pointer alone and receives the view at the press, which is why
    // markup() can be static.
    return QXBuilderAction::initWithViewBlock([step](const auto& view) { runOnEnclosingSheet(view, step); });
}

QXMarkupNode divider()
{
    return QXMarkupNode::backgroundColor(QXMarkupColor::catalog("content", 18), 1);
}

QXMarkupNode nameField(double padding)
{
    const QXMarkupPainter back = QXMarkupPainter::controlBackFill().style("pressed", QXMarkupPainter::controlBackPressed());
    // textKey has to match the "name" key the model registers, and viewClass the class name
    // TNQXRegisterSaveQuickConfigTextField binds. Both are plain strings, so a rename on one side
    // still compiles.
    QXMarkupNode field = TNQXTextField::node({
        .textKey = "name",
        .placeholder = "Give your config a name...",
        .editable = true,
        .fontSize = 13,
        .insetTop = 4,
        .insetLeft = 8,
        .insetBottom = 1,
        .insetRight = 8,
        .viewClass = QXClass("TNQXSaveQuickConfigTextField"),
        .backPainter = back,
    });
    return field.size(std::nullopt, 24).stretch(QXMarkupAxis::x).axTitle("Config name").paddingUniform(padding);
}

QXMarkupNode buttonRow(double padding)
{
    // "\x1b" is Escape, here without modifiers. Cancel goes through dismiss, which drops the
    // commit closure before closing.
    QXMarkupNode cancel = QXMarkupNode::textButton("Cancel", true, sheetAction(&TNQXSaveQuickConfigModel::dismiss))
                              .size(72, 24)
                              .keyEquivalent("\x1b", 0);
    // Return presses this button. Its disabled state follows the model's cantCommit key, true
    // while the trimmed name is empty, so three spaces count as no name. commit() makes the same
    // check again before it takes the closures.
    QXMarkupNode create = QXMarkupNode::textButton("Create Config", false, sheetAction(&TNQXSaveQuickConfigModel::commit))
                              .size(114, 24)
                              .keyEquivalent("\r", 0)
                              .attribute("qxDisableOnKey", Value("cantCommit"));
    // The spacer takes up the free width and so pushes the buttons to opposite ends. With padding
    // 12, a 300 wide sheet leaves 276; less 72 and 114, that is 90 for the spacer and the gaps.
    std::vector<QXMarkupNode> buttons{cancel, QXMarkupNode::spacer(), create};
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(8)}}, "x", {}, std::move(buttons))
        .paddingUniform(padding)
        .stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode TNQXSaveQuickConfigModel::markup()
{
    // One value serves both the field and the button row, which keeps their outer edges in line on
    // either system.
    const double padding = MWOperatingSystemSupports2600() ? 12 : 10;
    std::vector<QXMarkupNode> rows{
        QXWidgetMarkup::labelStack("Create New Config", std::nullopt, std::nullopt),
        divider(),
        nameField(padding),
        divider(),
        buttonRow(padding),
    };
    // The sheet may disappear without a button press, and the presenter's dismiss closure still
    // has to run then; hence the dismiss on disappearance. Like the buttons, it finds the model
    // through the view it is given.
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {}, std::move(rows))
        .size(300, std::nullopt)
        .stretch(QXMarkupAxis::x)
        .selectableBackground(QXMarkupColor::catalog("secondaryWindowBackground"), std::nullopt, 0)
        .onDisappear([](const auto& view) { runOnEnclosingSheet(view, &TNQXSaveQuickConfigModel::dismiss); });
}
