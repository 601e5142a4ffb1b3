// HDXFlushToZero: turns the processor's flush-to-zero mode on for a scope and restores it after.
#pragma once

#include <cstdint>

// Denormal results cost hundreds of cycles each on most processors; filters that
// decay towards silence produce them by the million. Real-time safe.
class HDXFlushToZero {
public:
    HDXFlushToZero() noexcept;
    ~HDXFlushToZero();
    HDXFlushToZero(const HDXFlushToZero&) = delete;
    HDXFlushToZero& operator=(const HDXFlushToZero&) = delete;

private:
    uint64_t m_saved = 0;
};
