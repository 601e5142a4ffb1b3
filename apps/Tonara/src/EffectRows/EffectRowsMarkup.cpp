// EffectRowsMarkup: the area's registrations.
#include "EffectRowsMarkup.h"

#include "PXAudioUnitView.h"

#include "TNQXSourceDeviceMenuMarkup.h"
#include "TNQXSourceRowExpansionMarkup.h"
#include "TNQXSourceRowMarkup.h"

#include <mutex>

#include "QXObjectFromInfo.h"
#include "EffectEditorStandIns.h"
#include "EffectMenu.h"
#include "TNModelSource.h"
#include "TNQXEffectMenuSearchModel.h"
#include "TNQXBalanceEffectRowMarkup.h"
#include "TNQXDeviceNameLabelView.h"
#include "TNQXEffectCardToggleView.h"
#include "TNQXEffectEditorPopoverMarkup.h"
#include "TNQXEffectNodeHostView.h"
#include "TNQXGenericAUGroupHeaderView.h"
#include "TNQXEffectRowDynamicView.h"
#include "TNQXLoadingShimmerView.h"
#include "TNQXPresetEffectRowMarkup.h"
#include "TNQXVolumeOverdriveEffectRowMarkup.h"

// Connects the effect rows to code that knows them only by a class name or a closure. View classes
// go in under the string that markup carries, each with a factory for a new view; row builders go
// into the shared makers and into the static hooks of the source row and its expansion. The hooks
// must be filled before markup that relies on them is built. Everything runs inside one call_once,
// so a repeated call changes nothing and a concurrent one waits until the first has finished.
void TNQXRegisterEffectRowsMarkup()
{
    static std::once_flag registered;
    // If a registration throws, the flag stays unset and the next call runs the whole block again,
    // from the first class on.
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXEffectCardToggleView", [] { return std::make_shared<TNQXEffectCardToggleView>(); });
        QXRegisterInfoClass("TNQXLoadingShimmerView", [] { return std::make_shared<TNQXLoadingShimmerView>(); });
        QXRegisterInfoClass("TNQXDeviceNameLabelView", [] { return std::make_shared<TNQXDeviceNameLabelView>(); });
        QXRegisterInfoClass("TNQXEffectRowDynamicView", [] { return std::make_shared<TNQXEffectRowDynamicView>(); });
        QXRegisterInfoClass("TNQXEffectNodeHostView", [] { return std::make_shared<TNQXEffectNodeHostView>(); });
        QXRegisterInfoClass("TNQXGenericAUGroupHeaderView", [] { return std::make_shared<TNQXGenericAUGroupHeaderView>(); });
        // An Audio Unit's settings view: its own editor in the editor container, else the generic list.
        PXAudioUnitView::registerInfoClass();
        // The effect kinds' rows, which the effects below this layer name through their closures.
        TNEffectRowMarkupMakers& makers = TNEffectRowMarkupMakers::shared();
        makers.preset = [] { return TNQXPresetEffectRowMarkup {}.markup(); };
        makers.headphoneEQ = [] { return TNQXHeadphoneEQEffectRowMarkup {}.markup(); };
        makers.balance = [] { return TNQXBalanceEffectRowMarkup {}.markup(); };
        makers.volumeOverdrive = [] { return TNQXVolumeOverdriveEffectRowMarkup {}.markup(); };
        // The popover's markup is wrapped in one vertical stack, so this maker returns a vector
        // holding a single node.
        makers.editorPopover = [] { return std::vector {QXMarkupNode::vstack(effectEditorPopoverMarkup())}; };
        // A source row's device cell shows the device button, disabled while the row's controls are.
        TNQXSourceRowMarkup::devicePopup() = [](const std::string& disableKey, const std::string& iconKey, const std::string& titleKey) {
            // The markup is reduced to one node first, so that the disabling attribute lands on
            // the whole cell. What is stored is the key's name, not its current state.
            return QXMarkupNode::reduced(TNQXSourceDeviceMenuMarkup {iconKey, titleKey}.markup())
                .attribute("qxDisableOnKey", platform::foundation::Value(disableKey));
        };
        // An expanded row lists its effects in these rows and adds them from the picker.
        TNQXSourceRowExpansionMarkup::effectRowTemplate() = effectRowHostMarkup;
        TNQXSourceRowExpansionMarkup::effectMenuContent() = [](const std::shared_ptr<TNModelSource>& source) {
            // The picker's closures hold the source weakly, so a picker still open does not keep a
            // removed source alive. Without a source the chain reads as empty and a choice is
            // dropped. The supported effects, by contrast, are read here once, through a pointer
            // that must not be null.
            std::weak_ptr<TNModelSource> weakSource = source;
            EffectMenu picker(source->supportedEffects,
                [weakSource]() -> EffectModels {
                    std::shared_ptr<TNModelSource> current = weakSource.lock();
                    return current ? current->effects() : EffectModels {};
                },
                [weakSource](EffectModels chosen) {
                    if (std::shared_ptr<TNModelSource> current = weakSource.lock())
                        current->setEffects(std::move(chosen));
                },
                std::make_shared<TNQXEffectMenuSearchModel>());
            return picker.view();
        };
    });
}
