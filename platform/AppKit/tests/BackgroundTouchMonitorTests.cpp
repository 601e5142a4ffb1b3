// BackgroundTouchMonitorTests: the private touch monitors are missing until offered, hear every touch but those on
// their excluded contexts, end when removed or dropped, and their plain form can be replaced.
#include "platform/AppKit/BackgroundTouchMonitor.h"

#include <gtest/gtest.h>

#include <string>

using platform::appkit::BackgroundTouchMonitors;
using platform::appkit::BackgroundTouch;
using platform::appkit::TouchMonitorToken;

namespace {

// Checks that a touch handler is called only while the members are offered and its token is alive
// and not removed. deliverTouch() calls the handlers before it returns, so results are read
// straight after it, with no loop to run. Offer, monitors and hook slot are static state shared by
// the tests; this fixture offers the members before each of its tests and withdraws them
// afterwards, while the one plain TEST starts from the withdrawn state and offers them itself.
// Handlers refer to locals, so the tokens are declared after the variables their handlers write to
// and are destroyed before them.
struct OfferedTouchMonitors : ::testing::Test {
    void SetUp() override { BackgroundTouchMonitors::offer(); }
    void TearDown() override { BackgroundTouchMonitors::withdraw(); }
};

} // namespace

TEST(BackgroundTouchMonitors, AreMissingUnlessOfferedAndNothingCanBeInstalledOverThem)
{
    EXPECT_FALSE(BackgroundTouchMonitors::respondsToSelector(BackgroundTouchMonitors::kAddSelector));
    EXPECT_FALSE(BackgroundTouchMonitors::respondsToSelector(BackgroundTouchMonitors::kAddExcludingSelector));
    int heard = 0;
    // While the members are missing, adding gives back an empty token and does not keep the
    // handler, so the touch delivered below leaves heard at 0.
    EXPECT_FALSE(BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([&](const BackgroundTouch&) { ++heard; }));
    EXPECT_FALSE(BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([&](const BackgroundTouch&) { ++heard; },
        std::set<uint32_t> {1}));
    EXPECT_FALSE(BackgroundTouchMonitors::addHook().install("test",
        [](const auto& previous, BackgroundTouchMonitors::Handler handler) { return previous(std::move(handler)); }));
    BackgroundTouchMonitors::deliverTouch({});
    EXPECT_EQ(heard, 0);

    BackgroundTouchMonitors::offer();
    EXPECT_TRUE(BackgroundTouchMonitors::respondsToSelector(BackgroundTouchMonitors::kAddSelector));
    EXPECT_TRUE(BackgroundTouchMonitors::respondsToSelector(BackgroundTouchMonitors::kAddExcludingSelector));
    // The selector has to match in full; the bare name without its handler part is not answered.
    EXPECT_FALSE(BackgroundTouchMonitors::respondsToSelector("addBackgroundTouchMonitor"));
    auto token = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([&](const BackgroundTouch&) { ++heard; });
    ASSERT_TRUE(token);
    // The token is still held here, so it is the withdrawal and not the token's end that silences
    // the monitor.
    BackgroundTouchMonitors::withdraw();
    BackgroundTouchMonitors::deliverTouch({});
    EXPECT_EQ(heard, 0) << "withdrawing drops the monitors";
    EXPECT_TRUE(BackgroundTouchMonitors::liveMonitorExclusions().empty());
}

TEST_F(OfferedTouchMonitors, AMonitorHearsEveryTouchButThoseOnItsExcludedContexts)
{
    struct Case {
        const char* name;
        // No value and an empty set both let each touch through, but they are kept apart:
        // liveMonitorExclusions() must return exactly what was passed in.
        std::optional<std::set<uint32_t>> excluded;
        std::vector<uint32_t> heard; // of the touches on contexts 0, 5, 6 and 7
    };
    const std::vector<Case> cases {
        {"no exclusions", std::nullopt, {0, 5, 6, 7}},
        {"an empty set", std::set<uint32_t> {}, {0, 5, 6, 7}},
        {"two contexts", std::set<uint32_t> {5, 7}, {0, 6}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<uint32_t> heard;
        // The token lives for one pass of the loop. Its end removes the monitor, which is why the
        // next pass again finds exactly one entry in the list.
        auto token = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(
            [&](const BackgroundTouch& touch) { heard.push_back(touch.contextId); }, row.excluded);
        ASSERT_TRUE(token);
        EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions(),
            (std::vector<std::optional<std::set<uint32_t>>> {row.excluded}));
        // With 5 and 7 excluded, the touches on 0 and 6 get through, in the order they were
        // delivered.
        for (uint32_t context : {0u, 5u, 6u, 7u})
            BackgroundTouchMonitors::deliverTouch({context, {10, 20}});
        EXPECT_EQ(heard, row.heard);
    }
    EXPECT_TRUE(BackgroundTouchMonitors::liveMonitorExclusions().empty()) << "each token was dropped";
}

TEST_F(OfferedTouchMonitors, RemovedOrDroppedMonitorsHearNothingMoreEvenFromATouchAlreadyBeingDelivered)
{
    std::vector<std::string> heard;
    std::shared_ptr<TouchMonitorToken> second;
    // The lambda refers to second, which is still empty at this point and filled in just below. It
    // has a value by the time a touch arrives.
    auto first = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([&](const BackgroundTouch& touch) {
        heard.push_back("first " + std::to_string(touch.identity));
        BackgroundTouchMonitors::removeMonitor(second); // before its turn
    });
    second = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(
        [&](const BackgroundTouch& touch) { heard.push_back("second " + std::to_string(touch.identity)); });
    auto third = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(
        [&](const BackgroundTouch& touch) { heard.push_back("third " + std::to_string(touch.identity)); });
    // All three monitors are live when this touch starts. The first handler removes the second
    // before its turn, so the second is skipped while the third still hears the touch.
    BackgroundTouchMonitors::deliverTouch({.identity = 1});
    EXPECT_EQ(heard, (std::vector<std::string> {"first 1", "third 1"}));

    // Letting go of the last reference ends a monitor just as removeMonitor() does.
    third.reset();
    BackgroundTouchMonitors::removeMonitor(nullptr);
    // The first handler now removes second once more; removing a token twice changes nothing.
    BackgroundTouchMonitors::deliverTouch({.identity = 2});
    EXPECT_EQ(heard, (std::vector<std::string> {"first 1", "third 1", "first 2"}));
    // Only the first monitor counts as live, although the test still holds the second one's token:
    // a removed monitor is not listed.
    EXPECT_EQ(BackgroundTouchMonitors::liveMonitorExclusions().size(), 1u);
}

TEST_F(OfferedTouchMonitors, AReplacementOfThePlainFormAnswersForItUntilTheMembersAreWithdrawn)
{
    // Only notes that it was asked to go and does not pass the removal on to the platform's token.
    class Own final : public TouchMonitorToken {
    public:
        void removeMonitor() override { removed = true; }
        bool removed = false;
    };
    std::shared_ptr<TouchMonitorToken> platformToken;
    ASSERT_TRUE(BackgroundTouchMonitors::addHook().install("test",
        [&](const auto& previous, BackgroundTouchMonitors::Handler handler) -> std::shared_ptr<TouchMonitorToken> {
            // The real token has to be kept somewhere. If it were dropped here, the monitor behind
            // it would end at once and the touch below would not be heard.
            platformToken = previous(std::move(handler));
            return std::make_shared<Own>();
        }));
    int heard = 0;
    auto token = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([&](const BackgroundTouch&) { ++heard; });
    auto* own = dynamic_cast<Own*>(token.get());
    ASSERT_TRUE(own) << "the replacement's token";
    ASSERT_TRUE(platformToken) << "the replacement reached the member's own behaviour";
    BackgroundTouchMonitors::deliverTouch({});
    EXPECT_EQ(heard, 1);
    // Removal goes through the token's own virtual removeMonitor(), so a replacement that returns
    // its own token type also decides what removing it means.
    BackgroundTouchMonitors::removeMonitor(token);
    EXPECT_TRUE(own->removed) << "removing a token is the token's business";

    // Withdrawing takes the replacement out of the slot as well. Offering the members again brings
    // back the plain behaviour, and the next token is no longer an Own.
    BackgroundTouchMonitors::withdraw();
    BackgroundTouchMonitors::offer();
    EXPECT_FALSE(BackgroundTouchMonitors::addHook().isInstalled("test"));
    auto plain = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler([](const BackgroundTouch&) { });
    EXPECT_FALSE(dynamic_cast<Own*>(plain.get()));
}
