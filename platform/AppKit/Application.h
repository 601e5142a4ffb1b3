// platform::appkit::Application: the application shell: its name, activation, key window, alerts shown and termination.
#pragma once

// The shell the system's code talks to before a window toolkit exists: it
// keeps what a desktop would show (every alert with its texts, and how it was
// shown) and answers what a user would. Tests script the answer to alerts and
// the presence of a key window, and replace the exit of terminate() with a
// hook. Main thread, except the readers, which any thread may use.
//
//     Application::shared().setTerminateHook([&] { ++terminated; });
//     Alert alert; alert.setMessageText("…"); alert.addButton("Quit");
//     alert.runModal();                       // recorded, answers the scripted response
//     Application::shared().terminate();

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::appkit {

// An alert as it was shown.
struct AlertRecord {
    std::string style;             // "warning", "informational" or "critical"
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    bool asSheet = false;          // on the key window, else modal
    bool operator==(const AlertRecord&) const = default;
};

class Application {
public:
    static Application& shared();

    // The bundle's display name; nothing for a process without a bundle.
    std::optional<std::string> localizedName() const;
    void setLocalizedName(std::optional<std::string> name);
    // The kernel's name of this process.
    static std::string processName();

    void activateIgnoringOtherApps(bool ignoring);
    int activationCount() const;

    bool hasKeyWindow() const;
    void setHasKeyWindow(bool hasKeyWindow);

    // What the user answers: the index of the button pressed (0, the first, unless set).
    void setAlertResponse(int buttonIndex);
    int alertResponse() const;
    void recordAlert(AlertRecord alert);
    std::vector<AlertRecord> alerts() const;

    // Ends the application: the hook when one is set (tests), else exit(0).
    void terminate();
    void setTerminateHook(std::function<void()> hook);
    int terminateCount() const;

    // Back to a fresh shell, for tests.
    void reset();

private:
    Application() = default;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_localizedName;   // Guarded by m_mutex.
    int m_activations = 0;                        // Guarded by m_mutex.
    bool m_hasKeyWindow = false;                  // Guarded by m_mutex.
    int m_alertResponse = 0;                      // Guarded by m_mutex.
    std::vector<AlertRecord> m_alerts;            // Guarded by m_mutex.
    std::function<void()> m_terminateHook;        // Guarded by m_mutex.
    int m_terminations = 0;                       // Guarded by m_mutex.
};

// One alert: texts, style and buttons; shown modally or as a sheet on the key window.
class Alert {
public:
    // The first button's response; the n-th button answers this + n.
    static constexpr int kFirstButtonReturn = 1000;

    void setMessageText(std::string text) { m_record.messageText = std::move(text); }
    void setInformativeText(std::string text) { m_record.informativeText = std::move(text); }
    void setAlertStyle(std::string style) { m_record.style = std::move(style); }
    void addButton(std::string title) { m_record.buttons.push_back(std::move(title)); }

    // Records the alert and answers the response scripted on the application.
    int runModal();
    // Records it as a sheet; `completion` gets the response later, on the main queue.
    void beginSheetModal(std::function<void(int response)> completion);

private:
    AlertRecord m_record{"warning", "", "", {}, false};
};

} // namespace platform::appkit
