// TNQXWarningBadgeMarkup: the application's warning sign, alone and as a badge, which the settings window's notes and
// a source row's alert button show.
#pragma once

// Markup values, built on the main thread as all markup is.
//
//     auto badge = warningBadgeMarkup("Alert");   // read out as "Alert"
//     auto quiet = warningBadgeMarkup(std::nullopt);   // skipped by accessibility clients

#include <optional>
#include <string>
#include <vector>

#include "QXMarkupNode.h"

// The warning sign: a dark bar behind the exclamation mark of a yellow triangle, as two nodes laid over each other.
std::vector<QXMarkupNode> warningTriangleMarkup();
// The warning sign in a frame 15 wide and 20 high; read out by its title, or skipped without one.
QXMarkupNode warningBadgeMarkup(const std::optional<std::string>& accessibilityTitle);
