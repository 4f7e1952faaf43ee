// The x86-64-v3 (AVX2) build of the hot kernels; dsp/CMakeLists.txt compiles this file
// for that instruction set when the target is x86-64.
#if defined(TVQ_KERNELS_V3)
#define TVQ_KERNEL_NS tvqkernels_v3
#include "dsp/kernels/KernelBodies.h"
#endif
