// QXPopover: a window made from markup that floats beside the control that opened it, and can be torn off into a
// free window and pinned there.
#pragma once

// Main queue only. The content view holds three layers: the background's host
// view at the back, the payload (the markup's views, made from the info's
// "qxContentView") above it, and the foreground's host view on top. A popover
// starts attached (state 0); torn off (1) it is a free window, pinned (2) it
// stays when the user moves on. Tearing off needs the permission
// (setCanTearOff); going back to the anchor is always possible. Closing hides
// the popover and orders it out.
//
//     auto popover = vlObjectFromInfo<QXPopover>(info, "QXPopover").value();
//     popover->setCanTearOff(true);
//     popover->toggleTornOff();          // state 1
//     popover->setState(QXPopover::kStatePinned);

#include "platform/AppKit/Window.h"

#include "QXObjectFromInfo.h"

#include <memory>

class QXView;
class QXElement;

class QXPopover : public platform::appkit::Window, public QXInfoReceiving {
public:
    static constexpr int kStateAttached = 0;
    static constexpr int kStateTornOff = 1;
    static constexpr int kStatePinned = 2;
    static constexpr CGRect kDefaultContentRect = {{0, 0}, {320, 240}};

    // Popovers are made here (not through Window::create alone): the content goes in once the window is owned.
    template<typename T = QXPopover>
    static std::shared_ptr<T> make(CGRect contentRect = kDefaultContentRect)
    {
        auto popover = platform::appkit::Window::create<T>(contentRect);
        popover->setContentView(popover->m_content);
        return popover;
    }

    QXPopover(Key key, CGRect contentRect);
    ~QXPopover() override;
    std::string className() const override { return "QXPopover"; }

    // The base's part first: the payload from "qxContentView" (a plain view without one).
    platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    const std::shared_ptr<QXInfo>& vlInfo() const { return m_info; }
    // Redraws what the popover shows from its model; subclasses add their own part after the base's.
    virtual void vlUpdate();

    // The content view's binding object: the popover's model is its model.
    QXElement& vlHelper();
    const std::shared_ptr<QXView>& qxContentView() const { return m_content; }
    const std::shared_ptr<QXView>& payloadView() const { return m_payload; }
    const std::shared_ptr<platform::appkit::View>& backgroundHostView() const { return m_background; }
    const std::shared_ptr<platform::appkit::View>& foregroundHostView() const { return m_foreground; }

    int state() const { return m_state; }
    virtual void setState(int state);
    bool isTornOff() const { return m_state != kStateAttached; }
    bool canTearOff() const { return m_canTearOff; }
    void setCanTearOff(bool can) { m_canTearOff = can; }
    // Attached: torn off, when permitted. Torn off or pinned: back to the anchor.
    void toggleTornOff();

    bool isShown() const { return m_shown; }
    virtual void setShown(bool shown);
    // Shows the popover and orders it front.
    void show();
    void performClose(const void* sender);
    int closeCount() const { return m_closes; }

private:
    std::shared_ptr<QXInfo> m_info;
    std::shared_ptr<QXView> m_content;
    std::shared_ptr<QXView> m_payload;
    std::shared_ptr<platform::appkit::View> m_background;
    std::shared_ptr<platform::appkit::View> m_foreground;
    int m_state = kStateAttached;
    bool m_canTearOff = false;
    bool m_shown = false;
    int m_closes = 0;
};
