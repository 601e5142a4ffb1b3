// TNMenuExtraFrameCacheTests: the per-display cache: synchronous first searches, background refreshes throttled
// to one a second and one in flight, invalidation by screen changes, on the virtual clock.
#include "DisplaySceneFixture.h"
#include "TNMenuExtraFrameCache.h"

#include "platform/Dispatch/Semaphore.h"

#include <chrono>

using namespace std::chrono_literals;
using platform::appkit::Screen;

namespace {

std::string sceneWithSound(std::string_view latency, std::string_view screenExtra = R"(, "displayID": 1)")
{
    return std::string(R"({"screens": [{"frame": [0, 0, 1440, 900])") + std::string(screenExtra) + R"(}],
        "applications": [{"pid": 301, "bundleIdentifier": "com.apple.controlcenter"}],
        "accessibility": [{"pid": 301, "latency": )" + std::string(latency) + R"(, "children": [
            {"AXRole": "AXMenuBar", "children": [
                {"AXIdentifier": "com.apple.menuextra.sound", "AXPosition": [1290, 0], "AXSize": [36, 24]}]}]}]})";
}
constexpr const char* kNoItem = R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}],
    "applications": [{"pid": 301, "bundleIdentifier": "com.apple.controlcenter"}],
    "accessibility": [{"pid": 301, "children": []}]})";
const CGRect kSound = CGRectMake(1290, 876, 36, 24);

class TNMenuExtraFrameCacheTest : public DisplaySceneFixture {
protected:
    // As a menu-bar item comes or goes: the screens stay as they are.
    static void setSceneQuietly(std::string_view text)
    {
        auto scene = platform::system::WindowServerScene::read(text);
        ASSERT_TRUE(scene.ok()) << scene.error().message;
        platform::system::WindowServerScene::setCurrent(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }

    std::shared_ptr<TNMenuExtraFrameCache> m_cache = TNMenuExtraFrameCache::create();
};

TEST_F(TNMenuExtraFrameCacheTest, FirstLookupSearchesThenAnswersFromTheTableWithOneRefreshASecond)
{
    install(sceneWithSound("0.01"));
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    EXPECT_EQ(searchesOf(301), 1u);

    // The item goes away (no screen change): a stored entry still answers,
    // and the refresh it starts stores what is there now.
    setSceneQuietly(kNoItem);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 2u);

    // Within the second no other refresh starts.
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 2u);

    m_world.advance(1s);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 3u);
}

TEST_F(TNMenuExtraFrameCacheTest, ARefreshInFlightStartsNoOther)
{
    install(sceneWithSound("0"));
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    platform::dispatch::Semaphore held;
    m_cache->queue()->async([&] { held.wait(); });
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);   // refresh queued behind the held block
    m_world.advance(2s);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    held.signal();
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 2u);
}

TEST_F(TNMenuExtraFrameCacheTest, NothingFoundIsStoredAndRetriedInTheBackground)
{
    install(kNoItem);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 2u);

    // The item appears; the refresh of a second later stores it.
    setSceneQuietly(sceneWithSound("0"));
    m_world.advance(1s);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    m_world.runUntilIdle();
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
}

TEST_F(TNMenuExtraFrameCacheTest, ScreenChangesEmptyTheTableEvenRightAfterARefresh)
{
    install(sceneWithSound("0"));
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);   // starts a refresh
    m_world.runUntilIdle();
    ASSERT_EQ(searchesOf(301), 2u);

    install(kNoItem);   // posts the screen-parameters change
    m_world.runUntilIdle();
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    EXPECT_EQ(searchesOf(301), 1u);   // synchronous, although the last refresh began less than a second ago
}

TEST_F(TNMenuExtraFrameCacheTest, ARefreshStartedBeforeAScreenChangeStoresIntoTheEmptiedTable)
{
    install(kNoItem);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    platform::dispatch::Semaphore held;
    m_cache->queue()->async([&] { held.wait(); });
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);   // starts a refresh, held
    install(sceneWithSound("0"));
    m_world.runUntilIdle();   // the table is empty now
    held.signal();
    m_world.runUntilIdle();   // the refresh stores what it found into it
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    EXPECT_EQ(searchesOf(301), 1u);   // the refresh's search alone: the lookup answered from the table
}

TEST_F(TNMenuExtraFrameCacheTest, ATimedOutSearchStoresNothingAndStartsALongerRefresh)
{
    // Reads of 0.2 s each (within the 0.25 s messaging timeout): the
    // half-second budget runs out inside the menu bar; the refresh's three
    // seconds reach the item.
    install(sceneWithSound("0.2"));
    platform::dispatch::Semaphore held;   // keeps the refresh from moving the clock meanwhile
    m_cache->queue()->async([&] { held.wait(); });
    auto start = m_world.now();
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), std::nullopt);
    EXPECT_EQ(m_world.now() - start, 600ms);   // three reads, then the deadline
    held.signal();
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 2u);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
}

TEST_F(TNMenuExtraFrameCacheTest, ScreensWithoutADisplayNumberAreSearchedEveryTime)
{
    install(sceneWithSound("0", ""));
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    EXPECT_EQ(m_cache->frame(Screen::mainScreen()), kSound);
    m_world.runUntilIdle();
    EXPECT_EQ(searchesOf(301), 2u);
}

} // namespace
