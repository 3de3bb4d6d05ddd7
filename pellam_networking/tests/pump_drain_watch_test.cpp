// The drain watch of a server downstream over sample sequences: bytes
// waiting with nothing acknowledged stall at the time-out, never before;
// acknowledgements or an empty queue restart the clock, also across the
// wrap of the millisecond clock.
#include <gtest/gtest.h>

#include <vector>

#include "pellam_networking_private/PumpDrainWatch.h"

using Pellam::Networking::DownstreamDrainWatch;

namespace {

struct Sample {
  uint64_t waiting, acked;
  uint32_t atMs;
  bool stalled;
};

TEST(PumpDrainWatchTest, StallsOnlyWhenWaitingBytesGoUnacknowledgedForTheTimeOut) {
  constexpr uint32_t kNearWrap = 0xFFFFFF00u;
  const struct Case {
    const char *name;
    uint32_t timeoutMs;
    std::vector<Sample> samples;
  } cases[] = {
      {"nothing waiting", 100, {{0, 5, 0, false}, {0, 5, 150, false}, {0, 5, 400, false}}},
      {"a peer that takes a little each time", 100,
       {{900, 0, 0, false}, {900, 10, 90, false}, {900, 20, 180, false}, {900, 30, 270, false}}},
      {"waiting, nothing acknowledged", 100, {{900, 7, 0, false}, {900, 7, 99, false}, {900, 7, 100, true}}},
      {"the clock restarts once the queue emptied", 100,
       {{900, 7, 0, false}, {0, 7, 80, false}, {900, 7, 150, false}, {900, 7, 179, false}, {900, 7, 180, true}}},
      {"across the wrap of the clock", 100,
       {{900, 1, kNearWrap, false}, {900, 2, kNearWrap + 200u, false}, {900, 2, kNearWrap + 299u, false},
        {900, 2, kNearWrap + 300u, true}}},
      {"time-out 0 watches nothing", 0, {{900, 1, 0, false}, {900, 1, 100000, false}}},
  };
  for (const Case &c : cases) {
    DownstreamDrainWatch watch(c.timeoutMs);
    for (size_t i = 0; i < c.samples.size(); ++i) {
      const Sample &s = c.samples[i];
      EXPECT_EQ(watch.stalled(s.waiting, s.acked, s.atMs), s.stalled) << c.name << ", sample " << i;
    }
  }
}

} // namespace
