// DeclarativeHostTests: bodies evaluated down to the AppKit bridge, its coordinator and view made once and updated at
// every evaluation, framed top-leading, and state cells shared by their copies and bindings.
#include "platform/AppKit/DeclarativeHost.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using namespace platform::appkit;

namespace {

// A bridge that tells what the host asked of it.
class Bridge : public ViewRepresentable {
public:
    Bridge(std::vector<std::string>& log, std::string name, std::optional<CGSize> fits = std::nullopt)
        : m_log(log), m_name(std::move(name)), m_fits(fits)
    {
    }
    std::shared_ptr<void> makeCoordinator() const override
    {
        m_log.push_back("coordinator");
        return std::make_shared<std::string>("coordinator of " + m_name);
    }
    std::shared_ptr<View> makeView(RepresentableContext& context) const override
    {
        m_log.push_back("make with " + *std::static_pointer_cast<std::string>(context.coordinator));
        return View::create();
    }
    void updateView(View&, RepresentableContext&) const override { m_log.push_back("update " + m_name); }
    std::optional<CGSize> sizeThatFits(CGSize proposal, View&, RepresentableContext&) const override
    {
        m_log.push_back("fit " + std::to_string(int(proposal.width)) + "x" + std::to_string(int(proposal.height)));
        return m_fits;
    }

private:
    std::vector<std::string>& m_log;
    const std::string m_name;
    const std::optional<CGSize> m_fits;
};

class OtherBridge : public Bridge {
    using Bridge::Bridge;
};

// A value whose body is another value.
class Wrapper : public DeclarativeValue {
public:
    explicit Wrapper(std::shared_ptr<const DeclarativeValue> inner) : m_inner(std::move(inner)) { }
    std::shared_ptr<const DeclarativeValue> body() const override { return m_inner; }

private:
    std::shared_ptr<const DeclarativeValue> m_inner;
};

} // namespace

TEST(DeclarativeHost, TheBridgesViewIsMadeOnceAndUpdatedAtEveryEvaluation)
{
    platform::testing::World world;
    std::vector<std::string> log;
    DeclarativeHost host(std::make_shared<Wrapper>(std::make_shared<Bridge>(log, "first")), CGSizeMake(560, 360));
    host.update();
    auto view = host.view();
    ASSERT_TRUE(view);
    EXPECT_EQ(log, (std::vector<std::string>{"coordinator", "make with coordinator of first", "update first", "fit 560x360"}));
    // No opinion of its own: the host's size, at the top-leading corner.
    EXPECT_EQ(view->frame().origin.x, 0);
    EXPECT_EQ(view->frame().origin.y, 0);
    EXPECT_EQ(view->frame().size.width, 560);
    EXPECT_EQ(view->frame().size.height, 360);

    // A new value of the same bridge updates the view made first.
    log.clear();
    host.setRoot(std::make_shared<Bridge>(log, "second", CGSizeMake(100, 20)));
    host.setSize(CGSizeMake(300, 200));
    host.update();
    EXPECT_EQ(host.view(), view);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(host.coordinator()), "coordinator of first");
    EXPECT_EQ(log, (std::vector<std::string>{"update second", "fit 300x200"}));
    EXPECT_EQ(view->frame().size.width, 100);
    EXPECT_EQ(view->frame().size.height, 20);

    // A bridge of another type makes its own.
    log.clear();
    host.setRoot(std::make_shared<OtherBridge>(log, "other"));
    host.update();
    EXPECT_NE(host.view(), view);
    EXPECT_EQ(log, (std::vector<std::string>{"coordinator", "make with coordinator of other", "update other", "fit 300x200"}));

    // A value that reaches no bridge shows nothing.
    host.setRoot(std::make_shared<Wrapper>(nullptr));
    host.update();
    EXPECT_EQ(host.view(), nullptr);
}

TEST(DeclarativeHost, StateIsSharedByItsCopiesAndBindings)
{
    DeclarativeState<CGSize> size(CGSizeMake(560, 360));
    auto copy = size;
    auto binding = size.binding();
    binding.set(CGSizeMake(720, 44));
    EXPECT_EQ(copy.get().width, 720);
    copy.set(CGSizeMake(10, 20));
    EXPECT_EQ(binding.get().height, 20);
    EXPECT_EQ(size.get().width, 10);
}

namespace {

// A value with a size state of its own, framed by it; each value made starts its state at `initial`.
class Sized : public DeclarativeValue {
public:
    Sized(std::vector<std::string>& log, CGSize initial) : size(initial), m_log(log) { }
    std::shared_ptr<const DeclarativeValue> body() const override
    {
        return std::make_shared<DeclarativeFrame>(std::make_shared<Bridge>(m_log, "framed"), size.get());
    }
    std::vector<const DeclarativeStateCell*> stateCells() const override { return {&size}; }

    DeclarativeState<CGSize> size;

private:
    std::vector<std::string>& m_log;
};

} // namespace

TEST(DeclarativeHost, AFrameProposesItsSizeAndStateOutlivesTheValuesMadeAtItsPlace)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto first = std::make_shared<Sized>(log, CGSizeMake(120, 30));
    DeclarativeHost host(std::make_shared<Wrapper>(first), CGSizeMake(560, 360));
    host.update();
    EXPECT_EQ(log.back(), "fit 120x30") << "the frame's size, not the host's, is proposed";
    EXPECT_EQ(host.view()->frame().size.width, 120);
    EXPECT_EQ(host.view()->frame().origin.y, 0);

    // The state changes through a binding; a new value at the same place reads it, its own start ignored.
    first->size.binding().set(CGSizeMake(200, 40));
    auto second = std::make_shared<Sized>(log, CGSizeMake(1, 1));
    host.setRoot(std::make_shared<Wrapper>(second));
    host.update();
    EXPECT_EQ(log.back(), "fit 200x40");
    EXPECT_EQ(second->size.get().width, 200);
    second->size.set(CGSizeMake(90, 10));
    EXPECT_EQ(first->size.get().width, 90) << "one cell for both";

    // Another type at that place starts afresh, and so does the value that comes back after it.
    host.setRoot(std::make_shared<Wrapper>(std::make_shared<Bridge>(log, "plain")));
    host.update();
    auto third = std::make_shared<Sized>(log, CGSizeMake(64, 8));
    host.setRoot(std::make_shared<Wrapper>(third));
    host.update();
    EXPECT_EQ(log.back(), "fit 64x8");
    EXPECT_EQ(first->size.get().width, 90);
}
