// symbolBrowserMarkup: the icon browser's 400 × 400 markup over a TNQXSymbolBrowserModel: the grid list under its
// search bar and "No Results", a divider, and the restore and Select buttons.
#pragma once

// Pure values, built on the main thread. symbolBrowserNode() is what an
// owner embeds: the browser's root with its face model at the owner's key
// path ("symbolBrowser"), as QXMarkupNode::faceModelKeyPath binds it.
//
//     auto popoverContent = symbolBrowserNode("symbolBrowser");

#include <string_view>

#include "QXMarkupNode.h"

QXMarkupNode symbolBrowserMarkup();
QXMarkupNode symbolBrowserNode(std::string_view browserKeyPath);
