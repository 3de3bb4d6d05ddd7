/*
 * Keeps edges ordered by cost in a 4-ary heap for the cheapest and an array of cost buckets for
 * the rest. A new record gets a slot and a map entry, then insert sends it to the heap if its
 * bucket number is below hotLimit_, else to that bucket. Records move from buckets to the heap
 * through refill, which push, popTop, removeSlot and replaceSlot run when they leave the heap
 * empty, so the top stays readable while anything is held. Records added by pushUnordered need
 * restoreOrder before the top means anything.
 */
#include "znutils/previewmesh/EdgeHeap.h"

#include <cstring>
#include <new>

namespace ZnUtils {

int32_t EdgeHeap::bucketOf(double cost) {
  if (!(cost > 0.0))
    return 0; // zero (either sign); never NaN here
  uint64_t bits;
  std::memcpy(&bits, &cost, sizeof bits);
  // Keeps the sign, the 11 exponent bits and the top 4 mantissa bits: 1.0 gives 0x3FF0 = 16368,
  // 1.0625 gives 16369 and 2.0 gives 16384. Infinity gives 0x7FF0, the last bucket.
  const uint64_t b = bits >> kBucketShift;
  return b < uint64_t(kBucketCount) ? static_cast<int32_t>(b) : kBucketCount - 1;
}

int32_t EdgeHeap::newSlot(const EdgeRecord &r) {
  int32_t slot;
  if (freeSlots_.count > 0) {
    slot = freeSlots_[freeSlots_.count - 1];
    freeSlots_.setCount(freeSlots_.count - 1);
  } else {
    slot = slots.count;
    slots.setCountOrThrow(slot + 1);
  }
  (*map)[edgeKey(r)] = slot;
  EdgeSlot &s = slots[slot];
  // A reused slot still carries the cached costs of its former edge, so it is reset whole. This
  // also leaves where and bucket at -1 until the record is placed.
  s = EdgeSlot{};
  s.record = r;
  s.record.slot = slot;
  return slot;
}

void EdgeHeap::freeSlot(int32_t slot) {
  freeSlots_.appendOrThrow(slot);
  // With both fields at -1 no leftover bucket entry can match the slot, and isConsistent counts it
  // as unused.
  slots[slot].where = -1;
  slots[slot].bucket = -1;
}

void EdgeHeap::insert(int32_t slot) {
  EdgeSlot &s = slots[slot];
  const int32_t b = bucketOf(s.record.cost);
  // Buckets below hotLimit_ have already been emptied and refill searches from hotLimit_ upwards,
  // so a record this cheap would be lost to it in a bucket.
  if (b < hotLimit_) {
    const int32_t p = hot_.count;
    hot_.setCountOrThrow(p + 1);
    s.bucket = -1;
    placeHot(p, s.record);
    siftUp(p);
    return;
  }
  std::vector<int32_t> &bucket = buckets_[static_cast<size_t>(b)];
  int32_t &live = bucketLive_[static_cast<size_t>(b)];
  // With 10 live entries this triggers at 104, so at least 94 are dropped. The constant 64 spares
  // small buckets frequent passes.
  if (bucket.size() >= 4 * static_cast<size_t>(live) + 64)
    compact(b); // stale entries at least three quarters: linear in what it drops
  bucket.push_back(slot);
  s.bucket = b;
  s.where = static_cast<int32_t>(bucket.size()) - 1;
  ++live;
  noteBucket(b);
  ++coldCount_;
}

void EdgeHeap::compact(int32_t b) {
  std::vector<int32_t> &bucket = buckets_[static_cast<size_t>(b)];
  size_t kept = 0;
  forEachLiveEntry(b, [&](int32_t slot) {
    // kept never passes the entry being read, so writing in place destroys no unread entry.
    bucket[kept] = slot;
    slots[slot].where = static_cast<int32_t>(kept);
    ++kept;
  });
  bucket.resize(kept);
}

void EdgeHeap::detach(int32_t slot) {
  EdgeSlot &s = slots[slot];
  if (s.bucket < 0) {
    const int32_t p = s.where, last = hot_.count - 1;
    if (p != last) {
      // The last record fills the gap. It may come from another subtree, so it can belong above or
      // below p, hence sift and not siftDown.
      placeHot(p, hot_[last]);
      hot_.setCount(last);
      sift(p);
    } else {
      hot_.setCount(last);
    }
    return;
  }
  --bucketLive_[static_cast<size_t>(s.bucket)]; // its entry goes stale
  s.bucket = -1;
  s.where = -1;
  --coldCount_;
}

int32_t EdgeHeap::push(const EdgeRecord &r) {
  const int32_t slot = newSlot(r);
  insert(slot);
  // The record may have gone to a bucket while the heap was empty; refill then brings it up.
  if (hot_.count == 0)
    refill();
  return slot;
}

int32_t EdgeHeap::pushUnordered(const EdgeRecord &r) {
  const int32_t p = hot_.count;
  hot_.setCountOrThrow(p + 1); // before the map, so a failure leaves no stray key
  int32_t slot;
  try {
    slot = newSlot(r);
  } catch (...) {
    hot_.setCount(p);
    throw;
  }
  placeHot(p, slots[slot].record);
  return slot;
}

void EdgeHeap::restoreOrder() {
  // Buckets are built once and then stay until clear; later calls only heapify.
  if (buckets_.empty() && coldCount_ == 0 && hot_.count >= coldThreshold) {
    buckets_.resize(static_cast<size_t>(kBucketCount));
    bucketLive_.assign(static_cast<size_t>(kBucketCount), 0);
    bucketBits_.assign((static_cast<size_t>(kBucketCount) + 63) / 64, 0);
    hotLimit_ = 0;
    // Counting first lets each bucket reserve its exact size, so the pushes below do not
    // reallocate.
    for (int32_t p = 0; p < hot_.count; ++p)
      ++bucketLive_[static_cast<size_t>(bucketOf(hot_[p].cost))];
    for (size_t b = 0; b < buckets_.size(); ++b)
      buckets_[b].reserve(static_cast<size_t>(bucketLive_[b]));
    for (int32_t p = 0; p < hot_.count; ++p) {
      const int32_t b = bucketOf(hot_[p].cost);
      buckets_[static_cast<size_t>(b)].push_back(hot_[p].slot);
      noteBucket(b);
    }
    // Indices after every bucket stands, so a failed growth above leaves
    // every record in the hot heap where its slot says.
    for (size_t b = 0; b < buckets_.size(); ++b)
      for (size_t i = 0; i < buckets_[b].size(); ++i) {
        EdgeSlot &s = slots[buckets_[b][i]];
        s.bucket = static_cast<int32_t>(b);
        s.where = static_cast<int32_t>(i);
      }
    coldCount_ = hot_.count;
    hot_.freeMem(); // the hot part stays small from here on
    refill();
    return;
  }
  heapify();
}

void EdgeHeap::heapify() {
  if (hot_.count < 2)
    return; // (count - 2) / kArity rounds toward zero: an empty heap would visit slot 0
  // Starts at the parent of the last record: with 6 records that is (6 - 2) / 4 = 1, so positions
  // 1 and 0 are sifted, children before parents.
  for (int32_t p = (hot_.count - 2) / kArity; p >= 0; --p)
    siftDown(p);
}

int32_t EdgeHeap::nextBucket(int32_t from) const {
  for (size_t w = static_cast<size_t>(from) >> 6; w < bucketBits_.size(); ++w) {
    uint64_t bits = bucketBits_[w];
    // Masks off buckets below from in the first word only: for from = 70 that is word 1 without
    // its lowest 6 bits.
    if (w == static_cast<size_t>(from) >> 6)
      bits &= ~uint64_t(0) << (from & 63);
    if (bits)
      return static_cast<int32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
  }
  return kBucketCount;
}

void EdgeHeap::refill() {
  while (coldCount_ > 0) {
    const int32_t b = nextBucket(hotLimit_);
    if (b >= kBucketCount)
      return; // not reached: a record is cold only in a marked bucket
    std::vector<int32_t> &bucket = buckets_[static_cast<size_t>(b)];
    bucketBits_[static_cast<size_t>(b) >> 6] &= ~(uint64_t(1) << (b & 63));
    // Raised before the loop below, so that insert sends records that move on to a bucket and not
    // into the heap being filled.
    hotLimit_ = b + 1;
    const int32_t n = bucketLive_[static_cast<size_t>(b)];
    // The mark outlives the records: a bucket whose entries all went stale is still found here and
    // is just emptied.
    if (n == 0) {
      bucket.clear();
      continue;
    }
    // A record whose cost rose while it was cold is still here: it moves
    // on to the bucket of its cost now, once.
    hot_.setCountOrThrow(n);
    int32_t p = 0;
    forEachLiveEntry(b, [&](int32_t slot) {
      EdgeSlot &s = slots[slot];
      if (bucketOf(s.record.cost) != b) {
        // insert counts the record as cold again, so the total stays the same.
        --coldCount_;
        insert(slot); // into a higher bucket, never this one
        return;
      }
      s.bucket = -1;
      placeHot(p++, s.record);
    });
    // n was an upper bound; records that moved on leave the tail unused.
    hot_.setCount(p);
    bucketLive_[static_cast<size_t>(b)] = 0;
    coldCount_ -= p;
    bucket.clear();
    // Every record had moved on, so the search continues with the next marked bucket.
    if (p == 0)
      continue;
    heapify();
    return;
  }
}

EdgeRecord EdgeHeap::popTop() {
  EdgeRecord top = hot_[0];
  map->remove(edgeKey(top));
  // detach needs the slot's where and bucket, so it has to come before freeSlot wipes them.
  detach(top.slot);
  freeSlot(top.slot);
  if (hot_.count == 0)
    refill();
  top.slot = -1;
  return top;
}

bool EdgeHeap::removeEdge(EdgeKey key) {
  const int32_t slot = slotOf(key);
  if (slot < 0)
    return false;
  removeSlot(slot);
  return true;
}

void EdgeHeap::removeSlot(int32_t slot) {
  map->remove(edgeKey(slots[slot].record));
  detach(slot);
  freeSlot(slot);
  if (hot_.count == 0)
    refill();
}

void EdgeHeap::replaceSlot(int32_t slot, EdgeKey oldKey, const EdgeRecord &r) {
  const EdgeKey newKey = edgeKey(r);
  if (newKey != oldKey) {
    (*map)[newKey] = slot; // may grow: before the old key goes
    map->remove(oldKey);
  }
  // Only the record is replaced; the slot's cached costs stay.
  EdgeSlot &s = slots[slot];
  const int32_t b = bucketOf(r.cost);
  s.record = r;
  s.record.slot = slot;
  if (s.bucket < 0 && b < hotLimit_) {
    placeHot(s.where, s.record);
    sift(s.where);
    return;
  }
  // A record in bucket 16384 (cost 2.0) whose cost becomes 3.0 stays there, while at 1.5 it moves
  // down to bucket 16376, or into the heap if hotLimit_ is above that.
  if (s.bucket >= 0 && b >= s.bucket)
    return; // cold costs only need a bucket no higher than theirs (see refill)
  detach(slot);
  insert(slot);
  if (hot_.count == 0)
    refill();
}

void EdgeHeap::siftUp(int32_t p) {
  // A copy, since the first move overwrites position p. Parents shift down into the gap and r is
  // written once at the end, with placeHot keeping each slot's where in step.
  const EdgeRecord r = hot_[p];
  while (p > 0) {
    const int32_t parent = (p - 1) / kArity;
    if (!edgeBefore(r, hot_[parent]))
      break;
    placeHot(p, hot_[parent]);
    p = parent;
  }
  placeHot(p, r);
}

void EdgeHeap::sift(int32_t p) {
  // The rest of the heap is in order, so a record at p can be wrong in one direction only.
  if (p > 0 && edgeBefore(hot_[p], hot_[(p - 1) / kArity]))
    siftUp(p);
  else
    siftDown(p);
}

void EdgeHeap::siftDown(int32_t p) {
  const EdgeRecord r = hot_[p];
  const int32_t n = hot_.count;
  for (;;) {
    const int32_t first = kArity * p + 1;
    if (first >= n)
      break;
    // The last parent may have fewer than four children.
    const int32_t end = first + kArity < n ? first + kArity : n;
    int32_t child = first;
    for (int32_t c = first + 1; c < end; ++c)
      if (edgeBefore(hot_[c], hot_[child]))
        child = c;
    if (!edgeBefore(hot_[child], r))
      break;
    placeHot(p, hot_[child]);
    p = child;
  }
  placeHot(p, r);
}

void EdgeHeap::clear() {
  hot_.setCount(0);
  slots.setCount(0);
  freeSlots_.setCount(0);
  std::vector<std::vector<int32_t>>().swap(buckets_); // small again until the next restoreOrder
  std::vector<int32_t>().swap(bucketLive_);
  std::vector<uint64_t>().swap(bucketBits_);
  coldCount_ = 0;
  unsettled = 0;
  // Without buckets every cost has to count as hot, including infinity in the last bucket.
  hotLimit_ = kBucketCount;
  map->clear();
}

void EdgeHeap::freeMem() {
  clear();
  hot_.freeMem();
  slots.freeMem();
  freeSlots_.freeMem();
}

bool EdgeHeap::isConsistent() const {
  if (map->getCount() != static_cast<uint32_t>(size()) || (hot_.count == 0 && coldCount_ != 0))
    return false;
  for (int32_t p = 0; p < hot_.count; ++p) {
    const EdgeRecord &r = hot_[p];
    const EdgeSlot &s = slots[r.slot];
    // The bytes can be compared because the record's 24 bytes hold no padding.
    if (slotOf(edgeKey(r)) != r.slot || s.bucket != -1 || s.where != p || bucketOf(r.cost) >= hotLimit_ ||
        std::memcmp(&s.record, &r, sizeof r) != 0)
      return false;
    if (p > 0 && edgeBefore(r, hot_[(p - 1) / kArity]))
      return false;
  }
  int32_t held = 0;
  forEachRecord([&held](const EdgeRecord &r) { held += isUnsettled(r); });
  if (held != unsettled)
    return false;
  int32_t cold = 0;
  for (size_t b = 0; b < buckets_.size(); ++b) {
    int32_t live = 0;
    for (size_t i = 0; i < buckets_[b].size(); ++i) {
      if (!entryLive(static_cast<int32_t>(b), i))
        continue;
      const EdgeSlot &s = slots[buckets_[b][i]];
      // A cold record may cost more than its bucket says but never less, or refill would bring it
      // up too late.
      if (bucketOf(s.record.cost) < s.bucket || s.bucket < hotLimit_ || s.record.slot != buckets_[b][i] ||
          slotOf(edgeKey(s.record)) != s.record.slot || !(bucketBits_[b >> 6] >> (b & 63) & 1))
        return false;
      ++live;
    }
    if (live != bucketLive_[b])
      return false;
    cold += live;
  }
  // Every slot in use is in exactly one part.
  int32_t used = 0;
  for (const EdgeSlot &s : slots)
    used += s.where >= 0;
  return cold == coldCount_ && used == size();
}

} // namespace ZnUtils
