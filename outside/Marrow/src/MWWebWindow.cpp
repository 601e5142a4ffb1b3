/*
 * Shows a local HTML file in a window made on first use, reduced to a heading and plain paragraphs
 * that the page view draws itself. A load makes the window if needed, has the page view read the
 * file, runs the caller's preload and then tells the delegate. Scripts are not executed: injected
 * files, staged calls and evaluated scripts are only added to record lists, as loads are, until
 * clearRecords() empties them. The delegate also hears of load errors, activated links and the
 * window's closing.
 */
#include "MWWebWindow.h"

#include "platform/AppKit/StringDrawing.h"

#include <fstream>
#include <regex>
#include <utility>

using platform::appkit::View;
using platform::appkit::Window;

namespace {

// 64 KiB; whatever a file holds beyond that is not read.
constexpr std::streamsize kMaxPageBytes = 64 << 10;

// The text of HTML without its tags and with its few entities spelled out, white space folded.
std::string plainText(const std::string& html)
{
    // Tags go before entities are decoded, so an escaped "&lt;b&gt;" survives as the visible text
    // "<b>" instead of being stripped as a tag.
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto& [entity, character] : {std::pair {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&#39;", "'"}, {"&quot;", "\""}})
        text = std::regex_replace(text, std::regex(entity), character);
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    // Folding leaves at most one space at either end, trimmed here; text that is all white space
    // becomes empty.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

void MWWebPageView::showPage(const std::optional<std::filesystem::path>& file)
{
    m_title.clear();
    m_paragraphs.clear();
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        std::string html(size_t(kMaxPageBytes), '\0');
        in.read(html.data(), kMaxPageBytes);
        // Cut to the bytes actually read. A file that can't be opened gives 0 and so a blank page,
        // with no error raised.
        html.resize(size_t(in.gcount()));
        // [\s\S] is used because a dot doesn't match line breaks, and the lazy repeat ends each
        // match at its first closing tag.
        const std::regex heading("<h1[^>]*>([\\s\\S]*?)</h1>"), paragraph("<p[^>]*>([\\s\\S]*?)</p>");
        if (std::smatch match; std::regex_search(html, match, heading))
            m_title = plainText(match[1]);
        for (auto it = std::sregex_iterator(html.begin(), html.end(), paragraph); it != std::sregex_iterator(); ++it)
            if (std::string text = plainText((*it)[1]); !text.empty())
                m_paragraphs.push_back(std::move(text));
    }
    setNeedsDisplay(true);
}

void MWWebPageView::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    const CGRect area = CGRectInset(bounds(), 32, 28);
    platform::appkit::StringAttributes heading;
    heading.font = platform::graphics::Font::boldSystem(20);
    heading.lineBreakMode = 0;
    heading.verticalAlignment = 0;
    // Text is stacked downwards from the top edge with y upwards: each block lowers top by its
    // height, draws there, then leaves 12 points. With top at 372, a heading 24 high is drawn at
    // 348 and the next block starts from 336.
    CGFloat top = CGRectGetMaxY(area);
    const auto place = [&](const std::string& text, const platform::appkit::StringAttributes& attributes) {
        const CGSize size = platform::appkit::sizeWithString(text, attributes.font, area, attributes.lineBreakMode);
        top -= size.height;
        platform::appkit::drawString(context, text, attributes, CGRectMake(area.origin.x, top, area.size.width, size.height));
        top -= 12;
    };
    if (!m_title.empty())
        place(m_title, heading);
    platform::appkit::StringAttributes body;
    body.lineBreakMode = 0;
    body.color = platform::graphics::Color::black(0.8);
    for (const std::string& text : m_paragraphs)
        place(text, body);
}

MWWebWindow::~MWWebWindow()
{
    if (m_closeObserver)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(m_closeObserver);
}

// The order matters: m_window is set before the hooks run, so a hook that calls window() gets this
// window rather than making another. The web view is attached before windowDidLoad(), which can
// therefore rely on it. The close observer is tied to this window alone and holds the controller
// weakly.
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
    m_webView = std::make_shared<MWWebPageView>(CGRectZero);
    attachWebView(m_webView);
    windowDidLoad();
    return m_window;
}

// Needs m_window to exist already. The view takes the content view's size at this moment.
void MWWebWindow::attachWebView(const std::shared_ptr<View>& webView)
{
    const std::shared_ptr<View>& content = m_window->contentView();
    webView->setFrame(CGRectMake(0, 0, content->frame().size.width, content->frame().size.height));
    content->addSubview(webView);
}

void MWWebWindow::getContentFromURL(const std::filesystem::path& file, std::function<void()> preload)
{
    (void)window();
    // The exchange clears the pending error, so it fails one load only. That load is neither
    // recorded nor shown, its preload is not run, and the page already there stays.
    if (auto error = std::exchange(m_nextLoadError, std::nullopt)) {
        if (auto observer = delegate())
            observer->webWindowDidReceiveError(*this, *error);
        return;
    }
    m_loads.push_back(file);
    m_webView->showPage(file);
    // Runs with the page already parsed but before the delegate hears of the load.
    if (preload)
        preload();
    if (auto observer = delegate())
        observer->webWindowDidLoadContent(*this);
}

bool MWWebWindow::injectJSFileAtURL(const std::filesystem::path& file, std::optional<platform::Error>& error)
{
    // The error code overload keeps a file system failure from throwing; it counts as a missing
    // script.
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

// The completion is called before this returns, with no error, so callers must be ready for it to
// run at once.
void MWWebWindow::evaluateJavaScript(std::string script, std::function<void(const std::optional<platform::Error>&)> completion)
{
    m_evaluated.push_back(std::move(script));
    if (completion)
        completion(std::nullopt);
}

void MWWebWindow::changeWindowSize(CGSize size, bool /*animate*/)
{
    // Calling window() first makes sure m_window is set for the next line. The origin is kept, so
    // the bottom left corner stays put and the window grows up and to the right.
    const CGRect frame = window()->frame();
    m_window->setFrame(CGRectMake(frame.origin.x, frame.origin.y, size.width, size.height));
}

// Goes by m_window, not window(), so closing a window that was never opened doesn't make one.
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

// False when there is no delegate, as well as when the delegate declines the link.
bool MWWebWindow::activateLink(const std::string& url)
{
    auto observer = delegate();
    return observer && observer->webWindowDidLinkActivate(*this, url);
}
