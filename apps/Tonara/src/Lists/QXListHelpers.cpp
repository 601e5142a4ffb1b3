// QXListHelpers: flex marks, order comparison and forced updates over row views.
#include "QXListHelpers.h"

#include <algorithm>

#include "platform/AppKit/View.h"

#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXView.h"

using platform::appkit::View;

bool anyRowNeedsFlexLayout(const QXListViews& views)
{
    // A null entry or a view that is not a QXView fails the cast and counts as needing nothing.
    return std::any_of(views.begin(), views.end(), [](const std::shared_ptr<View>& view) {
        auto* markup = dynamic_cast<QXView*>(view.get());
        return markup && markup->vlFlexLayout()->needsLayout();
    });
}

bool rowOrderDiffers(const QXListViews& first, const QXListViews& second)
{
    // Compares by identity, so a, b against a, b, c is no difference, while a, b against b, a is.
    const size_t length = std::min(first.size(), second.size());
    for (size_t i = 0; i < length; ++i) {
        if (first[i] != second[i])
            return true;
    }
    return false;
}

void forceFullUpdate(const QXListViews& rows)
{
    for (const auto& row : rows) {
        // The whole tree is marked before vlUpdate runs, so the update finds the marks already
        // set. Rows must not be null here.
        vlForViewAndSubviews(*row, [](View& view) {
            if (auto* helper = vlHelperMaybe(view))
                helper->setForceFullUpdate(true);
        });
        if (auto* markup = dynamic_cast<QXView*>(row.get()))
            markup->vlUpdate();
    }
}
