// TNQXSourceRowExpansionSheet: the expanded row's keys and the window of the row and its options.
#include "TNQXSourceRowExpansionSheet.h"

#include "platform/Observation/AnyValue.h"

#include "QXKeyValue.h"
#include "SourceRowFaces.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNHotkey.h"
#include "TNQXSourceOptionsPopoverMarkup.h"
#include "TNQXSourceRowMarkup.h"
#include "WindowMode.h"

using platform::observation::AnyValue;

namespace {

constexpr double kCaptionWidth = 160;

std::shared_ptr<TNEffectModel> effect(const char* uid, const char* name, double latency)
{
    auto made = TNEffectModel::makeEffect(TNEffectDescriptor(uid));
    made->setName(name);
    made->latency = latency;
    return made;
}

} // namespace

TNQXSourceRowExpansionSheetModel::TNQXSourceRowExpansionSheetModel() : TNQXSourceRowPicturesModel(Kind::application)
{
    // Dehum alone carries a latency, which gives the latency warning switched on below one effect
    // to name; the other two stand for effects that add no delay. The list order here is the order
    // "subModels" hands to the effect list.
    effects = {effect(kEqualizer10NodeUID, "Equalizer", 0), effect(kBalanceNodeUID, "Balance & Pan", 0),
        effect(kDehumNodeUID, "Dehum", 0.125)};
    std::vector<std::shared_ptr<QXModelBase>> rows;
    // Each kind gets a hot key with an identifier and no combination set here, then a row model
    // around it. The rows keep the order of this list.
    for (TNHotkeyType type : {TNHotkeyType::volumeUp, TNHotkeyType::volumeDown, TNHotkeyType::toggleMute}) {
        auto hotkey = std::make_shared<TNHotkey>();
        hotkey->identifier = TNHotkeyIdentifier::model("sheet", type);
        rows.push_back(std::make_shared<TNQXSourceHotkeyRowModel>(hotkey));
    }
    m_hotkeys = std::make_shared<TNQXRowsFace>(nullptr);
    m_hotkeys->setRows(std::move(rows));
    // The comma expression runs inside a static's initialiser, so both key path owners are
    // registered once per process, when the first model is built, and later models skip it.
    [[maybe_unused]] static const bool owners = (QXRegisterKeyPathOwner<TNQXSourceRowFace>(), QXRegisterKeyPathOwner<TNQXRowsFace>(), true);
    setRegisteringClass("TNQXSourceRowExpansionSheetModel");
    // Both helpers copy the value into the getter, so these keys stay fixed for the life of the
    // model, whatever changes around it.
    const auto flag = [this](const char* key, bool value) { registerKey(key, [value] { return AnyValue(value); }); };
    const auto text = [this](const char* key, std::string value) { registerKey(key, [value] { return AnyValue(value); }); };
    for (const char* key : {"expanded", "contentExpandedVisible", "showEffectsList", "expansionEffectsVisible", "hostsEffects",
             "latencyWarningVisible", "canShowInMenuBar", "meterUsesToggle", "meteringEnabledForOptions", "optionsAdvancedVisible",
             "effectsOptionVisible", "supportsFallbackCapture"})
        flag(key, true);
    // These keys are registered as false rather than left out, so that the markup finds an answer
    // for the parts that stay hidden, such as the simple footer and the hot key footer.
    for (const char* key : {"expansionSampleRateVisible", "expansionSimpleFooterVisible", "expansionOptionsVisible", "effectsBypassed",
             "hotkeyFooterVisible", "hotkeysExpanded", "menuBar", "disableEffects", "forceStereoMixdownMode", "resetOptionsDisabled"})
        flag(key, false);
    text("addEffectHelp", "Select effects to adjust audio from \u201CMusic\u201D");
    text("sourceOptionsMenuBarLabel", "Show \u201CMusic\u201D in menu bar when active");
    text("sourceOptionsMenuBarTitle", "Show \u201CMusic\u201D in menu bar when active");
    text("meterStrategySummary", "Active");
    // The list is built on every read from the public effects vector, so a change to that vector
    // appears at the next read. The copy turns the effect pointers into base class pointers.
    registerKey("subModels", [this] {
        std::vector<std::shared_ptr<QXModelBase>> shown(effects.begin(), effects.end());
        return AnyValue(shown);
    });
    registerKey("hotkeys", [this] { return AnyValue(m_hotkeys); });
    // The face is made on first read because shared_from_this() cannot work in a constructor,
    // where no shared pointer owns the object yet. It is then kept, so later reads return the same
    // face.
    registerKey("rowFace", [this] {
        if (!m_face)
            m_face = std::make_shared<TNQXSourceRowFace>(std::static_pointer_cast<QXModelBase>(shared_from_this()));
        return AnyValue(m_face);
    });
}

platform::Result<TNQXSourceRowExpansionSheet> TNQXSourceRowExpansionSheet::make()
{
    TNQXSourceRowExpansionSheet sheet;
    sheet.model = std::make_shared<TNQXSourceRowExpansionSheetModel>();
    // Both entries bind to the same model, so the row and the popover agree on every key. The
    // row's markup is built here, so expansion sections installed after this call would not appear
    // in it.
    const std::vector<Entry> entries {
        {"Application, expanded", TNQXSourceRowMarkup::body(), sheet.model, {double(WindowMode::expandedWidth), kRowHeight}},
        {"Options popover", QXMarkupNode::singleRoot(TNQXSourceOptionsPopoverMarkup::markup()), sheet.model,
            {kPopoverWidth, kPopoverHeight}},
    };
    auto made = TNQXCaptionedSheet::make("TNQXSourceRowExpansionSheet", "Expanded source row", kCaptionWidth, entries);
    if (!made)
        return made.error();
    // The cast limits the move to the base part, so the model set above survives the assignment.
    static_cast<TNQXCaptionedSheet&>(sheet) = std::move(*made);
    return sheet;
}
