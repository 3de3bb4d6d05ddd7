#pragma once
// Which sample to read: an index (clamped to the property's range) or a time
// looked up with the floor, ceil or near rule (near by default). Each
// property resolves a selector with its own time sampling and sample count.

#include <concepts>

#include "znutils/alembic/archive/TimeSampling.h"

namespace ZnAbc {

class ISampleSelector {
public:
  enum TimeIndexType { kFloorIndex, kCeilIndex, kNearIndex };

  ISampleSelector() = default;  ///< index 0
  template <std::integral I>
  ISampleSelector(I index) : requestedIndex_(static_cast<index_t>(index)) {}
  ISampleSelector(chrono_t time, TimeIndexType type = kNearIndex)
      : requestedIndex_(-1), requestedTime_(time), type_(type) {}

  /// The index to read, within [0, numSamples - 1] (0 when numSamples < 1).
  index_t getIndex(const TimeSamplingPtr &sampling, index_t numSamples) const;

  index_t getRequestedIndex() const { return requestedIndex_; }
  chrono_t getRequestedTime() const { return requestedTime_; }
  TimeIndexType getRequestedTimeIndexType() const { return type_; }

private:
  index_t requestedIndex_ = 0;
  chrono_t requestedTime_ = 0.0;
  TimeIndexType type_ = kNearIndex;
};

}  // namespace ZnAbc
