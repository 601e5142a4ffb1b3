// TNQXPresetManagerMarkup: the rows, the list with its empty state, the footer and the root's own actions.
#include "TNQXPresetManagerMarkup.h"

#include <memory>
#include <string>
#include <vector>

#include "MWOperatingSystem.h"
#include "QXBuilderAction.h"
#include "QXClasses.h"
#include "QXComputedBinding.h"
#include "QXEditableTextFieldMarkup.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNodeComputedKeys.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "QXWidgetMarkup.h"
#include "TNHotkey.h"
#include "TNPresetGroup.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXPresetManagerTexts.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"

template<>
struct QXComputedBindingSourceName<TNQXPresetManagerModel> {
    static constexpr const char* value = "TNQXPresetManagerModel";
};

using platform::foundation::Value;

namespace {

using RowText = std::string (*)(const TNQXPresetManagerRowModel&);

// Row models are faces over presets: the binding's source is the row itself, not its model.
QXMarkupText rowText(RowText text)
{
    return QXMarkupText::bound(std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding",
        [text](QXModelBase& source) {
            auto* row = dynamic_cast<TNQXPresetManagerRowModel*>(&source);
            return row ? text(*row) : std::string();
        }));
}

template<typename Model>
std::shared_ptr<Model> enclosingOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}

double spacing()
{
    return MWOperatingSystemSupports2600() ? 12 : 10;
}

QXMarkupNode divider()
{
    QXMarkupColor colour = QXMarkupColor::catalog("content", 18);
    colour.alphaScalesTemplate = false;
    return QXMarkupNode::backgroundColor(colour, 1);
}

QXMarkupNode iconButton()
{
    QXMarkupNode icon = QXMarkupNode::drawView().valueKey(Value("iconImage")).size(20, 16)
                            .attribute("qxDenyHitTest", markupInteger(2)).attribute("axIsIgnored", true);
    QXMarkupNode button = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode>{icon}; })
                              .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
                              .wrapped(QXClass("QXMarkupPopoverHostView"), "popover", {})
                              .valueKey(Value("symbolPickerPresented"))
                              .attribute("qxPopoverArrowEdge", markupInteger(1))
                              .attribute("axPopoverTitle", Value("Icons"))
                              .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
                              .attribute("axRole", Value(platform::appkit::kAccessibilityButtonRole));
    return button.axValue("")
        .accessibilityTitleText(rowText(presetManagerIconTitle))
        .toolTip(rowText(presetManagerIconToolTip))
        .size(56, 24);
}

QXMarkupNode nameField()
{
    return QXEditableTextFieldMarkup::editableTextField({.textKey = "name", .placeholder = "Name", .editingKey = "editing"})
        .accessibilityTitleText(rowText(presetManagerNameFieldTitle));
}

QXMarkupNode shortcutCell()
{
    QXMarkupNode keyboard = QXMarkupNode::symbol("keyboard", {.color = QXMarkupColor::catalog("content"), .size = 16}).size(20, 20);
    QXMarkupNode record = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode>{keyboard}; })
                              .size(std::nullopt, 24)
                              .button([](const auto& view) {
                                  if (auto hotkey = enclosingOf<TNHotkey>(view))
                                      TNQXPresetManagerModel::beginShortcutRecording(*hotkey);
                              })
                              .hideOnKey("isRecording");
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode>{record}; })
        .size(std::nullopt, 24)
        .attribute("qxFaceModel", Value(MarkupDictionary{{"qxFaceModelKeyPath", Value("shortcut")}}))
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .accessibilityRole(platform::appkit::kAccessibilityButtonRole)
        .accessibilityTitleText(rowText(presetManagerShortcutTitle))
        .attribute("axValueKeyPath", Value("shortcutAXValue"))
        .attribute("axHelpKeyPath", Value(*rowText(presetManagerShortcutHelp).binding()))
        .hideOnKey("editing");
}

QXMarkupNode deleteButton()
{
    QXMarkupNode mark = QXMarkupNode::symbol("xmark", {.color = QXMarkupColor::catalog("content"), .size = 12}).size(24, 24)
                            .attribute("qxDenyHitTest", markupInteger(2));
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode>{mark}; })
        .size(24, 24)
        .button([](const auto& view) {
            if (auto row = enclosingOf<TNQXPresetManagerRowModel>(view))
                row->requestDelete();
        })
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .accessibilityTitleText(rowText(presetManagerDeleteTitle));
}

QXMarkupNode row(bool showsShortcuts)
{
    std::vector<QXMarkupNode> controls{iconButton(), nameField(), QXMarkupNode::spacer().hideOnKey("editing")};
    if (showsShortcuts)
        controls.push_back(shortcutCell());
    controls.push_back(deleteButton());
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(6)}}, "x", {}, std::move(controls))
        .hug(QXMarkupAxis::x)
        .padding(0, 0, 0, 0, 10, 0)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
        .accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        // The list's items are the presets: the row binds each one's row model.
        .attribute("qxFaceModel", Value(MarkupDictionary{{"qxFaceModelKeyPath", Value("presetManagerFace")}}))
        .attribute("axTitleKeyPath", Value("name"))
        .attribute("axIsIgnored", false)
        .attribute("axValueKeyPath", Value("shortcutAXValue"))
        .attribute("axHelpKeyPath", Value(*rowText(presetManagerRowHelp).binding()));
}

QXMarkupNode list(bool showsShortcuts)
{
    QXMarkupNode rows = QXMarkupNode::list("rows.subModels", true, false, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), 40, 2, 1, 0, [&] { return std::vector<QXMarkupNode>{row(showsShortcuts)}; });
    return rows.listItemSelectable(2)
        .configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection)
        .configureDocumentList([](MarkupDictionary& attributes) { attributes.set(Value("qxDeleteKey"), Value("deleteSelectedTrigger")); })
        .scrollingListTitledByKey(Value("title"));
}

QXMarkupNode emptyState()
{
    auto text = std::make_shared<QXComputedBinding<TNQXPresetManagerModel, std::string>>("QXComputedBinding",
        [](TNQXPresetManagerModel& manager) { return presetManagerEmptyText(manager); });
    // Centred over the list in the secondary colour, its own font and colour kept against the window's.
    QXMarkupNode label = QXMarkupLabel::textStyle(
        QXMarkupLabel::label("").valueKey(Value(std::shared_ptr<QXMarkupBindingBox>(text))),
        QXMarkupColor::catalog("secondaryContent"), QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4, std::nullopt, 14,
        platform::graphics::kFontWeightRegular)
                             .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    return label.showOnKey<TNQXPresetManagerModel>([](TNQXPresetManagerModel& manager) { return manager.group()->presets().empty(); });
}

QXMarkupNode footer(bool showsMenuBarToggle)
{
    std::vector<QXMarkupNode> items;
    if (showsMenuBarToggle)
        items.push_back(QXMarkupNode::valueToggleButton("showQuickConfigsInMenuBar").axTitle("Show Vedid Uvazods in Menu Bar"));
    items.push_back(QXMarkupNode::spacer());
    auto done = QXBuilderAction::initWithViewBlock([](const auto& view) {
        if (auto manager = enclosingOf<TNQXPresetManagerModel>(view))
            manager->finish();
    });
    items.push_back(QXMarkupNode::textButton("Done", false, done).size(62, std::nullopt).keyEquivalent("\r", 0)
            .attribute("axHelp", Value("Closes the manager")));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(3)}}, "x", {}, std::move(items))
        .paddingUniform(spacing())
        .stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode presetManagerMarkup(bool showsShortcuts, bool showsMenuBarToggle)
{
    QXMarkupNode listArea = list(showsShortcuts).wrapped(QXClass("QXDrawView"), "overlay", {});
    listArea.children.push_back(QXMarkupNode::overlayLayer(emptyState(), true));
    std::vector<QXMarkupNode> column{
        QXWidgetMarkup::labelStack("", std::string("title"), std::nullopt),
        divider(),
        listArea,
        divider(),
        footer(showsMenuBarToggle),
    };
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {},
        QXMarkupNode::alignEach(std::move(column), "x", -1))
        .size(420, 350)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
        .selectableBackground(QXMarkupColor::catalog("secondaryWindowBackground"), std::nullopt, 0)
        .onAppear([](const auto& view) {
            if (auto manager = enclosingOf<TNQXPresetManagerModel>(view))
                installPresetManagerKeyHandlers(manager, *view);
        })
        .onDisappear([](const auto& view) {
            if (auto manager = enclosingOf<TNQXPresetManagerModel>(view))
                manager->finish();
        });
}
