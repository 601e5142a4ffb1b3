/*
 * Answers open panels from a script instead of a user. One script for the process, guarded by a
 * mutex, holds the coming answer and the records of past panels. All three ways of presenting go
 * through answer(), which tests the scripted files against the panel's settings, stores the
 * accepted ones and adds the record before any completion is queued. runModal() returns that
 * response directly, begin() queues it, and a sheet carries it through the window's beginSheet and
 * a queued endSheet.
 */
#include "platform/AppKit/OpenPanel.h"

#include <filesystem>
#include <mutex>

#include "platform/AppKit/ContentType.h"
#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/SavePanel.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

namespace platform::appkit {
namespace {

struct Script {
    std::mutex mutex;
    std::optional<std::vector<foundation::URL>> choice;   // Guarded by mutex; none: cancelled.
    std::vector<OpenPanel::Record> presented;             // Guarded by mutex.
};

Script& script()
{
    // Never destroyed, so it can still be used while the process exits.
    static Script& shared = *new Script();
    return shared;
}

// What hangs on the window while the panel asks: an open panel is a save panel's kind.
class OpenPanelSheet : public SavePanel {
public:
    explicit OpenPanelSheet(Key key) : SavePanel(key) { }
    std::string className() const override { return "NSOpenPanel"; }
};

} // namespace

void OpenPanel::scriptChoice(std::vector<foundation::URL> urls)
{
    std::lock_guard lock(script().mutex);
    script().choice = std::move(urls);
}

void OpenPanel::scriptCancellation()
{
    std::lock_guard lock(script().mutex);
    script().choice.reset();
}

std::vector<OpenPanel::Record> OpenPanel::presented()
{
    std::lock_guard lock(script().mutex);
    return script().presented;
}

void OpenPanel::reset()
{
    std::lock_guard lock(script().mutex);
    script().choice.reset();
    script().presented.clear();
}

bool OpenPanel::choosable(const foundation::URL& url) const
{
    if (!url.isFileURL())
        return false;
    std::error_code error;
    // The overload with an error code does not throw: a path that does not exist counts as a file,
    // and is then judged by canChooseFiles and its name's type.
    const bool directory = std::filesystem::is_directory(url.path(), error);
    if (directory ? !m_record.canChooseDirectories : !m_record.canChooseFiles)
        return false;
    // Directories skip the content types, which restrict files only.
    if (directory || m_record.allowedContentTypes.empty())
        return true;
    const std::string type = ContentType::typeForFileName(std::filesystem::path(url.path()).filename().string());
    return ContentType::conformsToAny(type, m_record.allowedContentTypes);
}

int OpenPanel::answer(Presentation presentation, uint32_t windowNumber)
{
    requireMainThread("NSOpenPanel");
    std::optional<std::vector<foundation::URL>> choice;
    {
        std::lock_guard lock(script().mutex);
        // Copied, not taken, so the same script answers the following panels too. The lock ends
        // here, before choosable() goes to the file system.
        choice = script().choice;
    }
    m_urls.clear();
    int response = kCancel;
    if (choice && !choice->empty()) {
        bool allChoosable = true;
        for (const foundation::URL& url : *choice)
            allChoosable = allChoosable && choosable(url);
        // All or nothing: one file that is not choosable, or two files without multiple selection,
        // cancels the panel and leaves m_urls empty.
        if (allChoosable && (m_record.allowsMultipleSelection || choice->size() == 1)) {
            m_urls = *choice;
            response = kOK;
        }
    }
    Record record = m_record;
    record.presentation = presentation;
    record.sheetWindowNumber = windowNumber;
    record.response = response;
    std::lock_guard lock(script().mutex);
    script().presented.push_back(std::move(record));
    return response;
}

int OpenPanel::runModal()
{
    return answer(Presentation::Modal, 0);
}

void OpenPanel::beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int response)> completion)
{
    const int response = answer(Presentation::Sheet, window ? window->windowNumber() : 0);
    if (!window) {
        // The panel lives until its completion ran, as one on screen would.
        dispatch::Queue::main()->async([self = shared_from_this(), completion = std::move(completion), response] {
            if (completion)
                completion(response);
        });
        return;
    }
    const std::shared_ptr<Window> sheet = Window::create<OpenPanelSheet>();
    // Held weakly, so sheetWindow() answers none once the sheet's other owners have let it go.
    m_sheet = sheet;
    window->beginSheet(sheet, [self = shared_from_this(), completion = std::move(completion)](int code) {
        if (completion)
            completion(code);
    });
    // Queued, so the sheet is still up when this call returns and the completion does not run
    // inside it. The block owns the sheet until then, but holds the parent window only weakly.
    dispatch::Queue::main()->async([self = shared_from_this(), parent = std::weak_ptr<Window>(window), sheet, response] {
        if (const std::shared_ptr<Window> held = parent.lock())
            held->endSheet(sheet, response);
    });
}

void OpenPanel::begin(std::function<void(int response)> completion)
{
    const int response = answer(Presentation::Begin, 0);
    dispatch::Queue::main()->async([self = shared_from_this(), completion = std::move(completion), response] {
        if (completion)
            completion(response);
    });
}

} // namespace platform::appkit
