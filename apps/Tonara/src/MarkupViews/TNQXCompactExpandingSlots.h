// followWindowContentWidth: the compact expanding slot views of a window take up its content width again; what flex
// hosts call before each layout synchronised to a moving boundary.
#pragma once

// Main queue only. Through the "followWindowContentWidth:" slot, which the
// widgets fill once their slot views land; until then nothing follows.

#include "platform/AppKit/Window.h"
#include "platform/ObjectRuntime/HookSlot.h"

void followWindowContentWidth(platform::appkit::Window& window);
platform::runtime::HookSlot<void(platform::appkit::Window&)>& followWindowContentWidthSlot();
