// QXWindowController: a window made from a named markup info, set up once and shown on request.
#pragma once

// Main queue only. loadWindowFromInfo() makes a titled window whose content
// view is made from the registry's info of that name (its "qxConstraints"
// width and height size it; 400 by 300 without them) and calls
// setupNewWindow(), where subclasses add their own set-up after the base's.
// A name the registry does not know, or markup that is bad, makes no window.
// Given a window info instead, it makes the window class the info names
// ("nsClass", a class registered with registerWindowClass(); QXWindow
// without one) with the info's title ("qxWindowTitle"), style
// ("qxWindowStyleMask") and initial size ("qxInitialWindowSize", 400 by 300
// while it has none), hands it the info, lets it load its content and
// observe theme changes, and then calls setupNewWindow().
//
//     controller.loadWindowFromInfo("PresetsWindow");
//     controller.showWindow(nullptr);

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QXElement;
class QXInfo;
class QXModelBase;
class QXView;
class QXWindow;

class QXWindowController {
public:
    using WindowMaker = std::function<std::shared_ptr<QXWindow>(CGRect contentRect, platform::appkit::WindowStyleMask style)>;

    virtual ~QXWindowController();

    virtual std::shared_ptr<platform::appkit::Window> window() { return m_window; }
    void setWindow(std::shared_ptr<platform::appkit::Window> window) { m_window = std::move(window); }
    // The window when it is a runtime window.
    std::shared_ptr<QXWindow> qxWindow();
    // The content view made from markup, when the window was loaded from an info.
    const std::shared_ptr<QXView>& contentView() const { return m_content; }

    [[nodiscard]] platform::Result<void> loadWindowFromInfo(const std::string& name);
    [[nodiscard]] virtual platform::Result<void> loadWindowFromInfo(const std::shared_ptr<QXInfo>& info);
    virtual void setupNewWindow() { }
    // Makes the window key and brings it to the front.
    virtual void showWindow(const void* sender);

    // The key of the controller class's window info; the same for every
    // instance of a class, none when the class names none.
    virtual std::optional<std::string> windowMarkupKey() const { return std::nullopt; }
    // The element the markup's root is bound through; none unless a subclass keeps one.
    virtual QXElement* rootElement() const { return nullptr; }
    // Binds the content to `model` through the content view's binding object.
    virtual void attachModel(const std::shared_ptr<QXModelBase>& model);

    // Binds a window class name, as infos name it under "nsClass", to its maker. Main queue.
    static void registerWindowClass(const std::string& name, WindowMaker maker);

private:
    std::shared_ptr<platform::appkit::Window> m_window;
    std::shared_ptr<QXView> m_content;
};
