#pragma once
// Code elsewhere in the process (the C library's wide memory copies, libraries built for wider
// vector units) can return with the upper halves of the vector registers in use. Until they are
// cleared, every plain SSE instruction waits on them: the chart's own loops, compiled for any
// x86-64, ran three times slower. Clearing them is one instruction on processors that have them.

namespace yavlo::app {

inline void releaseWideRegisters() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) asm volatile("vzeroupper");
#endif
}

} // namespace yavlo::app
