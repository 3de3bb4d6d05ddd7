#include "znutils/previewmesh/EdgeHeap.h"


namespace ZnUtils {

int32_t EdgeHeap::push(const EdgeRecord &r) {
  const int32_t slot = pushUnordered(r);
  siftEdge(records.count - 1);
  return slot;
}

int32_t EdgeHeap::pushUnordered(const EdgeRecord &r) {
  int32_t slot;
  if (freeSlots_.count > 0) {
    slot = freeSlots_[freeSlots_.count - 1];
    freeSlots_.setCount(freeSlots_.count - 1);
  } else {
    slot = slots.count;
    slots.setCountOrThrow(slot + 1);
  }
  slots[slot] = EdgeSlot{};
  const int32_t p = records.count;
  records.setCountOrThrow(p + 1); // before the map, so a failure leaves no stray key
  (*map)[edgeKey(r)] = slot;
  records[p] = r;
  records[p].slot = slot;
  slots[slot].position = p;
  return slot;
}

// Frees the slot of position p (its key already unmapped) and fills p with
// the last record.
void EdgeHeap::takeOut(int32_t p) {
  const int32_t slot = records[p].slot;
  freeSlots_.appendOrThrow(slot);
  slots[slot].position = -1;
  const int32_t last = records.count - 1;
  if (p != last)
    place(p, records[last]);
  records.setCount(last);
  if (p != last)
    siftEdge(p);
}

EdgeRecord EdgeHeap::popTop() {
  EdgeRecord top = records[0];
  map->remove(edgeKey(top));
  takeOut(0);
  top.slot = -1;
  return top;
}

bool EdgeHeap::removeEdge(EdgeKey key) {
  const int32_t p = positionOf(key);
  if (p < 0)
    return false;
  map->remove(key);
  takeOut(p);
  return true;
}

void EdgeHeap::removeSlot(int32_t slot) {
  const int32_t p = slots[slot].position;
  map->remove(edgeKey(records[p]));
  takeOut(p);
}

void EdgeHeap::replaceAt(int32_t p, EdgeKey oldKey, const EdgeRecord &r) {
  const int32_t slot = records[p].slot;
  const EdgeKey newKey = edgeKey(r);
  if (newKey != oldKey) {
    (*map)[newKey] = slot; // may grow: before the old key goes
    map->remove(oldKey);
  }
  records[p] = r;
  records[p].slot = slot;
  siftEdge(p);
}

void EdgeHeap::siftEdge(int32_t p) {
  const EdgeRecord r = records[p];
  if (p > 0 && edgeBefore(r, records[(p - 1) / kArity])) {
    do {
      const int32_t parent = (p - 1) / kArity;
      if (!edgeBefore(r, records[parent]))
        break;
      place(p, records[parent]);
      p = parent;
    } while (p > 0);
    place(p, r);
  } else {
    siftDown(p);
  }
}

void EdgeHeap::siftDown(int32_t p) {
  const EdgeRecord r = records[p];
  const int32_t n = records.count;
  for (;;) {
    const int32_t first = kArity * p + 1;
    if (first >= n)
      break;
    const int32_t end = first + kArity < n ? first + kArity : n;
    int32_t child = first;
    for (int32_t c = first + 1; c < end; ++c)
      if (edgeBefore(records[c], records[child]))
        child = c;
    if (!edgeBefore(records[child], r))
      break;
    place(p, records[child]);
    p = child;
  }
  place(p, r);
}

void EdgeHeap::restoreOrder() {
  if (records.count < 2)
    return; // (count - 2) / kArity rounds toward zero: an empty heap would visit slot 0
  for (int32_t p = (records.count - 2) / kArity; p >= 0; --p)
    siftDown(p);
}

void EdgeHeap::clear() {
  records.setCount(0);
  slots.setCount(0);
  freeSlots_.setCount(0);
  map->clear();
}

void EdgeHeap::freeMem() {
  clear();
  records.freeMem();
  slots.freeMem();
  freeSlots_.freeMem();
}

} // namespace ZnUtils
