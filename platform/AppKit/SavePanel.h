// platform::appkit::SavePanel: the panel that asks the user where to save a file, as a sheet on a window, answered by tests.
#pragma once

// There is no user to ask here: the panel hangs on its window as an attached
// sheet until answer() gives the user's choice (a file, or a cancellation),
// which ends the sheet; the completion then runs on the main queue with the
// response. An open panel shown as a sheet hangs as one of these too, of
// class "NSOpenPanel", so a window asking about its sheet's kind sees both.
// Main thread.
//
//     auto panel = Window::create<SavePanel>();
//     panel->setNameFieldStringValue("Report.txt");
//     panel->beginSheetModalForWindow(window, [panel](int response) { if (response == SavePanel::kOK) save(*panel->URL()); });
//     panel->answer(URL::fileURL("/home/someone/Report.txt"));

#include "platform/AppKit/Window.h"
#include "platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::appkit {

class SavePanel : public Panel {
public:
    static constexpr int kOK = 1;
    static constexpr int kCancel = 0;

    explicit SavePanel(Key key, CGRect contentRect = CGRectMake(0, 0, 480, 320));
    std::string className() const override { return "NSSavePanel"; }

    const std::string& nameFieldStringValue() const { return m_name; }
    void setNameFieldStringValue(std::string name) { m_name = std::move(name); }

    // Attached to `window` as a sheet (after the sheets already waiting there).
    void beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int response)> completion);
    // The user's answer: a file to save into (OK) or none (cancelled). Ends the sheet; nothing while not shown.
    void answer(std::optional<foundation::URL> url);
    // After an OK, the file chosen.
    const std::optional<foundation::URL>& URL() const { return m_url; }

private:
    std::string m_name;
    std::optional<foundation::URL> m_url;
};

// Whether `window` is a save panel, an open panel's sheet included: a sheet that keeps what it hangs on in place.
bool isSavePanel(const Window* window);

} // namespace platform::appkit
