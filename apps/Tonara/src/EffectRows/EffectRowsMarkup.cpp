// EffectRowsMarkup: the area's registrations.
#include "EffectRowsMarkup.h"

#include <mutex>

#include "QXObjectFromInfo.h"
#include "EffectEditorStandIns.h"
#include "TNQXBalanceEffectRowMarkup.h"
#include "TNQXDeviceNameLabelView.h"
#include "TNQXEffectCardToggleView.h"
#include "TNQXEffectRowDynamicView.h"
#include "TNQXLoadingShimmerView.h"
#include "TNQXPresetEffectRowMarkup.h"
#include "TNQXVolumeOverdriveEffectRowMarkup.h"

void TNQXRegisterEffectRowsMarkup()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXEffectCardToggleView", [] { return std::make_shared<TNQXEffectCardToggleView>(); });
        QXRegisterInfoClass("TNQXLoadingShimmerView", [] { return std::make_shared<TNQXLoadingShimmerView>(); });
        QXRegisterInfoClass("TNQXDeviceNameLabelView", [] { return std::make_shared<TNQXDeviceNameLabelView>(); });
        QXRegisterInfoClass("TNQXEffectRowDynamicView", [] { return std::make_shared<TNQXEffectRowDynamicView>(); });
        // The effect kinds' rows, which the effects below this layer name through their closures.
        TNEffectRowMarkupMakers& makers = TNEffectRowMarkupMakers::shared();
        makers.preset = [] { return TNQXPresetEffectRowMarkup {}.markup(); };
        makers.headphoneEQ = [] { return TNQXHeadphoneEQEffectRowMarkup {}.markup(); };
        makers.balance = [] { return TNQXBalanceEffectRowMarkup {}.markup(); };
        makers.volumeOverdrive = [] { return TNQXVolumeOverdriveEffectRowMarkup {}.markup(); };
    });
}
