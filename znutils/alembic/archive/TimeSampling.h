#pragma once
// Time sampling of a property: uniform (one stored time and a step), cyclic
// (N stored times repeating every time-per-cycle) or acyclic (an explicit
// list of times). Lookups compare times with an absolute tolerance of 1e-5.

#include <memory>
#include <utility>
#include <vector>

#include "znutils/alembic/archive/Foundation.h"

namespace ZnAbc {

class TimeSamplingType {
public:
  /// Time per cycle that marks an acyclic sampling (DBL_MAX / 32, compared bit-exact).
  static chrono_t AcyclicTimePerCycle();
  static constexpr uint32_t AcyclicNumSamples() { return 0xFFFFFFFFu; }

  TimeSamplingType() = default;  ///< uniform, one second per sample
  TimeSamplingType(uint32_t samplesPerCycle, chrono_t timePerCycle);

  bool isUniform() const { return samplesPerCycle_ == 1; }
  bool isCyclic() const { return samplesPerCycle_ > 1 && samplesPerCycle_ != AcyclicNumSamples(); }
  bool isAcyclic() const { return samplesPerCycle_ == AcyclicNumSamples(); }
  uint32_t getNumSamplesPerCycle() const { return samplesPerCycle_; }
  chrono_t getTimePerCycle() const { return timePerCycle_; }

private:
  uint32_t samplesPerCycle_ = 1;
  chrono_t timePerCycle_ = 1.0;
};

class TimeSampling {
public:
  TimeSampling();  ///< the default: uniform, step 1, first time 0
  /// Validates like the archive does (Exception on failure): at least one
  /// stored time, strictly increasing times, 0 < time per cycle < the
  /// acyclic marker unless acyclic, cyclic span <= time per cycle.
  TimeSampling(chrono_t timePerCycle, std::vector<chrono_t> storedTimes);

  const TimeSamplingType &getTimeSamplingType() const { return type_; }
  size_t getNumStoredTimes() const { return stored_.size(); }
  const std::vector<chrono_t> &getStoredTimes() const { return stored_; }

  /// Time of sample index (>= 0); acyclic indices must be below the stored count.
  chrono_t getSampleTime(index_t index) const;
  /// Last sample at or before the time, among numSamples: (index, time).
  std::pair<index_t, chrono_t> getFloorIndex(chrono_t time, index_t numSamples) const;
  /// First sample at or after the time.
  std::pair<index_t, chrono_t> getCeilIndex(chrono_t time, index_t numSamples) const;
  /// Nearer of floor and ceil; ties go to the floor.
  std::pair<index_t, chrono_t> getNearIndex(chrono_t time, index_t numSamples) const;

private:
  TimeSamplingType type_;
  std::vector<chrono_t> stored_;
};

using TimeSamplingPtr = std::shared_ptr<TimeSampling>;

}  // namespace ZnAbc
