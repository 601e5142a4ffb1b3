// MainPopoverMarkup: the area's registrations.
#include "MainPopoverMarkup.h"

#include <mutex>

#include "QXObjectFromInfo.h"
#include "TNQXHiddenSourceTabsLayoutView.h"
#include "TNQXPopoverColumns.h"

// Registers a factory for each of two layout view classes under the name markup uses; every
// factory call makes a new view, and the once_flag turns repeated registration calls into no-ops.
void TNQXRegisterMainPopoverMarkup()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass(
            "TNQXColumnTitlesLayoutView", [] { return std::make_shared<TNQXColumnTitlesLayoutView>(); });
        QXRegisterInfoClass(
            "TNQXHiddenSourceTabsLayoutView", [] { return std::make_shared<TNQXHiddenSourceTabsLayoutView>(); });
    });
}
