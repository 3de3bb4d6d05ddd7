// Cutting frames out of what one connection receives: many stream-sized
// frames, and one large frame, fed in receives of the transport's size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/Parser.h"

using namespace Farmlink;

namespace {

constexpr size_t kReceive = 65000;

std::vector<uint8_t> frameOf(uint32_t payload) {
  std::vector<uint8_t> f(kFrameOverhead + payload, 0x5A);
  FrameHeader h;
  h.transportType = NET_IGNORED;
  h.payloadLength = payload;
  writeFrameHeader(f.data(), h);
  writeU32(f.data() + kFrameHeaderSize + payload, FRAME_TRAILER);
  return f;
}

// Frames of `payload` bytes, one after another, as 65000-byte receives;
// bytes per second of the stream.
void BM_ChopFrames(benchmark::State &state) {
  const auto payload = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t> frame = frameOf(payload);
  std::vector<uint8_t> stream;
  while (stream.size() < 256u * 1024 * 1024 || stream.size() < frame.size())
    stream.insert(stream.end(), frame.begin(), frame.end());
  PParser parser;
  const uint8_t peer[4] = {};
  for (auto _ : state) {
    PQueueChop chop(&parser);
    for (size_t at = 0; at < stream.size(); at += kReceive) {
      const size_t n = std::min(kReceive, stream.size() - at);
      chop.feed(stream.data() + at, static_cast<int32_t>(n), ConnectionId{}, peer);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

} // namespace

BENCHMARK(BM_ChopFrames)->Arg(1000024)->Arg(200 * 1024 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
