#include "znutils/readers/PlyRecords.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/FinitePositions.h"
#include "znutils/readers/ReaderSupport.h"
#include "znutils/readers/ReaderWorkers.h"
#include "znutils/readers/WholeFile.h"

namespace ZnUtils {

namespace {

/// A 32-bit index stored in the given byte order, the order fixed at
/// compile time: under loadOrdered's order known only at run time, the
/// indices took most of the decoding's time.
template <bool Big> inline int32_t loadIndex32(const uint8_t *p) {
  if constexpr (Big)
    return loadBE<int32_t>(p);
  else
    return loadLE<int32_t>(p);
}

/// Bytes read from the file at a time by a chunk: its records in pieces
/// that stay in the worker's cache.
constexpr size_t kBytesPerFileRead = 256 << 10;

/// The records of an element, handed to a chunk a piece at a time: in
/// place, or read from the file into the worker's own buffer.
class RecordPieces {
public:
  RecordPieces(const PlyRecordPlace &place, size_t size) : place_(place), size_(size) {}

  /// Records per piece.
  int64_t perPiece() const {
    return place_.file ? std::max<int64_t>(1, int64_t(kBytesPerFileRead / std::max<size_t>(1, size_))) : INT64_MAX;
  }
  /// The bytes of records [begin, end), valid until the worker's next call;
  /// null when the file did not give them (noted for outcome()).
  const uint8_t *get(int64_t begin, int64_t end) {
    if (!place_.file)
      return place_.first + size_t(begin) * size_;
    thread_local std::vector<uint8_t> buffer;
    const size_t bytes = size_t(end - begin) * size_;
    if (buffer.size() < bytes)
      buffer.resize(bytes);
    size_t got = 0;
    ErrorCode err = place_.file->readAt(place_.offset + uint64_t(begin) * size_, buffer.data(), bytes, got);
    if (!err && got == bytes)
      return buffer.data();
    std::lock_guard<std::mutex> hold(lock_);
    if (err && !outcome_.error)
      outcome_.error = std::move(err);
    outcome_.shortFile = outcome_.shortFile || !outcome_.error;
    failed_.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  /// A failed read is reported before a short file.
  PlyFileOutcome outcome() const {
    PlyFileOutcome o = outcome_;
    if (o.error)
      o.shortFile = false;
    return o;
  }

private:
  PlyRecordPlace place_;
  size_t size_;
  std::mutex lock_;
  std::atomic<bool> failed_{false};
  PlyFileOutcome outcome_;
};

} // namespace

PlyFileOutcome decodeVertices(const PlyVertexRecords &records, const PlyVertexPlacement &placement,
                              Vector *positions, Vector *colors, ReaderWorkers &workers, int64_t recordsPerChunk) {
  const bool big = records.bigEndian;
  RecordPieces pieces(records.place, records.size);
  workers.forEachChunk(records.count, recordsPerChunk, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t from = begin; from < end && !pieces.failed();) {
      const int64_t to = std::min(end, from + std::min(pieces.perPiece(), end - from));
      const uint8_t *record = pieces.get(from, to);
      if (!record)
        return;
      for (int64_t r = from; r < to; ++r, record += records.size) {
        float p[3];
        for (int k = 0; k < 3; ++k)
          p[k] = records.xyz[k] >= 0 ? float(loadPlyScalar(records.xyzType[k], record + records.xyz[k], big)) : 0.0f;
        positions[r] = placement.position(p[0], p[1], p[2]);
        if (colors) {
          float rgb[3] = {0, 0, 0};
          for (int c = 0; c < 3; ++c)
            if (records.rgb[c] >= 0)
              rgb[c] = float(record[records.rgb[c]]);
          colors[r] = PlyVertexPlacement::color(rgb);
        }
      }
      from = to;
    }
  });
  return pieces.outcome();
}

namespace {

// The finding of the lowest record any chunk made; chunks past it stop.
class FirstFinding {
public:
  void report(const PlyFaceOutcome &found) {
    std::lock_guard<std::mutex> hold(lock_);
    if (found.record < record_.load()) {
      outcome_ = found;
      record_.store(found.record);
    }
  }
  bool before(int64_t record) const { return record_.load(std::memory_order_relaxed) < record; }
  const PlyFaceOutcome &outcome() const { return outcome_; }

private:
  std::mutex lock_;
  std::atomic<int64_t> record_{INT64_MAX};
  PlyFaceOutcome outcome_;
};

/// A record's count as raw bytes: equal bytes give the first record's count.
struct CountBits {
  CountBits(const uint8_t *firstCount, size_t countWidth) : width(countWidth) {
    std::memcpy(&first, firstCount, width);
  }
  uint64_t operator()(const uint8_t *p) const {
    if (width == 1)
      return uint64_t(*p);
    uint64_t v = 0;
    std::memcpy(&v, p, width);
    return v;
  }
  size_t width;
  uint64_t first = 0;
};

} // namespace

namespace {

/// Decodes records [from, to) at `record` into `out`; false after reporting
/// a finding.
template <bool Big>
bool decodeFacePiece(const PlyFaceRecords &records, const CountBits &countBits, const uint8_t *record, int64_t from,
                     int64_t to, IndexTriple *&out, FirstFinding &finding) {
  const int32_t corners = records.corners;
  const uint32_t vertices = static_cast<uint32_t>(records.vertexCount);
  const uint64_t count0 = countBits.first;
  for (int64_t r = from; r < to; ++r, record += records.size) {
    if (countBits(record + records.countOffset) != count0) {
      finding.report({PlyFaceOutcome::Irregular, r, 0, {}});
      return false;
    }
    const uint8_t *items = record + records.countOffset + records.countWidth;
    // Indices are 32-bit signed whatever the item type; negative ones
    // compare as large unsigned values.
    const int32_t first = loadIndex32<Big>(items);
    bool inside = uint32_t(first) < vertices;
    for (int32_t k = 1; k < corners; ++k)
      inside &= uint32_t(loadIndex32<Big>(items + 4 * k)) < vertices;
    if (!inside) {
      for (int32_t k = 0; k < corners; ++k) {
        const int32_t index = loadIndex32<Big>(items + 4 * k);
        if (uint32_t(index) >= vertices) {
          finding.report({PlyFaceOutcome::BadIndex, r, index, {}});
          return false;
        }
      }
    }
    int32_t previous = loadIndex32<Big>(items + 4);
    for (int32_t k = 2; k < corners; ++k, ++out) {
      const int32_t next = loadIndex32<Big>(items + 4 * k);
      *out = IndexTriple{{first, previous, next}};
      previous = next;
    }
  }
  return true;
}

} // namespace

PlyFaceOutcome decodeFaces(const PlyFaceRecords &records, const uint8_t *firstCount, IndexTriple *triangles,
                           ReaderWorkers &workers, int64_t recordsPerChunk) {
  const bool big = records.bigEndian;
  const int64_t perRecord = records.corners - 2;
  const CountBits countBits(firstCount, records.countWidth);
  FirstFinding finding;
  RecordPieces pieces(records.place, records.size);
  workers.forEachChunk(records.count, recordsPerChunk, [&](int64_t begin, int64_t end, int64_t) {
    IndexTriple *out = triangles + begin * perRecord;
    for (int64_t from = begin; from < end;) {
      if (finding.before(begin) || pieces.failed())
        return;
      const int64_t to = std::min(end, from + std::min<int64_t>({pieces.perPiece(), end - from, 4096}));
      const uint8_t *record = pieces.get(from, to);
      if (!record)
        return;
      if (!(big ? decodeFacePiece<true>(records, countBits, record, from, to, out, finding)
                : decodeFacePiece<false>(records, countBits, record, from, to, out, finding)))
        return;
      from = to;
    }
  });
  if (pieces.failed()) {
    PlyFaceOutcome unread;
    unread.kind = PlyFaceOutcome::Unread;
    unread.file = pieces.outcome();
    return unread;
  }
  return finding.outcome();
}

int64_t boundingBox(const Vector *points, int64_t count, float box[6], ReaderWorkers &workers,
                    int64_t pointsPerChunk, int64_t &firstNonFinite) {
  const size_t chunks = size_t(chunkCount(count, pointsPerChunk));
  std::vector<float> boxes(chunks * 6);
  std::vector<int64_t> nonFinite(chunks, 0), firstOf(chunks, -1);
  workers.forEachChunk(count, pointsPerChunk, [&](int64_t begin, int64_t end, int64_t chunk) {
    float *own = &boxes[size_t(chunk) * 6];
    ReaderSupport::emptyBox(own);
    for (int64_t i = begin; i < end; ++i) {
      const float p[3] = {points[i].x, points[i].y, points[i].z};
      if (!isFinitePosition(p)) {
        if (nonFinite[size_t(chunk)]++ == 0)
          firstOf[size_t(chunk)] = i;
        continue;
      }
      for (int k = 0; k < 3; ++k) {
        if (p[k] < own[k])
          own[k] = p[k];
        if (p[k] > own[k + 3])
          own[k + 3] = p[k];
      }
    }
  });
  // Chunk extremes taken in order with the same strict tests keep the first
  // of equal extremes, as the point-by-point walk does.
  int64_t total = 0;
  for (size_t c = 0; c < chunks; ++c) {
    for (int k = 0; k < 3; ++k) {
      if (boxes[c * 6 + k] < box[k])
        box[k] = boxes[c * 6 + k];
      if (boxes[c * 6 + 3 + k] > box[k + 3])
        box[k + 3] = boxes[c * 6 + 3 + k];
    }
    if (nonFinite[c] && total == 0)
      firstNonFinite = firstOf[c];
    total += nonFinite[c];
  }
  return total;
}

} // namespace ZnUtils
