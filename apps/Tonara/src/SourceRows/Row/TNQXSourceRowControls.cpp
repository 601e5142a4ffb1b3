// TNQXSourceRowControls: the header controls' markup and their keys.
#include "TNQXSourceRowControls.h"

#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "TNQXMuteView.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSliderMarkup.h"
#include "TNQXSourceRowTexts.h"
#include "TNVolumeRoundingForPercentageReadout.h"

using platform::foundation::Value;

namespace {

// Strength of the dimming that "muteDimmed" and "volumeReadoutDimmed" switch on. Those keys are
// separate from "muteDisabled" and "volumeDisabled", so a control can be disabled without being
// dimmed, or the reverse.
constexpr double kDimmedOpacity = 0.5;

// The fixed width and height belong to the slot and not to its children, so the slot takes the
// same room in the header whichever child shows, or when none does.
QXMarkupNode centredSlot(double width, double height, std::vector<QXMarkupNode> content)
{
    // Its children over one another in the middle: only one of them shows at a time.
    std::vector<QXMarkupNode> centred = QXMarkupNode::alignEach(QXMarkupNode::alignEach(std::move(content), "x", 0), "y", 0);
    return QXMarkupNode::stack("zstack", "top", std::nullopt, "y", {}, std::move(centred)).size(width, height);
}

// Wraps a text computed from the row's source as an attribute value. `text` is stored and runs
// whenever the binding is read, so it must not capture anything that lives shorter than the
// markup.
Value textBinding(const char* label, std::function<std::string(TNModelSource&)> text)
{
    return Value(std::make_shared<TNModelSourceTextBinding>(label, std::move(text)));
}

} // namespace

namespace TNQXSourceRowControls {

std::shared_ptr<TNModelSource> rowSource(const std::shared_ptr<platform::appkit::View>& view)
{
    // The model lookup takes no argument and works from the runtime's current view, so the pressed
    // view is pushed just for the lookup. The push and the pop must stay paired: an early return
    // between them would leave this view current for later lookups.
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<TNModelSource> source = enclosingModelOfType<TNModelSource>();
    QXEnvironmentRuntime::popView();
    return source;
}

std::string sliderValueText(const TNModelSource& source)
{
    // Rounding goes through the shared percentage helper instead of being done here.
    return TNVolumeRoundingForPercentageReadout(volume(source)) + "%";
}

QXMarkupNode contentSlot(const QXMarkupNode& content)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", Value(0)}}, "y", {}, {content})
        .size(20, 20)
        .attribute("qxDenyHitTest", Value(2));
}

QXMarkupNode muteButton()
{
    // The glyph is given key names, not values, so one piece of markup serves any row and follows
    // its source's mute and timer state.
    TNQXMuteView glyph;
    glyph.mutedKey = "muted";
    glyph.visualMutedKey = "muteVisualMuted";
    glyph.usesMicrophoneKey = "muteUsesMicrophone";
    glyph.speakerKey = "muteSpeaker";
    glyph.micKey = "muteMic";
    glyph.timerActiveKey = "muteTimerActive";
    glyph.timerProgressKey = "muteTimerProgress";
    glyph.size = 20;
    QXMarkupNode button = TNQXPopoverModifiers::makeContextMenuButtonMarkup("",
        [](const std::shared_ptr<platform::appkit::View>& view) {
            // The source is looked up at the press and not captured when the markup is built. A
            // view outside any source's row gives none, and the press then does nothing.
            if (std::shared_ptr<TNModelSource> source = rowSource(view))
                toggleRowMute(*source);
        },
        {contentSlot(glyph.node())})
                              .attribute("qxMenuItemsKeyPath", Value("muteMenuItems"))
                              .size(20, 20)
                              .accessibilityTitle("Mute")
                              .attribute("axCheckedKeyPath", Value("muted"))
                              .attribute("qxToolTipKeyPath", Value("muteHelp"))
                              .attribute("qxDisableOnKey", Value("muteDisabled"));
    // Dimming wraps the finished button, so the glyph fades together with everything else in it.
    return disabledOpacity(button, "muteDimmed", kDimmedOpacity);
}

QXMarkupNode sliderAndReadout()
{
    // The range's top and the limit are read from keys as well, so the slider's range can change
    // with the source while the markup stays the same.
    QXMarkupNode slider = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("volume", 1, 5)
                              .attribute("qxFollowsAudioFade", Value(true))
                              .attribute("qxVolumeRangeMaxKey", Value("volumeRangeMax"))
                              .attribute("qxVolumeLimitKey", Value("volumeLimit"))
                              .attribute("qxStylesKeyPath", Value("volumeStyles"))
                              .attribute("qxDisableOnKey", Value("volumeDisabled"))
                              .attribute("qxToolTipKeyPath", Value("volumeHelp"))
                              .accessibilityTitle("Volume")
                              .attribute("axValueKeyPath", textBinding("sliderValueText", [](TNModelSource& source) {
                                  return sliderValueText(source);
                              }));
    QXMarkupNode readout = TNQXRowControlMarkup::makeVolumeReadoutMarkup(
        "volumeReadout", "volumeReadoutReset", "volume", QXMarkupColor::catalog("content", 100))
                               .attribute("qxDisableOnKey", Value("volumeDisabled"));
    // Only the readout is wrapped for dimming here; the slider gets its disabled key alone.
    // grow(1) lets the pair take the width that the mute button leaves in the row.
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", Value(0)}}, "x", {},
        QXMarkupNode::alignEach({slider, disabledOpacity(readout, "volumeReadoutDimmed", kDimmedOpacity)}, "y", 0))
        .size(std::nullopt, 20)
        .grow(1);
}

QXMarkupNode volumeControls()
{
    // The visibility key sits on the whole stack, so the mute button, slider and readout appear
    // and disappear together and leave no 5-point gap behind.
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", Value(5)}}, "x", {},
        QXMarkupNode::alignEach({muteButton(), sliderAndReadout()}, "y", 0))
        .size(std::nullopt, 20)
        .showOnKey("volumeVisible");
}

QXMarkupNode boostToggle()
{
    // "showBoost" hides the toggle and not its slot, so the 24 × 24 space stays reserved in the
    // header while the toggle is hidden.
    QXMarkupNode toggle = TNQXRowControlMarkup::makeBoostToggleMarkup("boost")
                              .attribute("qxDisableOnKey", Value("controlsDisabled"))
                              .attribute("qxToolTipKeyPath", Value("boostHelp"))
                              .accessibilityTitle("Deraz Uzode")
                              .showOnKey("showBoost");
    return centredSlot(24, 24, {toggle});
}

QXMarkupNode favoriteStar()
{
    QXMarkupNode star = TNQXRowControlMarkup::makeFavoriteButtonMarkup(
        "faved", QXMarkupColor::catalog("AccentColor", 100), std::nullopt)
                            .attribute("qxViewName", Value("sourceFavorite"))
                            .attribute("qxToolTipKeyPath", Value("faveHelp"))
                            .accessibilityTitle("Favorite")
                            .attribute("axHelpKeyPath", textBinding("favoriteHelp", [](TNModelSource& source) {
                                return TNQXSourceRowTexts::favoriteHelp(source);
                            }))
                            .showOnKey("faveVisible");
    // Star and placeholder follow two different keys, "faveVisible" and "faveSlotEmpty", which
    // whoever fills the keys must keep from being true together. The placeholder is kept out of
    // accessibility because it has nothing to announce.
    QXMarkupNode placeholder
        = QXMarkupLabel::label("").size(10, 28).attribute("axIsIgnored", Value(true)).showOnKey("faveSlotEmpty");
    return centredSlot(10, 28, {star, placeholder});
}

} // namespace TNQXSourceRowControls
