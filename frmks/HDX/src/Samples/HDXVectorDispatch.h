// HDXVectorDispatch: one portable build whose hot loops also come in builds for wider vector units.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define HDX_THREAD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HDX_THREAD_SANITIZED 1
#endif
#endif

// A function marked HDX_VECTOR_CLONES is compiled three times: for the
// baseline x86-64, for AVX2 with FMA (x86-64-v3) and for AVX-512 (x86-64-v4);
// the dynamic loader picks the widest the processor has, once, before main.
// Not under ThreadSanitizer: the clones' resolver runs while the loader
// relocates the program, before the race checker's runtime is set up, and its
// instrumented entry crashes the program before main.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(HDX_THREAD_SANITIZED)
#define HDX_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define HDX_VECTOR_CLONES
#endif

// Where the builds differ in more than the instructions the compiler picks
// (the width of the vectors the code is written in, say), a function is
// instead defined once per build, each definition marked with one of these.
// The definitions are overloads the compiler tells apart by their targets,
// and a call is dispatched only where every build is in sight: define them
// in one file, behind a plain function that calls them. The features are
// listed because not every compiler dispatches on architecture levels.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(HDX_THREAD_SANITIZED)
#define HDX_VECTOR_BUILDS 1
#define HDX_BUILD_AVX512                                                                                     \
    __attribute__((target("avx512f,avx512bw,avx512cd,avx512dq,avx512vl,avx2,bmi,bmi2,fma")))
#define HDX_BUILD_AVX2 __attribute__((target("avx2,bmi,bmi2,fma")))
#define HDX_BUILD_BASELINE __attribute__((target("default")))
#else
#define HDX_VECTOR_BUILDS 0
#endif
