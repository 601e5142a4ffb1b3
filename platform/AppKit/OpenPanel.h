// platform::appkit::OpenPanel: the panel that asks the user for files to open, scripted by tests and recorded.
#pragma once

// There is no user to ask here: the answer of each panel is scripted on the
// class (files chosen, or cancelled), and each presentation is recorded with
// the panel's settings and how it was shown. Files outside the allowed
// content types are not choosable, so a scripted choice of one answers as a
// cancellation. A sheet's or begin()'s completion runs later on the main
// queue; runModal() answers at once. As a sheet, the panel hangs on its
// window (a save panel's kind, class "NSOpenPanel") from the call until the
// main queue's next turn ends it with the answer. Main thread.
//
//     OpenPanel::scriptChoice({URL::fileURL("/tmp/profile.txt")});
//     auto panel = OpenPanel::create();
//     panel->setAllowedContentTypes({ContentType::kPlainText});
//     panel->beginSheetModalForWindow(window, [panel](int response) { if (response == OpenPanel::kOK) use(panel->URL()); });

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/URL.h"

namespace platform::appkit {

class Window;

class OpenPanel : public std::enable_shared_from_this<OpenPanel> {
public:
    static constexpr int kOK = 1;
    static constexpr int kCancel = 0;

    enum class Presentation { Modal, Sheet, Begin };
    struct Record {
        Presentation presentation = Presentation::Modal;
        uint32_t sheetWindowNumber = 0;   // 0 unless a sheet
        bool canChooseFiles = true;
        bool canChooseDirectories = false;
        bool allowsMultipleSelection = false;
        std::vector<std::string> allowedContentTypes;
        int response = kCancel;
    };

    static std::shared_ptr<OpenPanel> create() { return std::make_shared<OpenPanel>(PassKey{}); }

    // The next panels answer with these files (OK), until scripted again.
    static void scriptChoice(std::vector<foundation::URL> urls);
    // The next panels are cancelled (the start state).
    static void scriptCancellation();
    static std::vector<Record> presented();
    static void reset();

    void setCanChooseFiles(bool can) { m_record.canChooseFiles = can; }
    void setCanChooseDirectories(bool can) { m_record.canChooseDirectories = can; }
    void setAllowsMultipleSelection(bool allows) { m_record.allowsMultipleSelection = allows; }
    // Empty: every type.
    void setAllowedContentTypes(std::vector<std::string> types) { m_record.allowedContentTypes = std::move(types); }
    const std::vector<std::string>& allowedContentTypes() const { return m_record.allowedContentTypes; }

    int runModal();
    // Without a window, answered as a sheet on none; the completion runs once the sheet has ended.
    void beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int response)> completion);
    void begin(std::function<void(int response)> completion);
    // The sheet window while it hangs on its window; none otherwise.
    std::shared_ptr<Window> sheetWindow() const { return m_sheet.lock(); }

    // After an OK: the chosen files (one at most without multiple selection).
    const std::vector<foundation::URL>& URLs() const { return m_urls; }
    std::optional<foundation::URL> URL() const
    {
        return m_urls.empty() ? std::nullopt : std::optional<foundation::URL>(m_urls.front());
    }

    struct PassKey { };
    explicit OpenPanel(PassKey) { }

private:
    int answer(Presentation presentation, uint32_t windowNumber);
    bool choosable(const foundation::URL& url) const;

    Record m_record;
    std::vector<foundation::URL> m_urls;
    std::weak_ptr<Window> m_sheet;
};

} // namespace platform::appkit
