// TNQXRegisterPopoverWidgets: the main popover's following views, registered for markup in one call.
#pragma once

// Main thread; once is enough, later calls do nothing.
void TNQXRegisterPopoverWidgets();
