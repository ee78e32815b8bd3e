// cpu_features.h -- what the processor the program runs on can do beyond the
// instruction set the build assumes (SSE2 on x86-64). The few loops that have
// a wider form compile it with a target attribute and take it where these
// say so; everywhere else (other processors, the page) they are false.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define INTRO_CPU_DISPATCH 1
#endif

namespace intro {

// Each is asked of the processor once.
#if defined(INTRO_CPU_DISPATCH)
inline bool CpuHasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
inline bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
inline bool CpuHasSsse3() { return false; }
inline bool CpuHasAvx2() { return false; }
#endif

}  // namespace intro
