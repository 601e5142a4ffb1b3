// QXWindowController: windows from the info registry.
#include "QXWindowController.h"

#include <map>

#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "QXWindow.h"

namespace {

// Main queue; never destroyed.
std::map<std::string, QXWindowController::WindowMaker, std::less<>>& windowClasses()
{
    static auto* classes = new std::map<std::string, QXWindowController::WindowMaker, std::less<>>;
    return *classes;
}

std::string windowClassName(const QXInfo& info)
{
    // An "nsClass" counts only when it holds a runtime class. Otherwise the name comes from
    // "qxClass", and without that it is "QXWindow".
    if (const auto* value = info.objectForKey("nsClass")) {
        if (auto cls = std::dynamic_pointer_cast<platform::runtime::RuntimeClass>(value->object()))
            return cls->name();
    }
    return info.stringForKey("qxClass", "QXWindow");
}

CGSize initialSize(const QXInfo& info)
{
    CGSize size = CGSizeMake(400, 300);
    if (const auto* value = info.objectForKey("qxInitialWindowSize")) {
        const auto* width = value->find("w");
        const auto* height = value->find("h");
        // Both lengths must be numbers of at least 1, or neither is used: a width of 600 without a
        // height gives 400 by 300, not 600 by 300.
        if (width && height && width->doubleValue().value_or(0) >= 1 && height->doubleValue().value_or(0) >= 1)
            size = CGSizeMake(*width->doubleValue(), *height->doubleValue());
    }
    return size;
}

} // namespace

QXWindowController::~QXWindowController() = default;

std::shared_ptr<QXWindow> QXWindowController::qxWindow()
{
    // Null for the plain window that loading by markup name makes, as well as when there is no
    // window.
    return std::dynamic_pointer_cast<QXWindow>(window());
}

void QXWindowController::registerWindowClass(const std::string& name, WindowMaker maker)
{
    // Registering a name again replaces its earlier maker.
    windowClasses()[name] = std::move(maker);
}

platform::Result<void> QXWindowController::loadWindowFromInfo(const std::shared_ptr<QXInfo>& info)
{
    if (!info)
        return platform::Error{QXInfoErrorDomain, 6, "no window info"};
    const std::string name = windowClassName(*info);
    const auto style = platform::appkit::WindowStyleMask(
        info->integerForKey("qxWindowStyleMask", int64_t(platform::appkit::kWindowStyleMaskTitled)));
    const CGSize size = initialSize(*info);
    const CGRect rect = CGRectMake(0, 0, size.width, size.height);
    std::shared_ptr<QXWindow> window;
    // Registered makers are asked first, so one registered as "QXWindow" takes the place of the
    // built-in case below.
    if (auto maker = windowClasses().find(name); maker != windowClasses().end())
        window = maker->second(rect, style);
    else if (name == "QXWindow")
        window = platform::appkit::Window::create<QXWindow>(rect, style);
    else
        return platform::Error{QXInfoErrorDomain, 7, "no window class named '" + name + "'"};
    window->setTitle(info->stringForKey("qxWindowTitle"));
    // The info must be handed over before loadContentView(), which reads it from the window. An
    // error here returns before the members are set, so the controller keeps the window it had.
    if (auto handed = window->vlSetInfo(info); !handed)
        return handed.error();
    window->loadContentView();
    window->observeThemeChanges();
    // Null when the content view is not a QXView. It is read before the move on the next line
    // empties the local pointer.
    m_content = std::dynamic_pointer_cast<QXView>(window->contentView());
    m_window = std::move(window);
    // Called last, so a subclass's set-up finds both the window and the content in place.
    setupNewWindow();
    return {};
}

void QXWindowController::attachModel(const std::shared_ptr<QXModelBase>& model)
{
    if (m_window && m_window->contentView()) {
        // The model goes straight to the present content and is not kept here: one attached before
        // the window has content is not applied later.
        if (auto* content = dynamic_cast<QXView*>(m_window->contentView().get()))
            content->vlHelper().setModel(model);
    }
}

platform::Result<void> QXWindowController::loadWindowFromInfo(const std::string& name)
{
    auto info = QXInfo::infoForKey(name);
    if (!info)
        return platform::Error{QXInfoErrorDomain, 6, "no markup info named '" + name + "' for a window"};
    auto constraints = QXConstraintsFromInfo(*info);
    if (!constraints)
        return constraints.error();
    // Constraints and content are both made before the window, so bad markup returns with the
    // controller unchanged.
    auto content = vlObjectFromInfo<QXView>(info, "QXView");
    if (!content)
        return content.error();
    // Each length falls back on its own: constraints with only a width of 500 give 500 by 300.
    const CGRect rect = CGRectMake(0, 0, constraints->width.value_or(400), constraints->height.value_or(300));
    auto window = platform::appkit::Window::create(rect);
    (*content)->setFrame(CGRectMake(0, 0, rect.size.width, rect.size.height));
    window->setContentView(*content);
    m_window = std::move(window);
    m_content = *content;
    setupNewWindow();
    return {};
}

void QXWindowController::showWindow(const void*)
{
    // Without a loaded window this does nothing.
    if (m_window)
        m_window->makeKeyAndOrderFront();
}
