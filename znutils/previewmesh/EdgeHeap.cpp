#include "znutils/previewmesh/EdgeHeap.h"

namespace ZnUtils {

void EdgeHeap::place(int32_t p, const EdgeRecord &r, int32_t slot) {
  records[p] = r;
  slotAt[p] = slot;
  positions[slot] = p;
}

void EdgeHeap::push(const EdgeRecord &r) {
  int32_t slot;
  if (freeSlots_.count > 0) {
    slot = freeSlots_[freeSlots_.count - 1];
    freeSlots_.setCount(freeSlots_.count - 1);
  } else {
    slot = positions.count;
    positions.append(-1);
  }
  (*map)[edgeKey(r)] = slot;
  records.append(r);
  slotAt.append(slot);
  positions[slot] = records.count - 1;
  siftEdge(records.count - 1);
}

// Frees the slot of position p (its key already unmapped) and fills p with
// the last record.
void EdgeHeap::takeOut(int32_t p) {
  positions[slotAt[p]] = -1;
  freeSlots_.append(slotAt[p]);
  const int32_t last = records.count - 1;
  if (p != last)
    place(p, records[last], slotAt[last]);
  records.setCount(last);
  slotAt.setCount(last);
  if (p != last)
    siftEdge(p);
}

EdgeRecord EdgeHeap::popTop() {
  const EdgeRecord top = records[0];
  map->remove(edgeKey(top));
  takeOut(0);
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

void EdgeHeap::replaceAt(int32_t p, EdgeKey oldKey, const EdgeRecord &r) {
  const EdgeKey newKey = edgeKey(r);
  if (newKey != oldKey) {
    map->remove(oldKey);
    (*map)[newKey] = slotAt[p];
  }
  records[p] = r;
  siftEdge(p);
}

void EdgeHeap::siftEdge(int32_t p) {
  const EdgeRecord r = records[p];
  const int32_t slot = slotAt[p];
  bool moved = false;
  while (p > 0) {
    const int32_t parent = (p - 1) / 2;
    if (!edgeBefore(r, records[parent]))
      break;
    place(p, records[parent], slotAt[parent]);
    p = parent;
    moved = true;
  }
  if (!moved) {
    for (;;) {
      const int32_t left = 2 * p + 1;
      if (left >= records.count)
        break;
      int32_t child = left;
      if (left + 1 < records.count && edgeBefore(records[left + 1], records[left]))
        child = left + 1;
      if (!edgeBefore(records[child], r))
        break;
      place(p, records[child], slotAt[child]);
      p = child;
    }
  }
  place(p, r, slot);
}

void EdgeHeap::clear() {
  records.setCount(0);
  slotAt.setCount(0);
  positions.setCount(0);
  freeSlots_.setCount(0);
  map->clear();
}

} // namespace ZnUtils
