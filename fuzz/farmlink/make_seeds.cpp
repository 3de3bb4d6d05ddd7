// Writes seed inputs for farmlink_frames_fuzz: valid frames of every
// transport type, one per file, into the folder given.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/farmlink/transport/Frame.h"

using namespace Farmlink;

namespace {

// Lays out a seed as one leading byte for the fuzz target, then the frame: header at offset 1,
// payload at 33, 4-byte trailer right after it. A 34-byte payload thus gives 1 + 36 + 34 = 71
// bytes.
std::vector<uint8_t> frame(uint32_t type, uint32_t parameter, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> f(1 + 36 + payload.size());
  f[0] = 200; // one receive
  FrameHeader h;
  h.transportType = type;
  h.parameter = parameter;
  h.payloadLength = static_cast<uint32_t>(payload.size());
  writeFrameHeader(f.data() + 1, h);
  // An empty vector may hand out a null data(), which memcpy must not be given even for zero
  // bytes.
  if (!payload.empty())
    std::memcpy(f.data() + 33, payload.data(), payload.size());
  writeU32(f.data() + 33 + payload.size(), FRAME_TRAILER);
  return f;
}

std::vector<uint8_t> app(int32_t type, int32_t mode, size_t data) {
  std::vector<uint8_t> p(28 + data, 1);
  AppHeader a;
  a.messageType = type;
  a.deliveryMode = mode;
  writeAppHeader(p.data(), a);
  return p;
}

std::vector<uint8_t> stream(int32_t source, int32_t sink, size_t extra) {
  std::vector<uint8_t> p(24 + extra, 0);
  StreamHeader s;
  s.streamType = 0x1000;
  s.sourceSlot = source;
  s.sinkSlot = sink;
  writeStreamHeader(p.data(), s);
  return p;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: farmlink_seeds FOLDER\n");
    return 2;
  }
  // The 8 extra bytes follow the 24-byte stream header: the value 4 goes at offset 24 and the last
  // four bytes stay zero.
  std::vector<uint8_t> start = stream(-1, 0, 8);
  writeU32(start.data() + 24, 4);
  // The chunk and end seeds name sink slot 0, the slot the fuzz target requests before it feeds
  // any input.
  const std::vector<std::vector<uint8_t>> seeds = {
      frame(NET_APP_MESSAGE, 0, app(0x1008, 0, 6)),  frame(NET_APP_MESSAGE, 0, app(0x100, 1, 0)),
      frame(NET_STREAM_START, 1, start),             frame(NET_STREAM_START, 0, stream(-1, 0, 0)),
      frame(NET_STREAM_NEXT, 0, stream(0, 0, 0)),    frame(NET_STREAM_CHUNK, 0, stream(0, 0, 100)),
      frame(NET_STREAM_END, 0, stream(0, 0, 0)),     frame(NET_STREAM_ERROR, 0, stream(0, 0, 0)),
      frame(NET_HOST_NAME_REQUEST, 0, {}),           frame(NET_HOST_NAME, 0, {'h', 'o', 's', 't', 0}),
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
    FILE *f = std::fopen(path.c_str(), "wb");
    // fopen does not create folders, so a missing one stops the run at the first seed.
    if (!f)
      return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    std::fclose(f);
  }
  return 0;
}
