// MWWebWindow: a window controller hosting a web view, with pages loaded from files, a bridge script injected before
// a page's own scripts, calls staged into the page and scripts evaluated in it.
#pragma once

// There is no script engine: the window keeps what a page would have been
// given (every load, injection, staged call and evaluated script, in order)
// and fires the delegate's callbacks as a browser would. A load runs its
// preload block at once, then tells the delegate the content is loaded; a
// test makes the next load fail instead (failNextLoad) or follows a link in
// the page (activateLink). The window is made on first use from the
// subclass's content (loadWindowContent), then the web view is placed
// (attachWebView) and windowDidLoad runs. Main thread.
//
//     window->getContentFromURL(page, [&] { window->stageJavaScriptMethod("vl.setName", {"Tonara"}); });
//     window->stagedCalls();   // {{"vl.setName", {"Tonara"}}}

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Error.h"
#include "platform/Observation/NotificationCenter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MWWebWindow;

// What stands for the page on screen: its title and its paragraphs' text, as read from the page's file.
class MWWebPageView : public platform::appkit::View {
public:
    explicit MWWebPageView(CGRect frame) : View(frame) { }
    // Reads at most 64 KiB of the page; none clears the view.
    void showPage(const std::optional<std::filesystem::path>& file);
    const std::string& pageTitle() const { return m_title; }
    const std::vector<std::string>& paragraphs() const { return m_paragraphs; }
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    std::string m_title;
    std::vector<std::string> m_paragraphs;
};

class MWWebWindowDelegate {
public:
    virtual ~MWWebWindowDelegate() = default;
    virtual void webWindowDidLoadContent(MWWebWindow&) { }
    virtual void webWindowDidReceiveError(MWWebWindow&, const platform::Error&) { }
    // True when the delegate handled the link; false leaves it to the window.
    virtual bool webWindowDidLinkActivate(MWWebWindow&, const std::string& /*url*/) { return false; }
    virtual void webWindowWillClose(MWWebWindow&) { }
};

class MWWebWindow : public std::enable_shared_from_this<MWWebWindow> {
public:
    struct StagedCall {
        std::string method;
        std::vector<std::string> arguments;
        bool operator==(const StagedCall&) const = default;
    };

    virtual ~MWWebWindow();

    // Made on first use.
    const std::shared_ptr<platform::appkit::Window>& window();
    bool isWindowLoaded() const { return static_cast<bool>(m_window); }
    const std::shared_ptr<MWWebPageView>& webView() const { return m_webView; }
    std::shared_ptr<MWWebWindowDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MWWebWindowDelegate> delegate) { m_delegate = std::move(delegate); }

    // The page at `file`: `preload` runs before the page's own scripts, then the delegate hears of the load.
    void getContentFromURL(const std::filesystem::path& file, std::function<void()> preload);
    // False with an error when there is no script file at `file`.
    bool injectJSFileAtURL(const std::filesystem::path& file, std::optional<platform::Error>& error);
    void stageJavaScriptMethod(std::string method, std::vector<std::string> arguments);
    void evaluateJavaScript(std::string script, std::function<void(const std::optional<platform::Error>&)> completion = nullptr);
    void changeWindowSize(CGSize size, bool animate);
    // Closes the window; the delegate hears it will close (as it does for the close control).
    void close();

    // What the page was given, in order.
    const std::vector<std::filesystem::path>& loads() const { return m_loads; }
    const std::vector<std::filesystem::path>& injections() const { return m_injections; }
    const std::vector<StagedCall>& stagedCalls() const { return m_stagedCalls; }
    const std::vector<std::string>& evaluatedScripts() const { return m_evaluated; }
    void clearRecords();
    // For tests: the next load fails with `error` instead of loading.
    void failNextLoad(platform::Error error) { m_nextLoadError = std::move(error); }
    // For tests: a link in the page is followed; true when the delegate handled it.
    bool activateLink(const std::string& url);

protected:
    MWWebWindow() = default;
    // The window's content (what a nib would hold); the base makes an empty window of `contentSize`.
    virtual void loadWindowContent(platform::appkit::Window&) { }
    virtual CGSize contentSize() const { return CGSizeMake(630, 750); }
    // What the window level rules know the window's controller by.
    virtual std::string windowControllerTypeName() const { return "MWWebWindow"; }
    virtual void windowDidLoad() { }
    // Places the web view; the base fills the window's content view.
    virtual void attachWebView(const std::shared_ptr<platform::appkit::View>& webView);

private:
    std::shared_ptr<platform::appkit::Window> m_window;
    std::shared_ptr<MWWebPageView> m_webView;
    std::weak_ptr<MWWebWindowDelegate> m_delegate;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_closeObserver;
    std::vector<std::filesystem::path> m_loads;
    std::vector<std::filesystem::path> m_injections;
    std::vector<StagedCall> m_stagedCalls;
    std::vector<std::string> m_evaluated;
    std::optional<platform::Error> m_nextLoadError;
};
