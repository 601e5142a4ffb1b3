// TNExclusiveAlert: the two learn-more pages on the support site.
#include "TNExclusiveAlert.h"

#include "TNSupportSite.h"

using platform::foundation::URL;

const URL& TNExclusiveAlert::hogModePage()
{
    static const auto& page = *new const URL(TNSupportPage("/support/ping/TN-hogmode.php"));
    return page;
}

const URL& TNExclusiveAlert::unmixablePage()
{
    static const auto& page = *new const URL(TNSupportPage("/support/ping/TN-unmixable.php"));
    return page;
}
