/*
 * Reads one cpuid leaf through the compiler's helper; the registers are cleared first, so a
 * refused leaf or a processor that is not x86 gives four zeros.
 */
#include "znutils/core/platform/ConsoleCpuId.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace ZnUtils::Platform {

void cpuid(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid_count refuses leaves above the processor's highest leaf.
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_count(leaf, subLeaf, &a, &b, &c, &d)) {
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
  }
#else
  (void)leaf;
  (void)subLeaf;
#endif
}

} // namespace ZnUtils::Platform
