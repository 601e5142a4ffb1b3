// defaultAppSelectorOptions: the options of the application selector menus (Add Favorite, Add Exclusion): their
// sections in order and the application's default applications.
#pragma once

// The default applications are the strings of the application's resource
// "DefaultApps.plist", in file order, read anew on every call. Without the
// file the options are empty (the menu's own defaults apply); a file that
// cannot be read, whose root is no array or that holds anything but strings
// gives the full options with no default application. Any thread.

#include "platform/Foundation/Dictionary.h"

platform::foundation::Dictionary defaultAppSelectorOptions();
