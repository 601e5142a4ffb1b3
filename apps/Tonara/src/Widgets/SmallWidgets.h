// TNQXRegisterSmallWidgets: the small widgets' classes bound to their makers, so markup can name them.
#pragma once

// Main queue; once per process, later calls change nothing. Binds
// TNQXPixelCenteringView, TNQXDisabledOpacityView, TNQXSpinnerView,
// QXSharedBatteryIconHostView, the boost toggle's chevron views, the system
// check box with its label, and the painter TNQXTemplateImagePainter.
void TNQXRegisterSmallWidgets();
