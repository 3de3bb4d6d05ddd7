#pragma once
// A group of pump sessions whose free-standing messages (and conversation
// starters) go into one set of priority queues shared by the group; the
// group's message callback hears of each. Conversation messages stay with
// their session. Destroying the group ends every member.

#include <cstdint>

#include "pellam_export.h"
#include "pellam_pump_session.h"

namespace Pellam::Networking {

class PumpSessionGroup;
struct GroupState;

struct PumpGroupCallbacks {
  uint64_t size = 16;
  void (*messageCallback)(PumpSessionGroup *group, Message *message, void *userData) = nullptr;
};

class PELLAM_API PumpSessionGroup {
public:
  PumpSessionGroup();
  ~PumpSessionGroup();
  PumpSessionGroup(const PumpSessionGroup &) = delete;
  PumpSessionGroup &operator=(const PumpSessionGroup &) = delete;

  void setCallbacks(const PumpGroupCallbacks *callbacks, void *userData);
  /// -815 "Session is null"; -820 when the session is in a group, ending,
  /// or has a receive blocked on free-standing messages.
  pmbool addToGroup(Err &err, const PumpSessionRef &session);
  /// Aborts every member; returns when all have left.
  void abortAll();

  GroupState *state;
};

} // namespace Pellam::Networking
