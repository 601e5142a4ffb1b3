// QXWindowController: windows from the info registry.
#include "QXWindowController.h"

#include "QXInfo.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"

QXWindowController::~QXWindowController() = default;

platform::Result<void> QXWindowController::loadWindowFromInfo(const std::string& name)
{
    auto info = QXInfo::infoForKey(name);
    if (!info)
        return platform::Error{QXInfoErrorDomain, 6, "no markup info named '" + name + "' for a window"};
    auto constraints = QXConstraintsFromInfo(*info);
    if (!constraints)
        return constraints.error();
    auto content = vlObjectFromInfo<QXView>(info, "QXView");
    if (!content)
        return content.error();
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
    if (m_window)
        m_window->makeKeyAndOrderFront();
}
