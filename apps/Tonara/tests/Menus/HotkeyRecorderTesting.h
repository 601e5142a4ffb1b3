// HotkeyRecorderTesting: a recorder in a window on a hot key of the manager, beside another hot key holding its own
// shortcut; sheets held until a test answers them, VoiceOver on so that announcements are recorded, and helpers
// that press keys through the application's local monitors.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AlertSheetAnswers.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyboardNavigation.h"
#include "platform/AppKit/Window.h"

#include "HotKeyComboArchive.h"
#include "MWVoiceOver.h"
#include "MenuTestWorld.h"
#include "QXElement.h"
#include "QXFocusRingTabNavigation.h"
#include "QXHotkeyRecorderView.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"

namespace recorder_testing {

using platform::appkit::Event;
using platform::appkit::EventType;

inline constexpr uint64_t kShift = platform::appkit::kEventModifierFlagShift;
inline constexpr uint64_t kControl = platform::appkit::kEventModifierFlagControl;
inline constexpr uint64_t kOption = platform::appkit::kEventModifierFlagOption;
inline constexpr uint64_t kCommand = platform::appkit::kEventModifierFlagCommand;
inline constexpr uint16_t kKeyK = 40;
inline constexpr uint16_t kKeyM = 46;
inline constexpr uint16_t kKeyS = 1;
inline constexpr uint16_t kKeyF5 = 96;
// Key code of the modifier key itself, for flagsChanged; the 64-bit masks above say which
// modifiers are held and can be or-ed together.
inline constexpr uint16_t kShiftKey = 56;
inline constexpr uint16_t kCommandKey = 55;

// The bytes are copied into a vector of their own, since the archived data is a local that ends
// with the call. The combo has to archive successfully, because the result is unwrapped without a
// check.
inline std::vector<uint8_t> archived(uint16_t keyCode, uint64_t modifiers)
{
    auto combo = MWHotKeyCombo::initWithKeyCode(keyCode, modifiers);
    auto data = archivedPlistRepresentation(*combo);
    auto bytes = data.value().bytes();
    return {bytes.begin(), bytes.end()};
}

// The same text fills both character arguments, so the event does not work out what a modifier
// would do to it: a caller wanting a shifted or composed character has to pass that text itself.
inline Event keyEvent(EventType type, uint16_t keyCode, uint64_t flags, std::string characters, bool repeat = false)
{
    return Event::keyEvent(type, {}, flags, 0, 0, characters, characters, repeat, keyCode);
}

// The key code tells which modifier key moved, the flags what is held afterwards. Pressing Command
// is flagsChanged(kCommandKey, kCommand), releasing it is flagsChanged(kCommandKey, 0).
inline Event flagsChanged(uint16_t keyCode, uint64_t flags)
{
    return Event::keyEvent(EventType::FlagsChanged, {}, flags, 0, 0, "", "", false, keyCode);
}

// What VoiceOver was told, in order: (text, priority).
inline std::vector<std::pair<std::string, int64_t>> announcements()
{
    std::vector<std::pair<std::string, int64_t>> said;
    for (const auto& posted : platform::appkit::AccessibilityNotifications::posted()) {
        // Other accessibility notifications are recorded in the same list, so they are skipped
        // here and do not shift the order a test compares.
        if (posted.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
            continue;
        const auto text = posted.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey);
        const auto priority = posted.userInfo.find(platform::appkit::kAccessibilityPriorityKey);
        // An announcement without text or priority still gets an entry, as "" or 0, so a test sees
        // it as a mismatch and not as a missing announcement. A present value has to be a string
        // or an int64_t respectively, or std::get throws.
        said.emplace_back(text == posted.userInfo.end() ? "" : std::get<std::string>(text->second),
            priority == posted.userInfo.end() ? 0 : std::get<int64_t>(priority->second));
    }
    return said;
}

// The recording hot key is "Volume Up" with ⌥⌘K; the other is "Toggle Mute" with ⌃⌥M.
class RecorderWorld {
public:
    explicit RecorderWorld(bool compact = false)
    {
        // The manager, the alert sheets, the notifications and VoiceOver are process-wide, so the
        // state a previous test left is cleared before anything is set up. The two switches below
        // have to follow, because reset() turns both off.
        reset();
        platform::appkit::holdAlertSheets(true);
        MWSetVoiceOverActive(true);
        hotkey = manager->hotkey(TNHotkeyIdentifier::model("SOURCE-1", TNHotkeyType::volumeUp), true);
        // The two hot keys get different combos, ⌥⌘K and ⌃⌥M, so a test can press a shortcut that
        // belongs to the other one.
        hotkey->setData(archived(kKeyK, kOption | kCommand));
        other = manager->hotkey(TNHotkeyIdentifier::model("SOURCE-1", TNHotkeyType::toggleMute), true);
        other->setData(archived(kKeyM, kControl | kOption));
        other->registrationPreventionReason = "to mute Speakers";
        window = platform::appkit::Window::create(CGRectMake(100, 100, 300, 80));
        view = std::make_shared<QXHotkeyRecorderView>(CGRectMake(20, 20, 200, 24));
        // The compact flag goes in through the view's info before the model is set and before the
        // first update, so that update already sees it.
        if (compact) {
            auto info = QXInfo::infoWithDictionary(
                platform::foundation::Value(platform::foundation::Dictionary{{"qxHotkeyRecorderCompact", true}}));
            (void)view->vlSetInfo(info);
        }
        view->vlHelper().setModel(hotkey);
        window->contentView()->addSubview(view);
        // Comes last, when info, model and superview are all in place, so the view is first
        // brought up to date with its complete setup.
        view->vlUpdate();
    }
    // This object's references to the view and then the window go first; the main queue then runs
    // dry while the world still exists, so that work they left queued does not reach the next
    // test. Only then is the process-wide state reset.
    ~RecorderWorld()
    {
        view.reset();
        window.reset();
        menus.world.runUntilIdle();
        reset();
    }
    // Not copyable, because the destructor resets process-wide state: destroying a copy would pull
    // it from under the remaining object.
    RecorderWorld(const RecorderWorld&) = delete;
    RecorderWorld& operator=(const RecorderWorld&) = delete;

    // The event after the application's local monitors; none when one swallowed it.
    std::optional<Event> press(const Event& event) { return Event::passLocalMonitors(event); }
    // The default text suits kKeyK; a test pressing another key should pass that key's own
    // characters.
    std::optional<Event> keyDown(uint16_t keyCode, uint64_t flags = 0, std::string characters = "k")
    {
        return press(keyEvent(EventType::KeyDown, keyCode, flags, std::move(characters)));
    }
    std::optional<Event> keyUp(uint16_t keyCode, uint64_t flags = 0, std::string characters = "k")
    {
        return press(keyEvent(EventType::KeyUp, keyCode, flags, std::move(characters)));
    }
    void click(uint64_t flags = 0)
    {
        // The click is handed straight to the view, so unlike press() it does not pass the local
        // monitors. It carries the window's number.
        view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, flags, 0, window->windowNumber(), 1, 1));
    }
    void startRecording()
    {
        // Recording has to have begun before a test presses keys, so a click that starts nothing
        // is reported here and not as a puzzling failure further on.
        click();
        platform::check(hotkey->isRecording(), "the click starts a recording");
    }
    // Lets the main queue run, past the announcements' delay.
    void settle() { menus.world.advance(std::chrono::milliseconds(200)); }
    const std::optional<TNHotkeyInUse>& inUse() const { return manager->hotkeyInUse(); }

    // Declared first, so it is built before the other members and destroyed after them.
    MenuTestWorld menus;
    std::shared_ptr<TNHotKeyManager> manager = TNHotKeyManager::shared();
    std::shared_ptr<TNHotkey> hotkey;
    std::shared_ptr<TNHotkey> other;
    std::shared_ptr<platform::appkit::Window> window;
    std::shared_ptr<QXHotkeyRecorderView> view;

private:
    // Runs before the hot keys, window and view are made and again after view and window are gone,
    // so it may touch process-wide state only, none of the members.
    void reset()
    {
        platform::appkit::dropHeldAlertSheets();
        platform::appkit::holdAlertSheets(false);
        platform::appkit::AccessibilityNotifications::reset();
        platform::appkit::Application::shared().setAlertResponse(0);
        platform::appkit::setFullKeyboardAccessEnabled(false);
        QXFocusRingTabNavigation::setActive(false);
        MWSetVoiceOverActive(false);
        TNHotKeyManager::shared()->reset();
    }
};

} // namespace recorder_testing
