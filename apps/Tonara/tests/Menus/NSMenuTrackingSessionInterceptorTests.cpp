// NSMenuTrackingSessionInterceptorTests: the hook installed by the first handler and removed with the last, handlers
// in registration order until one takes the event, the platform's handling otherwise, and a session without the
// member.
#include "NSMenuTrackingSessionInterceptor.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuTrackingSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::MenuTrackingEvent;
using platform::appkit::MenuTrackingSession;

namespace {

MenuTrackingEvent keyDown(const char* characters)
{
    return MenuTrackingEvent(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, characters, characters, false, 0));
}

NSMenuTrackingSessionInterceptor& interceptor()
{
    return NSMenuTrackingSessionInterceptor::shared();
}

auto& slot()
{
    return MenuTrackingSession::handleEventHook();
}

} // namespace

TEST(NSMenuTrackingSessionInterceptor, TheFirstHandlerInstallsAndTheLastRemoves)
{
    auto first = interceptor().addHandler([](const Event&) { return false; });
    EXPECT_TRUE(interceptor().isInstalled());
    EXPECT_EQ(slot().installCount(), 1u);
    auto second = interceptor().addHandler([](const Event&) { return false; });
    EXPECT_EQ(slot().installCount(), 1u) << "installed once";
    interceptor().removeHandler(first);
    EXPECT_TRUE(interceptor().isInstalled());
    interceptor().removeHandler(platform::foundation::UUID::random());
    EXPECT_TRUE(interceptor().isInstalled()) << "an unknown token changes nothing";
    interceptor().removeHandler(second);
    EXPECT_FALSE(interceptor().isInstalled());
    EXPECT_EQ(slot().installCount(), 0u) << "the platform's own handling is back";
}

TEST(NSMenuTrackingSessionInterceptor, HandlersSeeEventsInOrderUntilOneTakesIt)
{
    auto session = MenuTrackingSession::create(platform::appkit::Menu::create());
    std::vector<std::string> called;
    platform::foundation::UUID tokenB;
    auto a = interceptor().addHandler([&](const Event& event) {
        called.push_back("A " + event.characters);
        return false;
    });
    tokenB = interceptor().addHandler([&](const Event& event) {
        called.push_back("B");
        // Removed during the dispatch: C still runs for this event, if it gets it.
        interceptor().removeHandler(tokenB);
        return event.characters == "\r";
    });
    auto c = interceptor().addHandler([&](const Event&) {
        called.push_back("C");
        return false;
    });

    EXPECT_TRUE(session->handleEvent(keyDown("\r")));
    EXPECT_EQ(called, (std::vector<std::string> {"A \r", "B"})) << "B took it: C and the platform never see it";
    EXPECT_TRUE(session->handledEvents().empty());

    called.clear();
    EXPECT_TRUE(session->handleEvent(keyDown("k")));
    EXPECT_EQ(called, (std::vector<std::string> {"A k", "C"}));
    ASSERT_EQ(session->handledEvents().size(), 1u);
    EXPECT_EQ(session->handledEvents()[0].originalEvent()->characters, "k") << "the event as received";

    called.clear();
    EXPECT_TRUE(session->handleEvent(MenuTrackingEvent(std::nullopt)));
    EXPECT_TRUE(called.empty()) << "no platform event: past the handlers";
    EXPECT_EQ(session->handledEvents().size(), 2u);
    interceptor().removeHandler(a);
    interceptor().removeHandler(c);
    EXPECT_FALSE(interceptor().isInstalled());
}

TEST(NSMenuTrackingSessionInterceptor, AMissingSessionMemberIsReportedAtEachAttempt)
{
    slot().setMissing(true);
    auto session = MenuTrackingSession::create(platform::appkit::Menu::create());
    int calls = 0;
    testing::internal::CaptureStdout();
    auto first = interceptor().addHandler([&](const Event&) { return ++calls > 0; });
    auto second = interceptor().addHandler([&](const Event&) { return ++calls > 0; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "NSMenuTrackingSession handleEvent: not found\nNSMenuTrackingSession handleEvent: not found\n");
    EXPECT_NE(first, second);
    EXPECT_FALSE(interceptor().isInstalled());
    EXPECT_TRUE(session->handleEvent(keyDown("k")));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(session->handledEvents().size(), 1u) << "the menu works without interception";
    interceptor().removeHandler(first);
    interceptor().removeHandler(second);
    slot().setMissing(false);
}
