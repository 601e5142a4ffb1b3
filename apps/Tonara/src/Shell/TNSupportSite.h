// TNSupportSite: the pages of the maker's support site that alerts point to.
#pragma once

// The host is the main bundle's "TNWebSiteHost" when it is a plain host name
// (an optional port allowed), else the maker's site. Any thread.
//
//     auto page = TNSupportPage("/support/ping/TN-hogmode.php");   // https://<host>/support/ping/TN-hogmode.php

#include "platform/Foundation/URL.h"

// `path` begins with "/".
platform::foundation::URL TNSupportPage(const char* path);
