#pragma once
// Processor feature probe and the start-up check of required instruction sets.

#include <cstdint>

namespace ZnUtils {

/// Feature bits answered by probeCpuFeatures.
enum CpuFeature : uint32_t {
  kCpuSSE = 1u << 0,
  kCpuSSE2 = 1u << 1,
  kCpuSSE3 = 1u << 2,
  kCpuSSSE3 = 1u << 3,
  kCpuSSE41 = 1u << 4,
  kCpuSSE42 = 1u << 5,
  kCpuPOPCNT = 1u << 6,
  kCpuSSE4a = 1u << 7,
  kCpuAVX = 1u << 8,
  kCpuAVX2 = 1u << 9,
  kCpuBMI = 1u << 10,
};
inline constexpr uint32_t kCpuRequiredFeatures = 0x3f;
inline constexpr int kCpuFeatureCount = 11;

/// Printed name of feature bit `bit` (0..10), null outside.
const char *cpuFeatureName(int bit);

/// Executes cpuid for (leaf, subLeaf) into regs = {EAX, EBX, ECX, EDX}.
using CpuIdFunction = void (*)(uint32_t leaf, uint32_t subLeaf, uint32_t regs[4]);

/// Subset of the requested feature bits that the processor has. Leaves other
/// than 1 are queried only when a requested bit needs them. A null `cpuid`
/// uses the processor's own instruction.
uint32_t probeCpuFeatures(uint32_t requested, CpuIdFunction cpuid = nullptr);

} // namespace ZnUtils

/// 0 when all required features are present; otherwise -2, after writing a
/// message into the buffer when one is given.
int checkCpuFeatures(char *buffer, int size, ZnUtils::CpuIdFunction cpuid = nullptr);
