#pragma once

// Hot loops get an AVX2 version that is chosen when the program starts, and keep the plain
// x86-64 one for other processors. Both give the same numbers: the loops use only exactly
// rounded operations and the library is built without contraction into fused multiply-adds.
// Sanitizer builds keep one version: their run-time is not ready when the choice is made.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TARVIK_MC_NO_CLONES
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_MC_NO_CLONES
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TARVIK_MC_NO_CLONES)
#define TARVIK_MC_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARVIK_MC_CLONES
#endif
