// NetReceiverRouteTests: the system's audio routed to a receiver process: the default output while the receiver
// stays, a refusal installing nothing, and the receiver's end reaching the renderers as a change of output.
#include "NetReceiverRoute.h"

#include "testing/NetReceiverProcess.h"
#include "platform/Media/MediaOutputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <poll.h>

using namespace std::chrono_literals;
using netreceiver::ReceiverEntry;
using netreceiver::ReceiverRoute;
using netreceiver::testing::NetReceiverProcess;
using platform::media::MediaOutputs;

namespace {

// Goes out as the entry's "deviceid" and comes back as the unique ID of the route, which is how
// the tests look the output up.
constexpr const char* kReceiverID = "AA:BB:CC:DD:EE:01";

// Counts what its output tells it.
class CountingSource final : public platform::media::MediaOutputSource {
public:
    void render(std::span<float> interleaved, uint32_t, const platform::media::Time&) noexcept override
    {
        // The buffer is filled with silence because the output takes whatever render leaves in it.
        std::fill(interleaved.begin(), interleaved.end(), 0.0f);
        renders.fetch_add(1);
    }
    void afterRender() override { }
    void outputDidFail(const platform::Error&) override { failures.fetch_add(1); }
    void outputWasFlushedAutomatically() override { }
    void outputConfigurationDidChange() override { configurationChanges.fetch_add(1); }

    // The counts are atomic because the test thread reads them while the output calls in from
    // elsewhere.
    std::atomic<int> renders {0};
    std::atomic<int> failures {0};
    std::atomic<int> configurationChanges {0};
};

// Real time passes on a poll of nothing: the receiver is another process.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polling no descriptors simply sleeps for 10 ms. The steady clock keeps the limit right if
    // the system time is changed meanwhile.
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        ::poll(nullptr, 0, 10);
    // Asked once more after the deadline, so a condition that came true during the last sleep
    // still counts.
    return condition();
}

// The port comes from the running process, so the receiver must be ready before this is called.
// Fields not named here keep their defaults.
ReceiverEntry entryOf(const NetReceiverProcess& receiver)
{
    return ReceiverEntry {.name = "Kitchen", .txt = {{"deviceid", kReceiverID}}, .controlPort = receiver.controlPort()};
}

class NetReceiverRouteTest : public ::testing::Test {
protected:
    // The outputs are shared by the whole process. Resetting them here, which also happens after a
    // failed ASSERT, keeps one test's default output from reaching the next.
    ~NetReceiverRouteTest() override { MediaOutputs::reset(); }
};

} // namespace

TEST_F(NetReceiverRouteTest, AReceiverThatGoesEndsTheRouteOnceAsAChangeOfOutputNotAFailure)
{
    NetReceiverProcess receiver({"--name", "Kitchen"});
    ASSERT_TRUE(receiver.ready());
    // Declared before the route, because the end callback holds a reference to it.
    std::atomic<int> ended {0};
    auto opened = ReceiverRoute::open(entryOf(receiver), [&] { ended.fetch_add(1); });
    ASSERT_TRUE(opened) << opened.error().message;
    auto route = opened.value();
    EXPECT_EQ(MediaOutputs::defaultOutput(), route);
    EXPECT_EQ(MediaOutputs::outputForUniqueID(kReceiverID), route);
    EXPECT_EQ(route->uniqueID(), kReceiverID) << "the receiver's output device ID";

    auto source = std::make_shared<CountingSource>();
    route->attach(source);
    // A first render shows that audio is flowing, so the stop below ends a working route and not
    // one still starting.
    ASSERT_TRUE(waitFor([&] { return source->renders.load() > 0; }, 3000ms)) << "the network output pulls through the route";

    EXPECT_EQ(receiver.stop(), 0);
    // Both signals are awaited together, since the test relies on no order between them. The exact
    // count is checked only afterwards.
    EXPECT_TRUE(waitFor([&] { return ended.load() > 0 && source->configurationChanges.load() > 0; }, 3000ms));
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(source->failures.load(), 0) << "a renderer that hears a failure ends the route service with the wrong code";
    EXPECT_TRUE(route->hasEnded());
    EXPECT_FALSE(route->acceptsMedia());
    // A route that has ended is withdrawn from both lookups, by default output and by ID, even
    // though the test still holds it.
    EXPECT_EQ(MediaOutputs::defaultOutput(), nullptr);
    EXPECT_EQ(MediaOutputs::outputForUniqueID(kReceiverID), nullptr);
}

TEST_F(NetReceiverRouteTest, AReceiverThatSaysNoGetsNoRouteAndTheNetworkOutputsReason)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::optional<std::string> password;
        int32_t code;
    };
    // The second and third cases differ only in whether a password is offered: none gives
    // "required", a wrong one gives "wrong".
    const Case cases[] = {
        {"a refusal", {"--refuse", "busy"}, std::nullopt, platform::media::kNetworkOutputRefused},
        {"a password asked", {"--password", "secret"}, std::nullopt, platform::media::kNetworkOutputPasswordRequired},
        {"a wrong password", {"--password", "secret"}, "guess", platform::media::kNetworkOutputWrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetReceiverProcess receiver(c.options);
        ASSERT_TRUE(receiver.ready());
        // The end callback belongs to a route that opened, so a call to it after a refusal fails
        // the test.
        auto opened = ReceiverRoute::open(entryOf(receiver), [] { ADD_FAILURE() << "no route, no end"; }, c.password);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().domain, platform::media::kNetworkOutputErrorDomain);
        EXPECT_EQ(opened.error().code, c.code);
        // Checked after each case, as a refused receiver must leave no output behind for the next
        // one to find.
        EXPECT_EQ(MediaOutputs::defaultOutput(), nullptr);
    }
}

TEST_F(NetReceiverRouteTest, TheRightPasswordOpensTheRoute)
{
    // The same password setup as in the refusals above, so the matching password is what makes the
    // difference.
    NetReceiverProcess receiver({"--name", "Kitchen", "--password", "secret"});
    ASSERT_TRUE(receiver.ready());
    auto opened = ReceiverRoute::open(entryOf(receiver), [] { }, "secret");
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(MediaOutputs::defaultOutput(), opened.value());
}
