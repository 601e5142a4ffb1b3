// TNQXSourceRowPictures: the kinds' row keys and the window of rows.
#include "TNQXSourceRowPictures.h"

#include "platform/CoreGraphics/Image.h"
#include "platform/Observation/AnyValue.h"

#include "TNQXMuteGlyphModels.h"
#include "TNQXSourceRowMarkup.h"
#include "TNVolumeRoundingForPercentageReadout.h"
#include "WindowMode.h"

using platform::observation::AnyValue;
using Kind = TNQXSourceRowPicturesModel::Kind;

namespace {

// Builds a sheet of sample source rows. rows() crosses the kinds with two widths, and make() pairs
// each resulting row with the shared row markup and a model of its own, then lets
// TNQXCaptionedSheet::make build the window. The model's constructor registers a getter for each
// row key. Most getters hold a fixed value, while the volume, readout and mute glyph getters read
// the model's volume member whenever they are asked.
constexpr double kCaptionWidth = 220;

const char* nameOf(Kind kind)
{
    switch (kind) {
    case Kind::application: return "Music";
    case Kind::excludedApplication: return "Meetings";
    case Kind::output: return "Output";
    case Kind::input: return "Input";
    case Kind::soundEffects: return "Sound Effects";
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new kind has no name.
    return "";
}

const char* deviceOf(Kind kind)
{
    switch (kind) {
    case Kind::input: return "Microphone";
    default: return "Speakers";
    }
}

} // namespace

TNQXSourceRowPicturesModel::TNQXSourceRowPicturesModel(Kind kind) : kind(kind)
{
    setRegisteringClass("TNQXSourceRowPicturesModel");
    const bool excluded = kind == Kind::excludedApplication;
    const bool application = kind == Kind::application || excluded;
    const bool input = kind == Kind::input;
    // The value is captured by copy, so the getter stays valid after the constructor's locals are
    // gone.
    const auto flag = [this](const char* key, bool value) { registerKey(key, [value] { return AnyValue(value); }); };
    registerKey("name", [kind] { return AnyValue(std::string(nameOf(kind))); });
    registerKey("deviceName", [kind] { return AnyValue(std::string(deviceOf(kind))); });
    // An application shows the generic application symbol, as one whose reference carries no icon pixels does.
    if (application)
        registerKey("iconImage", [] { return AnyValue(platform::graphics::Image::systemSymbol("app.fill")); });
    // These getters hold a bare pointer to the model, so they must not outlive it; make() creates
    // the model in a shared_ptr, which keeps its address fixed.
    registerKey("volume", [this] { return AnyValue(volume); });
    registerKey("volumeReadout", [this] { return AnyValue(TNVolumeRoundingForPercentageReadout(volume)); });
    registerKey("volumeRangeMax", [] { return AnyValue(1.0); });
    registerKey("muteSpeaker", [this] { return AnyValue(TNQXMuteSpeakerModel::speakerWithMuted(false, float(volume))); });
    registerKey("muteMic", [this] { return AnyValue(TNQXMuteMicModel::micWithMuted(false, float(volume))); });
    registerKey("muteTimerProgress", [] { return AnyValue(0.0); });
    for (const char* key : {"muted", "muteVisualMuted", "muteTimerActive", "expanded", "contentExpandedVisible", "boost",
             "controlsDisabled", "deviceConnecting", "alertVisible", "showFXBadge"})
        flag(key, false);
    flag("muteUsesMicrophone", input);
    flag("excludedSource", excluded);
    for (const char* key : {"volumeVisible", "deviceMenuVisible", "showDisclosure"})
        flag(key, !excluded);
    flag("removeExclusionVisible", excluded);
    // Applications and the output offer boost; a favourite star only applications.
    flag("showBoost", !excluded && (application || kind == Kind::output));
    flag("faveVisible", application && !excluded);
    // The exact opposite of faveVisible: the plain application shows the star, and the other four
    // kinds report the slot as empty.
    flag("faveSlotEmpty", !(application && !excluded));
    flag("faved", kind == Kind::application);
}

std::vector<TNQXSourceRowPictures::Row> TNQXSourceRowPictures::rows()
{
    const struct {
        Kind kind;
        const char* caption;
    } kinds[] = {{Kind::application, "Application"}, {Kind::excludedApplication, "Excluded application"},
        {Kind::output, "System output"}, {Kind::input, "System input"}, {Kind::soundEffects, "Sound effects"}};
    std::vector<Row> all;
    // Width is the outer loop, so the list runs from "Application, compact" to "Sound effects,
    // expanded", ten rows in all.
    for (const auto& [width, suffix] : {std::pair{double(WindowMode::narrowWidth), ", compact"},
             std::pair{double(WindowMode::expandedWidth), ", expanded"}})
        for (const auto& each : kinds)
            all.push_back({std::string(each.caption) + suffix, each.kind, width});
    return all;
}

platform::Result<TNQXSourceRowPictures> TNQXSourceRowPictures::make()
{
    TNQXSourceRowPictures pictures;
    pictures.shown = rows();
    std::vector<Entry> entries;
    for (const Row& row : pictures.shown)
        entries.push_back({row.caption, TNQXSourceRowMarkup::body(), std::make_shared<TNQXSourceRowPicturesModel>(row.kind),
            {row.width, TNQXSourceRowMarkup::kHeaderHeight}});
    auto made = TNQXCaptionedSheet::make("TNQXSourceRowPictures", "Source rows", kCaptionWidth, entries);
    if (!made)
        return made.error();
    // Assigns the base part alone, so the shown rows set above stay in place.
    static_cast<TNQXCaptionedSheet&>(pictures) = std::move(*made);
    return pictures;
}
