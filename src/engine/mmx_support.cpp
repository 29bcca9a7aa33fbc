/*
 * Reads the processor's feature bits through CPUID once and hands every caller the same read-only
 * result. features() runs detect() on first use, and the constructor calls it too, so the result
 * exists before an instance is used. On processors other than x86 the flags all stay false.
 */
#include "engine/mmx_support.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ZEB_X86 1
#endif

namespace zeb {
namespace {

#ifdef ZEB_X86
// XCR0 tells whether the operating system saves the SSE (bit 1) and AVX (bit 2) register state.
uint64_t read_xcr0() {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t(hi) << 32) | lo;
}

cpu_features detect() {
    cpu_features f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    f.mmx = (d >> 23) & 1;
    f.sse = (d >> 25) & 1;
    f.sse2 = (d >> 26) & 1;
    const bool osxsave = (c >> 27) & 1;
    const bool avx = (c >> 28) & 1;
    // The order of the tests matters: xgetbv is an illegal instruction unless OSXSAVE is set, and
    // the && keeps it from running then.
    const bool os_avx = osxsave && avx && (read_xcr0() & 0x6) == 0x6;
    if (os_avx && unsigned(__get_cpuid_max(0, nullptr)) >= 7u) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = (b >> 5) & 1;
    }
    // __cpuid does not check its leaf, so the highest extended leaf is asked for first.
    if (unsigned(__get_cpuid_max(0x80000000u, nullptr)) >= 0x80000001u) {
        __cpuid(0x80000001, a, b, c, d);
        f.mmx_ext = (d >> 22) & 1;
        f.amd_3dnow_ext = (d >> 30) & 1;
        f.amd_3dnow = (d >> 31) & 1;
    }
    return f;
}
#else
cpu_features detect() {
    return {};
}
#endif

}  // namespace

const cpu_features& CMMXSupport::features() {
    static const cpu_features detected = detect();  // thread-safe one-time initialisation
    return detected;
}

CMMXSupport::CMMXSupport() {
    (void)features();
}

}  // namespace zeb
