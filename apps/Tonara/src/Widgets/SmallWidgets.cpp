// TNQXRegisterSmallWidgets: each small widget's own registration, in one call.
#include "SmallWidgets.h"

#include "QXSharedBatteryIconHostView.h"
#include "TNQXBoostToggleFace.h"
#include "TNQXDisabledOpacityView.h"
#include "TNQXPixelCenteringView.h"
#include "TNQXSpinnerView.h"
#include "TNQXSystemCheckBoxButton.h"
#include "TNQXTemplateImagePainter.h"

// Runs the small widgets' registrations one after another and keeps no state of its own; what a
// repeated call does rests on each of them, as with the boost toggle's once flag.
void TNQXRegisterSmallWidgets()
{
    TNQXRegisterPixelCenteringView();
    TNQXRegisterDisabledOpacityView();
    TNQXRegisterSpinnerView();
    TNQXRegisterBatteryIconHostView();
    TNQXRegisterTemplateImagePainter();
    TNQXRegisterBoostToggleViews();
    TNQXRegisterSystemCheckBox();
}
