// QXWindowMarkup: the window's attribute dictionary and the minimum-height modifier.
#include "QXWindowMarkup.h"

#include <limits>

#include "QXClasses.h"

namespace {

MarkupValue sizeValue(double width, double height)
{
    return MarkupValue(MarkupDictionary{{"w", markupCGFloat(width)}, {"h", markupCGFloat(height)}});
}

} // namespace

MarkupDictionary QXWindowMarkup::info() const
{
    // The bits are distinct, so OR-ing adds them up: 1 + 2 + 4 = 7 for a plain window, 15 when
    // resizable, and 15 + 32768 = 32783 when it also has the full-size content view.
    uint64_t mask = kStyleTitled | kStyleClosable | kStyleMiniaturizable;
    if (isResizable)
        mask |= kStyleResizable;
    if (usesFullSizeContentView)
        mask |= kStyleFullSizeContentView;
    // The largest finite single-precision number: no bound the window could reach.
    const double unbounded = std::numeric_limits<float>::max();
    // makeContent is neither called nor stored here, so asking for the attributes does not build
    // the content.
    return MarkupDictionary{
        {"nsClass", MarkupValue(QXClass("TNQXWindow"))},
        {"qxWindowTitle", MarkupValue(title)},
        {"qxWindowStyleMask", markupUnsigned(mask)},
        {"qxFullSizeContentView", MarkupValue(usesFullSizeContentView)},
        {"qxInitialWindowSize", sizeValue(0, 0)},
        {"qxWindowMinSize", sizeValue(0, 0)},
        {"qxWindowMaxSize", sizeValue(unbounded, unbounded)},
    };
}

QXMarkupNode minHeight(QXMarkupNode node, CGFloat height)
{
    MarkupDictionary flex = markupDictionary(node.attributes, "qxFlex");
    // The edit is made on a local dictionary, so it has to be stored back below; otherwise a node
    // that had no "qxFlex" would still lack its minimum height.
    flex.set(MarkupValue("miny"), markupCGFloat(height));
    node.attributes.set(MarkupValue("qxFlex"), MarkupValue(std::move(flex)));
    return node;
}
