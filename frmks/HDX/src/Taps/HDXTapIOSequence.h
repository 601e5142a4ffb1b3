// HDXTapIOSequence: the sequence numbers of a tap IO context's cycles and the gaps between them.
#pragma once

#include <cstdint>
#include <optional>

// Numbers run from 1 to kLast, then 1 again; 0 stands for no previous cycle.
// Two consecutive numbers make the sequence valid; the first mismatch after
// that reports the cycles missed and makes it not valid, so one report covers
// a run of disturbed cycles. A value; one thread.
class HDXTapIOSequence {
public:
    static constexpr uint32_t kLast = 2147483646; // 2^31 - 2

    // The number that follows `number`.
    static uint32_t next(uint32_t number) { return number >= kLast ? 1 : number + 1; }
    // How many numbers lie from `expected` forward to `number`, through the wrap.
    static uint64_t distance(uint32_t expected, uint32_t number)
    {
        return number >= expected ? uint64_t(number) - expected : uint64_t(kLast) - expected + number;
    }

    // Takes the cycle `number`; the count of cycles missed when it is to be reported.
    std::optional<uint64_t> take(uint32_t number)
    {
        std::optional<uint64_t> missed;
        if (m_last != 0) {
            const uint32_t expected = next(m_last);
            if (number == expected) {
                m_valid = true;
            } else if (m_valid) {
                m_valid = false;
                missed = distance(expected, number);
            }
        }
        m_last = number;
        return missed;
    }

    void reset()
    {
        m_last = 0;
        m_valid = false;
    }

    uint32_t last() const { return m_last; }
    bool isValid() const { return m_valid; }

private:
    uint32_t m_last = 0;
    bool m_valid = false;
};
