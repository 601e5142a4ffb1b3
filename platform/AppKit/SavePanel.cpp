/*
 * Shows the panel as a sheet on a window and turns the user's choice into the response that ends
 * it. answer() stores the URL before ending the sheet, so a completion that gets kOK can read the
 * chosen file from the panel.
 */
#include "platform/AppKit/SavePanel.h"

namespace platform::appkit {

SavePanel::SavePanel(Key key, CGRect contentRect) : Panel(key, contentRect) { }

void SavePanel::beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int response)> completion)
{
    if (!window)
        return;
    // Drops the choice of an earlier showing, so it cannot pass for this one's.
    m_url.reset();
    window->beginSheet(std::static_pointer_cast<Window>(shared_from_this()), [completion = std::move(completion)](int response) {
        if (completion)
            completion(response);
    });
}

void SavePanel::answer(std::optional<foundation::URL> url)
{
    const std::shared_ptr<Window> parent = sheetParent();
    if (!parent)
        return;
    m_url = std::move(url);
    parent->endSheet(std::static_pointer_cast<Window>(shared_from_this()), m_url ? kOK : kCancel);
}

bool isSavePanel(const Window* window)
{
    return dynamic_cast<const SavePanel*>(window) != nullptr;
}

} // namespace platform::appkit
