// TNQXSymbolBrowserRowView and TNQXSymbolBrowserIconHostView: the icon grid's row view and the button that hosts
// one icon, which hand accessibility hit tests to the grid's table.
#pragma once

// The row view is no element and has no children of its own: the table's
// row and cell elements stand for it. The icon host is an element whose hit
// test is the nearest grid list's; each falls back to its base class where
// there is no grid list (or it answers none). Main thread.

#include <string>
#include <vector>

#include "QXBuilderActionButtonView.h"
#include "QXListAccessibilityRowView.h"

class TNQXSymbolBrowserRowView : public QXListAccessibilityRowView {
public:
    explicit TNQXSymbolBrowserRowView(CGRect frame = CGRectZero) : QXListAccessibilityRowView(frame) { }
    std::string className() const override { return "TNQXSymbolBrowserRowView"; }
    static void registerClasses();

    bool isAccessibilityElement() const override { return false; }
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override { return platform::appkit::AccessibilityElements(); }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityHitTest(CGPoint point) override;
};

class TNQXSymbolBrowserIconHostView : public QXBuilderActionButtonView {
public:
    explicit TNQXSymbolBrowserIconHostView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    std::string className() const override { return "TNQXSymbolBrowserIconHostView"; }

    bool isAccessibilityElement() const override { return true; }
    std::shared_ptr<platform::appkit::AccessibilityObject> accessibilityHitTest(CGPoint point) override;
    // "selected" while its cell is highlighted, so the glyph inside takes its selected (accent) painter.
    std::vector<std::string> vlUpdateCustomStyles() const override;
};
