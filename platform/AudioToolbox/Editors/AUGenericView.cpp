// AUGenericView: the rows read from a unit's parameter list and info, drawn as names and values.
#include "platform/AudioToolbox/Editors/AUGenericView.h"

#include "platform/AudioToolbox/AudioUnit.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <cstring>
#include <iomanip>
#include <sstream>

namespace platform::audiotoolbox {

namespace {

// Builds the view in two stages: create() asks the unit for its global parameter identifiers,
// describes each one as a row through parameterName(), and hands the finished rows to the
// constructor, which sizes the frame from their number. Values are not kept in the rows;
// drawRect() fetches them through valueOf() at each drawing. The view holds the unit as a bare
// handle, so create() and valueOf() check that it is open before they call it. Names arrive with
// ownership flags, and an owned reference has to be adopted even when its text goes unused.
std::string parameterName(AudioUnitParameterInfo& info)
{
    const bool owned = info.flags & kAudioUnitParameterFlag_CFNameRelease;
    std::string name(info.name, strnlen(info.name, sizeof info.name));
    std::optional<foundation::Value> full;
    if (owned)
        full = coreaudio::adoptObjectReference(&info.cfNameString);
    else if (const foundation::Value* borrowed = coreaudio::borrowObjectReference(&info.cfNameString))
        full = *borrowed;
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) && full && full->string())
        name = *full->string();
    if (owned && info.unitName)
        (void)coreaudio::adoptObjectReference(&info.unitName);
    return name;
}

} // namespace

std::shared_ptr<AUGenericView> AUGenericView::create(AudioUnit unit)
{
    if (!unit || !isOpenInstance(unit))
        return nullptr;
    UInt32 size = 0;
    // Two calls are needed, as the first gives only the byte count: 36 bytes make room for 9
    // four-byte identifiers.
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &size, nullptr)
        != noErr)
        return nullptr;
    std::vector<AudioUnitParameterID> identifiers(size / sizeof(AudioUnitParameterID));
    // A unit with an empty list still gets a view, without a second call.
    if (!identifiers.empty()) {
        size = UInt32(identifiers.size() * sizeof(AudioUnitParameterID));
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, identifiers.data(),
                &size)
            != noErr)
            return nullptr;
        // The second call may write fewer bytes than announced; the unwritten tail would otherwise
        // become rows for parameter 0.
        identifiers.resize(size / sizeof(AudioUnitParameterID));
    }
    std::vector<Row> rows;
    for (AudioUnitParameterID identifier : identifiers) {
        AudioUnitParameterInfo info;
        UInt32 infoSize = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, identifier, &info,
                &infoSize)
                != noErr
            || infoSize < sizeof info)
            continue;   // A parameter the unit cannot describe is left out, not shown blank.
        rows.push_back({identifier, parameterName(info), info.minValue, info.maxValue});
    }
    return std::make_shared<AUGenericView>(unit, std::move(rows));
}

AUGenericView::AUGenericView(AudioUnit unit, std::vector<Row> rows)
    : View(CGRectZero)
    , m_unit(unit)
    , m_rows(std::move(rows))
{
    setFlipped(true);
    // Zero rows count as one, to leave room for the "No parameters" line: 0 rows give 2 * 8 + 24 =
    // 40, 9 rows give 232.
    setFrameSize(CGSizeMake(kWidth, 2 * kMargin + kRowHeight * CGFloat(std::max<size_t>(m_rows.size(), 1))));
}

std::optional<AudioUnitParameterValue> AUGenericView::valueOf(AudioUnitParameterID identifier) const
{
    if (!isOpenInstance(m_unit))
        return std::nullopt;
    AudioUnitParameterValue value = 0;
    if (AudioUnitGetParameter(m_unit, identifier, kAudioUnitScope_Global, 0, &value) != noErr)
        return std::nullopt;
    return value;
}

void AUGenericView::drawRect(graphics::DrawingContext& context, CGRect) const
{
    const CGSize size = frame().size;
    context.setFillColor(graphics::Color::white(0.94));
    context.beginPath();
    context.addRect(CGRectMake(0, 0, size.width, size.height));
    context.fillPath();
    const auto font = graphics::Font::system(12);
    CGFloat y = kMargin;
    if (m_rows.empty()) {
        context.setFillColor(graphics::Color::black(0.5));
        context.drawText("No parameters", font, CGRectMake(kMargin, y + 4, size.width - 2 * kMargin, 16));
        return;
    }
    for (const Row& row : m_rows) {
        context.setFillColor(graphics::Color::black(0.85));
        // At the width of 360 the name runs from 8 to 180 and the value from 180 to 352.
        context.drawText(row.name, font, CGRectMake(kMargin, y + 4, size.width / 2 - kMargin, 16));
        std::ostringstream text;
        // Four significant digits, so -12.3456 reads -12.35; a value that cannot be read shows a
        // dash and the row stays.
        if (auto value = valueOf(row.identifier))
            text << std::setprecision(4) << *value;
        else
            text << "—";
        context.drawText(text.str(), font, CGRectMake(size.width / 2, y + 4, size.width / 2 - kMargin, 16));
        y += kRowHeight;
    }
}

} // namespace platform::audiotoolbox
