#pragma once

// Hot loops get an AVX2 version that is chosen when the program starts, and keep the plain
// x86-64 one for other processors. Both give the same numbers: the loops use only exactly
// rounded operations and the library is built without contraction into fused multiply-adds.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define TARVIK_MC_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARVIK_MC_CLONES
#endif
