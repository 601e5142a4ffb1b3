// tonara-recorder: a shortcut recorder played by a script of clicks and keys on the virtual clock, printing each hot
// key's stored shortcut and live text, the conflict sheet and its answer, and what VoiceOver was told; and the
// recorder's markup in either form.
//
//     tonara-recorder --demo               # the scripted recording
//     tonara-recorder --markup full        # the settings window's recorder, as the goldens hold it
//     tonara-recorder --markup compact     # the compact one of the source options
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HotKeyComboArchive.h"
#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXHotkeyRecorderView.h"
#include "QXMarkupPrinter.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AlertSheetAnswers.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

using platform::appkit::Event;
using platform::appkit::EventType;

namespace {

constexpr const char* kUsage = "usage: tonara-recorder --demo | --markup full|compact\n";

constexpr uint64_t kShift = platform::appkit::kEventModifierFlagShift;
constexpr uint64_t kControl = platform::appkit::kEventModifierFlagControl;
constexpr uint64_t kOption = platform::appkit::kEventModifierFlagOption;
constexpr uint64_t kCommand = platform::appkit::kEventModifierFlagCommand;

// Makes the stored form of a shortcut, for TNHotkey::setData. The bytes are copied into a vector
// of their own, since the archive they come from ends with this function.
std::vector<uint8_t> archived(uint16_t keyCode, uint64_t modifiers)
{
    auto data = archivedPlistRepresentation(*MWHotKeyCombo::initWithKeyCode(keyCode, modifiers));
    auto bytes = data.value().bytes();
    return {bytes.begin(), bytes.end()};
}

// The form is checked first, so the comparison with "full" further down can mean compact when it
// is false. The result is the process's exit code: 2 for an unknown form, 0 after printing.
int printMarkup(std::string_view form)
{
    if (form != "full" && form != "compact") {
        std::fprintf(stderr, "tonara-recorder: --markup takes full or compact\n%s", kUsage);
        return 2;
    }
    std::fputs(QXMarkupPrinter::nodeText(QXHotkeyRecorderView::markup(form == "full", std::string("hotkey"), std::nullopt))
                   .c_str(),
        stdout);
    return 0;
}

// Holds the hot key and its view for as long as the demo runs. The name is a bare pointer, so it
// has to be a string literal or something else that outlives the row.
struct Row {
    const char* name;
    std::shared_ptr<TNHotkey> hotkey;
    std::shared_ptr<QXHotkeyRecorderView> view;
};

// Plays the steps and reports after each click, key and answer. The order of the members matters:
// the world is built before the window and the rows, and destroyed after them.
class Demo {
public:
    Demo()
    {
        // Held sheets stay open until answer() is called, so the script can send keys while one is
        // up.
        platform::appkit::holdAlertSheets(true);
        MWSetVoiceOverActive(true);
        window = platform::appkit::Window::create(CGRectMake(100, 100, 320, 120));
        window->makeKeyWindow();
        // The order of these calls fixes the row numbers the script uses: 0 is Volume Up, 1 is
        // Toggle Mute, 2 is Show Tonara. Toggle Mute gets ⌃⌥ with key code 46, the very
        // combination demo() later records for Show Tonara to bring about the conflict.
        auto& manager = *TNHotKeyManager::shared();
        add("Volume Up", manager.hotkey(TNHotkeyIdentifier::model("SPEAKERS", TNHotkeyType::volumeUp), true), kOption | kCommand, 40);
        add("Toggle Mute", manager.hotkey(TNHotkeyIdentifier::model("SPEAKERS", TNHotkeyType::toggleMute), true),
            kControl | kOption, 46);
        // No modifiers means no stored shortcut, so this row starts empty.
        add("Show Tonara", manager.hotkey(TNHotkeyIdentifier::model("APP", TNHotkeyType::bringTonaraForward), true), 0, 0);
        rows[1].hotkey->registrationPreventionReason = "to mute Speakers";
    }

    // Stores the shortcut before the view gets its model, so the view's first update already finds
    // it. Hot key and view are moved into the row last, because the lines before still use them.
    void add(const char* name, std::shared_ptr<TNHotkey> hotkey, uint64_t modifiers, uint16_t keyCode)
    {
        // The modifiers decide whether there is a shortcut; the key code could not, as 0 is a real
        // key (A on an ANSI keyboard).
        if (modifiers)
            hotkey->setData(archived(keyCode, modifiers));
        // The number of rows so far gives the position: 10, 40 and 70 points, each view 24 high,
        // leaving 6 between them.
        auto view = std::make_shared<QXHotkeyRecorderView>(CGRectMake(10, 10 + 30 * double(rows.size()), 200, 24));
        view->vlHelper().setModel(hotkey);
        window->contentView()->addSubview(view);
        view->vlUpdate();
        rows.push_back({name, std::move(hotkey), std::move(view)});
    }

    void click(size_t row)
    {
        step("click the " + std::string(rows[row].name) + " recorder");
        // Goes straight to the recorder's handler without the window's hit testing, so the empty
        // location in the event does not choose the view.
        rows[row].view->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {}, 0, 0, window->windowNumber(), 1, 1));
        report();
    }

    // Shows the event to the local monitors alone; it is not sent to the window afterwards. A null
    // result means a monitor kept it, which is printed as taken by the recorder.
    void key(const char* label, EventType type, uint16_t keyCode, uint64_t flags, const char* characters)
    {
        step(label);
        const auto passed
            = Event::passLocalMonitors(Event::keyEvent(type, {}, flags, 0, window->windowNumber(), characters, characters, false, keyCode));
        std::printf("  %s\n", passed ? "passed on to the window" : "taken by the recorder");
        report();
    }

    // Needs a sheet that is being held. The response is what counts; the button's title is printed
    // only, so the caller has to pass a matching pair.
    void answer(int response, const char* button)
    {
        step(std::string("answer \"") + button + "\"");
        platform::appkit::answerHeldAlertSheet(response);
        report();
    }

    void step(const std::string& text)
    {
        std::printf("> %s\n", text.c_str());
    }

    // Moves virtual time on by 200 ms so that work due by then has run, then prints the state of
    // all rows, followed by the sheets and announcements that are new since the last report.
    void report()
    {
        world.advance(std::chrono::milliseconds(200));
        for (const Row& row : rows) {
            const std::string stored = row.hotkey->keyEquivalent();
            // The quoted text is a temporary that lives until the printf call ends. Taking its
            // c_str() into a variable beforehand would leave a dangling pointer.
            std::printf("  %s: %s, %s", row.name, stored.empty() ? "no shortcut" : ("\"" + stored + "\"").c_str(),
                row.hotkey->isRecording() ? "recording" : "idle");
            if (!row.hotkey->typedString().empty())
                std::printf(", live text \"%s\"", row.hotkey->typedString().c_str());
            std::printf("\n");
        }
        const auto alerts = platform::appkit::Application::shared().alerts();
        // Starts at the count of the last report: with one sheet shown before and two now, just
        // index 1 is printed.
        for (size_t index = m_alertsShown; index < alerts.size(); ++index) {
            const auto& alert = alerts[index];
            std::printf("  sheet \"%s\": %s [", alert.messageText.c_str(), alert.informativeText.c_str());
            for (size_t button = 0; button < alert.buttons.size(); ++button) {
                // The alert lists its destructive buttons by index, so the position is searched
                // for, not the title.
                const bool destructive = std::find(alert.destructiveButtons.begin(), alert.destructiveButtons.end(), button)
                    != alert.destructiveButtons.end();
                std::printf("%s\"%s\"%s", button ? ", " : "", alert.buttons[button].c_str(), destructive ? " (destructive)" : "");
            }
            std::printf("]\n");
        }
        m_alertsShown = alerts.size();
        const auto posted = platform::appkit::AccessibilityNotifications::posted();
        for (size_t index = m_announcementsHeard; index < posted.size(); ++index) {
            const auto& notice = posted[index];
            const auto text = notice.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey);
            const auto priority = notice.userInfo.find(platform::appkit::kAccessibilityPriorityKey);
            // Notices without a text are passed over but still counted below, so they are not
            // looked at again.
            if (text == notice.userInfo.end())
                continue;
            std::printf("  VoiceOver: \"%s\" (priority %lld)\n", std::get<std::string>(text->second).c_str(),
                priority == notice.userInfo.end() ? 0LL : static_cast<long long>(std::get<int64_t>(priority->second)));
        }
        m_announcementsHeard = posted.size();
    }

    platform::testing::World world;
    std::shared_ptr<platform::appkit::Window> window;
    std::vector<Row> rows;

private:
    // Sheets that were there before the demo are left out by starting at their number.
    // Announcements start at 0, so those posted while the rows were set up appear in the first
    // report.
    size_t m_alertsShown = platform::appkit::Application::shared().alerts().size();
    size_t m_announcementsHeard = 0;
};

// The steps build on one another: a shortcut recorded in one is what a later one runs into. Moving
// or dropping a step changes what the following reports show.
int demo()
{
    Demo demo;
    demo.report();
    demo.click(2);
    demo.key("hold ⌥", EventType::FlagsChanged, 58, kOption, "");
    // The flags of a modifier event are the whole state, not the change: ⌥ is still held, so it is
    // passed together with ⌃, while the key code names the key that moved.
    demo.key("add ⌃", EventType::FlagsChanged, 59, kOption | kControl, "");
    demo.key("press ⌃⌥M", EventType::KeyDown, 46, kOption | kControl, "m");
    demo.key("press Escape (the sheet's)", EventType::KeyDown, 53, kOption | kControl, "\x1b");
    demo.answer(QXHotkeyRecorderView::kReplaceResponse, "Replace Shortcut");
    demo.click(0);
    demo.key("press S without a modifier", EventType::KeyDown, 1, 0, "s");
    demo.key("press Escape", EventType::KeyDown, 53, 0, "\x1b");
    demo.key("release Escape", EventType::KeyUp, 53, 0, "\x1b");
    demo.key("press Escape again", EventType::KeyDown, 53, 0, "\x1b");
    demo.click(0);
    demo.key("press Delete", EventType::KeyDown, 51, 0, "\x7f");
    demo.click(1);
    // Gives Toggle Mute the shortcut that the last two recordings try again, first on Toggle Mute
    // itself and then on Volume Up.
    demo.key("press ⇧⌘S", EventType::KeyDown, 1, kShift | kCommand, "s");
    demo.click(1);
    demo.key("press ⇧⌘S (its own)", EventType::KeyDown, 1, kShift | kCommand, "s");
    demo.click(0);
    demo.key("press ⇧⌘S (Toggle Mute's)", EventType::KeyDown, 1, kShift | kCommand, "s");
    demo.answer(QXHotkeyRecorderView::kCancelResponse, "Cancel");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Argument counts are compared exactly, so `--demo` with something after it, or `--markup`
    // without a form, ends at the usage text on stderr and exit code 2.
    if (argc == 2 && std::string_view(argv[1]) == "--demo")
        return demo();
    if (argc == 3 && std::string_view(argv[1]) == "--markup")
        return printMarkup(argv[2]);
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
