// PriorityDeviceSheetMarkup: the sheet's tree and a row's, bound to the order model and its row models.
#include "PriorityDeviceSheetMarkup.h"

#include <string>

#include "PreferredDeviceOrderStore.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "TNQXImageMarkup.h"
#include "TNQXPriorityDeviceModel.h"
#include "TNQXPriorityDeviceRowModel.h"
#include "TNQXRowMarkup.h"
#include "TNQXWindow.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/FontWeights.h"

// Builds the preferred device order sheet and its rows as markup whose changing text comes from
// bindings: small functions read a model and textBinding wraps them. makePriorityDeviceSheetMarkup
// stacks the pane selector, the switch, its explanation, the list and the footer, and the list
// makes its items with makePriorityDeviceRowMarkup. Presses on views find their models with
// enclosingOf, while the hidden Return button goes to the shared model. Once the sheet appears in
// a window, it installs its delete-key handler there.
template<>
struct QXComputedBindingSourceName<TNQXPriorityDeviceModel> {
    static constexpr const char* value = "TNQXPriorityDeviceModel";
};
// A specialisation has to be declared before the first use that would instantiate the primary
// template, so both stand ahead of the bindings.
template<>
struct QXComputedBindingSourceName<TNQXPriorityDeviceRowModel> {
    static constexpr const char* value = "TNQXPriorityDeviceRowModel";
};

using platform::foundation::Value;
using Pane = PriorityDeviceSheetPane;

namespace {

// The lookup takes no view argument and works from the environment's view stack, so the view is
// pushed for that one call and popped before the model is used. The push and the pop have to stay
// paired, or later lookups would start from a stale view. Callers test the model for null before
// calling it.
template<typename Model>
std::shared_ptr<Model> enclosingOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}

// Source is deduced from the function's parameter: &switchTitleOf binds to the order model,
// &rowTitleOf to a row model. The binding holds only the function pointer, so it keeps no model
// alive.
template<typename Source>
Value textBinding(std::string (*text)(const Source&))
{
    auto binding = std::make_shared<QXComputedBinding<Source, std::string>>(
        "QXComputedBinding", [text](Source& source) { return text(source); });
    // Converted to the base box first, so that Value is made from the binding type and not from
    // this particular template instance.
    return Value(std::shared_ptr<QXMarkupBindingBox>(binding));
}

QXMarkupNode text(QXMarkupNode label, const char* colour, double size, QXMarkupHAlign h, QXMarkupVAlign v, uint64_t lineBreak)
{
    // The font is locked for each label, the colour only when it is not "content":
    // "secondaryContent" gives true, "content" false. The std::string is needed because comparing
    // two const char pointers would compare addresses.
    return QXMarkupLabel::textStyle(label, QXMarkupColor::catalog(colour), h, v, lineBreak, std::nullopt, size,
        platform::graphics::kFontWeightRegular)
        .attribute("qxFontLocked", true)
        .attribute("qxForegroundStyleLocked", std::string(colour) != "content");
}

QXMarkupNode boundText(Value binding, const char* colour, double size, QXMarkupHAlign h, QXMarkupVAlign v, uint64_t lineBreak)
{
    // The label starts empty and gets its text through the value key.
    return text(QXMarkupLabel::label("").valueKey(std::move(binding)), colour, size, h, v, lineBreak);
}

void closeSheet(const std::shared_ptr<platform::appkit::View>& view)
{
    if (auto model = enclosingOf<TNQXPriorityDeviceModel>(view))
        model->close();
}

// A press can reach the model in two ways: the control writes the pane's raw value, as an int64_t,
// to "pane", and the block calls choosePane. The block holds back while a sync is scheduled, so a
// change of pane already under way is not asked for a second time.
QXMarkupNode paneSegment(const char* title, Pane pane, const char* axTitle)
{
    return QXMarkupNode::segmentButton(title, QXMarkupSegmentValue(MarkupValue(int64_t(rawValue(pane)))), "pane", std::nullopt, 13,
        platform::graphics::kFontWeightRegular, std::string(axTitle), false, [pane](const auto& view) {
            // A press on the pane shown rebuilds its rows now; another pane is stored by the value write.
            if (auto model = enclosingOf<TNQXPriorityDeviceModel>(view); model && !model->syncScheduled())
                model->choosePane(pane);
        });
}

QXMarkupNode paneSelectorRow()
{
    // To accessibility the segments form a radio group named "Device type", and each has a fuller
    // spoken title than the one it shows, such as "Output priority" for "Output".
    QXMarkupNode selector = QXMarkupNode::segmentedControl("pane", false, [] {
        return std::vector<QXMarkupNode> {paneSegment("Output", Pane::output, "Output priority"),
            paneSegment("Input", Pane::input, "Input priority"),
            paneSegment("Sound Effects", Pane::soundEffects, "Sound Effects priority")};
    }, 22)
                                .size(350, 22)
                                .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
                                .accessibilityRole(platform::appkit::kAccessibilityRadioGroupRole)
                                .axTitle("Device type");
    // The equal spacers centre the selector. The sheet is 540 wide with 15 of padding on each
    // side, which leaves 510, so each spacer takes (510 - 350) / 2 = 80.
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
        {QXMarkupNode::spacer(), selector, QXMarkupNode::spacer()})
        .stretch(QXMarkupAxis::x);
}

// textBinding takes a pointer to a free function over a const model, which a pointer to a member
// function would not match, so each getter used has a wrapper like these.
std::string switchTitleOf(const TNQXPriorityDeviceModel& model) { return model.switchTitle(); }
std::string switchValueOf(const TNQXPriorityDeviceModel& model) { return model.switchValue(); }
std::string explanationOf(const TNQXPriorityDeviceModel& model) { return model.explanation(); }
std::string listTitleOf(const TNQXPriorityDeviceModel& model) { return model.listTitle(); }
std::string emptyStateOf(const TNQXPriorityDeviceModel& model) { return model.emptyStateText(); }

QXMarkupNode sortingSwitch()
{
    QXMarkupNode title = boundText(textBinding(&switchTitleOf), "content", 13, QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4)
                             .size(300, 20);
    // The switch drawn here and the toggle button around the row share the key "sortingEnabled",
    // so a press on the title changes the same value that the switch shows. The title is captured
    // by reference, so the builder has to run before this function returns.
    std::vector<QXMarkupNode> content = TNQXRowMarkup::makeSwitchRowContent(
        "sortingEnabled", QXMarkupColor::catalog("AccentColor"), [&] { return std::vector<QXMarkupNode> {title}; }, 45, 24);
    const QXMarkupNode row =
        QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, std::move(content));
    // The system's own description for a check box with the switch subrole; the plain word
    // "switch" stands in when there is none.
    const std::optional<std::string> words = platform::appkit::accessibilityRoleDescription(
        platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole);
    return TNQXImageMarkup::makeToggleButtonMarkup("sortingEnabled", row)
        .attribute("axRoleDescription", Value(words.value_or("switch")))
        .attribute("axTitleKeyPath", textBinding(&switchTitleOf))
        .attribute("axValueKeyPath", textBinding(&switchValueOf))
        .hug(QXMarkupAxis::x);
}

QXMarkupNode explanation()
{
    // The leading 53 is the switch's width of 45 plus the row's gap of 8, so the text starts under
    // the switch's title.
    return boundText(textBinding(&explanationOf), "secondaryContent", 10, QXMarkupHAlign::Leading, QXMarkupVAlign::Top, 0)
        .size(std::nullopt, 30)
        .paddingLeading(53)
        .stretch(QXMarkupAxis::x);
}

QXMarkupNode deviceListBox()
{
    // The 24 matches the height that makePriorityDeviceRowMarkup gives its row, so the two have to
    // change together.
    QXMarkupNode list = QXMarkupNode::list("deviceItems", true, false, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), 24, 0, 0, 0, [] { return std::vector<QXMarkupNode> {makePriorityDeviceRowMarkup()}; })
                            .listContentInsets(10, 10, 10, 10)
                            .scrollIndicatorInsets(QXMarkupEdgeSet::top | QXMarkupEdgeSet::bottom, 10)
                            .reorderableList(false, {})
                            .attribute("qxAutohidesScrollers", false)
                            .attribute("axTitleKeyPath", textBinding(&listTitleOf))
                            .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    // Bound to its own key, so the text for an empty list shows only while the model reports no
    // items.
    QXMarkupNode empty = boundText(textBinding(&emptyStateOf), "secondaryContent", 13, QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4)
                             .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
                             .showOnKey("deviceItemsEmpty");
    // The list stays in the tree when it runs empty; the text is laid over it, not swapped in for
    // it.
    QXMarkupNode overlay = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {list, empty}; })
                               .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    const QXMarkupPainter back = QXMarkupPainter().fillColor(QXMarkupColor::catalog("controlBack")).cornerRadius(20);
    // The only part of the sheet's column that grows, so it takes the height the other four leave
    // over. Clipping keeps scrolled rows from drawing outside the box.
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(0)}}, "y", {},
        QXMarkupNode::alignEach({overlay}, "x", -1))
        .grow(1)
        .attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
        .attribute("qxClipsToBounds", true)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
}

QXMarkupNode footer()
{
    // The hint grows, which pushes OK to the trailing edge.
    QXMarkupNode hint = text(QXMarkupLabel::label("Drag devices to change your preferred order."), "content", 13,
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4)
                            .flexOffset(0, 0.5)
                            .grow(1)
                            .attribute("axIsIgnored", true);
    // The key equivalent here is Escape. The button carries just that one, which is why Return
    // needs a button of its own.
    QXMarkupNode ok = QXMarkupNode::textButton("OK", true, QXBuilderAction::initWithViewBlock(closeSheet))
                          .size(80, 24)
                          .keyEquivalent("\x1b", 0)
                          .axTitle("Close preferred device order");
    std::vector<QXMarkupNode> items {hint, ok};
    // Return closes too, through a button nobody sees behind the footer.
    for (QXMarkupNode& hidden : QXMarkupNode::keyEquivalentButton([] { TNQXPriorityDeviceModel::shared()->close(); }, "\r", 0))
        items.push_back(std::move(hidden));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, std::move(items))
        .padding(10, 10, 0, 0, 0, 0)
        .stretch(QXMarkupAxis::x);
}

std::string rowTitleOf(const TNQXPriorityDeviceRowModel& row) { return row.title(); }
std::string rowHelpOf(const TNQXPriorityDeviceRowModel& row) { return row.help(); }
std::string forgetToolTipOf(const TNQXPriorityDeviceRowModel& row) { return row.forgetToolTip(); }

QXMarkupNode roleMark(const char* symbol, const char* key)
{
    // Drawn for the eye only; the row speaks for itself through its own title and help.
    return QXMarkupNode::symbol(symbol, {.color = QXMarkupColor::catalog("content"), .size = 15})
        .showOnKey(key)
        .attribute("axIsIgnored", true);
}

QXMarkupNode forgetButton()
{
    return QXMarkupNode::symbol("minus.circle.fill", {.color = QXMarkupColor::catalog("systemRed"), .size = 18})
        .size(20, 20)
        .button([](const auto& view) {
            // Both lookups start from the pressed button: the row model says which device is
            // meant, and the order model around the list does the forgetting.
            auto model = enclosingOf<TNQXPriorityDeviceModel>(view);
            auto row = enclosingOf<TNQXPriorityDeviceRowModel>(view);
            if (model)
                model->forget(row);
        })
        .axTitle("Forget device")
        .attribute("qxToolTipKeyPath", textBinding(&forgetToolTipOf))
        .showOnKey("forgetVisible");
}

QXMarkupNode gripBar()
{
    // The "selected" style gives the bars the list selection's content colour in place of the
    // secondary one.
    const QXMarkupPainter bar = QXMarkupPainter().fillColor(QXMarkupColor::catalog("secondaryContent")).cornerRadius(0)
        .style("selected", QXMarkupPainter().fillColor(QXMarkupColor::catalog("listSelectionContent")).cornerRadius(0));
    return QXMarkupNode::drawView().size(20, 1).attribute("qxForePainter", QXMarkupPainter::make(bar.attributes));
}

} // namespace

QXMarkupNode makePriorityDeviceRowMarkup()
{
    // The forget button and the three role marks lie on top of one another in one slot, each shown
    // by its own key. The slot keeps its 20 by 16 whichever of them shows, so the names stay in
    // line from row to row.
    QXMarkupNode status = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] {
        return std::vector<QXMarkupNode> {forgetButton(), roleMark("hifispeaker.fill", "speakerIconVisible"),
            roleMark("mic.fill", "microphoneIconVisible"), roleMark("bell.fill", "effectsIconVisible")};
    }).size(20, 16);
    // Hidden from accessibility because the row itself is the container that carries the title,
    // from rowTitleOf; otherwise the name could be read twice.
    QXMarkupNode name = text(QXMarkupLabel::label("").valueKey(Value("name")), "content", 13, QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4)
                            .grow(1)
                            .attribute("axIsIgnored", true);
    // The icon and name together take the spare width, which keeps the grip at the trailing edge.
    QXMarkupNode device = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(5)}}, "x", {},
        {TNQXRowMarkup::iconSlot("iconImage", "deviceConnecting"), name})
                              .grow(1);
    // Three bars 1 high with two gaps of 3 make a grip 3 + 6 = 9 high.
    QXMarkupNode grip = QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(3)}}, "y", {},
        {gripBar(), gripBar(), gripBar()})
                            .size(20, std::nullopt)
                            .attribute("axIsIgnored", true);
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(8)}}, "x", {}, {status, device, grip})
        .padding(0, 0, 0, 0, 10, 0)
        .size(std::nullopt, 24)
        .stretch(QXMarkupAxis::x)
        .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        .attribute("axTitleKeyPath", textBinding(&rowTitleOf))
        .attribute("axHelpKeyPath", textBinding(&rowHelpOf));
}

QXMarkupNode makePriorityDeviceSheetMarkup()
{
    std::vector<QXMarkupNode> column {paneSelectorRow(), sortingSwitch(), explanation(), deviceListBox(), footer()};
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(8)}}, "y", {},
        QXMarkupNode::alignEach(std::move(column), "x", -1))
        .paddingUniform(15)
        .size(kPriorityDeviceSheetSize.width, kPriorityDeviceSheetSize.height)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
        .selectableBackground(QXMarkupColor::catalog("secondaryWindowBackground"), std::nullopt, 0)
        .onAppear([](const auto& view) {
            auto model = enclosingOf<TNQXPriorityDeviceModel>(view);
            // The handlers belong to a window, and the view has one only after it has been placed
            // in it, so they are installed on appearing and not while the markup is built.
            if (model && view->window())
                installPriorityDeviceKeyHandlers(model, *view->window());
        });
}

void installPriorityDeviceKeyHandlers(const std::shared_ptr<TNQXPriorityDeviceModel>& model, platform::appkit::Window& window)
{
    auto* markupWindow = dynamic_cast<TNQXWindow*>(&window);
    if (!markupWindow)
        return;
    // The window stores the handler and may outlast the sheet; a strong pointer would keep the
    // model alive for as long as the window held it. Once the model is gone the handler returns
    // false, and the key counts as not handled.
    std::weak_ptr<TNQXPriorityDeviceModel> weak = model;
    auto handler = [weak](const platform::appkit::Event& event, platform::appkit::Window& target) {
        std::shared_ptr<TNQXPriorityDeviceModel> shown = weak.lock();
        return shown && shown->handleDeleteKey(event, target);
    };
    // Both slots get the same handler, so a delete key is treated alike whether it comes as a key
    // press or as a key equivalent. The assignments replace whatever handlers the window had
    // before.
    markupWindow->appKeyDownHandler = handler;
    markupWindow->appKeyEquivalentHandler = handler;
}
