// SourceRowMarkup: the row's registrations.
#include "SourceRowMarkup.h"

#include <mutex>

#include "QXObjectFromInfo.h"
#include "TNQXSourceRowExpansionMarkup.h"
#include "TNQXSourceRowMarkup.h"
#include "TNQXSourceEffectDropTargetView.h"
#include "TNQXSourceListView.h"
#include "TNQXSourceMeterView.h"

// Registers factories for the two views under the names markup uses, installs the expansion's
// sections, then has the list view register itself. The once flag turns a second call into a
// no-op, so no registration is repeated or replaced by it.
void TNQXRegisterSourceRowMarkup()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXSourceMeterView", [] { return std::make_shared<TNQXSourceMeterView>(); });
        QXRegisterInfoClass(
            "TNQXSourceEffectDropTargetView", [] { return std::make_shared<TNQXSourceEffectDropTargetView>(); });
        TNQXSourceRowMarkup::expansionSections() = TNQXSourceRowExpansionMarkup::sections;
        TNQXSourceListView::registerClass();
    });
}
