// QXHotkeyRecorderView: the control that gives one hot key its shortcut: recording on a click, Space or VoiceOver,
// the held modifiers shown live, the first full combination stored, a question before taking another hot key's,
// Escape to cancel and Delete to clear; one accessibility button named after the hot key's action.
#pragma once

// Main thread. The view's hot key is its element's model when that is a
// TNHotkey; without one every operation does nothing or answers its
// default. The markup draws the face from the hot key's keys; the view
// draws nothing of its own and takes every click (hitTest), telling the
// "clear" and "snapBack" buttons of its face apart by name.
//
// While its hot key records and the view shows in a window, a local monitor
// takes the application's key-down, key-up and flags-changed events
// (handleKeyEvent): held modifiers set the live text, a key with at least
// one of Shift, Control, Option and Command is stored unless another hot
// key uses it, in which case the "Shortcut In Use" sheet asks first. Escape
// cancels (its key-up and repeats swallowed too), Delete and Forward Delete
// without modifiers clear, Return ends a compact recorder's recording.
// While the sheet is up the keys go to the application (to the sheet).
//
// A recording ends when the view resigns first responder, its window
// resigns key or it leaves its window, unless the sheet is up. An Escape
// whose key-up is still to be swallowed is forgotten when the application
// resigns active or the view leaves its window, so that a key-up delivered
// elsewhere cannot cost the next Escape.
//
//     view->vlHelper().setModel(hotkey);
//     view->vlUpdate();
//     view->mouseDown(click);   // recording; the next ⌥⌘K is stored in hotkey

#include <memory>
#include <optional>
#include <string>

#include "QXDrawView.h"
#include "QXModelObserver.h"
#include "MWHotKeyCombo.h"
#include "QXMarkupNode.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Event.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Result.h"
#include "platform/ObjectRuntime/HookSlot.h"
#include "platform/Observation/NotificationCenter.h"

namespace platform::appkit {
class Alert;
class EventMonitor;
}
class TNHotkey;

class QXHotkeyRecorderView : public QXDrawView, public platform::appkit::ActionResponder, private QXModelObserver {
public:
    static constexpr uint16_t kEscapeKeyCode = 53;
    static constexpr uint16_t kReturnKeyCode = 36;
    static constexpr uint16_t kDeleteKeyCode = 51;
    static constexpr uint16_t kForwardDeleteKeyCode = 117;
    static constexpr uint16_t kSpaceKeyCode = 49;
    // Shift, Control, Option and Command; Caps Lock and Function do not count.
    static constexpr platform::appkit::EventModifierFlags kCountedModifiers = 0x1E0000;
    static constexpr int kCancelResponse = 1000;
    static constexpr int kReplaceResponse = 1001;
    static constexpr const char* kCancelledAnnouncement = "Recording cancelled, shortcut unchanged";
    static constexpr const char* kClearedAnnouncement = "Shortcut cleared";
    static constexpr const char* kIdleHelp = "Click to record shortcut";

    explicit QXHotkeyRecorderView(CGRect frame = CGRectZero);
    ~QXHotkeyRecorderView() override;
    std::string className() const override { return "QXHotkeyRecorderView"; }

    // Makes the view from markup's "QXHotkeyRecorderView".
    static void registerClass();
    // The help text the markup binds as tool tip and accessibility help.
    static std::string hotkeyRecorderHelp();
    // The markup that places a recorder (QXHotkeyRecorderMarkup.cpp): the
    // recorder over its face, full ("Click to record shortcut", 24 high, at
    // least 200 wide) or compact ("Assign", 20 high, at least 140 wide); with
    // a face model key path the face reads the hot key at that path of the
    // model around it; with a disable key the recorder is the only child of
    // a QXHotkeyRecorderEnabledHostView carrying that key.
    static QXMarkupNode markup(bool full, const std::optional<std::string>& faceModelKeyPath,
        const std::optional<std::string>& disableKey);
    // The idle layer and the recording row, in that order.
    static std::vector<QXMarkupNode> contentMarkup(const std::string& prompt);
    static QXMarkupNode idleMarkup(const std::string& prompt);
    static QXMarkupNode recordingMarkup();
    static std::vector<QXMarkupNode> typedAreaMarkup();
    static std::vector<QXMarkupNode> typedStringMarkup();
    // A leading spacer as wide as a trailing button, so that the live text sits in the middle.
    static QXMarkupNode mirrorSpacer(double width);
    // The back painter: the row control's fill, "windowBackground" while recording.
    static MarkupValue recorderPainter();

    // How a combination is archived for its hot key (archivedPlistRepresentation); tests make it fail.
    static platform::runtime::HookSlot<platform::Result<platform::foundation::Data>(const MWHotKeyCombo&)>& archiveSlot();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool compact() const { return m_compact; }
    std::shared_ptr<TNHotkey> hotkey() const;
    std::shared_ptr<TNHotkey> boundHotkey() const { return m_boundHotkey.lock(); }
    std::shared_ptr<TNHotkey> conflictingHotkey() const { return m_conflictingHotkey.lock(); }
    bool sheetUp() const { return m_conflictAlert != nullptr; }
    bool capturing() const { return m_capturing; }
    bool swallowingEscape() const { return m_swallowingEscape; }
    bool hasKeyMonitor() const { return m_keyMonitor != nullptr; }

    // The framework's hooks.
    void vlSetEnabled(bool enabled) override;
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    bool vlUpdateCustom() override;
    // The hot key's styles ("recording" while it records) pick the painters' looks.
    std::vector<std::string> vlUpdateCustomStyles() const override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;

    // Responding.
    bool acceptsFirstResponder() const override { return m_enabled; }
    bool acceptsFirstMouse(const platform::appkit::Event*) const override { return m_enabled; }
    bool resignFirstResponder() override;
    bool canBecomeKeyView() const override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void mouseDown(const platform::appkit::Event& event) override;
    bool performKeyEquivalent(const platform::appkit::Event& event) override;
    // Escape that reached the responder chain ("cancelOperation:").
    void cancelOperation();
    bool respondsToAction(std::string_view action) const override { return action == "cancelOperation:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

    // What the local monitor does with each event: the event to pass on, or none when it is swallowed.
    std::optional<platform::appkit::Event> handleKeyEvent(const platform::appkit::Event& event);

    // Assistive technologies.
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override;
    std::optional<std::string> accessibilityRoleDescription() const override;
    std::optional<std::string> accessibilityTitle() const override { return std::nullopt; }
    std::optional<std::string> accessibilityLabel() const override;
    std::optional<Value> accessibilityValue() const override;
    std::optional<std::string> accessibilityHelp() const override;
    std::optional<platform::appkit::AccessibilityElements> accessibilityChildren() const override { return std::nullopt; }
    bool accessibilityPerformPress() override;
    std::optional<platform::appkit::AccessibilityCustomActions> accessibilityCustomActions() const override;

private:
    void modelDidChange(QXModelBase& model) override;

    void synchronise();
    void observeWindow();
    void startCapture();
    void stopCapture();
    void takeFocusAndCapture();
    void startRecording(TNHotkey& hotkey);
    void endRecording(TNHotkey& hotkey);
    void clearShortcut(TNHotkey& hotkey);
    // Forgets a pending Escape key-up and the monitor kept for it.
    void dropPendingEscape();
    bool isVisibleWithin(const std::shared_ptr<platform::appkit::View>& subview) const;
    bool clickHits(const char* name) const;
    void presentConflict(const std::shared_ptr<TNHotkey>& other, const std::shared_ptr<TNHotkey>& recording);
    bool isFirstResponder() const;
    std::shared_ptr<QXHotkeyRecorderView> self();

    bool m_enabled = true;
    bool m_compact = false;
    std::weak_ptr<TNHotkey> m_boundHotkey;
    std::weak_ptr<TNHotkey> m_conflictingHotkey;
    std::shared_ptr<platform::appkit::Alert> m_conflictAlert;
    std::shared_ptr<platform::appkit::EventMonitor> m_keyMonitor;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_resignObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_resignActiveObserver;
    bool m_capturing = false;
    bool m_swallowingEscape = false;
    bool m_registeredWithManager = false;
};
