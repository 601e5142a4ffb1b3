// The icon browser's markup: its parts, keys and sizes as the printer shows them, and the node an owner embeds.
#include <gtest/gtest.h>

#include "QXMarkupPrinter.h"
#include "TNQXConfiguredSymbolPainter.h"
#include "TNQXSymbolBrowserMarkup.h"

namespace {

// Counts matches that don't overlap, since the search goes on after the end of each one: "aa" is
// found once in "aaa". The part must not be empty, or the position would never advance and the
// loop would not end.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

TEST(SymbolBrowserMarkup, TheTreeHoldsTheGridTheSearchBarTheEmptyStateAndTheButtons)
{
    // The classes as the application's start-up binds them (TNInstallApplicationMarkup calls this).
    TNQXRegisterSymbolIconClasses();
    const std::string printed = QXMarkupPrinter::nodeText(symbolBrowserMarkup());
    // A match shows that a part is printed somewhere in the tree, not where it sits or how often.
    for (const char* part : {"TNQXSymbolBrowserListView", "TNQXSymbolBrowserRowView", "rowItems", "TNQXSymbolBrowserSearchField",
             "Search Icons", "searchText", "No Results", "secondaryContent", "restoreButtonTitle", "selectDisabled", "Select",
             "TNQXSymbolIconView", "TNQXDynamicSymbolPainter", "TNQXSymbolBrowserIconHostView", "symbolName", "hasIcon", "headerVisible",
             "gridVisible", "AccentColor", "qxDenyHitTest", "QXMarkupClipShapeView", "12.0,12.0,0.0,0.0", "pureWhite",
             "qxScrollIndicatorInsets", "TNQXPixelCenteringView", "qxTransition", "controlBackDisabled"}) {
        EXPECT_NE(printed.find(part), std::string::npos) << part;
    }
    // The quotes belong to the search text: they keep longer names that merely start with "cell0"
    // out of the count, so 1 means a single exact key per column.
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(occurrences(printed, "\"cell" + std::to_string(column) + "\""), 1u) << column;
    EXPECT_EQ(QXMarkupPrinter::nodeText(symbolBrowserMarkup()), printed) << "the same tree every time";

    // The embedded form has to name the owner's key path and still contain the browser's tree.
    const std::string embedded = QXMarkupPrinter::nodeText(symbolBrowserNode("symbolBrowser"));
    EXPECT_NE(embedded.find("qxFaceModelKeyPath"), std::string::npos);
    EXPECT_NE(embedded.find("symbolBrowser"), std::string::npos);
    EXPECT_NE(embedded.find("TNQXSymbolBrowserListView"), std::string::npos);
}
