/*
 * Keeps connection records in an open-addressing hash table, where an entry sits fewer than
 * window_ slots past the home slot its id hashes to. Adding goes through insert and placeEntry,
 * which shift entries, widen the window or have the table rehashed; removal closes the gap it
 * leaves, so lookup may stop at an empty slot. The entry points take lock_, and the helpers below
 * them rely on it being held.
 */
#include "plugins/farmlink/transport/ConnectionTable.h"

#include "plugins/farmlink/platform/SecureRandom.h"
#include "plugins/farmlink/platform/Sync.h"
#include "plugins/farmlink/transport/IpcChannel.h"
#include "znutils/core/Lookup3.h"

namespace Farmlink {

namespace {

// Bob Jenkins' lookup3 over two 32-bit words (hashword, initial value 0).
uint32_t hashTwoWords(uint32_t k0, uint32_t k1) {
  auto rot = [](uint32_t x, int k) { return (x << k) | (x >> (32 - k)); };
  uint32_t a, b, c;
  a = b = c = 0xdeadbeefu + (2u << 2);
  b += k1;
  a += k0;
  c ^= b; c -= rot(b, 14);
  a ^= c; a -= rot(c, 11);
  b ^= a; b -= rot(a, 25);
  c ^= b; c -= rot(b, 16);
  a ^= c; a -= rot(c, 4);
  b ^= a; b -= rot(a, 14);
  c ^= b; c -= rot(b, 24);
  return c;
}

struct WriteGuard {
  explicit WriteGuard(ZnUtils::RWSpinLock &l) : lock(l) { lock.lockWrite(); }
  ~WriteGuard() { lock.unlockWrite(); }
  ZnUtils::RWSpinLock &lock;
};
struct ReadGuard {
  explicit ReadGuard(ZnUtils::RWSpinLock &l) : lock(l) { lock.lockRead(); }
  ~ReadGuard() { lock.unlockRead(); }
  ZnUtils::RWSpinLock &lock;
};

} // namespace

ConnectionTable::ConnectionTable() : slots_(new Slot[16]) {}
ConnectionTable::~ConnectionTable() = default;

// The mask acts as a modulo only while the capacity is a power of two, which doubling and halving
// from 16 preserve: with 16 slots, hash 0x2B gives home 11.
uint32_t ConnectionTable::homeOf(ConnectionId id) const {
  return hashTwoWords(id.low, id.high) & (capacity_ - 1);
}

int64_t ConnectionTable::lookup(ConnectionId id) const {
  const uint32_t mask = capacity_ - 1;
  uint32_t s = homeOf(id);
  // An empty slot proves the id absent, because placement fills the first gap after the home slot
  // and removal leaves none behind.
  for (int i = 0; i < window_; ++i, s = (s + 1) & mask) {
    if (slots_[s].empty)
      return -1;
    if (slots_[s].key == id)
      return s;
  }
  return -1;
}

ConnectionId ConnectionTable::add(ConnectionRecord record) {
  // Datagram records share one fixed id, so adding another replaces the earlier one.
  if (record.socketType == Platform::kSocketDatagram) {
    WriteGuard guard(lock_);
    record.id = Zuno::BROADCAST_PEER;
    insert(record.id, std::move(record));
    return Zuno::BROADCAST_PEER;
  }
  // Ids come from the kernel's generator; a rejected one is retried after a
  // short sleep. The write lock is held for the whole search, sleeps
  // included.
  WriteGuard guard(lock_);
  for (int attempt = 0; attempt < kIdTries; ++attempt) {
    const uint64_t r = Platform::secureRandom64();
    const ConnectionId id{static_cast<uint32_t>(r), static_cast<uint32_t>(r >> 32)};
    if (!id.isNull() && !(id == Zuno::BROADCAST_PEER) && !(id == Zuno::ALL_PEERS) && lookup(id) < 0) {
      record.id = id;
      insert(id, std::move(record));
      return id;
    }
    Platform::sleepMs(5);
  }
  return ConnectionId{};
}

ConnectionRecord ConnectionTable::find(ConnectionId id) {
  if (id.isNull())
    return {};
  ReadGuard guard(lock_);
  const int64_t s = lookup(id);
  // A copy goes out, so it stays usable once the lock is dropped and the slot is moved or cleared.
  return s < 0 ? ConnectionRecord{} : slots_[s].record;
}

void ConnectionTable::remove(ConnectionId id, Platform::SocketHandle onlySocket) {
  std::shared_ptr<IpcChannel> send, receive;
  {
    WriteGuard guard(lock_);
    const int64_t s = lookup(id);
    if (s < 0)
      return;
    // A caller that names its socket cannot remove a newer record stored under the same id, such
    // as a replaced broadcast entry.
    if (onlySocket != Platform::kInvalidSocket && slots_[s].record.socket != onlySocket)
      return;
    // Taken out first, since removeLocked clears the slot and would drop these references under
    // the lock.
    send = std::move(slots_[s].record.sendChannel);
    receive = std::move(slots_[s].record.receiveChannel);
    removeLocked(id);
  }
  // The channels are released outside the lock (their teardown makes calls).
}

// The id has to be present, because a lookup result of -1 would become a slot index.
void ConnectionTable::removeLocked(ConnectionId id) {
  const uint32_t mask = capacity_ - 1;
  uint32_t hole = static_cast<uint32_t>(lookup(id));
  slots_[hole] = Slot{};
  for (int i = 1; i < window_; ++i) {
    const uint32_t s = (hole + static_cast<uint32_t>(i)) & mask;
    if (slots_[s].empty)
      break;
    // With 16 slots, hole 4 and s 6, an entry with home 3 has distances 1 and 3 and moves; one
    // with home 5 has 15 and 1 and stays.
    const uint32_t home = homeOf(slots_[s].key);
    // The entry may move back into the hole when the hole still lies between
    // its home slot and its current slot.
    if (((hole - home) & mask) < ((s - home) & mask)) {
      slots_[hole] = std::move(slots_[s]);
      slots_[s] = Slot{};
      hole = s;
      i = 0;
    }
  }
  --count_;
  // Halving waits until the smaller table could still hold kMinSize entries within kMaxLoad.
  const uint32_t half = capacity_ / 2;
  if (static_cast<float>(count_) / static_cast<float>(capacity_) < kMinLoad &&
      static_cast<float>(half) * kMaxLoad >= static_cast<float>(kMinSize))
    rehash(half);
}

void ConnectionTable::insert(ConnectionId id, ConnectionRecord &&record) {
  // The load is judged before the id is looked for, so a replacement in a
  // full table grows it too.
  if (static_cast<float>(count_) / static_cast<float>(capacity_) > kMaxLoad)
    rehash(capacity_ * 2);
  const int64_t existing = lookup(id);
  if (existing >= 0) {
    slots_[existing].record = std::move(record);
    slots_[existing].record.id = id;
    return;
  }
  // A failed placeEntry has not moved from record, so the same record can be tried again after
  // growing.
  while (!placeEntry(id, std::move(record)))
    rehash(capacity_ * 2);
  ++count_;
}

// Steps 3 to 5 of an insert; false when the table must grow first.
bool ConnectionTable::placeEntry(ConnectionId id, ConnectionRecord &&record) {
  const uint32_t mask = capacity_ - 1;
  const uint32_t home = homeOf(id);
  for (;;) {
    uint32_t d = 0;
    while (d < capacity_ && !slots_[(home + d) & mask].empty)
      ++d;
    if (d >= capacity_)
      return false;
    uint32_t empty = (home + d) & mask;
    bool stuck = false;
    while (d >= static_cast<uint32_t>(window_)) {
      bool moved = false;
      // The farthest candidate comes first, to bring the gap home fastest. With window 4, home 2
      // and the gap at 7, d is 5; moving an entry from slot 4 whose home is 4 puts the gap at 4
      // and d at 2.
      for (int back = window_ - 1; back >= 1; --back) {
        const uint32_t s = (empty - static_cast<uint32_t>(back)) & mask;
        const uint32_t h = homeOf(slots_[s].key);
        if (((empty - h) & mask) < static_cast<uint32_t>(window_)) {
          slots_[empty] = std::move(slots_[s]);
          slots_[s] = Slot{};
          empty = s;
          d -= static_cast<uint32_t>(back);
          moved = true;
          break;
        }
      }
      if (!moved) {
        stuck = true;
        break;
      }
    }
    if (!stuck) {
      slots_[empty].key = id;
      slots_[empty].record = std::move(record);
      slots_[empty].record.id = id;
      slots_[empty].empty = false;
      return true;
    }
    // A wider window lengthens lookups, so once it reaches 32 a table at least half full grows
    // instead.
    if (window_ >= 32 && static_cast<float>(count_) / static_cast<float>(capacity_) >= 0.5f)
      return false;
    window_ += 4;
  }
}

void ConnectionTable::rehash(uint32_t newCapacity) {
  std::unique_ptr<Slot[]> old = std::move(slots_);
  const uint32_t oldCapacity = capacity_;
  slots_.reset(new Slot[newCapacity]);
  capacity_ = newCapacity;
  window_ = kInitialWindow;
  for (uint32_t i = 0; i < oldCapacity; ++i) {
    if (old[i].empty)
      continue;
    // With an empty slot always left (load <= 0.8) placement widens the
    // window until it succeeds.
    while (!placeEntry(old[i].key, std::move(old[i].record)))
      window_ += 4;
  }
}

uint32_t ConnectionTable::count() {
  ReadGuard guard(lock_);
  return count_;
}

uint32_t ConnectionTable::capacity() {
  ReadGuard guard(lock_);
  return capacity_;
}

// The write lock is held throughout, so a call from fn into a locking method of the table would
// take it again.
void ConnectionTable::forEach(const std::function<void(const ConnectionRecord &)> &fn) {
  WriteGuard guard(lock_);
  for (uint32_t i = 0; i < capacity_; ++i)
    if (!slots_[i].empty)
      fn(slots_[i].record);
}

} // namespace Farmlink
