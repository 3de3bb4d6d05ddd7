#pragma once
// A network side of the pump without a transport: the chunks it builds are
// taken by hand (tests, fuzz targets).

#include <mutex>

#include "pellam_networking_private/PumpRegularCommon.h"

namespace PnTest {

class LoopSide final : public Pellam::Networking::PumpRegularCommon {
public:
  LoopSide(const Pellam::Networking::PumpCallbacks *cb, void *userData, bool client)
      : PumpRegularCommon(cb, userData, client) {
    sessionId = 7;
    stateFlags = Pellam::Networking::SF_FiniPending;
    if (client) linkState |= LS_Connected;
  }
  ~LoopSide() override { discardFragments(out, nullptr); }
  Pellam::Networking::FragmentQueues out;
  void queueOutgoingFragment(Pellam::Networking::Fragment *f) override {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    out.appendWithAging(f, false);
  }
  void finishTeardown() override {
    deliverSessionFini();
    stateFlags |= Pellam::Networking::SF_Finished;
  }

protected:
  Pellam::Networking::FragmentQueues &outgoingQueue() override { return out; }
  Pellam::pmbool sendImpl(Pellam::Err &err, Pellam::Networking::SendMessageOptions &o) override {
    return sendCommon(err, o, out);
  }
};

} // namespace PnTest
