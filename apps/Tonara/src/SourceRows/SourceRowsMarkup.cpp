// SourceRowsMarkup: the area's registrations.
#include "SourceRowsMarkup.h"

#include <mutex>

#include "QXObjectFromInfo.h"
#include "TNQXBoostChevronsView.h"
#include "TNQXExcludedStripeView.h"
#include "TNQXMeterDisabledView.h"
#include "TNQXSourceHeaderLayoutView.h"
#include "TNQXSourceMuteTimerRing.h"
#include "TNQXVolumeSliderView.h"

// Registers, by class name, factories that make a new view or painter on each call. The static
// once_flag lets the function be called again without registering twice, and a concurrent caller
// waits for the first to finish. The volume slider and the boost chevrons are added through
// registration functions of their own.
void TNQXRegisterSourceRowsMarkup()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass(
            "TNQXSourceHeaderLayoutView", [] { return std::make_shared<TNQXSourceHeaderLayoutView>(); });
        QXRegisterInfoClass(
            "TNQXSourceMuteTimerRingView", [] { return std::make_shared<TNQXSourceMuteTimerRingView>(); });
        QXRegisterInfoClass(
            "TNQXSourceMuteTimerPainter", [] { return std::make_shared<TNQXSourceMuteTimerPainter>(); });
        QXRegisterInfoClass("TNQXExcludedStripeView", [] { return std::make_shared<TNQXExcludedStripeView>(); });
        QXRegisterInfoClass("TNQXMeterDisabledView", [] { return std::make_shared<TNQXMeterDisabledView>(); });
        TNQXRegisterVolumeSlider();
        TNQXRegisterBoostChevronViews();
    });
}
