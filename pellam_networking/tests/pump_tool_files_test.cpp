// What pellam_pump's serve and relay hold for the files their sessions
// receive: the files in progress of one peer address are bounded together,
// another address has slots of its own, and a file that completes or a
// session that ends gives its slot back.
#include <gtest/gtest.h>

#include <string>

#include "PumpToolCommon.h"
#include "HttpTestSupport.h"
#include "TestSupport.h"

namespace PumpTool {
const PellamTools::Tool kTool{"pellam_pump", ""};
} // namespace PumpTool

namespace {

using namespace PumpTool;

bool prepare(ReceivedFiles &files, const std::string &name) {
  PumpCallbacks::IncomingFileAttachmentInfo info;
  info.path = name.c_str();
  info.blockSize = 65536;
  info.fileSize = 100000;
  info.fileTime = 1;
  return files.prepare(info) && info.file;
}

TEST(PumpToolFiles, FilesInProgressAreBoundedPerPeer) {
  PnTest::ensureContext();
  PnTest::TempDir dir;
  AssetFilePool pool;
  PeerFileSlots slots(2);
  auto a = std::make_unique<ReceivedFiles>(pool, dir.path(), &slots, "127.0.0.1");
  ReceivedFiles b(pool, dir.path(), &slots, "127.0.0.1");
  ReceivedFiles other(pool, dir.path(), &slots, "127.0.0.2");
  EXPECT_TRUE(prepare(*a, "a1"));
  EXPECT_TRUE(prepare(*a, "a1")); // a later piece of the same file takes no slot
  EXPECT_TRUE(prepare(b, "b1"));
  EXPECT_FALSE(prepare(b, "b2")); // the peer's third file in progress
  EXPECT_FALSE(prepare(*a, "a2"));
  EXPECT_TRUE(prepare(other, "o1"));
  EXPECT_TRUE(prepare(other, "o2"));
  a.reset(); // its session ended: its file in progress is let go
  EXPECT_TRUE(prepare(b, "b2"));
  EXPECT_FALSE(prepare(b, "b3"));
}

} // namespace
