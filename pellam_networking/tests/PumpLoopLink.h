#pragma once
// Two network sides of the pump without a transport, for tests: chunks
// are built on one side and handed to the other by hand, and every error,
// dropped code and end is recorded.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "PumpLoopSide.h"
#include "PumpTestSupport.h"
#include "pellam_networking_private/PumpMessageImpl.h"
#include "pellam_networking_private/PumpRegularCommon.h"

namespace PnTest {

using namespace Pellam;
using namespace Pellam::Networking;

using Blob = PnTest::TextMessage;

struct Record {
  std::vector<PumpCallbacks::ErrorInfo> errors;
  std::vector<MessageCode> dropped;
  int finis = 0;
  int endsAcknowledged = 0;
};

inline PumpCallbacks recordingCallbacks() {
  PumpCallbacks cb;
  cb.MessageFactory = [](const PumpSession *, void *, MessageCode code) -> Message * {
    return code == 999 ? nullptr : new Blob(code, "", 1);
  };
  cb.OnSessionError = [](PumpSession *, const PumpCallbacks::ErrorInfo &e, void *u) {
    static_cast<Record *>(u)->errors.push_back(e);
  };
  cb.SessionEvent = [](PumpSession *, const PumpCallbacks::EventInfo &e, void *u) {
    if (e.kind == PumpCallbacks::EventInfo::kEndOfSessionAcknowledged)
      ++static_cast<Record *>(u)->endsAcknowledged;
    else
      static_cast<Record *>(u)->dropped.push_back(e.code);
  };
  cb.OnSessionFini = [](PumpSession *, unsigned, void *u) { ++static_cast<Record *>(u)->finis; };
  return cb;
}

struct Link {
  PumpCallbacks cb = recordingCallbacks();
  Record clientRecord, serverRecord;
  LoopSide *client = new LoopSide(&cb, &clientRecord, true);
  LoopSide *server = new LoopSide(&cb, &serverRecord, false);
  PumpSessionRef clientRef, serverRef;
  uint64_t nextChunk = 1;
  Link() {
    clientRef.set(client);
    serverRef.set(server);
  }
  // Moves every chunk from one side to the other; returns the chunks moved.
  int flush(LoopSide *from, LoopSide *to) {
    int chunks = 0, left = 0;
    Buffer wire;
    while (from->buildOutgoingChunk(wire, nextChunk++, from->out, &left)) ++chunks;
    while (!wire.isEmpty()) {
      IncomingChunk chunk;
      if (chunk.readHeader(wire) != LogicalChunkHeader::kComplete) break;
      if (!to->processChunkPayload(chunk)) break;
    }
    return chunks;
  }
};

inline MessageFullID send(PumpSession *s, Message *m, SendMessageOptions *custom = nullptr) {
  Err err;
  SendMessageOptions local;
  SendMessageOptions &o = custom ? *custom : local;
  o.message = m;
  EXPECT_TRUE(s->send(err, o)) << err.getErrMsg();
  return o.messageId;
}

inline Blob *take(PumpSession *s, ReceiveMessageOptions r = {}) {
  Err err;
  EXPECT_TRUE(s->receive(err, r)) << err.getErrMsg();
  return static_cast<Blob *>(r.message);
}

} // namespace PnTest
