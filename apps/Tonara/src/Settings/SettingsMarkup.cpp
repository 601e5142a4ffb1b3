// SettingsMarkup: the tab button and the check-box row, written as markup nodes.
#include "SettingsMarkup.h"

#include <algorithm>
#include <cctype>

#include "platform/AppKit/NamedImages.h"

#include "QXAssets.h"
#include "QXClasses.h"
#include "QXMarkupAssetImages.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "TNQXSystemCheckBoxButton.h"

using platform::foundation::Value;

namespace {

// The bundle's image of that name in the runtime's registry, in its own colours; a missing one is asked for again
// at the next build.
void registerBundleImage(const std::string& name)
{
    // A name in the set means the image is already added, so rebuilding the tabs neither loads it
    // nor adds it twice.
    if (registeredAssetNames().contains(name))
        return;
    if (auto image = platform::appkit::NamedImages::imageNamed(name)) {
        // The name is recorded after a successful lookup and not before it; recording it first
        // would make the check above skip a missing image for good.
        registeredAssetNames().insert(name);
        QXAssets::addImage(*image, name);
    }
}

// The painter is given the image's name rather than the image, so the registration has to come
// before anything draws the node.
QXMarkupNode assetImage(const std::string& name)
{
    registerBundleImage(name);
    const QXMarkupPainter painter = QXMarkupPainter().custom(QXClass("QXImagePainter")).setting(Value(name), "qxImageName");
    return QXMarkupNode::drawView().attribute("qxForePainter", QXMarkupPainter::make(painter.attributes));
}

// Works byte by byte, so letters encoded in several bytes aren't converted in the usual locales.
// The lambda takes an unsigned char because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

QXMarkupNode accessibilitySubrole(const QXMarkupNode& node, const std::optional<std::string_view>& subrole)
{
    return node.attribute("axSubrole", subrole ? Value(*subrole) : Value());
}

// Built from the inside out: icon above title, that column centred in a fixed 100 by 72 area, then
// the whole wrapped as a button. What concerns the tab as a control (press, selected key,
// accessibility, tooltip) goes on the outer button, not on the parts.
QXMarkupNode settingsTabButtonMarkup(
    const std::string& title, const std::string& selectedKey, const std::string& iconName, std::function<void()> action)
{
    // Icon and title are both hidden from assistive technologies, since the button speaks for them
    // with its own accessibility title.
    const QXMarkupNode icon = assetImage(iconName).size(32, 32).attribute("axIsIgnored", true);

    const QXMarkupPainter titlePainter = QXMarkupButtonFaces::labelPainter("secondaryContent", 15, 0.1, 0.5)
                                             .style("on", QXMarkupPainter().fontColor(QXMarkupColor::catalog("AccentColor", 100)));
    // The title shows itself, not the bound truth value, and takes the "on" style from its button.
    const QXMarkupNode label = QXMarkupLabel::label(title)
                                   .attribute("qxUseOnStyle", true)
                                   .attribute("qxDefaultDisplayValue", Value(title))
                                   .attribute("qxForePainter", QXMarkupPainter::make(titlePainter.attributes))
                                   .size(90, 24)
                                   .attribute("axIsIgnored", true);

    const QXMarkupNode column = QXMarkupNode::stack("vstack", "top", std::nullopt, "y", {}, {icon, label})
                                    .padding(6, 8, 6, 1, 0, 0)
                                    .size(std::nullopt, 72);
    const QXMarkupNode content = QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {},
        {QXMarkupNode::spacer(), column, QXMarkupNode::spacer()})
                                     .size(100, 72);

    // The content is taken out of hit testing before it is wrapped, so that a click on the icon or
    // the words reaches the button.
    QXMarkupNode button = QXMarkupButtonFaces::contentOutOfHitTesting(content).wrapped(QXClass("TNQXSegmentButtonView"), "tab", {});
    // The button's closure owns the action. Calling an empty std::function would throw, so a tab
    // made without an action ignores the press.
    button = button.onPress([action = std::move(action)](const std::shared_ptr<platform::appkit::View>&) {
        if (action)
            action();
    });
    // The button's own title stays empty because the label inside it draws the words.
    button = button.attribute("qxTitle", "").attribute("qxButtonType", "toggle");
    button = accessibilitySubrole(button, "AXTabButton");

    // One colour in three strengths: 0 at rest, 10 under the pointer, 20 while selected. The
    // corner radius is repeated in both styles so that the shape stays the same in each state.
    const QXMarkupPainter back = QXMarkupPainter()
                                     .custom(QXClass("QXPainter"))
                                     .cornerRadius(8)
                                     .fillColor(QXMarkupColor::catalog("content", 0))
                                     .style("hover", QXMarkupPainter().fillColor(QXMarkupColor::catalog("content", 10)).cornerRadius(8))
                                     .style("on", QXMarkupPainter().fillColor(QXMarkupColor::catalog("content", 20)).cornerRadius(8));
    button = button.attribute("qxBackPainter", QXMarkupPainter::make(back.attributes))
                 .attribute("qxForePainter", QXMarkupButtonFaces::emptyPainter());
    // For the title "General" this gives the view name "settingsTab-General", the accessibility
    // title "General settings" and the help "Shows the general settings". The tooltip is the bare
    // title.
    button = button.attribute("qxViewName", Value("settingsTab-" + title))
                 .accessibilityTitle(title + " settings")
                 .attribute("axHelp", Value("Shows the " + lowercased(title) + " settings"))
                 .attribute("qxToolTip", Value(title))
                 .valueKey(Value(selectedKey))
                 // Assistive technologies read the selected flag as the tab's value.
                 .attribute("axValueKeyPath", Value(selectedKey))
                 .attribute("qxUseOnStyle", true)
                 .attribute("qxDisableOnNil", false)
                 .tabStop(true);
    return button;
}

QXMarkupNode settingsCheckboxRowMarkup(const SettingsCheckboxRow& row)
{
    // The class is registered before the next line refers to it by name.
    TNQXRegisterSystemCheckBox();
    QXMarkupNode box {QXMarkupNode::infoAttributes({{"nsClass", Value(QXClass("TNQXSystemCheckBoxButton"))}}), {}, "customView"};
    box = box.attribute("qxTitle", "")
              .attribute("qxDisableOnNil", false)
              .size(20, std::nullopt)
              .fitContent(true, true)
              .valueKey(Value(row.keyPath))
              .attribute("axValueKeyPath", row.accessibilityValue.value_or(Value(row.keyPath)))
              .focusRing(true, false, std::nullopt, false);

    // The first source that is filled in wins: fixed text, then key path, then a sentence made
    // from the title, so "Play feedback" reads "Turns Play feedback on or off." A help value with
    // neither member set falls through to the title, and a row without a title either gets no
    // help. Help and tooltip carry the same words.
    if (row.help && row.help->text) {
        box = box.attribute("axHelp", Value(*row.help->text)).attribute("qxToolTip", Value(*row.help->text));
    } else if (row.help && row.help->keyPath) {
        box = box.attribute("axHelpKeyPath", Value(*row.help->keyPath)).attribute("qxToolTipKeyPath", Value(*row.help->keyPath));
    } else if (row.title) {
        const std::string said = "Turns " + *row.title + " on or off.";
        box = box.attribute("axHelp", Value(said)).attribute("qxToolTip", Value(said));
    }
    // A bound title takes precedence over the fixed one. With neither, the box is still announced,
    // as "Setting".
    if (row.accessibilityTitleKeyPath)
        box = box.attribute("axIsIgnored", false).attribute("axTitleKeyPath", Value(*row.accessibilityTitleKeyPath));
    else
        box = box.accessibilityTitle(row.title ? *row.title : std::string("Setting"));
    if (row.disableOnKey)
        box = box.attribute("qxDisableOnKey", Value(*row.disableOnKey));

    return QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, checkBoxRowContent(box, row.label, 13))
        .padding(0, 0, 0, 0, 2, 2);
}

