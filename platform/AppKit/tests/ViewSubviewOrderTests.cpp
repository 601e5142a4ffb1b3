// ViewSubviewOrderTests: subviews set as a whole, a subview added in its place among the others, and what a view
// hears once it moved.
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using namespace platform::appkit;

namespace {

// Counts the window moves it hears, which tell whether it really moved.
class CountingView : public View {
public:
    CountingView() : View(CGRectMake(0, 0, 10, 10)) { }
    void viewDidMoveToWindow() override { ++moves; }
    int moves = 0;
};

// Widens the pointers to the element type subviews() holds, so the two lists compare with ==.
// Shared pointers compare by identity, so a match means the very same views in the same order.
std::vector<std::shared_ptr<View>> views(std::initializer_list<std::shared_ptr<CountingView>> list)
{
    return {list.begin(), list.end()};
}

} // namespace

TEST(ViewSubviews, SetSubviewsOrdersAddsAndRemovesButLeavesTheSameOrderAlone)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    auto a = std::make_shared<CountingView>();
    auto b = std::make_shared<CountingView>();
    auto c = std::make_shared<CountingView>();
    auto& parent = *window->contentView();

    // The content view already stands in the window, so taking a in moves it there at once and its
    // count goes from 0 to 1.
    parent.setSubviews(views({a, b}));
    EXPECT_EQ(parent.subviews(), views({a, b}));
    EXPECT_EQ(a->moves, 1);

    parent.setSubviews(views({a, b}));
    EXPECT_EQ(a->moves, 1) << "the same views in the same order move nowhere";

    // Mixes both kinds of change in one call: c is new and enters the window, while a and b only
    // trade places. Removing everything and adding it again would give the same list but push a's
    // count to 3.
    parent.setSubviews(views({c, b, a}));
    EXPECT_EQ(parent.subviews(), views({c, b, a}));
    EXPECT_EQ(a->moves, 1) << "a view only reordered stays in its window";
    EXPECT_EQ(c->moves, 1);

    parent.setSubviews(views({b}));
    EXPECT_EQ(parent.subviews(), views({b}));
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->moves, 2) << "a view left out leaves the window";
}

TEST(ViewSubviews, AddSubviewPositionedGoesAboveOrBelowItsNeighbourOrToAnEnd)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        WindowOrderingMode place;
        int relativeTo; // Index among a, b, c; -1 for none.
        // Indexes into all, back to front, where 3 is the view being added. For "below b" the
        // children 0, 1, 2 become 0, 3, 1, 2.
        std::vector<int> order;
    };
    const Row rows[] = {
        {"below nothing: the very back", WindowOrderingMode::Below, -1, {3, 0, 1, 2}},
        {"above nothing: the front", WindowOrderingMode::Above, -1, {0, 1, 2, 3}},
        {"below b", WindowOrderingMode::Below, 1, {0, 3, 1, 2}},
        {"above b", WindowOrderingMode::Above, 1, {0, 1, 3, 2}},
        {"out adds nothing", WindowOrderingMode::Out, 1, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh parent for each row, so a view inserted by one row cannot shift the order
        // expected by the next.
        auto parent = View::create();
        std::vector<std::shared_ptr<View>> all;
        for (int i = 0; i < 4; ++i)
            all.push_back(View::create());
        for (int i = 0; i < 3; ++i)
            parent->addSubview(all[i]);
        parent->addSubview(all[3], row.place, row.relativeTo < 0 ? nullptr : all[row.relativeTo]);
        std::vector<std::shared_ptr<View>> expected;
        for (int i : row.order)
            expected.push_back(all[i]);
        EXPECT_EQ(parent->subviews(), expected);
    }
}

TEST(ViewSubviews, AViewHearsItMovedOnceItStandsInItsNewSuperviewAndWindow)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 100, 100));
    auto box = std::make_shared<View>(CGRectMake(0, 0, 50, 50));
    class Moving : public View {
    public:
        Moving() : View(CGRectMake(0, 0, 10, 10)) { }
        // Notes the state at the moment of the call, not afterwards, so a notice sent before the
        // superview or window was updated would record the old one.
        void viewDidMoveToSuperview() override { heard.push_back({superview().get(), window() != nullptr}); }
        std::vector<std::pair<View*, bool>> heard;
    };
    auto view = std::make_shared<Moving>();
    window->contentView()->addSubview(view);
    // Goes straight from one superview to the other without being removed first. This must be
    // heard as one move, to the box, with no stop at a null superview in between; the box is in no
    // window, hence false.
    box->addSubview(view);
    view->removeFromSuperview();
    view->removeFromSuperview();
    const std::vector<std::pair<View*, bool>> expected {
        {window->contentView().get(), true}, {box.get(), false}, {nullptr, false}};
    EXPECT_EQ(view->heard, expected) << "the second removal moved nothing";
}
