// The protocol's tables held as data, row by row: the TM message set, the
// transport types, the frame and protocol constants, the transport's result
// texts, and the texts of log lines and debug output as the built plug-in
// carries them. A changed row fails by its name.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plugins/farmlink/dr/Messages.h"
#include "plugins/farmlink/dr/RenderServer.h"
#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/Frame.h"
#include "plugins/farmlink/transport/IpcChannel.h"
#include "plugins/farmlink/transport/NetManager.h"

using namespace Farmlink;

// The value column repeats each number as a literal instead of deriving it from the headers, so
// renumbering a constant there cannot pass unnoticed. Codes without a row, such as 0x1004 or
// 0x100B, are not checked. Stream kinds are a separate number space from messages: 0x1000 is both
// TM_START_RENDER and the scene stream, and 0x2000 both TM_REPLY_OK and the asset stream, so equal
// values in two rows are no mistake.
TEST(Tables, MessageSet) {
  const struct {
    const char *name;
    int32_t code, value;
  } rows[] = {
      {"TM_PING", TM_PING, 0x100},
      {"TM_FIND_HOST", TM_FIND_HOST, 0x300},
      {"TM_FOUND_HOST", TM_FOUND_HOST, 0x301},
      {"TM_START_RENDER", TM_START_RENDER, 0x1000},
      {"TM_RENDERER_DATA_REQUEST", TM_RENDERER_DATA_REQUEST, 0x1001},
      {"TM_RENDERER_NOTIFICATION", TM_RENDERER_NOTIFICATION, 0x1002},
      {"TM_GET_SCENE", TM_GET_SCENE, 0x1003},
      {"TM_END_RENDER", TM_END_RENDER, 0x1005},
      {"TM_RENDER_STATE", TM_RENDER_STATE, 0x1006},
      {"TM_RUN_SESSION", TM_RUN_SESSION, 0x1007},
      {"TM_SERVER_MESSAGE", TM_SERVER_MESSAGE, 0x1008},
      {"TM_SERVER_STARTED", TM_SERVER_STARTED, 0x1009},
      {"TM_GET_ASSETS_LIST", TM_GET_ASSETS_LIST, 0x100A},
      {"TM_GET_FILE_LIST_IN_DIR_WILDCARD", TM_GET_FILE_LIST_IN_DIR_WILDCARD, 0x100C},
      {"TM_SERVER_STATUS", TM_SERVER_STATUS, 0x1010},
      {"TM_GET_CAPABILITIES", TM_GET_CAPABILITIES, 0x1011},
      {"TM_CAPABILITIES", TM_CAPABILITIES, 0x1012},
      {"TM_START_ASSET", TM_START_ASSET, 0x1013},
      {"TM_GET_ASSET_HASH", TM_GET_ASSET_HASH, 0x1014},
      {"TM_RENDERER_INFO", TM_RENDERER_INFO, 0x1015},
      {"TM_RENDERER_EVENT", TM_RENDERER_EVENT, 0x1016},
      {"TM_RENDERER_EVENT_VALUE", TM_RENDERER_EVENT_VALUE, 0x1017},
      {"TM_REPLY_OK", TM_REPLY_OK, 0x2000},
      {"TM_REPLY_CODE_3", TM_REPLY_CODE_3, 0x2001},
      {"TM_REPLY_NOT_READY", TM_REPLY_NOT_READY, 0x2002},
      {"TM_REPLY_FAILED", TM_REPLY_FAILED, 0x2003},
      {"TM_REPLY_ERROR", TM_REPLY_ERROR, 0x2004},
      {"TM_PROCESS_STREAM", TM_PROCESS_STREAM, -16},
      {"TM_STREAM_ERROR", TM_STREAM_ERROR, -15},
      {"stop", TM_STOP, 0},
      {"scene stream", static_cast<int32_t>(kStreamScene), 0x1000},
      {"asset stream", static_cast<int32_t>(kStreamAsset), 0x2000},
      {"renderer data stream", static_cast<int32_t>(kStreamData), 0x3000},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every changed
  // row. The reply check after it also probes one value on each side of the range: 0x1FFF and
  // 0x2005 must be refused, 0x2000 to 0x2004 accepted.
  for (const auto &r : rows)
    EXPECT_EQ(r.code, r.value) << r.name;
  // The answers are the five reply types, and nothing else.
  for (int32_t t = 0x1FFF; t <= 0x2005; ++t)
    EXPECT_EQ(isReplyType(t), t >= 0x2000 && t <= 0x2004) << t;
}

// Both number columns are 64 bits wide so that constants of different integer types fit one table;
// brace initialisation rejects a negative constant at compile time. Some rows hang together and
// should be changed together: the frame overhead of 36 is the 32-byte header plus 4, and the
// shared-memory slice of 0xFFFFC must stay below the mapping of 0x100100, here by 260 bytes. The
// times are the unscaled constants, before any test time scale is applied.
TEST(Tables, TransportTypesAndFrameConstants) {
  const struct {
    const char *name;
    uint64_t code, value;
  } rows[] = {
      {"NET_APP_MESSAGE", NET_APP_MESSAGE, 1002},
      {"ignored type", NET_IGNORED, 1003},
      {"NET_STREAM_START", NET_STREAM_START, 1004},
      {"NET_STREAM_END", NET_STREAM_END, 1005},
      {"NET_STREAM_NEXT", NET_STREAM_NEXT, 1006},
      {"NET_STREAM_CHUNK", NET_STREAM_CHUNK, 1007},
      {"NET_HOST_NAME_REQUEST", NET_HOST_NAME_REQUEST, 1008},
      {"NET_HOST_NAME", NET_HOST_NAME, 1009},
      {"NET_STREAM_ERROR", NET_STREAM_ERROR, 1010},
      {"FRAME_MAGIC", FRAME_MAGIC, 0x63270900},
      {"FRAME_TRAILER", FRAME_TRAILER, 0x63270901},
      {"FRAME_FORMAT", FRAME_FORMAT, 0x123},
      {"frame header", kFrameHeaderSize, 32},
      {"frame overhead", kFrameOverhead, 36},
      {"application header", kAppHeaderSize, 28},
      {"stream header", kStreamHeaderSize, 24},
      {"largest chunk", kMaxChunk, 1000000},
      {"chop growth step", PQueueChop::kGrowthStep, 2000000},
      {"receive buffer", kReceiveBufferSize, 65000},
      {"TCP send piece", kTcpSendPiece, 64000},
      {"default control port", kDefaultControlPort, 20204},
      {"default broadcast port", kDefaultBroadcastPort, 20203},
      {"shared-memory mapping", IpcChannel::kBufferSize, 0x100100},
      {"shared-memory slice", IpcChannel::kMaxSlice, 0xFFFFC},
      {"shared-memory writer wait", IpcChannel::kWriteWaitMs, 500},
      {"status record", RenderServer::kStatusSize, 102},
      {"idle period ms", kIdlePeriodMs, 20000},
      {"ping period ms", kPingPeriodMs, 20000},
      {"reply time-out ms", kReplyTimeoutMs, 50000},
      {"ping watch ms", kPingDropMs, 600000},
      {"first announcement ms", kFirstAnnouncementMs, 5000},
  };
  // A failure prints both numbers in decimal, also where the row is written in hex: FRAME_MAGIC
  // shows as 1663502592.
  for (const auto &r : rows)
    EXPECT_EQ(r.code, r.value) << r.name;
  // The sequence number comes from a call and not from a constant, so it is checked apart from the
  // rows. The temporary is a fresh manager, which makes this the first number it hands out.
  EXPECT_EQ(ZNNetMan().nextSequence(), 7000u) << "first sequence number";
}

// Checks the text for success and for four consecutive negative codes, -65536 to -65533. Other
// codes have no row, so what they yield is not fixed here.
TEST(Tables, ResultCodeTexts) {
  const struct {
    int code;
    const char *text;
  } rows[] = {{0, "No error"},
              {-65536, "Could not create thread"},
              {-65535, "Invalid socket"},
              {-65534, "Another connection on the way"},
              {-65533, "Connection timeout"}};
  // The buffer is declared inside the loop and left uninitialised: each call has to write a
  // terminated string of its own. The longest text here has 29 characters, so 128 bytes leave
  // ample room.
  for (const auto &r : rows) {
    char text[128];
    // The size passed is that of the whole array, 128; it would shrink to a pointer's size if text
    // became a pointer. The comparison below is by content, which comparing the two addresses
    // would not be.
    ZNNetMan::getNetErrorText(r.code, text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.code;
  }
}

// Each text as the plug-in's binary holds it (zero-terminated). Texts that are composed from pieces at run time, and those of
// the Windows services replaced on Linux, are not rows here.
TEST(Tables, TextsOfLogLinesAndDebugOutput) {
  // The test looks at the library file itself and neither loads it nor calls into it. It therefore
  // shows that a text is present in the build, not that some path ever prints it.
  std::ifstream in(FARMLINK_LIBRARY, std::ios::binary);
  // Stops here when the file cannot be opened; otherwise the string would be empty and each row
  // below would fail for the wrong reason.
  ASSERT_TRUE(in) << FARMLINK_LIBRARY;
  // The stream-buffer iterators copy each byte, white space and zeros included, which formatted
  // reading would not do. The extra parentheses around the first argument keep the line from being
  // parsed as a function declaration.
  const std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Rows are matched byte for byte: spelling as in "Recevied", leading blanks and a closing
  // newline all count, so a text has to be changed here and in the plug-in together. Neighbouring
  // literals without a comma between them form one row, which is how the long texts are split; a
  // forgotten comma would silently merge two rows into one text.
  const char *const rows[] = {
      " [RenderServer::getStream]",
      "%s already exists, but is not a valid directory",
      "%4i:  ",
      "/%05d_*.*",
      "0.0.0.0",
      "AcceptThread",
      "Asset \"%s\" transferred to %s:%d",
      "Asset \"%s\" was deleted",
      "Asset \"%s\" was not received.",
      "Asset cache init error: %s",
      "Asset was aborted.",
      "Asset was received",
      "Asset was rejected.",
      "Broadcasting TM_SERVER_STARTED after render",
      "Cannot receive asset ",
      "Cannot send asset %s Error opening file: %s [RenderClient::getStream]",
      "Closing DR session from %s",
      "ConnectThread",
      "Connected to render host %s:%d",
      "Could not connect to host %s:%d: %s",
      "Could not use any of the selected (%d) hosts for distributed rendering!",
      "DR request received from %s, but currently busy with %s",
      "DR request received from client %s using Zuno version (%x). Render server Zuno version (%x).",
      "DR scene received from %s",
      "Empty string argument",
      "Error cleaning up network subsystem (%i)",
      " Error creating file ",
      "Error receiving DR scene (%i), closing DR session",
      "Failed to delete asset %s",
      "Failed to initialize network subsystem (%i)",
      "Failed to open listening port (%i)",
      "Host %s:%d added to waiting list",
      "Host %s:%d added",
      "Host %s:%d deleted",
      "Host %s:%d deletion failed",
      "Ignoring host because there is no more work",
      "Invalid TM_START_ASSET message buffer",
      "ListenThread",
      "Local machine is not used for distributed rendering and no servers can join! Waiting for hosts...",
      "Local machine is not used for distributed rendering and no servers can join!",
      "Message result is %x, %x, %x\n",
      "Network thread: Receiving a stream\n",
      "Network thread: abort received while waiting for message.\n",
      "Network thread: got result\n",
      "Network thread: message send failed\n",
      "Network thread: message sent, waiting for result\n",
      "Network thread: send aborted\n",
      "No response received for the specified timeout of %u",
      "Path length exceeds MAX_PATH",
      "Received TM_END_RENDER from %s",
      "Received TM_GET_ASSETS_LIST from %s:%d",
      "Received TM_GET_ASSET_HASH from %s:%d",
      "Received TM_GET_CAPABILITIES from %s",
      "Received TM_GET_CAPABILITIES from %s:%d",
      "Received TM_GET_FILE_LIST_IN_DIR_WILDCARD from %s:%d",
      "Received TM_GET_SCENE from %s:%d",
      "Received TM_SERVER_STATUS from %s (renderer: %p)",
      "Received TM_START_RENDER from %s",
      "Received TM_STREAM_ERROR from %s",
      "Received request for scene from server using a different Zuno version (%x). Client Zuno version is (%x). "
      "Ignoring request!",
      "Receiving DR scene from %s",
      "Receiving asset \"%s\" into \"%s\" from %s",
      "Recevied TM_FIND_HOST from %s",
      "Render completed",
      "Render host %s:%d added to waiting list",
      "Render host %s:%d added",
      "Rendering aborted while rendering for reply",
      "Rendering aborted while waiting for network message",
      "Rendering is currently aborted",
      "Scene loaded; starting render",
      "Scene transferred to %s:%d",
      "SendMessage() failed (%i)",
      "SendNetMessage - entering",
      "SendNetMessage(1) - entering",
      "Server %s:%d excluded from render",
      "Server %s:%d is currently busy",
      "Server %s:%d is using a different Zuno version (%x). Client Zuno version is (%x). Server will be "
      "disconnected!",
      "Server %s:%d: %s",
      "Server dropped and there are no more render hosts that can work on the scene. Aborting.",
      "Server dropped and there are no more render hosts that can work on the scene. Waiting for a host to "
      "connect...",
      "Server not found in waiting list, ignoring",
      "Session IDs don't match",
      "Shutting CONNECTPROC",
      "Skipped host %s added",
      "Starting DR session from %s",
      "Starting frame %i",
      "TM_SERVER_STARTED received from %s:%d",
      "Terminating Zuno DR render server...\n",
      "Terminating Zuno network thread\n",
      "Terminating Zuno render client...\n",
      "Terminating Zuno server ping thread\n",
      "The render server is using a different Zuno version (%x). Client version (%x). Ignoring DR request.",
      "The value of ZUNO_ASSETS_VERIFICATION_METHOD is out of range.",
      "Thread::getMessage",
      "Thread::postMessage",
      "Thread::sendMessage",
      "Using %i hosts for distributed rendering.",
      "Waiting for Zuno DR ping thread to exit\n",
      "Waiting for Zuno DR thread to exit\n",
      "Zuno DR network thread closed\n",
      "Zuno DR ping thread closed\n",
      "Zuno DR render server terminated\n",
      "Zuno render client terminated\n",
      "[%i/%s/%i|%02i:%02i:%02i]",
      "[DR] Calling beginFrame()",
      "[DR] Calling beginSeqeunce()",
      "[DR] Calling endFrame()",
      "[DR] Calling endSeqeunce()",
      "[DR] Calling renderImage()",
      "[DR] Calling renderServer.AcceptBCHosts()\n",
      "[DR] Calling renderServer.AcceptHosts()\n",
      "[DR] Calling renderServer.Init()\n",
      "[DR] Calling renderServer.InitNM()\n",
      "[DR] Calling renderServer.runPingThread()\n",
      "[DR] Calling renderServer.runThread()\n",
      "[DR] Failed to receive frame params",
      "[DR] Failed to receive sequence params",
      "[DR] Timeout for renderClient: %i\n",
      "[DR] Timeout for renderServer: %i\n",
      "[DR] aborted while fetching changes",
      "[DR] aborted while fetching frame changes",
      "[DR] fetching changes (now at %llu)",
      "[DR] fetching frame changes (now at %llu)",
      "[DR] final data index %llu",
      "[DR] final frame data index %llu",
      "[DR] frame data is NULL, aborting",
      "[DR] frame number is %i",
      "[DR] getting frame data...",
      "[DR] getting sequence data...",
      "[DR] renderServer initialized.\n",
      "[DR] sequence data is NULL, aborting",
      "[RenderServer] Disconnect from host detected, aborting.\n",
      "[ZNNetMan] SendMessage error: %i\n",
      "[ZunoClient] (from %s) TM_FOUND_HOST\n",
      "[ZunoClient] Session IDs don't match\n",
      "[ZunoServer] (from %s) TM_PROCESS_STREAM\n",
      "[ZunoServer] disableAssetsTransfer\n",
      "[ZunoServer] enableAssetsTransfer\n",
      "[startDR] Error sending TM_START_RENDER (%i)",
      "cachedAssetsLimitType: %d\n",
      "createPathImpl",
      "decRefCount - deleting parser: 0x%p\n",
      "deleteFileImpl",
      "dr host: %s:%d",
      "getMessage() failed",
      "initServer",
      "postMessage() failed",
      "tsendBuffer - about to send",
      "unknown",
  };
  // The check goes one way only: a row without its text fails, while a new text in the plug-in
  // goes unnoticed until a row is added.
  for (const char *row : rows) {
    // Adding the character '\0' makes the terminator a real part of the searched string. Without
    // it a row could be satisfied by the start of a longer text: the "no servers can join!" row
    // would also match inside the one that continues with "Waiting for hosts...".
    const std::string text = std::string(row) + '\0';
    // The linker may keep a text as the tail of a longer one.
    EXPECT_NE(binary.find(text), std::string::npos) << row;
  }
}

// The environment the plug-in reads: every variable name its binary holds,
// row by row with what reads it. The first seven are the plug-in's own;
// ZUNO_DR_BIND_ADDRESS and FARMLINK_DEBUG are the Linux additions its README
// states; the last two are read by the utility layer built in (thread
// count and affinity), not by the plug-in's code.
TEST(Tables, EnvironmentVariablesTheBinaryReads) {
  // Unlike the texts above, the names are not looked up one by one: the scan below collects each
  // string that has the shape of a variable name, and the two sets are then compared whole.
  std::ifstream in(FARMLINK_LIBRARY, std::ios::binary);
  ASSERT_TRUE(in) << FARMLINK_LIBRARY;
  const std::string binary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A set, so the order of the rows does not matter and the comments beside them can group them
  // freely.
  const std::set<std::string> rows = {
      "ZUNO_DR_SOCKET_SEND_TIMEOUT",     // send time-out of client and server
      "ZUNO_DR_CLIENT_NO_LISTEN",        // the client's broadcast listener
      "ZUNO_DR_CONTROLPORT",             // the server's TCP control port
      "ZUNO_DR_SUBNET",                  // broadcast destination
      "ZUNO_RT_USE_IPC",                 // shared-memory channel
      "ZUNO_DR_HACK_TOBRUN",             // the server's version override
      "ZUNO_ASSETS_VERIFICATION_METHOD", // cached asset verification
      "ZUNO_DR_BIND_ADDRESS",            // README, Environment
      "FARMLINK_DEBUG",                  // README, What differs on Linux
      "ZUNO_NUM_THREADS",                // utility layer
      "ZUNO_USE_THREAD_AFFINITY",        // utility layer
  };
  // A name may occur at several places in the binary; the set keeps it once.
  std::set<std::string> found;
  for (const char *prefix : {"ZUNO_", "FARMLINK_"}) {
    // The search resumes one byte after the last hit, not after the name, so the step is the same
    // whether the hit was taken or skipped. A prefix found again inside a longer name is turned
    // away by the check that follows.
    for (size_t at = binary.find(prefix); at != std::string::npos; at = binary.find(prefix, at + 1)) {
      // The test of at comes first because a hit at offset 0 has no byte before it. In a string
      // like MY_ZUNO_X the hit follows an underscore and is skipped. The cast to unsigned char is
      // needed here and below: library bytes can be negative as plain char, which isalnum and its
      // relatives do not accept.
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(binary[at - 1])) || binary[at - 1] == '_'))
        continue; // inside a longer name
      // Scanning starts at the prefix itself, whose characters all pass the test, so the name
      // includes it. For ZUNO_DR_SUBNET at offset 100, end stops at 114 and the substring taken is
      // 14 characters long.
      size_t end = at;
      while (end < binary.size() && (std::isupper(static_cast<unsigned char>(binary[end])) ||
                                     std::isdigit(static_cast<unsigned char>(binary[end])) || binary[end] == '_'))
        ++end;
      // Only a name that ends its string counts. In the message "The value of
      // ZUNO_ASSETS_VERIFICATION_METHOD is out of range." the scan stops at a blank, so that text
      // adds nothing and the name has to occur as a string of its own. A name in mixed case stops
      // at its first small letter and is dropped likewise. The bound is tested first, for a hit
      // that runs to the end of the file.
      if (end < binary.size() && binary[end] == '\0')
        found.insert(binary.substr(at, end - at));
    }
  }
  // Equality works in both directions: a row whose name has gone from the binary fails, and so
  // does a new name without a row. The scan judges shape and not use, so another capital-letter
  // string with one of these prefixes would need a row as well.
  EXPECT_EQ(found, rows);
}
