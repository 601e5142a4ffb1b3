// QXViewLookupsTests: the collection a view is in, its model object and first responder, and visible rectangles
// sent by the scroll view to a document that follows them, its class asked once.
#include "QXViewLookups.h"

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "QXDrawView.h"
#include "QXElement.h"
#include "QXListItemView.h"
#include "QXScrollView.h"
#include "QXTestModels.h"

#include <gtest/gtest.h>

using platform::appkit::View;

namespace {

// Checks what a view can find out from its place in the hierarchy, and how scrolling is reported
// to a document. The two stubs differ from a plain draw view by the interface each adds: one marks
// a collection, the other keeps the rectangles it is sent. One test nests rows in a window and
// searches up for the collection and down for the first responder; the other scrolls and reads the
// kept rectangles and the count of class lookups.
class Collection : public QXDrawView, public QXCollectionView {
public:
    using QXDrawView::QXDrawView;
    std::string className() const override { return "QXViewLookupsTestCollection"; }
};

class Following : public QXDrawView, public QXVisibleRectFollowing {
public:
    using QXDrawView::QXDrawView;
    std::string className() const override { return "QXViewLookupsTestFollowing"; }
    void vlVisibleRectChanged(CGRect rect) override { reports.push_back(rect); }
    std::vector<CGRect> reports;
};

} // namespace

TEST(QXViewLookups, RowsFindTheirCollectionModelAndFirstResponder)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 200));
    auto collection = std::make_shared<Collection>(CGRectMake(0, 0, 200, 200));
    auto row = std::make_shared<QXListItemView>(CGRectMake(0, 0, 200, 20));
    auto inner = std::make_shared<QXListItemView>(CGRectMake(0, 0, 20, 20));
    window->contentView()->addSubview(collection);
    collection->addSubview(row);
    row->addSubview(inner);

    // The search climbs past the row in between, which is no collection itself.
    EXPECT_EQ(vlEnclosingCollectionView(*inner), collection);
    // A collection is not its own enclosing one: the search begins above the view given.
    EXPECT_EQ(vlEnclosingCollectionView(*collection), nullptr);

    EXPECT_EQ(vlModelObject(*row), nullptr);
    auto model = qxtest::Node::make("a");
    row->vlHelper().setModel(model);
    EXPECT_EQ(vlModelObject(*row), model);

    EXPECT_FALSE(vlContainsFirstResponder(*row));
    ASSERT_TRUE(window->makeFirstResponder(inner));
    // The row counts because its descendant has the focus, and inner because it is the first
    // responder itself.
    EXPECT_TRUE(vlContainsFirstResponder(*row));
    EXPECT_TRUE(vlContainsFirstResponder(*inner));
    // A view in no window has no first responder to contain, so the answer is false.
    EXPECT_FALSE(vlContainsFirstResponder(*std::make_shared<QXListItemView>()));
}

TEST(QXViewLookups, AScrollTellsAFollowingDocumentWhatItShowsAndTheClassIsAskedOnce)
{
    platform::testing::World world;
    auto scroll = QXScrollView::create(CGRectMake(0, 0, 100, 50));
    scroll->contentView()->setFlipped(true);
    auto document = std::make_shared<Following>(CGRectMake(0, 0, 100, 500));
    scroll->setDocumentView(document);
    // Clears anything sent while the document was put in place, so the count of 2 covers the two
    // scrolls.
    document->reports.clear();

    scroll->contentView()->scrollToPoint(CGPointMake(0, 120));
    // Taken after the first scroll, once the class has been met; taken earlier, it could miss that
    // first lookup.
    const size_t lookups = vlVisibleRectClassLookups();
    scroll->contentView()->scrollToPoint(CGPointMake(0, 130));
    ASSERT_EQ(document->reports.size(), 2u);
    // The origin is the scrolled point, and the size is that of the 100 by 50 scroll view, not of
    // the 500 high document.
    EXPECT_TRUE(CGRectEqualToRect(document->reports.back(), CGRectMake(0, 130, 100, 50)));
    EXPECT_EQ(vlVisibleRectClassLookups(), lookups) << "the class was asked when first met, not again";

    auto plain = std::make_shared<QXDrawView>(CGRectMake(0, 0, 100, 500));
    EXPECT_EQ(vlVisibleRectFollower(*plain), nullptr);
    EXPECT_EQ(vlVisibleRectFollower(*document), document.get());
}
