#pragma once
// Min-queue of collapse components keyed by their cheapest edge.

#include <cstddef>
#include <vector>

namespace ZnUtils {

struct CollapseComponent;

/// 1-based binary heap; the key of a component must not change while it is
/// queued (components are popped, worked on and pushed back). A null entry
/// is a component without faces, keyed 1e99 like an empty heap.
class ComponentQueue {
public:
  ComponentQueue() : items_(1, nullptr) {}

  bool empty() const noexcept { return items_.size() == 1; }
  size_t size() const noexcept { return items_.size() - 1; }
  /// Appends and sifts up while strictly cheaper than the parent.
  void push(CollapseComponent *component);
  /// Removes and returns the cheapest; REQUIRES !empty().
  CollapseComponent *pop();

private:
  void siftUp(size_t i);
  std::vector<CollapseComponent *> items_; ///< slot 0 unused
};

} // namespace ZnUtils
