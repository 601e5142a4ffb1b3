// HDXFlushToZero: turns the processor's flush-to-zero mode on for a scope and restores it after.
#include "HDXFlushToZero.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

HDXFlushToZero::HDXFlushToZero() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    m_saved = _mm_getcsr();
    _mm_setcsr(static_cast<unsigned>(m_saved) | 0x8000u); // FTZ
#elif defined(__aarch64__)
    uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    m_saved = fpcr;
    fpcr |= uint64_t(1) << 24; // FZ
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

HDXFlushToZero::~HDXFlushToZero()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(static_cast<unsigned>(m_saved));
#elif defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(m_saved));
#endif
}
