#pragma once
// Cancelling on the sending side of a network session (over its outgoing
// fragment lists) and the two system messages that carry cancels and the
// end-of-session acknowledgement to the receiving side.

#include <vector>

#include "pellam_networking_private/PumpQueues.h"

namespace Pellam::Networking {

/// Drops the queued fragments of a free-standing message. Returns the
/// PNetMsg_CancelFreestandingInTransit notice to queue, or null when none
/// of the message had left (all its fragments were still queued).
OutgoingFragment0 *cancelQueuedFreestanding(FragmentQueues &queues, MessageFullID id);
/// Drops every queued fragment of the code; returns one notice per message
/// of which some, but not all, fragments had left.
std::vector<OutgoingFragment0 *> cancelQueuedByCode(FragmentQueues &queues, MessageCode code);

/// Receipt of PNetMsg_CancelFreestandingInTransit with its body: records
/// the peer's ID in cancelled, drops that message from the free queues
/// (released) and returns the ID; 0 with -821 in err unless the body is
/// exactly 4 bytes.
MessageFullID applyCancelNotice(Err &err, Buffer &body, bool ownSideIsClient,
                                CancelledIdRing &cancelled, MessageQueues &freeQueues);
/// Receipt of PNetMsg_EndOfSessionAcknowledged: its body must be empty.
pmbool checkEndOfSessionAcknowledged(Err &err, const Buffer &body);

} // namespace Pellam::Networking
