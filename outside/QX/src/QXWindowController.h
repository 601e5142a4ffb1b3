// QXWindowController: a window made from a named markup info, set up once and shown on request.
#pragma once

// Main queue only. loadWindowFromInfo() makes a titled window whose content
// view is made from the registry's info of that name (its "qxConstraints"
// width and height size it; 400 by 300 without them) and calls
// setupNewWindow(), where subclasses add their own set-up after the base's.
// A name the registry does not know, or markup that is bad, makes no window.
//
//     controller.loadWindowFromInfo("PresetsWindow");
//     controller.showWindow(nullptr);

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Result.h"

#include <memory>
#include <string>

class QXView;

class QXWindowController {
public:
    virtual ~QXWindowController();

    virtual std::shared_ptr<platform::appkit::Window> window() { return m_window; }
    void setWindow(std::shared_ptr<platform::appkit::Window> window) { m_window = std::move(window); }
    // The content view made from markup, when the window was loaded from an info.
    const std::shared_ptr<QXView>& contentView() const { return m_content; }

    [[nodiscard]] platform::Result<void> loadWindowFromInfo(const std::string& name);
    virtual void setupNewWindow() { }
    // Makes the window key and brings it to the front.
    virtual void showWindow(const void* sender);

private:
    std::shared_ptr<platform::appkit::Window> m_window;
    std::shared_ptr<QXView> m_content;
};
