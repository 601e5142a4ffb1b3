// PriorityDeviceSheetMarkup: the preferred device order sheet: the pane selector, the ordering switch and its
// explanation, the reorderable device list with its empty state, the hint and OK; and one row of that list.
#pragma once

// Both are declarative markup: the sheet evaluates against the Audio Devices
// window model's priorityDeviceModel() (a TNQXPriorityDeviceModel), which its
// host attaches, each row against its TNQXPriorityDeviceRowModel. OK, Escape and Return close the
// sheet; while it shows, the window's delete keys forget the selected
// unreachable devices. Main thread, as markup is built.
//
//     QXMarkupNode sheet = makePriorityDeviceSheetMarkup();   // 540 by 390

#include <memory>
#include <vector>

#include "QXMarkupNode.h"

class TNQXPriorityDeviceModel;

namespace platform::appkit {
class Window;
}

inline constexpr CGSize kPriorityDeviceSheetSize {540, 390};

QXMarkupNode makePriorityDeviceSheetMarkup();
QXMarkupNode makePriorityDeviceRowMarkup();

// Makes the window's key handlers the sheet's delete-key handler, holding
// `model` weakly; a window that is no TNQXWindow is left alone.
void installPriorityDeviceKeyHandlers(const std::shared_ptr<TNQXPriorityDeviceModel>& model, platform::appkit::Window& window);
