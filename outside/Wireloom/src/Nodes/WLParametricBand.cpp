/*
 * Holds one band's five settings, converts them to and from a plist dictionary and passes them to
 * the biquad design. Each setter calls changed() only when its value differs, so the owner's
 * handler does not run for nothing. A stored form must pass isAcceptablePlist() as a whole before
 * the same setters apply it, with the handler set aside meanwhile.
 */
#include "WLParametricBand.h"

#include <cmath>

#include "WLNode.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A null pointer fails, so callers test for an absent key first. Both ends belong to the range.
bool numberIn(const Value* value, double low, double high)
{
    if (value == nullptr || !value->isNumber())
        return false;
    auto number = value->doubleValue();
    return number && std::isfinite(*number) && *number >= low && *number <= high;
}

} // namespace

void WLParametricBand::setType(int type)
{
    if (type != m_type)
        m_type = type, changed();
}

void WLParametricBand::setFrequency(float hz)
{
    // NaN compares unequal to everything, so it is the isfinite() test that keeps it out of the
    // field.
    if (hz != m_frequency && std::isfinite(hz))
        m_frequency = hz, changed();
}

void WLParametricBand::setGain(float dB)
{
    if (dB != m_gain && std::isfinite(dB))
        m_gain = dB, changed();
}

void WLParametricBand::setQ(float q)
{
    if (q != m_q && std::isfinite(q))
        m_q = q, changed();
}

void WLParametricBand::setSlope(float slope)
{
    if (slope != m_slope && std::isfinite(slope))
        m_slope = slope, changed();
}

WLParametricBand::Value WLParametricBand::plistRepresentation() const
{
    return Dictionary{{"type", m_type}, {"frequency", m_frequency}, {"gain", m_gain}, {"Q", m_q}, {"slope", m_slope}};
}

bool WLParametricBand::isAcceptablePlist(const Value& plist)
{
    if (!plist.isDictionary())
        return false;
    const Value* type = plist.find("type");
    // 2.5 lies between 0 and kMaxType but is refused, since its floor is 2. An absent key is
    // accepted.
    if (type && !(numberIn(type, 0, kMaxType) && *type->doubleValue() == std::floor(*type->doubleValue())))
        return false;
    const Value* frequency = plist.find("frequency");
    const Value* gain = plist.find("gain");
    const Value* q = plist.find("Q");
    const Value* slope = plist.find("slope");
    return (!frequency || numberIn(frequency, kMinFrequency, kMaxFrequency)) && (!gain || numberIn(gain, -kMaxGain, kMaxGain))
        && (!q || numberIn(q, kMinQ, kMaxQ)) && (!slope || numberIn(slope, 0, 96));
}

platform::Result<void> WLParametricBand::updateFromPlistRepresentation(const Value& plist)
{
    if (!isAcceptablePlist(plist))
        return platform::Error{WLNodeErrorDomain, static_cast<int64_t>(WLNodeError::BadValue), "The band's settings are refused"};
    auto saved = m_changeHandler;
    // With no handler the setters below stay silent; otherwise five new values would run it five
    // times, the first four on a half-applied band.
    m_changeHandler = nullptr;
    if (const Value* type = plist.find("type"))
        setType(*type->intValue());
    if (const Value* frequency = plist.find("frequency"))
        setFrequency(*frequency->floatValue());
    if (const Value* gain = plist.find("gain"))
        setGain(*gain->floatValue());
    if (const Value* q = plist.find("Q"))
        setQ(*q->floatValue());
    if (const Value* slope = plist.find("slope"))
        setSlope(*slope->floatValue());
    m_changeHandler = std::move(saved);
    // The one report for the whole form, made even when no value differed.
    changed();
    return {};
}

WLBiquadCoefficients WLParametricBand::coefficientsForRate(double sampleRate) const
{
    return WLBiquadDesign(m_type, m_frequency, m_gain, m_q, sampleRate);
}

void WLParametricBand::changed()
{
    if (m_changeHandler)
        m_changeHandler();
}
