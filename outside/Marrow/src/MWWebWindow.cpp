#include "MWWebWindow.h"

#include <utility>

using platform::appkit::View;
using platform::appkit::Window;

MWWebWindow::~MWWebWindow()
{
    if (m_closeObserver)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_closeObserver);
}

const std::shared_ptr<Window>& MWWebWindow::window()
{
    if (m_window)
        return m_window;
    const CGSize size = contentSize();
    m_window = Window::create(CGRectMake(0, 0, size.width, size.height));
    m_window->setWindowControllerTypeName(windowControllerTypeName());
    loadWindowContent(*m_window);
    // Posted on the closing thread, so the delegate hears it before the window has gone.
    m_closeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowWillCloseNotification, m_window.get(), nullptr, [weak = weak_from_this()](const auto&) {
            if (auto self = weak.lock())
                if (auto delegate = self->delegate())
                    delegate->webWindowWillClose(*self);
        });
    m_webView = View::create(CGRectZero);
    attachWebView(m_webView);
    windowDidLoad();
    return m_window;
}

void MWWebWindow::attachWebView(const std::shared_ptr<View>& webView)
{
    const std::shared_ptr<View>& content = m_window->contentView();
    webView->setFrame(CGRectMake(0, 0, content->frame().size.width, content->frame().size.height));
    content->addSubview(webView);
}

void MWWebWindow::getContentFromURL(const std::filesystem::path& file, std::function<void()> preload)
{
    (void)window();
    if (auto error = std::exchange(m_nextLoadError, std::nullopt)) {
        if (auto observer = delegate())
            observer->webWindowDidReceiveError(*this, *error);
        return;
    }
    m_loads.push_back(file);
    if (preload)
        preload();
    if (auto observer = delegate())
        observer->webWindowDidLoadContent(*this);
}

bool MWWebWindow::injectJSFileAtURL(const std::filesystem::path& file, std::optional<platform::Error>& error)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) {
        error = platform::Error {"MWWebWindow", 1, file.filename().string() + ": no such script"};
        return false;
    }
    m_injections.push_back(file);
    return true;
}

void MWWebWindow::stageJavaScriptMethod(std::string method, std::vector<std::string> arguments)
{
    m_stagedCalls.push_back({std::move(method), std::move(arguments)});
}

void MWWebWindow::evaluateJavaScript(std::string script, std::function<void(const std::optional<platform::Error>&)> completion)
{
    m_evaluated.push_back(std::move(script));
    if (completion)
        completion(std::nullopt);
}

void MWWebWindow::changeWindowSize(CGSize size, bool /*animate*/)
{
    const CGRect frame = window()->frame();
    m_window->setFrame(CGRectMake(frame.origin.x, frame.origin.y, size.width, size.height));
}

void MWWebWindow::close()
{
    if (m_window)
        m_window->close();
}

void MWWebWindow::clearRecords()
{
    m_loads.clear();
    m_injections.clear();
    m_stagedCalls.clear();
    m_evaluated.clear();
}

bool MWWebWindow::activateLink(const std::string& url)
{
    auto observer = delegate();
    return observer && observer->webWindowDidLinkActivate(*this, url);
}
