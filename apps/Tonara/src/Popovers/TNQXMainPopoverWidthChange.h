// TNQXMainPopoverWidthChange: the two steps around the main popover model's rebuild of its rows for a new width:
// before, whether the change gets a transition (captured now); after, the content laid out at the new width and
// the transition run, the payload glided live on the popover's spring, or the size applied at once.
#pragma once

// Main queue only. The transition itself is the one installed in
// TNQXWidthTransition (MainPopover/WidthTransition); without one every width
// change is animated live or applied at once. The content width is the
// window mode's width plus 20.
//
//     auto pending = mainPopoverWidthWillChange(*popover);
//     ...                                           // the model rebuilds its rows
//     mainPopoverWidthDidChange(*popover, std::move(pending));

#include <memory>

class TNQXMainPopoverWindow;
class TNQXWidthTransition;

// A transition captured for the change when one may animate it; else the payload follows the window's frame while it moves.
std::shared_ptr<TNQXWidthTransition> mainPopoverWidthWillChange(const std::shared_ptr<TNQXMainPopoverWindow>& popover);
void mainPopoverWidthDidChange(TNQXMainPopoverWindow& popover, std::shared_ptr<TNQXWidthTransition> pending);
