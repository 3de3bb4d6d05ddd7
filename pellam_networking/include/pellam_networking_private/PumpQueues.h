#pragma once
// Message identifiers and conversations, the five priority lists in which
// received messages (and outgoing fragments) wait, the per-conversation
// receive queues, and the ring of delivered sequence numbers behind the
// not-before test. All of it is used under its owner's lock.

#include <cstdint>
#include <mutex>
#include <vector>

#include "pellam_networking_private/PumpFragments.h"
#include "pellam_pump_message.h"
#include "znutils/core/HashMap.h"

namespace Pellam::Networking {

constexpr uint64_t kIdClientSideBit = 1ull << 63;
constexpr ConversationID ConvID_Start = 0xFFFFFFFFu;
constexpr ConversationID kConvUninitialised = 0xFFFFFFFEu;
constexpr uint32_t kFreeKey = 0xFFFFFFFEu; ///< conversation key of messages handled as free-standing
constexpr ConversationID kFirstDrawnConversation = 0xC00;
constexpr ConversationID kLastDrawnConversation = 0x7FFFFFFD;

inline uint32_t sequenceOf(MessageFullID id) { return static_cast<uint32_t>(id >> 32) & kMaxSequence; }
inline bool isConversationId(MessageFullID id) { return (id & kIdConversationBit) != 0; }
/// Sequence 1 of a conversation drawn by the sender's own side.
inline bool isStarter(MessageFullID id) {
  return isConversationId(id) && sequenceOf(id) == 1 &&
         ((static_cast<uint32_t>(id) >> 31) == static_cast<uint32_t>(id >> 63));
}
/// The conversation ID, or kFreeKey for free-standing messages and starters.
inline uint32_t conversationKeyOf(MessageFullID id) {
  return isConversationId(id) && !isStarter(id) ? static_cast<uint32_t>(id) : kFreeKey;
}
/// First free-standing ID of a side: sequence 1.
inline MessageFullID firstFreestandingId(bool clientSide) {
  return (clientSide ? kIdClientSideBit : 0) | kIdValidBit | (1ull << 32);
}
/// Hands out next's ID and advances it; after 0x1FFFFFFF it starts at 1 again.
MessageFullID takeFreestandingId(MessageFullID &next);

/// Five doubly linked lists, index 0 for priority 1 up to 4 for priority 5.
/// Items link through their own next/previous members. A priority outside
/// 1-5 (only possible from the wire) is filed as the nearest valid one.
template <class Item> struct PriorityQueues {
  struct List {
    Item *first = nullptr;
    Item *last = nullptr;
  };
  List lists[5];

  static int indexOf(uint32_t priority) { return priority < 1 ? 0 : priority > 5 ? 4 : int(priority) - 1; }
  bool empty() const {
    for (const List &l : lists)
      if (l.first) return false;
    return true;
  }
  void append(int index, Item *item) {
    List &l = lists[index];
    item->next = nullptr;
    item->previous = l.last;
    (l.last ? l.last->next : l.first) = item;
    l.last = item;
  }
  void unlink(int index, Item *item) {
    List &l = lists[index];
    (item->previous ? item->previous->next : l.first) = item->next;
    (item->next ? item->next->previous : l.last) = item->previous;
    item->next = item->previous = nullptr;
  }
  /// Appends by priority; with promote, the first item of the highest
  /// non-empty lower list moves up one list, so low priorities age.
  void appendWithAging(Item *item, bool promote) {
    const int index = indexOf(item->priority);
    append(index, item);
    if (!promote) return;
    for (int lower = index - 1; lower >= 0; --lower) {
      if (Item *aged = lists[lower].first) {
        unlink(lower, aged);
        append(lower + 1, aged);
        return;
      }
    }
  }
  template <class Match> Item *findIf(Match match, int *listIndex = nullptr) const {
    for (int i = 4; i >= 0; --i)
      for (Item *it = lists[i].first; it; it = it->next)
        if (match(*it)) {
          if (listIndex) *listIndex = i;
          return it;
        }
    return nullptr;
  }
  Item *findById(MessageFullID wanted, int *listIndex = nullptr) const {
    return findIf([&](const Item &it) { return itemId(it) == wanted; }, listIndex);
  }
  Item *findByCode(MessageCode wanted, int *listIndex = nullptr) const {
    return findIf([&](const Item &it) { return it.code == wanted; }, listIndex);
  }
  bool remove(Item *item) {
    int index = -1;
    if (!findIf([&](const Item &it) { return &it == item; }, &index)) return false;
    unlink(index, item);
    return true;
  }
  Item *popFront(int index) {
    Item *item = lists[index].first;
    if (item) unlink(index, item);
    return item;
  }

private:
  static MessageFullID itemId(const Message &m) { return m.id; }
  static MessageFullID itemId(const Fragment &f) { return f.messageId; }
};

using MessageQueues = PriorityQueues<Message>;
using FragmentQueues = PriorityQueues<Fragment>;

/// Unlinks every message (or, with a session, those it received) under the
/// lock, then releases them outside it.
void drainMessages(MessageQueues &queues, std::recursive_mutex *lock, const PumpSession *session);
/// Detaches all outgoing fragments under the lock, then destroys them.
void discardFragments(FragmentQueues &queues, std::recursive_mutex *lock);
/// The first fragment of the highest non-empty list when it may go now:
/// none when only low-latency fragments are wanted and it is not one, none
/// with doesNotFit when a non-zero limit is below its size.
Fragment *popNextFragment(FragmentQueues &queues, uint32_t limit, bool lowLatencyOnly,
                          bool *doesNotFit);
/// Adds the sequences of complete, application, free-standing messages
/// queued below sequence s (received by session, when given).
void collectOlder(const MessageQueues &queues, std::vector<uint32_t> &notBefore, uint32_t s,
                  const PumpSession *session);

struct ConversationState {
  int32_t lastSent = -2;
  uint32_t lastDelivered = 0xFFFFFFFEu;
  Message *first = nullptr;
  Message *last = nullptr;
  int32_t stalled = 0;
};

class ConversationTable {
public:
  ConversationTable() : map_(10, 0.8f, 0.25f) {}

  ConversationState *find(ConversationID c) { return map_.findValue(c); }
  /// Inserts an entry with the defaults (or finds the existing one); null
  /// when the table can take no more.
  ConversationState *findOrInsert(ConversationID c);
  void erase(ConversationID c) { map_.remove(c); }
  size_t size() const { return map_.getCount(); }

  /// Draws a conversation ID not in the table from counter (3072 ..
  /// 0x7FFFFFFD, plus the side bit); the new entry has sent 1, delivered 0.
  ConversationID drawConversationId(uint32_t &counter, bool clientSide);
  /// Inserts after the last queued message whose key is not above the new
  /// one's (sequence, bit 31 for the client side).
  void queueInOrder(ConversationState &state, Message *message);
  Message *findQueuedMessage(MessageFullID id);
  /// The queued, complete message that follows a delivered one from the
  /// same sender, or null.
  Message *nextExpected(MessageFullID delivered);
  /// Removes a message from its queue; a queue emptied by the message that
  /// ends the conversation erases the conversation.
  void unqueue(Message *message);
  /// Bookkeeping when a message is handed to the application.
  void noteDelivered(const Message &message, bool fromFreeQueue);
  /// Unlinks and returns any queued message (for tear-down), or null.
  Message *takeAnyQueued();

private:
  ZnUtils::HashMap<uint32_t, ConversationState> map_;
};

/// A fixed ring of values kept in ascending order (compared under Mask)
/// from position, wrapping; when full, the oldest value makes room. The
/// ring remembers the largest value it ever let go (dropped to make room,
/// or refused as older than every kept one): only values up to that one
/// may have been recorded and forgotten.
template <class Value, int32_t Slots, uint64_t Mask> class SortedRing {
public:
  static constexpr int32_t kSlots = Slots;
  bool contains(Value v) const {
    int32_t lo = 0, hi = count_ - 1;
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const uint64_t x = key(at(mid));
      if (x == key(v)) return true;
      if (x < key(v))
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    return false;
  }
  bool olderThanOldest(Value v) const { return count_ > 0 && key(v) < key(at(0)); }
  /// Not kept, and possibly recorded once and forgotten since: the ring
  /// has let go of a value at or above it. A value below the oldest kept
  /// one of a ring that never let anything go was never recorded.
  bool mayHaveBeenForgotten(Value v) const { return forgotten_ && key(v) <= forgottenKey_; }
  void insert(Value v) {
    if (count_ == 0) {
      at(0) = v;
      count_ = 1;
      return;
    }
    if (count_ == Slots) {
      if (olderThanOldest(v)) {
        forget(key(v));
        return;
      }
      // The oldest makes room first, also for a value already kept.
      forget(key(at(0)));
      position_ = (position_ + 1) % Slots;
      --count_;
    }
    int32_t i = count_ - 1;
    while (i >= 0 && key(at(i)) > key(v)) --i;
    if (i >= 0 && key(at(i)) == key(v)) return; // no duplicate
    for (int32_t j = count_ - 1; j > i; --j) at(j + 1) = at(j);
    at(i + 1) = v;
    ++count_;
  }
  int32_t count() const { return count_; }

private:
  static uint64_t key(Value v) { return static_cast<uint64_t>(v) & Mask; }
  void forget(uint64_t k) {
    if (!forgotten_ || k > forgottenKey_) forgottenKey_ = k;
    forgotten_ = true;
  }
  Value &at(int32_t i) { return values_[(position_ + i) % Slots]; }
  Value at(int32_t i) const { return values_[(position_ + i) % Slots]; }
  int32_t position_ = 0;
  int32_t count_ = 0;
  bool forgotten_ = false;
  uint64_t forgottenKey_ = 0;
  Value values_[Slots] = {};
};

/// The sequences of the most recent free-standing messages delivered.
class DeliveredIdRing : public SortedRing<uint32_t, 8192, 0xFFFFFFFFull> {
public:
  /// Conversation IDs are not recorded.
  void record(MessageFullID id) {
    if (!isConversationId(id)) insert(sequenceOf(id));
  }
  /// Removes the satisfied sequences from the front of notBefore; true at
  /// the first that is not satisfied.
  bool isBlocked(std::vector<uint32_t> &notBefore) const;
};

/// The peer's free-standing IDs cancelled in transit (low 61 bits compared).
class CancelledIdRing : public SortedRing<MessageFullID, 512, (1ull << 61) - 1> {
public:
  /// Fragments of a message not yet begun are dropped when it was
  /// cancelled, or may have been and the ring has forgotten it.
  bool shouldDrop(MessageFullID id) const { return contains(id) || mayHaveBeenForgotten(id); }
};

} // namespace Pellam::Networking
