// GWWindowController: the onboarding tour: a JSON configuration of one page per step or one page whose body class
// changes per step, shown in a web window with back and forward buttons and a row of step markers.
#pragma once

// The configuration is read once, when the controller is made; each
// beginning starts again at step 0. The completion runs once per tour,
// however it ends (the last step's "Close Tour", the close control, a page
// that fails or is missing). Pages are the application's resources, the
// bridge script the library's. Main thread.
//
//     auto tour = GWWindowController::initWithJSONConfig(text);
//     tour->beginTourWithCompletion([] { checkPermissions(); });

#include "GWTourCounterView.h"
#include "MWWebWindow.h"
#include "platform/AppKit/Button.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class GWWindowController : public MWWebWindow, public MWWebWindowDelegate, public GWTourCounterDelegate {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr uint32_t kRightArrowFunctionKey = 0xF703;
    static constexpr uint32_t kLeftArrowFunctionKey = 0xF702;

    static std::shared_ptr<GWWindowController> initWithJSONConfig(const std::string& config);
    explicit GWWindowController(PassKey) { }

    // The library's resources (the bridge script); a tool or test may point elsewhere.
    static std::shared_ptr<const platform::foundation::Bundle> frameworkBundle();
    static void setFrameworkBundlePath(std::optional<std::filesystem::path> root);

    void beginTourWithCompletion(std::function<void()> completion);
    void forwardClicked();
    void backClicked();
    // True when the key moved the tour; false: the key goes on to the window.
    bool keyDown(const platform::appkit::Event& event);
    void blipWasClickedAtIndex(size_t index) override;

    void initializeTour();
    void _parseConfigString(const std::string& config);
    void _updateNavigationButtons();
    void _displayCurrentTourPage();
    void _endTour();
    void _handleCompletion();
    static std::string _cssClassForAppName(const std::string& processName);
    platform::graphics::Color _getColorForConfigKey(const std::string& key) const;
    void _injectJS();
    // The application's resource of a path "folder/name.ext"; none when missing.
    static std::optional<std::filesystem::path> _urlFromRelativePath(const std::string& path);
    void _setBaseWindowSizeFromConfig();

    const std::optional<platform::foundation::Value>& configuration() const { return m_configuration; }
    const std::vector<std::string>& tourStates() const { return m_tourStates; }
    const std::optional<std::filesystem::path>& currentPageURL() const { return m_currentPageURL; }
    size_t tourIndex() const { return m_tourIndex; }
    bool isMultipage() const { return m_isMultipage; }
    bool hasCompletion() const;
    const std::shared_ptr<platform::appkit::View>& webContext() const { return m_webContext; }
    const std::shared_ptr<platform::appkit::View>& nativeContext() const { return m_nativeContext; }
    const std::shared_ptr<platform::appkit::Button>& leftNavButton() const { return m_leftNavButton; }
    const std::shared_ptr<platform::appkit::Button>& rightNavButton() const { return m_rightNavButton; }
    const std::shared_ptr<GWTourCounterView>& tourCounterView() const { return m_tourCounterView; }

    void webWindowDidLoadContent(MWWebWindow&) override;
    void webWindowDidReceiveError(MWWebWindow&, const platform::Error& error) override;
    void webWindowWillClose(MWWebWindow&) override;

protected:
    void loadWindowContent(platform::appkit::Window& window) override;
    std::string windowControllerTypeName() const override { return "GWWindowController"; }
    void attachWebView(const std::shared_ptr<platform::appkit::View>& webView) override;

private:
    std::shared_ptr<GWWindowController> self() { return std::static_pointer_cast<GWWindowController>(shared_from_this()); }
    const platform::foundation::Value* configValue(const std::string& key) const;
    std::function<void()> preloadWithClasses(std::vector<std::string> classes);

    std::optional<platform::foundation::Value> m_configuration;
    std::shared_ptr<platform::appkit::View> m_webContext;
    std::shared_ptr<platform::appkit::View> m_nativeContext;
    std::shared_ptr<platform::appkit::Button> m_leftNavButton;
    std::shared_ptr<platform::appkit::Button> m_rightNavButton;
    std::shared_ptr<GWTourCounterView> m_tourCounterView;
    mutable std::mutex m_completionMutex;
    std::function<void()> m_tourCompletedBlock;   // Guarded by m_completionMutex.
    std::vector<std::string> m_tourStates;
    std::optional<std::filesystem::path> m_currentPageURL;
    size_t m_tourIndex = 0;
    bool m_isMultipage = false;
};
