// HotKeyX11Tests: a hot key registered on a private X11 display fires when a person presses its combination there.
#include "TNHotKeyManager.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "HotKeyComboArchive.h"
#include "MWX11HotKeyRegistrar.h"
#include "platform/AppKit/X11Keyboard.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Observation/NotificationCenter.h"

namespace {

// A virtual key code, not an X11 one. The test translates it with x11KeycodeOfVirtualKey before it
// presses the key.
constexpr uint16_t kKeyM = 0x2E;
constexpr uint64_t kOption = 0x80000;
constexpr uint64_t kCommand = 0x100000;
// Evdev positions of the left Alt and Super keys, as X11 keycodes.
constexpr uint8_t kAltKeycode = 56 + 8;
// X11 keycodes are the evdev codes plus 8, which gives 64 for Alt and 133 for Super.
constexpr uint8_t kSuperKeycode = 125 + 8;

// A person's hand: keys pressed and released on the display through XTEST.
void press(const std::string& display, const std::vector<uint8_t>& keycodes)
{
    // Opens a connection of its own, so the presses reach the registrar through the server, as
    // those of another client would.
    xcb_connection_t* hand = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(hand));
    // Keys go down in the order given, so the modifiers must stand before the key they modify.
    // They come up in reverse, which keeps the modifiers held until the key is released.
    for (uint8_t keycode : keycodes)
        xcb_test_fake_input(hand, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode)
        xcb_test_fake_input(hand, XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Requests wait in a buffer and XTEST input has no reply. Asking for the focus and waiting for
    // the answer makes sure the server has handled the events before the connection closes. The
    // reply is allocated with malloc and is freed here.
    free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
    xcb_disconnect(hand);
}

} // namespace

TEST(HotKeyX11, APressOfTheRegisteredCombinationFiresTheHotKey)
{
    auto server = platform::graphics::testing::XvfbServer::start();
    if (!server)
        GTEST_SKIP() << server.error().message;
    platform::testing::World world;
    auto registrar = MWX11HotKeyRegistrar::open((*server)->displayName());
    ASSERT_TRUE(registrar) << registrar.error().message;
    // Must come before the hot key gets its combination, since that is when it registers, and it
    // has to do so on the private display.
    MWHotKeyRegistrar::setCurrent(*registrar);

    TNHotKeyManager& manager = *TNHotKeyManager::shared();
    manager.reset();
    auto hotkey = manager.hotkey(TNHotkeyIdentifier::model("X11", TNHotkeyType::toggleMute), true);
    const platform::foundation::Data data = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(kKeyM, kOption | kCommand)).value();
    hotkey->setData({data.bytes().begin(), data.bytes().end()});
    // Giving a combination to a hot key that was asked for as active is enough to register it; no
    // further call is needed.
    ASSERT_TRUE(hotkey->systemHotKey().isRegistered());
    int fired = 0;
    // Observes this one hot key, so another one that fires does not count.
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(kTNHotkeyFiredNotification,
        hotkey.get(), nullptr, [&](const platform::observation::Notification&) { ++fired; });

    const uint8_t keyM = platform::appkit::x11KeycodeOfVirtualKey(kKeyM).value();
    // M alone comes first and must do nothing. If it fired as well, the count would reach 2.
    press((*server)->displayName(), {keyM});
    press((*server)->displayName(), {kAltKeycode, kSuperKeycode, keyM});
    // A real event from another process: waited for on the wall clock, at most a few seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fired == 0 && std::chrono::steady_clock::now() < deadline) {
        world.runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop stops at the first firing. This pass lets one that is still queued be counted too,
    // so that the check for exactly one means something.
    world.runUntilIdle();
    EXPECT_EQ(fired, 1) << "the combination, and not the key alone";

    // Making the hot key inactive must release the key on the display. The manager is then reset
    // before the registrar is taken away, so no hot key is left using it.
    hotkey->setActive(false);
    EXPECT_FALSE(hotkey->systemHotKey().isRegistered());
    platform::observation::NotificationCenter::defaultCenter().removeObserver(token);
    manager.reset();
    MWHotKeyRegistrar::setCurrent(nullptr);
}
