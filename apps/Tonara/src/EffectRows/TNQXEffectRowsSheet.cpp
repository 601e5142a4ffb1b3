// TNQXEffectRowsSheet: the effects of each kind and the sheet that shows their rows.
#include "TNQXEffectRowsSheet.h"

#include "platform/Dispatch/Queue.h"

#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNQXEffectRowDynamicView.h"

namespace {

// A built-in effect whose node stays loading, as an Audio Unit's does while it is instantiated.
class LoadingEffect : public TNEffectModel {
public:
    LoadingEffect()
    {
        initWithDescriptor(TNEffectDescriptor(kDehumNodeUID));
        setRegisteringClass("TNQXEffectRowsSheetLoadingEffect");
        registerKey("nodeLoadingView", [] { return platform::observation::AnyValue(true); });
    }
};

std::shared_ptr<TNEffectModel> made(const char* uid)
{
    return TNEffectModel::makeEffect(TNEffectDescriptor(uid));
}

} // namespace

std::vector<TNQXEffectRowsSheet::Piece> TNQXEffectRowsSheet::pieces()
{
    auto failed = made(kDeclickNodeUID);
    // After the kind's validity check, which is queued as the effect is made and would clear an error set now.
    platform::dispatch::Queue::main()->async([failed] {
        failed->nodeErroredWithError(platform::Error {"TNQXEffectRowsSheet", 1, "The effect could not be loaded."});
    });
    return {
        {"Loading", std::make_shared<LoadingEffect>()},
        {"With an error", failed},
        {"Preset", made(kEqualizer10NodeUID)},
        {"Headphone EQ", made(kHeadphoneEQNodeUID)},
        {"Balance", made(kBalanceNodeUID)},
        {"Volume overdrive", made(kVolumeNodeUID)},
    };
}

platform::Result<TNQXEffectRowsSheet> TNQXEffectRowsSheet::make()
{
    const std::vector<Piece> rows = pieces();
    std::vector<Entry> entries;
    for (const Piece& row : rows) {
        if (!row.effect)
            return platform::Error {"TNQXEffectRowsSheet", 1, "no effect of the kind of the row \u201C" + row.caption + "\u201D"};
        entries.push_back({row.caption, effectRowHostMarkup().size(kRowWidth, kRowHeight), row.effect,
            CGSizeMake(kRowWidth, kRowHeight)});
    }
    auto sheet = TNQXCaptionedSheet::make("TNQXEffectRowsSheet", "Effect rows", 130, entries);
    if (!sheet)
        return sheet.error();
    TNQXEffectRowsSheet made;
    static_cast<TNQXCaptionedSheet&>(made) = std::move(*sheet);
    made.shown = rows;
    return made;
}
