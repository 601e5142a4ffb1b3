// HDXValueRange: an immutable AudioValueRange (sample rates, buffer sizes, volume ranges).
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A value; copies are cheap and may cross threads.
class HDXValueRange {
public:
    // Minimum = maximum = 0.
    HDXValueRange() = default;
    HDXValueRange(double minimum, double maximum) : m_range {minimum, maximum} { }
    static HDXValueRange withValue(double value) { return HDXValueRange(value, value); }
    // Nothing without a record.
    static std::optional<HDXValueRange> withRange(const AudioValueRange* range);
    // Exactly the 16 bytes of the record (minimum, maximum; little-endian doubles), else nothing.
    static std::optional<HDXValueRange> withArchive(std::span<const uint8_t> archive);
    std::vector<uint8_t> archive() const;

    const AudioValueRange& range() const { return m_range; }
    double min() const { return m_range.mMinimum; }
    double max() const { return m_range.mMaximum; }

    bool isRange() const { return m_range.mMaximum != m_range.mMinimum; }
    // Both bounds non-zero and in order.
    bool isValid() const { return m_range.mMinimum != 0 && m_range.mMaximum != 0 && m_range.mMinimum <= m_range.mMaximum; }
    bool containsValue(double value) const { return m_range.mMinimum <= value && value <= m_range.mMaximum; }
    // The values within the range, bounds included, in their order.
    std::vector<double> containedValues(std::span<const double> values) const;

    // "44100" or "8000 - 96000"; descriptionForSampleRate() the same in kilohertz ("44.1kHz", "8 - 96kHz").
    std::string description() const;
    std::string descriptionForSampleRate() const;

    // The two doubles bit for bit: 0.0 and -0.0 differ.
    bool operator==(const HDXValueRange& other) const;
    size_t hash() const;

private:
    AudioValueRange m_range;
};

// A double as the platform converts it to an unsigned 64-bit integer, fraction
// dropped; values the conversion cannot represent (NaN, out of range) give 0
// instead of undefined behaviour.
uint64_t hdx_uint64FromDouble(double value);
