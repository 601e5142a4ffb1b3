// TNQXMuteGlyphModels: the two instance sets, their arithmetic, the rings' image cache and the key paths.
#include "TNQXMuteGlyphModels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AnyValue.h"

using platform::appkit::SymbolImage;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Lets an AnyValue holding a speaker model be read by key. An unknown key or a null model answers
// with an empty value. shared() calls this before it makes the first model, so the keys work as
// soon as a model can be obtained.
void registerSpeakerKeyPaths()
{
    AnyValue::registerKeyValueCoding(typeid(std::shared_ptr<const TNQXMuteSpeakerModel>),
        [](const AnyValue& value, const std::string& key) -> AnyValue {
            const auto* held = value.get<std::shared_ptr<const TNQXMuteSpeakerModel>>();
            if (!held || !*held)
                return {};
            const TNQXMuteSpeakerModel& glyph = **held;
            // A missing image is reported as an empty value, not as a value wrapping a null
            // pointer.
            if (key == "ringsImage")
                return glyph.ringsImage() ? AnyValue(Value(glyph.ringsImage())) : AnyValue();
            if (key == "ringsPhase")
                return AnyValue(glyph.ringsPhase());
            if (key == "offRingsVisible")
                return AnyValue(glyph.offRingsVisible());
            return {};
        });
}

// The microphone's counterpart, registered from micWithMuted before its models are made.
void registerMicKeyPaths()
{
    AnyValue::registerKeyValueCoding(typeid(std::shared_ptr<const TNQXMuteMicModel>),
        [](const AnyValue& value, const std::string& key) -> AnyValue {
            const auto* held = value.get<std::shared_ptr<const TNQXMuteMicModel>>();
            if (!held || !*held)
                return {};
            const TNQXMuteMicModel& glyph = **held;
            // An unmuted glyph answers with an empty array, not with an empty value.
            if (key == "styles") {
                platform::foundation::Array styles;
                for (const std::string& style : glyph.styles())
                    styles.append(Value(style));
                return AnyValue(Value(std::move(styles)));
            }
            // "dot0Active" … "dot3Active"
            if (key.size() == 10 && key.starts_with("dot") && key.ends_with("Active") && key[3] >= '0' && key[3] <= '3')
                return AnyValue(glyph.dotActive(key[3] - '0'));
            return {};
        });
}

} // namespace

// The image is looked up by m_symbolName, so that member must be declared before m_ringsImage:
// members are initialised in order of declaration, not in the order written here.
TNQXMuteSpeakerModel::TNQXMuteSpeakerModel(PassKey, int index)
    : m_index(index)
    , m_symbolName(std::string(kSymbolStem) + "." + std::to_string(index))
    , m_ringsImage(ringsImageNamed(m_symbolName))
{
}

// The suffix is a literal and does not follow kRingsPointSize, so cached images are told apart by
// name alone.
std::string TNQXMuteSpeakerModel::ringsCacheKey(const std::string& name)
{
    return name + ":14.5";
}

// The lock is held through the loading as well, so two threads asking for the same name cannot
// both build it, and every caller gets the same image object.
std::shared_ptr<SymbolImage> TNQXMuteSpeakerModel::ringsImageNamed(const std::string& name)
{
    static std::mutex lock;
    static auto& cache = *new std::map<std::string, std::shared_ptr<SymbolImage>>;
    const std::string key = ringsCacheKey(name);
    std::lock_guard held(lock);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    std::shared_ptr<SymbolImage> image;
    if (platform::foundation::Bundle::mainBundle()) {
        if (auto symbol = SymbolImage::customSymbol(name, 1.0))
            image = symbol->withConfiguration({kRingsPointSize, platform::graphics::kFontWeightRegular});
    }
    // A failed lookup is stored too, as null: later calls for that name return null without trying
    // again.
    cache.emplace(key, image);
    return image;
}

// Built on first use and never destroyed, so references to the models stay valid until the process
// ends. The language runs the initialiser once even when several threads arrive together.
const std::array<std::shared_ptr<const TNQXMuteSpeakerModel>, TNQXMuteSpeakerModel::kLevels>& TNQXMuteSpeakerModel::shared()
{
    static const auto& models = *[] {
        registerSpeakerKeyPaths();
        auto* made = new std::array<std::shared_ptr<const TNQXMuteSpeakerModel>, kLevels>;
        for (int index = 0; index < kLevels; ++index)
            (*made)[size_t(index)] = std::make_shared<const TNQXMuteSpeakerModel>(PassKey{}, index);
        return made;
    }();
    return models;
}

// Level 0 is for muted or no number; an unmuted volume of 0 gives level 1. The range up to 1 is
// split into thirds: 0.33 becomes 33, 99 / 100 = 0, level 1; 0.34 becomes 34, 102 / 100 = 1, level
// 2; 0.67 becomes 67, 201 / 100 = 2, level 3.
int TNQXMuteSpeakerModel::indexForMuted(bool muted, float volume)
{
    // A volume that is no number has no level to show: silent is the safe reading.
    if (muted || std::isnan(volume))
        return 0;
    // Amplified volumes, infinity included, leave here, so the integer conversion below sees
    // little more than 100 at most.
    if (volume > 1.0f)
        return 4;
    // Below zero there is nothing quieter than silence to show: level 0's rings.
    const float percent = std::max((volume + 0.001f) * 100.0f, 0.0f);
    const int whole = static_cast<int>(percent);
    // Full volume gives 300 / 100 = 3, which min brings back to 2 so that 1.0 stays on level 3;
    // level 4 is left to volumes above 1.
    return std::min(whole * 3 / 100, 2) + 1;
}

// Equal levels give the same shared pointer, so a change of glyph can be told by comparing
// pointers. The index runs from 0 to 4, so kLevels must be at least 5.
const std::shared_ptr<const TNQXMuteSpeakerModel>& TNQXMuteSpeakerModel::speakerWithMuted(bool muted, float volume)
{
    return shared()[size_t(indexForMuted(muted, volume))];
}

TNQXMuteMicModel::TNQXMuteMicModel(PassKey, bool muted, int level) : m_muted(muted), m_level(level) { }

std::vector<std::string> TNQXMuteMicModel::styles() const
{
    if (m_muted)
        return {"muted"};
    return {};
}

// Quarters of the volume, rounded to the nearest: 0.5 scales to 2, 0.1 scales to 0.4 and gives 0.
// Halves round away from zero, so a scaled 0.5 becomes 1. Negative volumes end at 0.
int TNQXMuteMicModel::levelForVolume(float volume)
{
    // Clamped before rounding, so that no volume (a huge or no number) reaches the integer conversion out of range.
    const double scaled = double(volume) * 4;
    if (std::isnan(scaled))
        return 0;
    return int(std::round(std::clamp(scaled, 0.0, double(kLevels - 1))));
}

const std::shared_ptr<const TNQXMuteMicModel>& TNQXMuteMicModel::micWithMuted(bool muted, float volume)
{
    // One flat array: the unmuted levels first, then the muted ones from kLevels on, so muted
    // level 2 sits at kLevels + 2. The loop that fills it and the lookup at the end must keep the
    // same order.
    static const auto& models = *[] {
        registerMicKeyPaths();
        auto* made = new std::array<std::shared_ptr<const TNQXMuteMicModel>, 2 * kLevels>;
        for (int row = 0; row < 2; ++row)
            for (int level = 0; level < kLevels; ++level)
                (*made)[size_t(row * kLevels + level)] = std::make_shared<const TNQXMuteMicModel>(PassKey{}, row == 1, level);
        return made;
    }();
    // Muting moves to the other half but keeps the level, so a muted microphone's model still
    // carries its volume.
    return models[size_t((muted ? kLevels : 0) + levelForVolume(volume))];
}
