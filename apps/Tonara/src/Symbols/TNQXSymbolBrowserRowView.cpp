// TNQXSymbolBrowserRowView and TNQXSymbolBrowserIconHostView: hit tests routed to the grid list's table.
#include "TNQXSymbolBrowserRowView.h"

#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "TNQXSymbolBrowserCellModel.h"
#include "TNQXSymbolBrowserListView.h"

// Registers both views' factories under their class names and passes accessibility hit tests up to
// the grid list. The row view asks its direct superview and no one further, while the icon host
// climbs its superviews until it meets a list. The icon host also reads its bound cell model to
// add the "selected" style to those of its base class.
void TNQXSymbolBrowserRowView::registerClasses()
{
    static const bool registered = [] {
        QXRegisterInfoClass("TNQXSymbolBrowserRowView", [] { return std::make_shared<TNQXSymbolBrowserRowView>(); });
        QXRegisterInfoClass("TNQXSymbolBrowserIconHostView", [] { return std::make_shared<TNQXSymbolBrowserIconHostView>(); });
        return true;
    }();
    (void)registered;
}

// A grid list's answer is final here, even a null one; the base class is asked when the direct
// superview is no grid list.
std::shared_ptr<platform::appkit::AccessibilityObject> TNQXSymbolBrowserRowView::accessibilityHitTest(CGPoint point)
{
    if (auto list = std::dynamic_pointer_cast<TNQXSymbolBrowserListView>(superview()))
        return list->accessibilityHitTest(point);
    return QXListAccessibilityRowView::accessibilityHitTest(point);
}

std::shared_ptr<platform::appkit::AccessibilityObject> TNQXSymbolBrowserIconHostView::accessibilityHitTest(CGPoint point)
{
    for (auto view = superview(); view; view = view->superview())
        if (auto list = std::dynamic_pointer_cast<TNQXSymbolBrowserListView>(view)) {
            if (auto found = list->accessibilityHitTest(point))
                return found;
            // The nearest list ends the climb, so when it finds nothing the base class answers and
            // no outer list is tried.
            break;
        }
    return QXBuilderActionButtonView::accessibilityHitTest(point);
}

std::vector<std::string> TNQXSymbolBrowserIconHostView::vlUpdateCustomStyles() const
{
    auto styles = QXBuilderActionButtonView::vlUpdateCustomStyles();
    auto& helper = const_cast<TNQXSymbolBrowserIconHostView&>(*this).vlHelper();
    if (auto* cell = dynamic_cast<const TNQXSymbolBrowserCellModel*>(helper.model().get()); cell && cell->isSelected())
        styles.push_back("selected");
    return styles;
}
