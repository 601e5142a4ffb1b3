/*
 * Builds the footer row as markup nodes: each face is made first, wrapped in the bordered pop-up
 * face, and then given its action and accessibility texts. Add Favorite gets a press handler and
 * the quick configs button a menu with a key handler. The handlers look up the enclosing main
 * model when they run, not while the markup is built, so the markup itself holds no model. The
 * work behind them is done by the functions of TNQXFavoritesFooter.
 */
#include "TNQXFavoritesFooterMarkup.h"

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/Foundation/Bundle.h"

#include "MenuGroup.h"
#include "MenuView.h"
#include "QXEnclosingModel.h"
#include "QXMarkupButtonFaces.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupModifierRuntime.h"
#include "QXMarkupPainter.h"
#include "TNQXFavoritesFooter.h"
#include "TNQXImageMarkup.h"
#include "TNQXMainModel.h"
#include "TNQXQuickConfigsIconView.h"
#include "TNQuickConfigMenu.h"

using platform::foundation::Value;

namespace {

constexpr const char* kAddFavoriteTitle = "Add Favorite";
constexpr const char* kQuickConfigsTitle = "Vedid Uvazods";

QXMarkupNode footerHStack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

// Clicks on the face's pieces reach the button around them.
QXMarkupNode passingClicks(const QXMarkupNode& node)
{
    // The runtime is installed before the attribute is set. The call is repeated for each node
    // passed in, twice for one Add Favorite face.
    installMarkupModifierRuntime();
    return node.attribute("qxDenyHitTest", markupInteger(2));
}

QXMarkupNode footerFace(const std::vector<QXMarkupNode>& content, double width)
{
    QXMarkupNode face
        = QXMarkupNode::popupFace("", false, true, QXMarkupPainter::whiteBorderedFill(), [&] { return content; });
    // Only the width is fixed here; the height is left to the face. Combining the children lets
    // assistive technology meet the image and the label as one element.
    return face.size(width, std::nullopt).accessibilityElement(QXMarkupAccessibilityChildren::Combine);
}

std::string popUpButtonRoleDescription()
{
    const std::string description
        = platform::appkit::accessibilityRoleDescriptionForRole(platform::appkit::kAccessibilityPopUpButtonRole);
    // The platform may have no description for the role; the English text then stands in, so the
    // attribute is never empty.
    return description.empty() ? "pop up button" : description;
}

QXMarkupNode addFavoriteButtonMarkup()
{
    QXMarkupNode button = footerFace(makeAddFavoriteFaceMarkup(), 145)
                              .button([](const std::shared_ptr<platform::appkit::View>& pressed) {
                                  // The model is searched for at the press and handed on as a weak
                                  // pointer, so a menu left open does not keep it alive.
                                  showApplicationSelectorMenu(pressed, enclosingModelOfType<TNQXMainModel>());
                              });
    return button.accessibilityTitle(kAddFavoriteTitle)
        .attribute("axRoleDescription", Value(popUpButtonRoleDescription()))
        .attribute("qxToolTip",
            Value("Add an application to the \u201cFavorites\u201d list. Favorites are shown at all times, so settings are "
                  "always adjustable."));
}

QXMarkupNode quickConfigsButtonMarkup()
{
    QXMarkupNode button = footerFace(makeQuickConfigsFaceMarkup(), 150)
                              .popupMenu(true, true, CGPointMake(0, 0), std::nullopt, true,
                                  [](const platform::appkit::Event& event) {
                                      // Looked up again for each key event. Without an enclosing
                                      // model the answer is false and the event counts as not
                                      // handled.
                                      auto model = enclosingModelOfType<TNQXMainModel>();
                                      return model && quickConfigsKeyHandler(event, *model);
                                  },
                                  [] { return makeQuickConfigMenuContent(); });
    return button.accessibilityTitle(kQuickConfigsTitle)
        .attribute("qxToolTip", Value("Select a Vedid Uvazod for application adjustments."));
}

} // namespace

std::vector<QXMarkupNode> makeFavoritesFooterMarkup()
{
    // The spacer takes up the free width, which pushes the two buttons to opposite ends of the
    // row.
    return {addFavoriteButtonMarkup(), QXMarkupNode::spacer(), quickConfigsButtonMarkup()};
}

std::vector<QXMarkupNode> makeAddFavoriteFaceMarkup()
{
    const auto bundle = platform::foundation::Bundle::mainBundle();
    QXMarkupNode image = TNQXImageMarkup::makeAssetImageMarkup("favorite", QXMarkupColor::catalog("content"), *bundle);
    // The image is hidden from accessibility because the label beside it already names the button.
    image = passingClicks(image.size(22, 22)).attribute("axIsIgnored", true);

    // One font feeds both the label painter, through its size and weight, and the qxFont
    // attribute. Changing it here keeps the two in step.
    const QXMarkupFont& font = QXMarkupFont::regular13();
    QXMarkupNode label = QXMarkupLabel::label(kAddFavoriteTitle)
                             .attribute("qxForePainter",
                                 QXMarkupPainter::make(QXMarkupButtonFaces::labelPainter("content", font.size, font.weight, 0).attributes))
                             .attribute("qxFont", font.infoValue())
                             .attribute("qxFontLocked", true)
                             .attribute("qxForegroundStyleLocked", false)
                             .fitContent(true, true);
    // The image has already been made to pass clicks on; the label is wrapped here, so neither
    // piece takes a press meant for the button.
    return {footerHStack(6, {image, passingClicks(label)})};
}

std::vector<QXMarkupNode> makeQuickConfigsFaceMarkup()
{
    // The two quoted names are passed as keys, not as values, so the icon can follow the model
    // while the markup stays the same.
    QXMarkupNode stack = footerHStack(10,
        QXQuickConfigsIconMarkup::quickConfigsIconLabel(kQuickConfigsTitle, std::string("quickConfigSpinToken"),
            std::string("quickConfigSpinIsSave")));
    return {stack.fitContent(true, true)};
}

std::shared_ptr<MenuItemConvertible> makeQuickConfigMenuContent()
{
    // The search gives an owning pointer, which is kept only weakly, so the menu's callback does
    // not own the model.
    std::weak_ptr<TNQXMainModel> model = enclosingModelOfType<TNQXMainModel>();
    TNQuickConfigMenu menu([model](QuickConfigMenuAction action, const std::shared_ptr<TNQuickConfig>& config) {
        // The lock keeps the model alive until the chosen action has returned.
        if (auto shown = model.lock())
            performQuickConfigMenuAction(action, config, *shown);
    });
    // The group is built as a pointer to a const view, while the return type needs a non-const
    // one, hence the cast.
    return std::const_pointer_cast<MenuView>(MenuGroup::build({menu.view()}));
}
