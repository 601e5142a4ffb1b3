// GWWindowController: the onboarding tour's window controller, made from the tour's configuration, recording the tours begun.
#pragma once

// The tour's pages are not drawn in this system: a tour begun orders its
// window front and records the begin. Whoever stands for the person ends it
// (endTour); with nobody to take it (setEndsToursAtOnce, the default in a
// process without a screen) it ends on the main queue's next turn. Each
// tour's completion runs once, when the tour ends. Main thread.
//
//     auto tour = GWWindowController::initWithJSONConfig(text);
//     tour->beginTourWithCompletion([] { checkPermissions(); });

#include <functional>
#include <memory>
#include <string>

#include "platform/AppKit/Window.h"

inline constexpr const char* GWWindowControllerType = "GWWindowController";

class GWWindowController : public std::enable_shared_from_this<GWWindowController> {
public:
    static std::shared_ptr<GWWindowController> initWithJSONConfig(std::string config);

    const std::string& config() const { return m_config; }
    // A tour begun while one runs replaces its completion: the earlier one runs first.
    void beginTourWithCompletion(std::function<void()> completion);
    bool isTouring() const { return m_touring; }
    int toursBegun() const { return m_toursBegun; }
    // The tour ends: its window goes and its completion runs.
    void endTour();
    const std::shared_ptr<platform::appkit::Window>& window() const { return m_window; }

    // Whether tours end by themselves on the next main-queue turn (true at first), for every controller.
    static void setEndsToursAtOnce(bool endsAtOnce);

    struct PassKey {
        explicit PassKey() = default;
    };
    GWWindowController(PassKey, std::string config) : m_config(std::move(config)) { }

private:
    std::string m_config;
    std::function<void()> m_completion;
    bool m_touring = false;
    int m_toursBegun = 0;
    std::shared_ptr<platform::appkit::Window> m_window;
};
