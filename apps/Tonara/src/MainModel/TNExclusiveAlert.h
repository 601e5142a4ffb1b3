// TNExclusiveAlert: the alert of a source row whose audio path is held exclusively: a device in hog mode
// or playing an unmixable format, or an application's process doing so.
#pragma once

#include <string>

#include "platform/Foundation/URL.h"

struct TNExclusiveAlert {
    std::string title;
    std::string message;
    platform::foundation::URL learnMore;

    bool operator==(const TNExclusiveAlert&) const = default;

    // The support site's pages, on the host the bundle's "TNWebSiteHost" names (the maker's site
    // without it); made once.
    static const platform::foundation::URL& hogModePage();
    static const platform::foundation::URL& unmixablePage();
};
