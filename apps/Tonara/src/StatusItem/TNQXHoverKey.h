// hoverKey: the markup modifier that binds the pointer resting on a view to a key of its model.
#pragma once

// With a key, the node's "qxHoverKey" names it (a view with that attribute
// writes its hover state into the key); without one, an earlier
// "qxHoverKey" is removed. Children and name stem pass through. The
// modifier runtime that gives the attribute its effect is installed first.
// Main thread.
//
//     auto row = hoverKey(rowNode, "hovered");

#include <optional>
#include <string>

#include "QXMarkupNode.h"

QXMarkupNode hoverKey(const QXMarkupNode& node, const std::optional<std::string>& key);
