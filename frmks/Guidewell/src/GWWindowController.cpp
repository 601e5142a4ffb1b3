/*
 * Turns a parsed configuration into a list of steps and walks through it with an index. Buttons,
 * arrow keys and marker clicks change that index, then refresh the navigation bar and display the
 * step. A step is shown either by loading its page or, on a single-page tour, by changing the body
 * class of the page already loaded. The last step, a missing page and a load error lead to
 * _endTour, which runs the completion and closes the window; a closing window runs the completion
 * as well. The completion is taken out under a mutex before it runs, so these paths can overlap
 * without running it twice.
 */
#include "GWWindowController.h"

#include "MWErrorLog.h"
#include "MWPushButton.h"
#include "MWFrameworkBundle.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Application.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/JSON.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

using platform::appkit::Application;
using platform::appkit::Button;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using platform::graphics::Color;

namespace {

constexpr int kStyleTitledClosable = 3;
// Used when the configuration has no size or one that can't be read.
constexpr CGSize kDefaultSize {630, 750};
// The navigation bar takes this height at the bottom; the web area gets the rest above it.
constexpr CGFloat kBarHeight = 60;

// One instance shared by all controllers, made on first use and never destroyed, so it stays
// usable during static destruction at exit. A path set through setFrameworkBundlePath therefore
// applies to every controller.
MWFrameworkBundle& resources()
{
#ifdef GUIDEWELL_BUNDLE_DIR
    static auto* kept = new MWFrameworkBundle(std::filesystem::path(GUIDEWELL_BUNDLE_DIR));
#else
    static auto* kept = new MWFrameworkBundle(std::nullopt);
#endif
    return *kept;
}

// The content a nib would hold: its buttons send their actions here, which hands them to the controller.
class TourContent final : public View, public platform::appkit::ActionResponder {
public:
    // The owner is held weakly, so the view does not keep its controller alive; actions arriving
    // after the controller is gone do nothing.
    TourContent(CGRect frame, std::weak_ptr<GWWindowController> owner) : View(frame), m_owner(std::move(owner)) { }
    bool respondsToAction(std::string_view action) const override { return action == "backClicked:" || action == "forwardClicked:"; }
    void performAction(std::string_view action, const platform::appkit::MenuItem&) override
    {
        auto owner = m_owner.lock();
        if (!owner)
            return;
        // respondsToAction accepts just two names, so whatever is not back is taken as forward.
        if (action == "backClicked:")
            owner->backClicked();
        else
            owner->forwardClicked();
    }
    void keyDown(const platform::appkit::Event& event) override
    {
        auto owner = m_owner.lock();
        // Keys the controller does not use go on to the normal view handling.
        if (!owner || !owner->keyDown(event))
            View::keyDown(event);
    }

private:
    std::weak_ptr<GWWindowController> m_owner;
};

// The platform's size notation "{w, h}"; none for any other text.
std::optional<CGSize> sizeFromString(const std::string& text)
{
    double width = 0, height = 0;
    char close = 0;
    int consumed = 0;
    // The count is 3 only when both numbers and the closing character were read; %n is not
    // counted. "{800, 600}" passes, "{800, 600)" fails on the last character.
    if (std::sscanf(text.c_str(), " { %lf , %lf %c%n", &width, &height, &close, &consumed) != 3 || close != '}')
        return std::nullopt;
    // Only blanks may follow the brace. The scan also accepts "nan" and "inf": the negated
    // comparisons reject the first, the upper limit the second.
    if (text.find_first_not_of(" \t", size_t(consumed)) != std::string::npos || !(width > 0) || !(height > 0)
        || width > 16384 || height > 16384)
        return std::nullopt;
    return CGSizeMake(width, height);
}

// The first character of UTF-8 text as a code point; none for empty or broken text.
std::optional<uint32_t> firstCodePoint(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const auto lead = uint8_t(text[0]);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that can't start a
    // character, such as a continuation byte.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || text.size() < length)
        return std::nullopt;
    // The shift leaves just the payload bits of the lead byte. For the right arrow, EF 9C 83, the
    // length is 3 and the mask 0x0F, so the value grows from 0xF to 0x3DC to 0xF703.
    uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = uint8_t(text[i]);
        if ((next >> 6) != 0x2)
            return std::nullopt;
        point = point << 6 | (next & 0x3F);
    }
    return point;
}

} // namespace

std::shared_ptr<GWWindowController> GWWindowController::initWithJSONConfig(const std::string& config)
{
    auto controller = std::make_shared<GWWindowController>(PassKey {});
    const std::shared_ptr<Window>& window = controller->window();
    window->setTitle(Application::processName() + " Guidewell");
    window->center();
    window->setStyleMask(platform::appkit::WindowStyleMask(kStyleTitledClosable));
    // The controller is its own delegate, which brings load, error and close events to the
    // webWindow methods below. This needs the shared pointer, so it can't happen in the
    // constructor.
    controller->setDelegate(controller);
    // A bad configuration is only logged and a controller is still returned; its tour then has no
    // steps and ends as soon as it begins.
    controller->_parseConfigString(config);
    return controller;
}

std::shared_ptr<const platform::foundation::Bundle> GWWindowController::frameworkBundle()
{
    return resources().bundle();
}

void GWWindowController::setFrameworkBundlePath(std::optional<std::filesystem::path> root)
{
    resources().setPath(std::move(root));
}

// Fills the window and creates the views that the other methods use without a null check, so it
// has to run before them. Positions are computed once from the content size: at a width of 630 the
// counter spans 140 to 490 and the right button 490 to 610.
void GWWindowController::loadWindowContent(Window& window)
{
    const CGSize size = contentSize();
    auto content = std::make_shared<TourContent>(CGRectMake(0, 0, size.width, size.height), self());
    m_webContext = View::create(CGRectMake(0, kBarHeight, size.width, size.height - kBarHeight));
    m_nativeContext = View::create(CGRectMake(0, 0, size.width, kBarHeight));
    m_leftNavButton = MWPushButton::create(CGRectMake(20, 14, 100, 32));
    m_leftNavButton->setAction("backClicked:");
    m_leftNavButton->setTitle("Back");
    m_rightNavButton = MWPushButton::create(CGRectMake(size.width - 140, 14, 120, 32));
    m_rightNavButton->setAction("forwardClicked:");
    m_rightNavButton->setTitle("Next");
    m_tourCounterView = GWTourCounterView::create(CGRectMake(140, 14, size.width - 280, 32));
    content->addSubview(m_webContext);
    content->addSubview(m_nativeContext);
    m_nativeContext->addSubview(m_leftNavButton);
    m_nativeContext->addSubview(m_tourCounterView);
    m_nativeContext->addSubview(m_rightNavButton);
    window.setContentView(content);
}

void GWWindowController::attachWebView(const std::shared_ptr<View>& webView)
{
    // The frame is relative to the web area, hence the origin at 0, 0 and not above the bar.
    webView->setFrame(CGRectMake(0, 0, m_webContext->frame().size.width, m_webContext->frame().size.height));
    m_webContext->addSubview(webView);
}

void GWWindowController::_parseConfigString(const std::string& config)
{
    // Reset first, so that after a failed parse no earlier configuration remains in use.
    m_configuration.reset();
    if (config.empty()) {
        MWLogError("Empty welcome window config");
        return;
    }
    platform::Result<Value> parsed = platform::foundation::JSON::read(config);
    if (!parsed.ok()) {
        MWLogError(parsed.error().message);
        return;
    }
    m_configuration = std::move(parsed).value();
}

// The pointer leads into m_configuration and is valid only until that is parsed again. Null stands
// for a missing configuration too, so callers need a single check.
const Value* GWWindowController::configValue(const std::string& key) const
{
    return m_configuration ? m_configuration->find(std::string_view(key)) : nullptr;
}

Color GWWindowController::_getColorForConfigKey(const std::string& key) const
{
    const Value* value = configValue(key);
    const platform::foundation::Array* list = value ? value->array() : nullptr;
    // Anything but a list of exactly four entries gives black.
    if (!list || list->size() != 4)
        return Color::black();
    double components[4] = {0, 0, 0, 0};
    // Entries that are not numbers count as 0 and the rest are limited to 0 to 1, so [1, 0.5, 2,
    // 1] is read as 1, 0.5, 1, 1.
    for (size_t i = 0; i < 4; ++i)
        components[i] = std::clamp((*list)[i].doubleValue().value_or(0), 0.0, 1.0);
    return Color::deviceRGB(components[0], components[1], components[2], components[3]);
}

std::optional<std::filesystem::path> GWWindowController::_urlFromRelativePath(const std::string& path)
{
    // "pages/intro.html" is looked up as name "intro", type "html", folder "pages". The extension
    // comes with its dot, which is removed first.
    const std::filesystem::path relative(path);
    std::string extension = relative.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return platform::foundation::Bundle::mainBundle()->pathForResource(relative.stem().string(), extension,
        relative.parent_path().string());
}

void GWWindowController::_setBaseWindowSizeFromConfig()
{
    const Value* value = configValue("size");
    const std::string* text = value ? value->string() : nullptr;
    // A missing, non-text or unreadable size falls back to the default.
    const CGSize size = (text ? sizeFromString(*text) : std::nullopt).value_or(kDefaultSize);
    const CGRect frame = window()->frame();
    if (frame.size.width != size.width || frame.size.height != size.height)
        changeWindowSize(size, false);
}

// Puts the tour back to step 0 and rebuilds the step list. A text "path" is one page with its
// steps in "css-states"; a list is one page per step. With neither, the list stays empty and
// displaying the first step ends the tour.
void GWWindowController::initializeTour()
{
    m_tourIndex = 0;
    m_tourStates.clear();
    m_currentPageURL.reset();
    m_isMultipage = false;
    const Value* path = configValue("path");
    const platform::foundation::Array* pages = path ? path->array() : nullptr;
    if (path && path->string()) {
        if (const Value* states = configValue("css-states"); states && states->array())
            for (const Value& state : *states->array())
                if (state.string())
                    m_tourStates.push_back(*state.string());
        // A page without steps has nothing to show: it is a tour without steps, not one reading past its list.
        if (!m_tourStates.empty())
            m_currentPageURL = _urlFromRelativePath(*path->string());
    } else if (pages && pages->size() > 0) {
        m_isMultipage = true;
        // An entry that is not text still takes up a step here, while in "css-states" it is left
        // out.
        for (const Value& page : *pages)
            m_tourStates.push_back(page.string() ? *page.string() : std::string());
        m_currentPageURL = _urlFromRelativePath(m_tourStates.front());
    } else {
        MWLogError("Invalid Guidewell configuration");
    }
    (void)window();
    // A single step needs no markers, so the row is hidden.
    if (m_tourStates.size() != 1) {
        m_tourCounterView->setHidden(false);
        m_tourCounterView->setDelegate(self());
        m_tourCounterView->setActiveColor(_getColorForConfigKey("blip-active-color"));
        m_tourCounterView->setInactiveColor(_getColorForConfigKey("blip-inactive-color"));
        // The colours go in before this call, since it styles the new markers with the stored
        // ones. The page is set back to 0 afterwards because the counter keeps its page from an
        // earlier run.
        m_tourCounterView->setMaxTourPages(m_tourStates.size());
        m_tourCounterView->setCurrentTourPage(0);
    } else {
        m_tourCounterView->setHidden(true);
    }
    _setBaseWindowSizeFromConfig();
}

void GWWindowController::beginTourWithCompletion(std::function<void()> completion)
{
    initializeTour();
    window()->makeKeyAndOrderFront();
    {
        std::lock_guard lock(m_completionMutex);
        // Stored before the first page is displayed, as a tour without a usable page ends inside
        // that call and must find its completion.
        m_tourCompletedBlock = std::move(completion);
    }
    _updateNavigationButtons();
    _displayCurrentTourPage();
}

bool GWWindowController::hasCompletion() const
{
    std::lock_guard lock(m_completionMutex);
    return static_cast<bool>(m_tourCompletedBlock);
}

// Has to follow every change of the index, or the buttons and markers show the step before. With 3
// steps, index 2 gives "Close Tour". Adding to the index, not subtracting from the size, avoids an
// unsigned wrap when there are no steps.
void GWWindowController::_updateNavigationButtons()
{
    m_rightNavButton->setTitle(m_tourIndex + 1 == m_tourStates.size() ? "Close Tour" : "Next");
    m_leftNavButton->setHidden(m_tourIndex == 0);
    m_tourCounterView->setCurrentTourPage(m_tourIndex);
}

std::string GWWindowController::_cssClassForAppName(const std::string& processName)
{
    std::string name = processName;
    for (char& c : name)
        c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::function<void()> GWWindowController::preloadWithClasses(std::vector<std::string> classes)
{
    // The returned function may run after this call, so it owns its copy of the class names and
    // holds the controller weakly; if the controller is gone it does nothing.
    std::weak_ptr<GWWindowController> weak = self();
    return [weak, classes = std::move(classes)] {
        auto owner = weak.lock();
        if (!owner)
            return;
        // The bridge script goes first, as the staged calls use its vlGuidewell object.
        owner->_injectJS();
        for (const std::string& name : classes)
            owner->stageJavaScriptMethod("vlGuidewell.addBodyClass", {name});
    };
}

// Shows the step at the current index. A page list loads a page for each step; a single page is
// loaded at step 0 only and restyled after that. A step without a page is logged and ends the
// tour.
void GWWindowController::_displayCurrentTourPage()
{
    const std::string appClass = _cssClassForAppName(Application::processName());
    if (m_isMultipage) {
        m_currentPageURL = m_tourIndex < m_tourStates.size() ? _urlFromRelativePath(m_tourStates[m_tourIndex]) : std::nullopt;
        if (!m_currentPageURL) {
            MWLogError("No Tour url available for index " + std::to_string(m_tourIndex));
            _endTour();
            return;
        }
        getContentFromURL(*m_currentPageURL, preloadWithClasses({appClass}));
        return;
    }
    if (!m_currentPageURL || m_tourIndex >= m_tourStates.size()) {
        MWLogError("No Tour url available for index " + std::to_string(m_tourIndex));
        _endTour();
        return;
    }
    const std::string& stepClass = m_tourStates[m_tourIndex];
    // Going back to step 0 loads the page again, with its classes set by the preload function.
    if (m_tourIndex == 0) {
        getContentFromURL(*m_currentPageURL, preloadWithClasses({appClass, stepClass}));
        return;
    }
    // The class of the step shown before is cleared first, so that two steps' styles do not mix.
    evaluateJavaScript("vlGuidewell.clearBodyClass()");
    evaluateJavaScript("vlGuidewell.addBodyClass('" + stepClass + "')");
}

// Neither a missing script nor a failed injection stops the tour from here.
void GWWindowController::_injectJS()
{
    const auto bundle = frameworkBundle();
    const std::optional<std::filesystem::path> script = bundle ? bundle->pathForResource("vlGuidewell", "js") : std::nullopt;
    if (!script)
        return;
    std::optional<platform::Error> ignored;
    (void)injectJSFileAtURL(*script, ignored);
}

void GWWindowController::forwardClicked()
{
    // The index moves first and is then checked: on the last of 3 steps it becomes 3, which ends
    // the tour before any step is read with it.
    ++m_tourIndex;
    if (m_tourIndex >= m_tourStates.size()) {
        _endTour();
        return;
    }
    _updateNavigationButtons();
    _displayCurrentTourPage();
}

void GWWindowController::backClicked()
{
    // The button is hidden on the first step; a stray call does not wrap round.
    if (m_tourIndex == 0)
        return;
    --m_tourIndex;
    _updateNavigationButtons();
    _displayCurrentTourPage();
}

bool GWWindowController::keyDown(const platform::appkit::Event& event)
{
    const std::optional<uint32_t> key = firstCodePoint(event.characters);
    if (!key)
        return false;
    // Unlike the forward button, the arrow stops at the last step, so a key press can't close the
    // tour. At either end the key is reported as unused.
    if (*key == kRightArrowFunctionKey && m_tourIndex + 1 < m_tourStates.size()) {
        forwardClicked();
        return true;
    }
    if (*key == kLeftArrowFunctionKey && m_tourIndex != 0) {
        backClicked();
        return true;
    }
    return false;
}

void GWWindowController::blipWasClickedAtIndex(size_t index)
{
    // Keeps the index within the step list whatever the caller passes.
    if (index >= m_tourStates.size())
        return;
    m_tourIndex = index;
    _updateNavigationButtons();
    _displayCurrentTourPage();
}

void GWWindowController::_endTour()
{
    // Runs before the close, so a close reported through webWindowWillClose finds the completion
    // already taken.
    _handleCompletion();
    close();
}

void GWWindowController::_handleCompletion()
{
    evaluateJavaScript("document.body.remove()");
    std::function<void()> completion;
    {
        std::lock_guard lock(m_completionMutex);
        // Taking the function out and leaving null in one locked step is what makes it run at most
        // once.
        completion = std::exchange(m_tourCompletedBlock, nullptr);
    }
    // Called with the mutex released: a completion that calls hasCompletion or begins another tour
    // locks the same mutex, which is not recursive.
    if (completion)
        completion();
}

void GWWindowController::webWindowDidLoadContent(MWWebWindow&)
{
    // Happens for each load reported, so a tour with several pages comes to the front at every new
    // page.
    Application::shared().activateIgnoringOtherApps(true);
    window()->makeKeyAndOrderFront();
}

void GWWindowController::webWindowDidReceiveError(MWWebWindow&, const platform::Error& error)
{
    MWLogError(error.message);
    // One failed load ends the whole tour, and its completion still runs.
    _endTour();
}

void GWWindowController::webWindowWillClose(MWWebWindow&)
{
    // Covers a window closed before the last step; after _endTour there is no completion left to
    // run.
    _handleCompletion();
}
