/*
 * Asks the processor which instruction sets it has and reports the required ones it lacks. A
 * feature's bit position is also its index in kFeatures, whose rows say which cpuid leaf, register
 * and mask show it; probing, naming and the list of missing sets all rely on that match.
 * checkCpuFeatures returns 0 when nothing is missing, and otherwise picks the message by buffer
 * size.
 */
#include "znutils/core/CpuCheck.h"

#include <cstring>

#include "znutils/core/Format.h"
#include "znutils/core/platform/ConsoleCpuId.h"

namespace ZnUtils {

namespace {

// The order matches the register array cpuid fills, so a value indexes it directly.
enum Register { kEAX, kEBX, kECX, kEDX };

struct FeatureRow {
  const char *name;
  uint32_t leaf;
  Register reg;
  uint32_t mask;
};

constexpr uint32_t kExtendedBase = 0x80000000u;
constexpr uint32_t kExtendedFeatures = 0x80000001u;

// Indexed by feature bit.
constexpr FeatureRow kFeatures[kCpuFeatureCount] = {
    {"SSE", 1, kEDX, 0x2000000},      {"SSE2", 1, kEDX, 0x4000000},
    {"SSE3", 1, kECX, 0x1},           {"SSSE3", 1, kECX, 0x200},
    {"SSE4.1", 1, kECX, 0x80000},     {"SSE4.2", 1, kECX, 0x100000},
    {"POPCNT", 1, kECX, 0x800000},    {"SSE4a", kExtendedFeatures, kECX, 0x40},
    {"AVX", 1, kECX, 0x10000000},     {"AVX2", 7, kEBX, 0x20},
    {"BMI", 7, kEBX, 0x108},
};

bool has(const uint32_t regs[4], const FeatureRow &row) {
  // The whole mask must be set: for BMI, 0x108 needs both bit 3 and bit 8.
  return (regs[row.reg] & row.mask) == row.mask;
}

} // namespace

const char *cpuFeatureName(int bit) {
  return bit >= 0 && bit < kCpuFeatureCount ? kFeatures[bit].name : nullptr;
}

uint32_t probeCpuFeatures(uint32_t requested, CpuIdFunction cpuid) {
  if (!cpuid)
    cpuid = &Platform::cpuid;
  uint32_t leaf1[4] = {}, leafExt[4] = {}, leaf7[4] = {};
  cpuid(1, 0, leaf1);
  if (requested & kCpuSSE4a) {
    uint32_t base[4] = {};
    cpuid(kExtendedBase, 0, base);
    // The base leaf reports the highest extended leaf. If the feature leaf does not exist, leafExt
    // stays zero and SSE4a counts as unsupported.
    if (base[kEAX] > kExtendedBase)
      cpuid(kExtendedFeatures, 0, leafExt);
  }
  if (requested & (kCpuAVX2 | kCpuBMI))
    cpuid(7, 0, leaf7);

  uint32_t supported = 0;
  for (int bit = 0; bit < kCpuFeatureCount; ++bit) {
    const uint32_t flag = 1u << bit;
    if (!(requested & flag))
      continue;
    const FeatureRow &row = kFeatures[bit];
    const uint32_t *regs = row.leaf == 1 ? leaf1 : row.leaf == 7 ? leaf7 : leafExt;
    if (has(regs, row))
      supported |= flag;
  }
  return supported;
}

} // namespace ZnUtils

int checkCpuFeatures(char *buffer, int size, ZnUtils::CpuIdFunction cpuid) {
  using namespace ZnUtils;
  const uint32_t supported = probeCpuFeatures(kCpuRequiredFeatures, cpuid);
  if (supported == kCpuRequiredFeatures)
    return 0;
  if (!buffer)
    return -2;
  if (size <= 69) {
    // This form has a fixed length of 68 characters, or 69 bytes with the terminator.
    snprintfChecked(buffer, size, "Incompatible CPU detected! (supported: %08x, required: %08x)",
                    supported, kCpuRequiredFeatures);
    return -2;
  }
  char missing[256] = {};
  for (int bit = 0; bit < kCpuFeatureCount; ++bit) {
    const uint32_t flag = 1u << bit;
    if (!(kCpuRequiredFeatures & flag) || (supported & flag))
      continue;
    // `missing` is empty before the first name, so separators appear only between names.
    if (missing[0])
      strcatBounded(missing, sizeof missing, ", ");
    strcatBounded(missing, sizeof missing, cpuFeatureName(bit));
  }
  snprintfChecked(buffer, size, "Incompatible CPU detected! Missing instruction sets: %s", missing);
  return -2;
}
