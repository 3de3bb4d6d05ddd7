#pragma once
// The processor's cpuid instruction.

#include <cstdint>

namespace ZnUtils::Platform {

/// regs = {EAX, EBX, ECX, EDX} of cpuid(leaf, subLeaf); all zero when the
/// instruction or the leaf is not available.
void cpuid(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);

} // namespace ZnUtils::Platform
