#include "znutils/previewmesh/ComponentQueue.h"

#include "znutils/previewmesh/EdgeCollapseSimplifier.h"

namespace ZnUtils {

namespace {

/// A null entry stands for a component without faces: its heap is empty.
double keyOf(const CollapseComponent *c) { return c ? c->key() : 1e99; }

} // namespace

void ComponentQueue::siftUp(size_t i) {
  CollapseComponent *c = items_[i];
  const double key = keyOf(c);
  while (i > 1 && key < keyOf(items_[i / 2])) {
    items_[i] = items_[i / 2];
    i /= 2;
  }
  items_[i] = c;
}

void ComponentQueue::push(CollapseComponent *component) {
  items_.push_back(component);
  siftUp(items_.size() - 1);
}

CollapseComponent *ComponentQueue::pop() {
  CollapseComponent *top = items_[1];
  const size_t n = items_.size() - 1;
  // Move the hole down along the cheaper children, then fill it with the
  // last element and sift that up.
  size_t hole = 1;
  for (;;) {
    const size_t left = 2 * hole;
    if (left > n)
      break;
    size_t child = left;
    if (left + 1 <= n && keyOf(items_[left + 1]) < keyOf(items_[left]))
      child = left + 1;
    items_[hole] = items_[child];
    hole = child;
  }
  if (hole != n) {
    items_[hole] = items_[n];
    items_.pop_back();
    siftUp(hole);
  } else {
    items_.pop_back();
  }
  return top;
}

} // namespace ZnUtils
