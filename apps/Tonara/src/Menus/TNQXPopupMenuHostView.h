// TNQXPopupMenuHostView: the painted button a markup pop-up menu opens from: what it reads from its info, how it
// opens the menu, the model key told while the menu is open, and the menu's key equivalents while it is closed.
#pragma once

// Main thread. A builder action button whose info holds the menu's content
// ("qxMenuContent") and how the menu opens: pulled down below the button
// unless "qxPullsDown" is false (then popped up over it), offset by
// "qxPopupMenuOffset" ({"x", "y"}), at least as wide as the button. A key of
// another kind reads as absent. A click of an enabled button opens the menu,
// a locked one shakes its window instead; Return and keypad Enter without
// modifiers open it, and Space through the base. performClick opens it with
// no enabled or lock test. Without a content the button is its base.
//
// While the menu is open the model's Bool at "qxPopupMenuPresentedKey" is
// true, written only when it differs (an absent value only on opening),
// each write followed by modelChanged and commitModel.
//
// With "qxRegisterKeyEquivalents" true, a content and a window, a local
// monitor sees every key-down of the application, whichever window it is
// meant for: a Command key (not Command-Z, not while a text view is first
// responder, not while the button is disabled) builds a fresh menu and
// performs the matching item, else asks the content's unhandled-key handler.
// A taken key goes no further. The monitor goes with the flag, the content,
// the window or the button.

#include <memory>
#include <optional>
#include <string>

#include "QXBuilderActionButtonView.h"
#include "QXMenuContent.h"

namespace platform::appkit {
class EventMonitor;
}
class TNMenuDelegate;

class TNQXPopupMenuHostView : public QXBuilderActionButtonView {
public:
    static constexpr uint16_t kReturnKeyCode = 36;
    static constexpr uint16_t kKeypadEnterKeyCode = 76;

    explicit TNQXPopupMenuHostView(CGRect frame = CGRectZero) : QXBuilderActionButtonView(frame) { }
    ~TNQXPopupMenuHostView() override;
    std::string className() const override { return "TNQXPopupMenuHostView"; }

    // Both pop-up views can be made from markup on return.
    static void registerClasses();

    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::string accessibilityRole() const override;
    void viewDidMoveToWindow() override;
    void keyDown(const platform::appkit::Event& event) override;
    void mouseDown(const platform::appkit::Event& event) override;
    void performClick(const std::shared_ptr<platform::appkit::Responder>& sender) override;

    // Opens the menu at once, or once the application is in front.
    void showMenu();
    // Tells the model's presented key whether the menu is open.
    void reflectPresented(bool presented);
    // Installs or removes the key-equivalent monitor as the flag, the content and the window say.
    void updateKeyEquivalentMonitor();
    // True when the event was taken by the menu or by the unhandled-key handler.
    bool handleKeyEquivalent(const platform::appkit::Event& event);

    const std::shared_ptr<QXMenuContent>& menuContent() const { return m_menuContent; }
    const std::shared_ptr<TNMenuDelegate>& menuDSLDelegate() const { return m_menuDSLDelegate; }
    bool pullsDown() const { return m_pullsDown; }
    CGPoint pointOffset() const { return m_pointOffset; }
    bool registerKeyEquivalents() const { return m_registerKeyEquivalents; }
    const std::optional<std::string>& presentedKey() const { return m_presentedKey; }
    bool hasKeyEquivalentMonitor() const { return m_keyEquivalentMonitor != nullptr; }

private:
    std::shared_ptr<QXMenuContent> m_menuContent;
    std::shared_ptr<TNMenuDelegate> m_menuDSLDelegate;
    bool m_pullsDown = true;
    CGPoint m_pointOffset{};
    bool m_registerKeyEquivalents = false;
    std::optional<std::string> m_presentedKey;
    std::shared_ptr<platform::appkit::EventMonitor> m_keyEquivalentMonitor;
};

// The Return rule both pop-up views share: Return or keypad Enter with none of Shift, Control, Option and Command held.
bool opensPopupMenu(const platform::appkit::Event& event);
