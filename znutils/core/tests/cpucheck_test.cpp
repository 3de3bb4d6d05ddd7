/*
 * Tests the processor check against a simulated CPUID instruction, so that any mix of features can
 * be tried on any machine. A test prepares register values, installs them through the fixture, and
 * passes the fake function to the code under test, which reads them through one global pointer.
 * The fake also records the requested leaves, which lets a test prove that needless ones are not
 * queried. The last test runs on the real processor and can only check that the answers agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "znutils/core/CpuCheck.h"

namespace {

using namespace ZnUtils;

// A simulated processor: register values per leaf, and the leaves asked for.
struct FakeCpu {
  uint32_t leaf1[4] = {};
  // The highest extended leaf is reported in EAX of leaf 0x80000000, and the features of leaf
  // 0x80000001 may be read only if that value reaches it.
  uint32_t extBase[4] = {};
  uint32_t ext1[4] = {};
  uint32_t leaf7[4] = {};
  std::set<uint32_t> queried;
};
// The callback has no parameter for user data, so it finds its processor here. It must be set
// before the fake function is called.
FakeCpu *fake = nullptr;

// The second argument, the subleaf, is ignored. A leaf without prepared values is still recorded
// and answers with four zeros.
void fakeCpuid(uint32_t leaf, uint32_t, uint32_t regs[4]) {
  fake->queried.insert(leaf);
  const uint32_t *src = leaf == 1            ? fake->leaf1
                        : leaf == 7          ? fake->leaf7
                        : leaf == 0x80000000 ? fake->extBase
                        : leaf == 0x80000001 ? fake->ext1
                                             : nullptr;
  for (int i = 0; i < 4; ++i)
    regs[i] = src ? src[i] : 0;
}

// The order is that in which the fake fills the register array, so these names must stay in step
// with it.
enum { EAX, EBX, ECX, EDX };

// Leaf 1 of a processor with every required feature.
FakeCpu fullCpu() {
  FakeCpu cpu;
  // EDX bits 25 and 26 stand for SSE and SSE2; ECX bits 0, 9, 19 and 20 for SSE3, SSSE3, SSE4.1
  // and SSE4.2.
  cpu.leaf1[EDX] = 0x2000000 | 0x4000000;
  cpu.leaf1[ECX] = 0x1 | 0x200 | 0x80000 | 0x100000;
  return cpu;
}

class CpuCheckTest : public ::testing::Test {
protected:
  void use(const FakeCpu &cpu) {
    // The processor is copied, so later changes must go to the member: editing the test's local
    // variable has no effect any more.
    current = cpu;
    fake = &current;
  }
  FakeCpu current;
};

TEST_F(CpuCheckTest, MissingRequiredFeaturesAreListedInBitOrder) {
  struct Case {
    uint32_t clearEcx;
    uint32_t clearEdx;
    const char *message;
  } cases[] = {
      {0x100000, 0, "Incompatible CPU detected! Missing instruction sets: SSE4.2"},
      {0x180000, 0, "Incompatible CPU detected! Missing instruction sets: SSE4.1, SSE4.2"},
      {0x1, 0x2000000, "Incompatible CPU detected! Missing instruction sets: SSE, SSE3"},
      {0xffffffff, 0xffffffff,
       "Incompatible CPU detected! Missing instruction sets: SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2"},
  };
  for (const Case &c : cases) {
    FakeCpu cpu = fullCpu();
    cpu.leaf1[ECX] &= ~c.clearEcx;
    cpu.leaf1[EDX] &= ~c.clearEdx;
    use(cpu);
    char buffer[1024];
    EXPECT_EQ(checkCpuFeatures(buffer, sizeof buffer, fakeCpuid), -2);
    EXPECT_STREQ(buffer, c.message);
  }
}

TEST_F(CpuCheckTest, ShortBufferGetsHexadecimalForm) {
  FakeCpu cpu = fullCpu();
  cpu.leaf1[ECX] &= ~0x100000u;
  use(cpu);
  // The buffer size picks the form, not the message length, as the long text with its 59
  // characters would fit into 64 bytes. The hexadecimal text has 68 characters: 69 bytes hold it
  // with its terminator, 64 cut it to 63.
  for (int size : {64, 69}) {
    char buffer[70];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(checkCpuFeatures(buffer, size, fakeCpuid), -2);
    const std::string expected = std::string("Incompatible CPU detected! (supported: 0000001f, required: 0000003f)")
                                     .substr(0, size - 1);
    EXPECT_EQ(std::string(buffer), expected) << size;
  }
  EXPECT_EQ(checkCpuFeatures(nullptr, 1024, fakeCpuid), -2);
  // One byte more and the long form is written.
  char buffer[70];
  EXPECT_EQ(checkCpuFeatures(buffer, sizeof buffer, fakeCpuid), -2);
  EXPECT_STREQ(buffer, "Incompatible CPU detected! Missing instruction sets: SSE4.2");
}

TEST_F(CpuCheckTest, OptionalFeaturesNeverFail) {
  use(fullCpu()); // no POPCNT, SSE4a, AVX, AVX2 or BMI
  char buffer[1024] = "untouched";
  EXPECT_EQ(checkCpuFeatures(buffer, sizeof buffer, fakeCpuid), 0);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(probeCpuFeatures(0x7ff, fakeCpuid), 0x3fu);
}

TEST_F(CpuCheckTest, ProbeQueriesOnlyTheLeavesItNeeds) {
  FakeCpu cpu = fullCpu();
  cpu.leaf1[ECX] |= 0x800000 | 0x10000000; // POPCNT, AVX
  cpu.extBase[EAX] = 0x80000000;          // no extended feature leaf
  // The SSE4a bit is set although the highest extended leaf is too low to reach it, so the probe
  // must report 0 without reading it.
  cpu.ext1[ECX] = 0x40;
  cpu.leaf7[EBX] = 0x20 | 0x8;             // AVX2, half of BMI
  use(cpu);

  EXPECT_EQ(probeCpuFeatures(0x3f, fakeCpuid), 0x3fu);
  EXPECT_EQ(current.queried, (std::set<uint32_t>{1}));

  // The set collects leaves over several calls and has to be emptied before each probe that is
  // judged by it.
  current.queried.clear();
  EXPECT_EQ(probeCpuFeatures(kCpuSSE4a, fakeCpuid), 0u);
  EXPECT_EQ(current.queried, (std::set<uint32_t>{1, 0x80000000}));

  current.extBase[EAX] = 0x80000008;
  current.queried.clear();
  EXPECT_EQ(probeCpuFeatures(kCpuSSE4a | kCpuPOPCNT | kCpuAVX, fakeCpuid),
            uint32_t(kCpuSSE4a | kCpuPOPCNT | kCpuAVX));
  EXPECT_EQ(current.queried, (std::set<uint32_t>{1, 0x80000000, 0x80000001}));

  // BMI needs both of its bits.
  current.queried.clear();
  EXPECT_EQ(probeCpuFeatures(kCpuAVX2 | kCpuBMI, fakeCpuid), uint32_t(kCpuAVX2));
  EXPECT_EQ(current.queried, (std::set<uint32_t>{1, 7}));
  // Bit 3 was set from the start; adding bit 8 completes the pair, and only then is BMI reported.
  current.leaf7[EBX] |= 0x100;
  EXPECT_EQ(probeCpuFeatures(kCpuAVX2 | kCpuBMI, fakeCpuid), uint32_t(kCpuAVX2 | kCpuBMI));
}

TEST(CpuCheck, RealProcessorAnswersConsistently) {
  const uint32_t all = probeCpuFeatures(0x7ff);
  EXPECT_EQ(all & ~0x7ffu, 0u);
  char buffer[1024] = "";
  const int result = checkCpuFeatures(buffer, sizeof buffer);
  // Bits 0 to 5 are the required features. Comparing the two functions with each other keeps the
  // test valid on a processor that lacks some.
  EXPECT_EQ(result, (all & 0x3f) == 0x3f ? 0 : -2);
#if defined(__x86_64__)
  EXPECT_EQ(all & 0x3u, 0x3u); // every x86-64 processor has SSE and SSE2
#endif
}

} // namespace
