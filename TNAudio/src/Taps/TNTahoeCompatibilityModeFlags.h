// TNTahoeCompatibilityModeFlags: the compatibility options of a source's tap, an option set over a 64-bit raw value.
#pragma once

#include <cstdint>
#include <initializer_list>

// Empty by default; graph control chooses the bits, the source rows test
// them. A value; any thread.
struct TNTahoeCompatibilityModeFlags {
    int64_t rawValue = 0;

    // The tap runs its devices at the system output's sample rate.
    static const TNTahoeCompatibilityModeFlags sampleRateMatching;

    // The members' bits together; no members give the empty set.
    static constexpr TNTahoeCompatibilityModeFlags of(std::initializer_list<TNTahoeCompatibilityModeFlags> members)
    {
        TNTahoeCompatibilityModeFlags flags;
        for (const auto member : members)
            flags.rawValue |= member.rawValue;
        return flags;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(TNTahoeCompatibilityModeFlags member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isDisjoint(TNTahoeCompatibilityModeFlags other) const { return (rawValue & other.rawValue) == 0; }

    constexpr TNTahoeCompatibilityModeFlags unionWith(TNTahoeCompatibilityModeFlags other) const { return {rawValue | other.rawValue}; }
    constexpr TNTahoeCompatibilityModeFlags intersection(TNTahoeCompatibilityModeFlags other) const { return {rawValue & other.rawValue}; }
    constexpr TNTahoeCompatibilityModeFlags symmetricDifference(TNTahoeCompatibilityModeFlags other) const
    {
        return {rawValue ^ other.rawValue};
    }
    constexpr TNTahoeCompatibilityModeFlags subtracting(TNTahoeCompatibilityModeFlags other) const { return {rawValue & ~other.rawValue}; }

    // Each true when the set changed.
    constexpr bool insert(TNTahoeCompatibilityModeFlags member)
    {
        const bool added = !contains(member);
        rawValue |= member.rawValue;
        return added;
    }
    constexpr bool remove(TNTahoeCompatibilityModeFlags member)
    {
        const bool removed = !isDisjoint(member);
        rawValue &= ~member.rawValue;
        return removed;
    }
    constexpr void update(TNTahoeCompatibilityModeFlags other) { rawValue |= other.rawValue; }

    friend constexpr bool operator==(TNTahoeCompatibilityModeFlags, TNTahoeCompatibilityModeFlags) = default;
};

inline constexpr TNTahoeCompatibilityModeFlags TNTahoeCompatibilityModeFlags::sampleRateMatching{1};
