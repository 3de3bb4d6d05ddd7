/*
 * Finds the times of interpolation keys, sorts them, and evaluates an interpolation at the
 * visitor's time. The visit bisects the sorted key times to settle on one key or on a neighbouring
 * pair, which blend mixes by a weight. Either way exactly one value is pushed on the visitor's
 * stack, or an exception leaves. The search relies on the key times being in ascending order.
 */
#include "znutils/znscene/parser/Interpolation.h"

#include <cmath>
#include <new>
#include <utility>

#include "znutils/core/TransformInterpolation.h"
#include "znutils/znscene/parser/CalculationVisitor.h"
#include "znutils/znscene/parser/Exceptions.h"

namespace ZnUtils {

KeyTime evaluateKeyTime(KeyList *key) {
  KeyTime record{key, 0.0};
  // A missing key or a key without a time expression counts as time 0.
  if (key && key->time) {
    CalculationVisitor visitor(0.0, 0); // a key's time sees time() = 0
    Value v = visitor.evaluate(*key->time);
    if (v.getType() == Value::NUMBER)
      record.time = v.number();
  }
  return record;
}

// Quicksort while a range holds 11 or more records, then selection sort for what is left. An empty
// range (last below first) does nothing.
void sortKeyRecords(KeyTime *records, int first, int last) {
  while (last - first >= 10) {
    int middle = first + (last - first) / 2;
    // The middle record as pivot makes input that is already sorted split evenly; it waits at the
    // end while the others are partitioned.
    std::swap(records[middle], records[last]);
    double pivot = records[last].time;
    int i = first, j = last - 1;
    for (;;) {
      // Both scans stop at times equal to the pivot, which spreads runs of equal times over both
      // parts.
      while (i < last && records[i].time < pivot)
        ++i;
      while (j > first && records[j].time > pivot)
        --j;
      if (i >= j)
        break;
      std::swap(records[i], records[j]);
      ++i;
      --j;
    }
    // Here i is the first place whose time is not below the pivot, so this swap puts the pivot in
    // its final position and both parts can leave it out.
    std::swap(records[i], records[last]);
    // The smaller part recursively, the larger by the loop: bounded depth.
    if (i - first < last - i) {
      sortKeyRecords(records, first, i - 1);
      first = i + 1;
    } else {
      sortKeyRecords(records, i + 1, last);
      last = i - 1;
    }
  }
  for (int i = first; i < last; ++i) {
    int smallest = i;
    for (int j = i + 1; j <= last; ++j)
      if (records[j].time < records[smallest].time)
        smallest = j;
    if (smallest != i)
      std::swap(records[i], records[smallest]);
  }
}

void CalculationVisitor::visit(InterpolateExpressionAST &node) {
  int n = static_cast<int>(node.keyTimes.size());
  if (n < 1)
    throw InvalidOpException("Interpolate expression has no keys.");
  // Only the counts are compared: this catches keys added since the last sort, not key times
  // changed in place.
  if (n != node.keyCount)
    throw InvalidOpException("InterpolateExpressionAST::sortKeys() wasn't called after adding/merging keys.");
  auto visitKey = [this](KeyList *key) {
    if (!key || !key->value)
      throw InvalidOpException("Interpolate key without value");
    stack_.push_back(evaluate(*key->value));
  };
  const std::vector<KeyTime> &keys = node.keyTimes;
  // A lone key is used at any time, so its own time does not matter.
  if (n == 1)
    return visitKey(node.firstKey);
  double t = time_;
  double t0 = keys.front().time, tn = keys.back().time;
  // Outside the key range the nearest end key holds. The tolerance lets a time that misses a key
  // by rounding still take that key's value unblended.
  if (t < t0 || std::fabs(t - t0) < 1e-6)
    return visitKey(keys.front().key);
  if (t > tn || std::fabs(t - tn) < 1e-6)
    return visitKey(keys.back().key);
  // Finds the first key not earlier than t. With times 0, 10, 20, 30 and t = 12, lo ends at 2, the
  // pair is 10 and 20, and the weight is (12 - 10) / (20 - 10) = 0.2.
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (keys[mid].time < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo <= 0 || keys[lo].time == t) // lo is 0 only for times that do not compare (NaN)
    return visitKey(keys[lo].key);
  int prev = lo - 1;
  // With keys held the value steps: t = 12 in that example gives the key at 10.
  if (holdKeys_ || std::fabs(keys[prev].time - t) < 1e-6)
    return visitKey(keys[prev].key);
  if (std::fabs(keys[lo].time - t) < 1e-6)
    return visitKey(keys[lo].key);
  // The divisor cannot be 0: the earlier key lies strictly before t and the later one strictly
  // after it.
  blend(keys[prev].key, keys[lo].key, (t - keys[prev].time) / (keys[lo].time - keys[prev].time));
}

void CalculationVisitor::blend(KeyList *previous, KeyList *next, double w) {
  if (!previous->value || !next->value)
    throw InvalidOpException("Interpolate key without value");
  Value a = evaluate(*previous->value);
  Value b = evaluate(*next->value);
  if (a.getType() == Value::LISTVECTOR) {
    if (b.getType() != Value::LISTVECTOR)
      throw InvalidOpException("ListVector expression expected to do interpolation.");
    PtrArray<Vector> la = a.vectorList(), lb = b.vectorList();
    // Lists of different lengths have no pairing of elements, so the earlier key holds instead of
    // failing.
    if (la.count != lb.count) {
      stack_.push_back(std::move(a));
      return;
    }
    PtrArray<Vector> out = PtrArray<Vector>::allocate(la.count);
    if (la.count > 0 && out.count != la.count)
      throw std::bad_alloc();
    float wf = static_cast<float>(w), vf = static_cast<float>(1.0 - w);
    for (int32_t i = 0; i < la.count; ++i)
      out.data[i] = Vector{la.data[i].x * vf + lb.data[i].x * wf, la.data[i].y * vf + lb.data[i].y * wf,
                           la.data[i].z * vf + lb.data[i].z * wf};
    stack_.emplace_back(out);
    return;
  }
  if (a.getType() == Value::TRANSFORM) {
    if (b.getType() != Value::TRANSFORM)
      throw InvalidOpException("Transform expression expected to do interpolation.");
    TraceTransform ta = a.getTransform(), tb = b.getTransform(), out = zeroTransform();
    interpolateInstanceKey(out, ta, tb, w);
    stack_.emplace_back(out);
    return;
  }
  if (a.getType() != Value::LIST) {
    Value s, p;
    // Weights the two values by 1 - w and w. Only this step may fall back to the earlier key; an
    // error while combining the weighted values below propagates.
    try {
      applyOperator(s, 16, Value(1.0 - w), a);
      applyOperator(p, 16, Value(w), b);
    } catch (const InvalidOpException &) {
      stack_.push_back(std::move(a)); // no blend for this kind: hold the earlier key
      return;
    }
    Value result;
    applyOperator(result, 13, p, s);
    stack_.push_back(std::move(result));
    return;
  }
  if (b.getType() != Value::LIST)
    throw InvalidOpException("List expression expected.");
  // Lists switch over whole at the midpoint: w = 0.5 already takes the later key.
  stack_.push_back(w >= 0.5 ? std::move(b) : std::move(a));
}

} // namespace ZnUtils
