/*
 * Turns a menu choice into an updated list of recent applications and then a call to the owner's
 * callback. The list is read from the standard defaults, changed and written back on each choice,
 * so no copy is kept in the object. Storing is secondary: the callback runs whether or not the
 * list could be written.
 */
#include "AppPopupViewMenuDelegate.h"

#include <algorithm>

#include "MWDebugCenter.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Foundation/Array.h"

using platform::foundation::Array;
using platform::foundation::Value;

AppPopupViewMenuDelegate::AppPopupViewMenuDelegate(Selected selected, std::shared_ptr<platform::appkit::Window> window)
    : m_selected(std::move(selected))
    , m_window(std::move(window))
{
}

std::vector<std::string> AppPopupViewMenuDelegate::recentApplications()
{
    std::vector<std::string> recent;
    const std::optional<Value> stored = platform::defaults::standardUserDefaults()->objectForKey(kRecentAppsKey);
    const Array* list = stored ? stored->array() : nullptr;
    if (!list)
        return recent;
    for (const Value& element : *list) {
        // One element that is not text discards the whole list, so the next choice starts it
        // afresh with a single entry.
        if (!element.string())
            return {};
        recent.push_back(*element.string());
    }
    return recent;
}

void AppPopupViewMenuDelegate::appSelectorMenuDidChoose(const std::shared_ptr<MWApplicationReference>& application)
{
    if (!application)
        return;
    std::optional<std::string> name = application->bundleID();
    if (!name)
        name = application->path();
    if (!name)
        name = application->customName();
    if (name) {
        std::vector<std::string> recent = recentApplications();
        // Erasing before inserting moves a repeated choice to the front instead of listing it
        // twice: choosing c from a, b, c stores c, a, b.
        std::erase(recent, *name);
        recent.insert(recent.begin(), *name);
        // A new name can bring a full list of 10 to 11; the resize then drops the oldest, at the
        // end.
        if (recent.size() > kMaxRecent)
            recent.resize(kMaxRecent);
        Array stored;
        for (const std::string& each : recent)
            stored.append(Value(each));
        if (platform::Result<void> written = platform::defaults::standardUserDefaults()->setObject(kRecentAppsKey, Value(std::move(stored)));
            !written)
            MWLogDebuggerMessage("Tonara", "The recent applications were not stored: " + written.error().message);
    }
    // Reached even when the application had no name to remember.
    if (m_selected)
        m_selected(application);
}
