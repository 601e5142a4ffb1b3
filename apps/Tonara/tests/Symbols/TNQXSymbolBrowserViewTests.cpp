// The icon browser built from its markup through the application's start-up and bound to a browser: the grid's rows
// under the search bar, "No Results" on whole pixels exactly while nothing is found, the scroll indicator starting
// below the search bar, each header's material inside its clip shape, and the five cells of a row with the owner's icon
// alone drawn selected.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QXBuilderRenderer.h"
#include "QXLabelView.h"
#include "QXMarkupClipShapeView.h"
#include "QXView.h"
#include "SymbolBrowserTesting.h"
#include "TNApplicationMarkup.h"
#include "TNQXSymbolBrowserListView.h"
#include "TNQXSymbolBrowserRowView.h"
#include "TNQXSymbolIconView.h"
#include "QXElement.h"
#include "TNQXSymbolBrowserMarkup.h"
#include "TNQXWindow.h"
#include "TNScrollView.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::View;

namespace {

// 400 across is five cells of 80, the columns checked further down.
constexpr CGSize kSize{400, 400};

// Collects the views of one class below `root`, hidden ones included, so callers that care about
// what is visible must filter. The cast goes through `shared_from_this`, so the views must be
// owned by shared pointers.
template<typename ViewClass>
std::vector<std::shared_ptr<ViewClass>> viewsOf(View& root)
{
    std::vector<std::shared_ptr<ViewClass>> found;
    vlForViewAndSubviews(root, [&](View& view) {
        if (auto typed = std::dynamic_pointer_cast<ViewClass>(view.shared_from_this()))
            found.push_back(std::move(typed));
    });
    return found;
}

// Builds the whole browser once per test. If the markup fails to build, `content` stays null,
// which is why the tests begin by asserting it.
struct BrowserView : ::testing::Test {
    platform::testing::World world;
    std::shared_ptr<TNQXSymbolBrowserModel> browser;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXView> content;

    BrowserView()
    {
        (void)platform::appkit::Application::shared();
        // Must precede the installing of the markup and the creation of the browser, because the
        // symbol lists are read from the main bundle.
        platform::foundation::Bundle::setMainBundlePath(std::filesystem::path(TONARA_APP_BUNDLE_DIR));
        TNInstallApplicationMarkup();
        browser = TNQXSymbolBrowserModel::create();
        window = platform::appkit::Window::create<TNQXWindow>(CGRectMake(80, 80, kSize.width, kSize.height));
        const QXMarkupNode host = QXMarkupNode::frameHost(kSize.width, kSize.height, false, {symbolBrowserMarkup()});
        auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(host.compileInfo()));
        // EXPECT rather than ASSERT: a fatal assertion returns from the function, which googletest
        // cannot do in a constructor.
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().message);
        if (made.ok())
            content = std::dynamic_pointer_cast<QXView>(*made);
        // Leaves before `settle`, which would dereference the missing content. The window already
        // exists by now, so the destructor can still close it.
        if (!content)
            return;
        // The model is bound before the browser is presented and laid out, so the first layout
        // already has its rows.
        vlAttachViewsToModel(*content, browser);
        content->setFrame(CGRectMake(0, 0, kSize.width, kSize.height));
        window->contentView()->addSubview(content);
        browser->setPresented(true);
        content->vlLayoutFlexNow();
        window->makeKeyAndOrderFront();
        settle();
    }
    ~BrowserView() override
    {
        // Closes the window and then runs what that queued while the members are still alive; they
        // are destroyed only after this body.
        window->close();
        world.runUntilIdle();
    }
    // Moves the virtual clock on so that delayed work runs, then lays out again, since such work
    // may have changed the rows. Call it after a change to the browser and before looking at the
    // views.
    void settle()
    {
        world.advance(std::chrono::seconds(2));
        content->vlLayoutFlexNow();
    }
    // Finds the label whether it is shown or not, so a test can look it up once and follow its
    // visibility. The value may be absent or not a string, hence the checks before the comparison.
    std::shared_ptr<QXLabelView> noResults()
    {
        for (const auto& label : viewsOf<QXLabelView>(*content))
            if (auto value = label->displayValue(); value && value->string() && *value->string() == "No Results")
                return label;
        return nullptr;
    }
    size_t shownRows()
    {
        auto lists = viewsOf<TNQXSymbolBrowserListView>(*content);
        // Anything but exactly one list counts as no rows, so a test expecting rows then fails
        // instead of reading the wrong list.
        if (lists.size() != 1)
            return 0;
        size_t rows = 0;
        // Hidden rows remain among the subviews and must not be counted.
        for (const auto& row : lists.front()->subviews())
            rows += row->isHidden() ? 0 : 1;
        return rows;
    }
};

} // namespace

TEST_F(BrowserView, NoResultsIsShownCentredOnWholePixelsExactlyWhileTheSearchFindsNothing)
{
    ASSERT_TRUE(content);
    auto label = noResults();
    ASSERT_TRUE(label);
    EXPECT_GT(shownRows(), 2u) << "the headers and grid rows of the first screen";
    EXPECT_TRUE(label->isHiddenOrHasHiddenAncestor()) << "rows are shown: no empty state";

    browser->setSearchText("zzz");
    settle();
    EXPECT_TRUE(browser->rowItems()->empty());
    EXPECT_EQ(shownRows(), 0u);
    EXPECT_FALSE(label->isHiddenOrHasHiddenAncestor());
    ASSERT_TRUE(label->superview());
    EXPECT_EQ(label->superview()->className(), "TNQXPixelCenteringView");
    // Converted to the content's coordinates, because the label's own frame is relative to its
    // centring superview.
    const CGRect frame = label->convertRectToView(label->bounds(), content.get());
    // The tolerance leaves room for the rounding. A label 75 wide would start at 162.5; moved to
    // 162 or 163, its middle is 199.5 or 200.5 instead of 200.
    EXPECT_NEAR(CGRectGetMidX(frame), kSize.width / 2, 1) << "centred across the results area";
    EXPECT_EQ(frame.origin.x, std::floor(frame.origin.x)) << "on a whole pixel at 1x";
    EXPECT_EQ(frame.origin.y, std::floor(frame.origin.y));
    bool fieldShown = false;
    for (const auto& view : viewsOf<QXView>(*content))
        fieldShown = fieldShown || (view->className() == "TNQXSymbolBrowserSearchField" && !view->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(fieldShown) << "the search bar stays over the empty list";

    // Back to a search with matches, to show that the empty state also goes away again.
    browser->setSearchText("speaker");
    settle();
    EXPECT_GT(shownRows(), 0u);
    EXPECT_TRUE(label->isHiddenOrHasHiddenAncestor());
}

TEST_F(BrowserView, TheIndicatorStartsBelowTheSearchBarAndEachHeaderSitsInItsClipShape)
{
    ASSERT_TRUE(content);
    auto scrolls = viewsOf<TNQXScrollView>(*content);
    // The insets are read from the front one, so there must be exactly one scroll view.
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls.front()->scrollIndicatorInsets().top, 40);
    EXPECT_EQ(scrolls.front()->scrollIndicatorInsets().bottom, 0);

    // Each header row's material sits in a clip shape (its painter rounds the top corners: SymbolBrowserMarkup.*).
    size_t clippedHeaders = 0;
    for (const auto& clip : viewsOf<QXMarkupClipShapeView>(*content)) {
        if (clip->isHiddenOrHasHiddenAncestor())
            continue;
        // Clip shapes may hold other things too. Only one with a material view somewhere inside it
        // counts as a header.
        bool holdsMaterial = false;
        vlForViewAndSubviews(*clip, [&](View& view) { holdsMaterial = holdsMaterial || view.className() == "TNQXMaterialContainerView"; });
        if (!holdsMaterial)
            continue;
        ++clippedHeaders;
        // 400 less 4, so 396.
        EXPECT_EQ(clip->frame().size.width, kSize.width - 4) << "the header spans the row";
    }
    // Guards the loop above, which would pass without checking anything if it found no header.
    EXPECT_GE(clippedHeaders, 1u) << "the \"Suggested Icons\" header on the first screen";
}

TEST_F(BrowserView, EachRowLaysItsFiveCellsAcrossAndOnlyTheHighlightedCellIsDrawnSelected)
{
    ASSERT_TRUE(content);
    browser->updateSelectedIcon("headphones");
    settle();
    std::vector<std::string> selected;
    std::vector<CGFloat> columns;
    for (const auto& host : viewsOf<TNQXSymbolBrowserIconHostView>(*content)) {
        if (host->isHiddenOrHasHiddenAncestor())
            continue;
        // Taken from all visible hosts, so each column turns up once per row. The x is relative to
        // the host's superview, which makes it the same in every row.
        columns.push_back(host->frame().origin.x);
        auto styles = host->vlUpdateCustomStyles();
        if (std::find(styles.begin(), styles.end(), "selected") == styles.end())
            continue;
        auto cell = std::dynamic_pointer_cast<TNQXSymbolBrowserCellModel>(host->vlHelper().model());
        // A selected host without a cell model adds "?", so it fails the comparison below instead
        // of being skipped.
        selected.push_back(cell ? cell->symbolName() : "?");
        // The glyph keeps its 30 x 30, centred in the 80 x 62 host.
        auto icons = viewsOf<TNQXSymbolIconView>(*host);
        ASSERT_EQ(icons.size(), 1u);
        // (80 - 30) / 2 = 25 across and (62 - 30) / 2 = 16 down.
        EXPECT_TRUE(CGRectEqualToRect(icons.front()->frame(), CGRectMake(25, 16, 30, 30)));
    }
    EXPECT_EQ(selected, std::vector<std::string> {"headphones"}) << "the owner's icon, and nothing else";
    // Looks for the five expected positions and does not mind repeats or order. They are whole
    // numbers, so comparing them exactly is fine.
    for (CGFloat column : {0.0, 80.0, 160.0, 240.0, 320.0})
        EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << column;
}

TEST_F(BrowserView, TheSearchFieldDrawsItsCapsuleOverTheFirstHeader)
{
    ASSERT_TRUE(content);
    const CGRect frame = window->frame();
    auto picture = platform::graphics::Bitmap::create(int(frame.size.width), int(frame.size.height));
    ASSERT_TRUE(picture.ok());
    {
        // The block ends the drawing context before any pixel is read, so the picture is complete
        // by then.
        platform::graphics::CairoDrawingContext context(*picture, 1);
        platform::appkit::drawWindow(*window, context, frame);
    }
    // Title bar, then the content: the field's middle against the header beside it, on the same line.
    const int top = int(frame.size.height - window->contentRectForFrameRect(CGRectMake(0, 0, frame.size.width, frame.size.height)).size.height);
    const int line = top + 2 + 9 + 12;
    // Both pixels lie on the same row, at x 333 in the field and x 162 beside it. A field that is
    // not drawn would leave the header's colour at both.
    EXPECT_NE(picture->pixel(2 + 181 + 150, line), picture->pixel(2 + 160, line)) << "the capsule is drawn";
}
