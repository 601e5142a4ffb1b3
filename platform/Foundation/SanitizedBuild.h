// Whether this file is compiled under AddressSanitizer or ThreadSanitizer, as g++ and clang
// each say it: g++ defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang answers
// __has_feature. Code that must behave differently when instrumented (looser timing bounds,
// a memory figure the quarantine makes meaningless) asks these instead of either spelling.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TONARA_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TONARA_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef TONARA_ADDRESS_SANITIZED
#define TONARA_ADDRESS_SANITIZED 0
#endif

#if defined(__SANITIZE_THREAD__)
#define TONARA_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TONARA_THREAD_SANITIZED 1
#endif
#endif
#ifndef TONARA_THREAD_SANITIZED
#define TONARA_THREAD_SANITIZED 0
#endif
