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
#include "QXHotkeyRecorderView.h"
#include "QXMarkupFont.h"
#include "QXMarkupText.h"
#include "QXWidgetMarkup.h"
#include "TNHotkey.h"
#include "TNQXImageMarkup.h"
#include "TNQXRowMarkup.h"
#include "TNPresetGroup.h"
#include "TNQXPresetManagerModel.h"
#include "TNQXPresetManagerRowModel.h"
#include "TNQXPresetManagerTexts.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/CoreGraphics/FontWeights.h"

// Gives bindings over this source type its name. An explicit specialization has to stand before
// the first use that would instantiate the general template, hence its place ahead of the markup
// functions.
template<>
struct QXComputedBindingSourceName<TNQXPresetManagerModel> {
    static constexpr const char* value = "TNQXPresetManagerModel";
};
template<>
struct QXComputedBindingSourceName<TNHotkey> {
    static constexpr const char* value = "TNHotkey";
};

using platform::foundation::Value;

namespace {

using RowText = std::string (*)(const TNQXPresetManagerRowModel&);

// Row models are faces over presets: the binding's source is the row itself, not its model.
QXMarkupText rowText(RowText text)
{
    return QXMarkupText::bound(std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding",
        [text](QXModelBase& source) {
            // The text is computed from whatever source the binding is given; a source of another
            // type yields an empty string instead of a bad cast.
            auto* row = dynamic_cast<TNQXPresetManagerRowModel*>(&source);
            return row ? text(*row) : std::string();
        }));
}

// Finds the model around a view at the moment of the call. The lookup has no view parameter and
// works from the runtime's current view, so the view is pushed for its duration and popped before
// returning. A push left without its pop would make later lookups start from the wrong view.
// Callers test the result, as there may be no such model.
template<typename Model>
std::shared_ptr<Model> enclosingOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<Model> model = enclosingModelOfType<Model>();
    QXEnvironmentRuntime::popView();
    return model;
}

// Shared by the list's insets and the footer's padding, so both change together with the system's
// look.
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

// Turning alphaScalesTemplate off is part of the colour's meaning here, as it is in divider;
// colours that should keep the catalog's default use QXMarkupColor::catalog directly.
QXMarkupColor absolute(std::string name, double alpha)
{
    QXMarkupColor colour = QXMarkupColor::catalog(std::move(name), alpha);
    colour.alphaScalesTemplate = false;
    return colour;
}

// The popover is driven by the row's "symbolPickerPresented" key and not by a click handler of its
// own. The inner stack stretches both ways, and the size set at the end fixes the button at 56 by
// 24.
QXMarkupNode iconButton()
{
    QXMarkupNode button = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] {
        return std::vector<QXMarkupNode>{TNQXRowMarkup::iconSlot("iconImage", "")};
    })
                              .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
                              .wrapped(QXClass("QXMarkupPopoverHostView"), "popover", {})
                              .valueKey(Value("symbolPickerPresented"))
                              .attribute("qxPopoverArrowEdge", markupInteger(1))
                              .attribute("axPopoverTitle", Value("Icons"))
                              .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
                              .attribute("axRole", Value(platform::appkit::kAccessibilityButtonRole));
    // The title and tool tip are bound through rowText, so they follow the row's state, while the
    // accessibility value is deliberately blank.
    return button.axValue("")
        .accessibilityTitleText(rowText(presetManagerIconTitle))
        .toolTip(rowText(presetManagerIconToolTip))
        .size(56, 24);
}

// The field binds two keys of the row: "name" for the text and "editing" for the state. The second
// also hides the spacer and the shortcut cell in the same row, which leaves their room to the
// field while a name is edited.
QXMarkupNode nameField()
{
    return QXEditableTextFieldMarkup::editableTextField({.textKey = "name", .placeholder = "Name", .editingKey = "editing"})
        .accessibilityTitleText(rowText(presetManagerNameFieldTitle));
}

// A hot key counts as registered while it has a shortcut and is active: the system then holds its combination.
bool isRegistered(const TNHotkey& hotkey)
{
    return hotkey.hasShortcut() && hotkey.active;
}

// "content" the minimum width, the width not hugged, stretching along x (merged into any stretch there).
QXMarkupNode cellWidth(const QXMarkupNode& node)
{
    MarkupDictionary flex = node.flex();
    flex.set(Value("minx"), markupCGFloat(50));
    flex.set(Value("hugx"), false);
    MarkupDictionary stretch;
    // Setting "stretch" replaces the whole dictionary, so the one already there is copied first. A
    // node that stretched along y keeps that and gains x; without the copy it would lose its y
    // stretch.
    if (const Value* held = flex.find("stretch"); held && held->isDictionary())
        stretch = *held->dictionary();
    stretch.set(Value("x"), markupInteger(1));
    flex.set(Value("stretch"), Value(std::move(stretch)));
    return node.withFlex(std::move(flex));
}

// The keyboard symbol until a shortcut is registered, then its key equivalent; neither while recording.
std::vector<QXMarkupNode> shortcutGlyphs()
{
    QXMarkupSymbolOptions keyboardOptions{.color = QXMarkupColor::catalog("content"), .size = 16};
    keyboardOptions.weightIndex = QXMarkupFont::nearestWeight(platform::graphics::kFontWeightBold);
    // The two glyphs have opposite conditions, so at most one shows. A hot key that has a shortcut
    // but is not active counts as unregistered and shows the keyboard symbol.
    QXMarkupNode keyboard = QXMarkupNode::symbol("keyboard", keyboardOptions)
                                .size(20, 20)
                                .showOnKey<TNHotkey>([](TNHotkey& hotkey) { return !isRegistered(hotkey) && !hotkey.isRecording(); });
    QXMarkupNode equivalent = QXMarkupNode::keyEquivalentGlyphs("keyEquivalent")
                                  .fitContent(true, true)
                                  .padding(0, 0, 0, 0, 10, 0)
                                  .showOnKey<TNHotkey>([](TNHotkey& hotkey) { return isRegistered(hotkey) && !hotkey.isRecording(); });
    return {keyboard, equivalent};
}

// The record button, or the recorder in its place while the hot key records.
std::vector<QXMarkupNode> shortcutCellContent()
{
    // The button and the recorder share the cell and switch on the same "isRecording" key, one
    // hidden and the other shown by it, so exactly one takes part at a time. Both are 24 high,
    // which keeps the row from jumping when they change places.
    QXMarkupNode record = cellWidth(QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return shortcutGlyphs(); }))
                              .size(std::nullopt, 24)
                              .fitContent(true, false)
                              .button([](const auto& view) {
                                  // The hot key is looked up when the button is pressed, not when
                                  // the markup is built, because this markup serves every row.
                                  // Starting the recording sets the key that brings the recorder
                                  // in.
                                  if (auto hotkey = enclosingOf<TNHotkey>(view))
                                      TNQXPresetManagerModel::beginShortcutRecording(*hotkey);
                              })
                              .hideOnKey("isRecording");
    // The recorder gets a bare painter and no focus effect of its own, since the cell around it
    // supplies the background and the focus ring.
    QXMarkupNode recorder = QXHotkeyRecorderView::markup(false, std::nullopt, std::nullopt)
                                .attribute("qxBackPainter", Value(MarkupDictionary{{"nsClass", Value(QXClass("QXPainter"))}}))
                                .size(std::nullopt, 24)
                                .fitContent(true, false)
                                .attribute("qxFocusEffectDisabled", true)
                                .showOnKey("isRecording");
    return {record, recorder};
}

QXMarkupNode shortcutCell()
{
    // The background has a second style for recording, with alpha 100 in place of 60. The radius
    // of 1000 is far more than half the cell's height of 24, which gives fully round ends; the
    // clip shape uses the same radius so that the content follows them.
    const QXMarkupPainter back = QXMarkupPainter().fillColor(absolute("windowBackground", 60)).cornerRadius(1000)
        .style("recording", QXMarkupPainter().fillColor(absolute("windowBackground", 100)).cornerRadius(1000));
    const QXMarkupPainter clip = QXMarkupPainter().fillColor(QXMarkupColor::catalog("pureWhite")).cornerRadius(1000);
    QXMarkupNode cell = cellWidth(QXMarkupNode::zstack(QXMarkupAlignment::centre(), [] { return shortcutCellContent(); }))
                            .size(std::nullopt, 24)
                            .attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
                            .fitContent(true, false)
                            .clipShape(clip)
                            .focusRing(false, false, std::string("isRecording"), true);
    // Moves the content from the row to its hot key through the "shortcut" key path. The
    // conditions on TNHotkey, the "keyEquivalent" glyphs and the lookup in the record button all
    // depend on this step.
    return cell.attribute("qxFaceModel", Value(MarkupDictionary{{"qxFaceModelKeyPath", Value("shortcut")}}))
        .minWidthFitsContent()
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .accessibilityRole(platform::appkit::kAccessibilityButtonRole)
        .accessibilityTitleText(rowText(presetManagerShortcutTitle))
        .attribute("axValueKeyPath", Value("shortcutAXValue"))
        .attribute("axHelpKeyPath", Value(*rowText(presetManagerShortcutHelp).binding()))
        .hideOnKey("editing");
}

QXMarkupNode deleteButton()
{
    // The symbol refuses hit tests so that a press lands on the stack around it, which carries the
    // action.
    QXMarkupNode mark = QXMarkupNode::symbol("xmark", {.color = QXMarkupColor::catalog("content"), .size = 12}).size(24, 24)
                            .attribute("qxDenyHitTest", markupInteger(2));
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode>{mark}; })
        .size(24, 24)
        .button([](const auto& view) {
            // Only asks the row for the deletion; what follows is up to the row model.
            if (auto row = enclosingOf<TNQXPresetManagerRowModel>(view))
                row->requestDelete();
        })
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .accessibilityTitleText(rowText(presetManagerDeleteTitle));
}

QXMarkupNode row(bool showsShortcuts)
{
    // The order here is the order on screen. The spacer pushes the shortcut and the delete button
    // to the far side, and it goes away during editing so that it doesn't compete with the name
    // field for width.
    std::vector<QXMarkupNode> controls{iconButton(), nameField(), QXMarkupNode::spacer().hideOnKey("editing")};
    if (showsShortcuts)
        controls.push_back(shortcutCell());
    controls.push_back(deleteButton());
    // A pill in the disabled control colour, the selected row's in the selection's.
    const QXMarkupPainter fill = QXMarkupPainter().fillColor(absolute("controlBackDisabled", 25)).cornerRadius(1000)
        .selectedFill(QXMarkupPainter().fillColor(QXMarkupColor::catalog("secondaryBackSelected")).cornerRadius(1000));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(6)}}, "x", {}, std::move(controls))
        .hug(QXMarkupAxis::x)
        .padding(0, 0, 0, 0, 10, 0)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
        .attribute("qxBackPainter", QXMarkupPainter::make(fill.attributes))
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
    // The path starts at the manager: "rows" gives the preset group and "subModels" its presets.
    // It resolves only because the manager's constructor registers the group as a key path owner.
    QXMarkupNode rows = QXMarkupNode::list("rows.subModels", true, false, QXClass("TNQXSourceListView"),
        QXClass("QXListAccessibilityRowView"), 40, 2, 1, 0, [&] { return std::vector<QXMarkupNode>{row(showsShortcuts)}; });
    // The Delete key is wired to the manager's "deleteSelectedTrigger", whose setter does the
    // deleting, so the list needs no handler for it.
    return rows.listItemSelectable(2)
        .configureDocumentList(QXMarkupNode::listItemFocusFollowsSelection)
        .configureDocumentList([](MarkupDictionary& attributes) { attributes.set(Value("qxDeleteKey"), Value("deleteSelectedTrigger")); })
        .listContentInsets(10, spacing(), 10, spacing())
        .scrollingListTitledByKey(Value("title"));
}

QXMarkupNode emptyState()
{
    // The text is computed from the manager, as the wording depends on what kind of presets the
    // group holds.
    auto text = std::make_shared<QXComputedBinding<TNQXPresetManagerModel, std::string>>("QXComputedBinding",
        [](TNQXPresetManagerModel& manager) { return presetManagerEmptyText(manager); });
    // Centred over the list in the secondary colour, its own font and colour kept against the window's.
    QXMarkupNode label = QXMarkupLabel::textStyle(
        QXMarkupLabel::label("").valueKey(Value(std::shared_ptr<QXMarkupBindingBox>(text))),
        QXMarkupColor::catalog("secondaryContent"), QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4, std::nullopt, 14,
        platform::graphics::kFontWeightRegular)
                             .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
    // Tied to the presets themselves, so the text appears as soon as the last one is deleted and
    // goes when one is added.
    return label.showOnKey<TNQXPresetManagerModel>([](TNQXPresetManagerModel& manager) { return manager.group()->presets().empty(); });
}

// The switch and its label, one toggle of the setting read out as a switch.
QXMarkupNode menuBarSwitch()
{
    // One key serves both the drawn switch and the toggle button around it, so the picture and the
    // action can't drift apart. The manager passes it on to the preferences.
    constexpr const char* kKey = "showQuickConfigsInMenuBar";
    constexpr const char* kText = "Show Vedid Uvazods in Menu Bar";
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label(kText), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular)
                             .size(200, 20)
                             .attribute("qxFontLocked", true)
                             .attribute("qxForegroundStyleLocked", false);
    std::vector<QXMarkupNode> content = TNQXRowMarkup::makeSwitchRowContent(
        kKey, QXMarkupColor::catalog("AccentColor"), [&] { return std::vector<QXMarkupNode>{label}; }, 45, 20);
    const QXMarkupNode row =
        QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(8)}}, "x", {}, std::move(content));
    // Asks the system for its localized words for a check box with the switch subrole; the plain
    // word "switch" stands in when it has none.
    const std::optional<std::string> words = platform::appkit::accessibilityRoleDescription(
        platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilitySwitchSubrole);
    return TNQXImageMarkup::makeToggleButtonMarkup(kKey, row)
        .attribute("axRoleDescription", Value(words.value_or("switch")))
        .axTitle(kText);
}

QXMarkupNode footer(bool showsMenuBarToggle)
{
    std::vector<QXMarkupNode> items;
    if (showsMenuBarToggle)
        items.push_back(menuBarSwitch());
    // Added with or without the menu bar switch, so "Done" keeps its place at the far end either
    // way.
    items.push_back(QXMarkupNode::spacer());
    auto done = QXBuilderAction::initWithViewBlock([](const auto& view) {
        if (auto manager = enclosingOf<TNQXPresetManagerModel>(view))
            manager->finish();
    });
    // The Return key presses this button, through the "\r" key equivalent.
    items.push_back(QXMarkupNode::textButton("Done", false, done).size(62, std::nullopt).keyEquivalent("\r", 0)
            .attribute("axHelp", Value("Closes the manager")));
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary{{"w", markupCGFloat(3)}}, "x", {}, std::move(items))
        .paddingUniform(spacing())
        .stretch(QXMarkupAxis::x);
}

} // namespace

QXMarkupNode presetManagerMarkup(bool showsShortcuts, bool showsMenuBarToggle)
{
    // The overlay wrapper makes room for a second layer: the empty state is pushed as another
    // child and lies over the list instead of taking a place in the column.
    QXMarkupNode listArea = list(showsShortcuts).wrapped(QXClass("QXDrawView"), "overlay", {});
    listArea.children.push_back(QXMarkupNode::overlayLayer(emptyState(), true));
    std::vector<QXMarkupNode> column{
        QXWidgetMarkup::labelStack("", std::string("title"), std::nullopt),
        divider(),
        listArea,
        divider(),
        footer(showsMenuBarToggle),
    };
    // The zero gap lets the dividers touch the areas they part; the spacing comes from the list's
    // insets and the footer's padding.
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary{{"h", markupCGFloat(0)}}, "y", {},
        QXMarkupNode::alignEach(std::move(column), "x", -1))
        .size(420, 350)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y)
        .selectableBackground(QXMarkupColor::catalog("secondaryWindowBackground"), std::nullopt, 0)
        .onAppear([](const auto& view) {
            // Done on appearing because the handlers are installed in the view's window, which the
            // markup doesn't have while it is being built.
            if (auto manager = enclosingOf<TNQXPresetManagerModel>(view))
                installPresetManagerKeyHandlers(manager, *view);
        })
        .onDisappear([](const auto& view) {
            // Covers a window closed by other means than "Done". After "Done" this is a second
            // call, which finish ignores.
            if (auto manager = enclosingOf<TNQXPresetManagerModel>(view))
                manager->finish();
        });
}
