// The picker's hosted rows: the filter field under "Audio Unit Effects" and the hint shown without favourites.
#include "EffectMenu.h"

#include "QXClasses.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode.h"
#include "TNQXImageMarkup.h"
#include "TNQXTextField.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"

namespace {

// The label shrinks to its text, so that the star can sit between two of them as if it were part
// of the sentence.
QXMarkupNode hintLabel(const std::string& text)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(text), QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading,
        QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular)
        .fitContent(true, true);
}

} // namespace

// The typed text is bound by name to the "filterText" property of the search model, which row()
// puts among the hosted row's models. visibleNodes() reads it back from there, so the key must
// keep matching the property.
QXMarkupNode EffectMenu::searchFieldMarkup()
{
    TNQXTextField::NodeOptions options;
    options.textKey = "filterText";
    options.placeholder = "Filter";
    options.fontSize = 13;
    options.fontWeight = platform::graphics::kFontWeightRegular;
    options.insetLeft = 8;
    options.insetTop = 4;
    options.insetRight = 8;
    options.insetBottom = 4;
    options.viewClass = QXClass(kSearchFieldClass);
    options.backPainter = QXMarkupPainter().fillColor(QXMarkupColor::catalog("windowBackground")).cornerRadius(1000);
    const QXMarkupNode field = TNQXTextField::node(options)
                                   .axTitle("Filter Audio Unit Effects")
                                   .attribute("axRoleDescription", std::string("Search Field"))
                                   .size(std::nullopt, 30)
                                   .stretch(QXMarkupAxis::x);
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {}, {field})
        .padding(10, 5, 10, 5, 0, 0)
        .stretch(QXMarkupAxis::x);
}

// Lays out two labels with the star between them and a spacer that takes up the remaining width.
// To accessibility the row is one element: its parts are ignored and the node's title is read in
// their place. The visible words are written here and the title comes from the node, so new
// wording has to be changed in both.
QXMarkupNode EffectMenu::favoritesHintMarkup(const EffectListNode& node)
{
    const QXMarkupNode star = TNQXImageMarkup::makeAssetImageMarkup("favorite", QXMarkupColor::catalog("content"),
        *platform::foundation::Bundle::mainBundle())
                                  .size(18, 18);
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(0)}}, "x", {},
        {hintLabel("Click the "), star, hintLabel(" to favorite an effect."), QXMarkupNode::spacer()})
        .padding(10, 0, 10, 0, 0, 0)
        .attribute("qxOpacity", markupCGFloat(0.5))
        .accessibilityElement(QXMarkupAccessibilityChildren::Ignore)
        .axTitle(node.title);
}
