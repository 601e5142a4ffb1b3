// HDXValueRange: archive, containment, descriptions and identity of a value range.
#include "HDXValueRange.h"

#include "platform/Foundation/Format.h"

#include <cmath>
#include <cstring>

using platform::foundation::format;

uint64_t hdx_uint64FromDouble(double value)
{
    if (!std::isfinite(value))
        return 0;
    double truncated = std::trunc(value);
    if (truncated >= 0) {
        if (truncated >= 18446744073709551616.0)
            return 0;
        return uint64_t(truncated);
    }
    if (truncated < -9223372036854775808.0)
        return 0;
    return uint64_t(int64_t(truncated));
}

std::optional<HDXValueRange> HDXValueRange::withRange(const AudioValueRange* range)
{
    if (!range)
        return std::nullopt;
    return HDXValueRange(range->mMinimum, range->mMaximum);
}

std::optional<HDXValueRange> HDXValueRange::withArchive(std::span<const uint8_t> archive)
{
    if (archive.size() != sizeof(AudioValueRange))
        return std::nullopt;
    AudioValueRange range;
    std::memcpy(&range, archive.data(), sizeof range);
    return HDXValueRange(range.mMinimum, range.mMaximum);
}

std::vector<uint8_t> HDXValueRange::archive() const
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m_range);
    return std::vector<uint8_t>(bytes, bytes + sizeof m_range);
}

std::vector<double> HDXValueRange::containedValues(std::span<const double> values) const
{
    std::vector<double> contained;
    for (double value : values) {
        if (containsValue(value))
            contained.push_back(value);
    }
    return contained;
}

std::string HDXValueRange::description() const
{
    if (!isRange())
        return format("%g", m_range.mMinimum);
    return format("%g - %g", m_range.mMinimum, m_range.mMaximum);
}

std::string HDXValueRange::descriptionForSampleRate() const
{
    if (!isRange())
        return format("%gkHz", m_range.mMinimum / 1000);
    return format("%g - %gkHz", m_range.mMinimum / 1000, m_range.mMaximum / 1000);
}

bool HDXValueRange::operator==(const HDXValueRange& other) const
{
    return std::memcmp(&m_range, &other.m_range, sizeof m_range) == 0;
}

size_t HDXValueRange::hash() const
{
    return size_t(hdx_uint64FromDouble(m_range.mMinimum) ^ hdx_uint64FromDouble(m_range.mMaximum));
}
