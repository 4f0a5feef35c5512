#pragma once

// The loops that run on every sample are built three times where the compiler can, for the
// baseline, for AVX2 and for AVX-512, and the loader picks the one the processor runs.
#if defined(__GNUC__) && defined(__x86_64__) && ! defined(__clang__) && defined(__ELF__)
 #define ORVELL_TARGET_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
 #define ORVELL_TARGET_CLONES
#endif
