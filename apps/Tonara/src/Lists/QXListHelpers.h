// QXListHelpers: small operations over row views that the placement pass uses, and the fixed row heights of the
// application's list models.
#pragma once

// Main queue only.

#include <memory>
#include <vector>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}

using QXListViews = std::vector<std::shared_ptr<platform::appkit::View>>;

// Whether some view's flex layout needs layout.
bool anyRowNeedsFlexLayout(const QXListViews& views);
// Whether the arrays differ at some position over the length of the shorter one.
bool rowOrderDiffers(const QXListViews& first, const QXListViews& second);
// Every view of each row's tree is forced to update fully, then the row updates.
void forceFullUpdate(const QXListViews& rows);

// The heights the application's list models give their rows, whatever the width.
struct QXListFixedRowHeights {
    // An output group's device row.
    static constexpr CGFloat kOutputGroupDevice = 24;
    // A row of the headphone-equalisation browser.
    static constexpr CGFloat kHeadphoneEQBrowserRow = 22;
    // A row of the icon browser: its section header, or a row of icons.
    static constexpr CGFloat kSymbolBrowserHeader = 40;
    static constexpr CGFloat kSymbolBrowserRow = 62;
    static constexpr CGFloat symbolBrowserItem(bool isHeader) { return isHeader ? kSymbolBrowserHeader : kSymbolBrowserRow; }
};
