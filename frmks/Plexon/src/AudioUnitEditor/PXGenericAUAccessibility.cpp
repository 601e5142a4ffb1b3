/*
 * Walks a row's view tree and gathers what a screen reader should meet, stopping at the first
 * element on each branch. The list then strings the rows' elements together in row order under one
 * parent.
 */
#include "PXGenericAUAccessibility.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXView.h"
#include "platform/AppKit/Control.h"

using namespace platform::appkit;

namespace PXGenericAUAccessibility {

namespace {

void collect(View& view, AccessibilityElements& into)
{
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    // Only a view with a markup helper can carry the ignore mark, and the mark drops the whole
    // subtree.
    if (const QXElement* element = vlHelperMaybe(view)) {
        if (element->info() && element->info()->boolForKey("axIsIgnored", false))
            return;
    }
    // Returning here keeps the insides of an element from being listed a second time beside it.
    if (AccessibilityObject::isAccessibilityElementHook()(view)) {
        into.push_back(view.accessibilityObjectPointer());
        return;
    }
    if (auto* control = dynamic_cast<Control*>(&view)) {
        Cell& cell = control->cell();
        if (AccessibilityObject::isAccessibilityElementHook()(cell)) {
            into.push_back(cell.accessibilityObjectPointer());
            return;
        }
    }
    for (const auto& subview : view.subviews())
        collect(*subview, into);
}

} // namespace

AccessibilityElements elementsInView(View& view)
{
    AccessibilityElements elements;
    collect(view, elements);
    return elements;
}

AccessibilityElements childrenOfRows(const std::vector<std::shared_ptr<View>>& rows, const std::shared_ptr<AccessibilityObject>& parent)
{
    AccessibilityElements children;
    for (const auto& row : rows) {
        for (auto& element : elementsInView(*row)) {
            // Without a parent the elements are still listed and keep the parent they had.
            if (element && parent)
                element->setAccessibilityParent(parent);
            children.push_back(std::move(element));
        }
    }
    return children;
}

} // namespace PXGenericAUAccessibility
