// TNQXHPEQBrowserMarkup: the headphone profile browser's panel: its title, search field, the list of provider,
// measurement-set and headphone rows over a loading spinner, and Cancel and Done.
#pragma once

// Bound to a TNQXHPEQBrowserModel (the headphone EQ's "browserModel"); its
// window's keys go to the browser's key handler while it is shown, and its
// going away without Done or Cancel cancels the visit. Main thread.
//
//     shell.attached = QXMarkupNode::sheet("profileBrowserPresented", std::nullopt, [] { return std::vector {hpeqBrowserNode("browserModel")}; });

#include <string_view>

#include "QXMarkupNode.h"

QXMarkupNode hpeqBrowserMarkup();
// The panel under the face model at `browserKeyPath`.
QXMarkupNode hpeqBrowserNode(std::string_view browserKeyPath);
