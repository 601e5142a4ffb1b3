// The fixed item templates of the device detail pane and the output groups window, as their windows' markup makes them.
#pragma once

// Until those windows' own markup is here, each is a small recognisable row
// bound to the element's "name", so lists built on them lay out and read.

#include "QXMarkupNode.h"

// One row of the device detail pane.
QXMarkupNode makeDeviceDetailRowMarkup();
// The face of a member row of an output group.
QXMarkupNode makeGroupMemberRowMarkup();
