// TNQXSourceDeviceMenuMarkup: the button's face and texts, and the device menu built for the source.
#include "TNQXSourceDeviceMenuMarkup.h"

#include "DeviceList.h"
#include "DeviceMenu.h"
#include "DeviceSelectionController.h"
#include "HDXDevice.h"
#include "MenuGroup.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "TNModelSource+RowVisibility.h"
#include "TNModelSource.h"
#include "TNQXDeviceNameLabelView.h"

using platform::foundation::Value;

namespace {

std::shared_ptr<TNModelSourceTextBinding> textBinding(std::function<std::string(TNModelSource&)> text)
{
    return std::make_shared<TNModelSourceTextBinding>("QXComputedBinding", std::move(text));
}

} // namespace

// Builds the title from the source's current state. An input device named Mic that is still
// connecting gives “Mic”, input device, Connecting.
std::string sourceDeviceAccessibilityTitle(const TNModelSource& source)
{
    const auto& selection = source.deviceSelection();
    // The display device comes first and the selected device fills in when there is none. With
    // neither, the title keeps its quotation marks around an empty name.
    std::shared_ptr<HDXDevice> device = selection ? selection->displayDevice() : nullptr;
    if (!device && selection)
        device = selection->selectedDevice();
    // A source without a selection or a device list is described as output.
    const bool input = selection && selection->deviceList() && selection->deviceList()->inputList();
    std::string title = "\u201C" + (device ? device->displayName() : std::string()) + "\u201D, ";
    title += input ? "input" : "output";
    title += " device";
    if (deviceConnecting(source))
        title += ", Connecting";
    return title;
}

std::string sourceDeviceToolTip(const TNModelSource& source)
{
    if (source.isAppSource())
        return "Choose an audio device for \u201C" + source.name() + "\u201D";
    return "Choose an audio device for the system's \u201C" + source.name() + "\u201D";
}

AnyMenuView deviceMenuContent()
{
    // The source is looked up while the menu is being built rather than captured by the markup, so
    // the same markup serves any row.
    auto source = enclosingModelOfType<TNModelSource>();
    // Callers get a menu in every case, so the pop-up needs no null check; a source without a
    // device selection also yields the empty one.
    if (!source || !source->deviceSelection())
        return MenuGroup::build({});
    return DeviceMenu(source->deviceSelection(), {}, true, true).view();
}

std::vector<QXMarkupNode> TNQXSourceDeviceMenuMarkup::markup() const
{
    // The icon and name are moved 5 points to the left inside the face.
    const QXMarkupNode content = QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(10)}}, "x", {},
        deviceIconAndName(iconKey, valueKey))
                                     .flexOffset(-5, 0);
    QXMarkupSymbolOptions chevron;
    chevron.size = 11;
    // The stack centres its children, so the chevron carries its own alignment: x 1 puts it at the
    // right edge, over the same area as the icon and name.
    const QXMarkupNode trailing = QXMarkupNode::symbol("chevron.up.chevron.down", chevron)
                                      .attribute("qxFlex", Value(MarkupDictionary {{"align", Value(MarkupDictionary {{"x", markupCGFloat(1)}})}}));
    // The face is drawn with plain painters and an empty title; what can be seen comes from the
    // stacked content and from the background given to the button below.
    QXMarkupNode face = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector {content, trailing}; })
                            .size(std::nullopt, 24)
                            .attribute("qxTitle", Value(""))
                            .attribute("qxForePainter", QXMarkupPainter::make(QXMarkupPainter::plain().attributes))
                            .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::plain().attributes))
                            .attribute("qxDisableOnNil", false)
                            .attribute("axIsIgnored", false)
                            .focusable(true, false, std::nullopt, false)
                            .size(190, 24);
    // The host copies these from the face, so they are set before it wraps it.
    face = QXMarkupText::bound(textBinding([](TNModelSource& source) { return sourceDeviceAccessibilityTitle(source); }))
               .store(face, "axTitle");
    face = QXMarkupText::bound(textBinding([](TNModelSource& source) { return sourceDeviceToolTip(source); }))
               .store(face, "qxToolTip");
    // The closure captures nothing and runs deviceMenuContent() when a menu is asked for. That
    // returns a view pointer to const, while the menu item type wants a mutable one, hence the
    // cast.
    QXMarkupNode button = face.popupMenu(false, true, std::nullopt, std::nullopt, false, nullptr,
        []() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(deviceMenuContent()); });
    // These go on the wrapping button, not the face: its background painter is the row control's,
    // whereas the face keeps its plain one.
    button = button.attribute("axRoleDescription", Value("Device Menu"))
                 .attribute("qxDisableOnKey", Value("controlsDisabled"))
                 .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes));
    // The key that disables the button also dims it to half opacity, so the two change together.
    return {disabledOpacity(button, "controlsDisabled", 0.5)};
}
