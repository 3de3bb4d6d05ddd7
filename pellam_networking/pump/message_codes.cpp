// Message code sets: bucketed, sorted code arrays with included and excluded
// entries, and the receive options' chain of such filters.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pellam_pump_helpers.h"
#include "pellam_pump_message.h"

namespace Pellam::Networking {

namespace {

constexpr int kBuckets = 8;
// Marks an excluded code inside a bucket. It cannot clash with a real code, because validCode
// refuses values with this bit set, and it leaves the low three bits alone, so both forms of a
// code land in the same bucket.
constexpr MessageCode kExcludedBit = 0x80000000u;

// Read as signed, zero and the values from 0x80000000 up fail. That keeps zero free as the bucket
// terminator and the top bit free as the excluded mark.
inline bool validCode(MessageCode code) { return static_cast<int32_t>(code) >= 1; }

size_t bucketLength(const MessageCode *bucket) {
  size_t n = 0;
  if (bucket)
    while (bucket[n] != 0) ++n;
  return n;
}

MessageCode *copyBucket(const MessageCode *bucket) {
  const size_t n = bucketLength(bucket);
  if (n == 0) return nullptr;
  auto *copy = static_cast<MessageCode *>(std::malloc((n + 1) * sizeof(MessageCode)));
  if (copy) std::memcpy(copy, bucket, (n + 1) * sizeof(MessageCode));
  return copy;
}

// Merges the new values into one bucket: an empty bucket takes them all
// (sorted, duplicates kept); otherwise values already present are skipped.
MessageCode *mergeBucket(MessageCode *old, const std::vector<MessageCode> &added) {
  const size_t oldCount = bucketLength(old);
  auto *merged =
      static_cast<MessageCode *>(std::malloc((oldCount + added.size() + 1) * sizeof(MessageCode)));
  if (!merged) return old;
  if (oldCount) std::memcpy(merged, old, oldCount * sizeof(MessageCode));
  size_t count = oldCount;
  for (MessageCode value : added) {
    bool present = false;
    if (oldCount) {
      // The scan runs up to count, not oldCount, so a value repeated within added is also caught
      // once its first copy is in.
      for (size_t i = 0; i < count && !present; ++i) present = merged[i] == value;
    }
    if (!present) merged[count++] = value;
  }
  if (count == oldCount) {
    std::free(merged);
    return old;
  }
  MessageCodeSet::sortCodes(merged, 0, static_cast<int32_t>(count) - 1);
  merged[count] = 0;
  std::free(old);
  return merged;
}

} // namespace

MessageCodeSet &MessageCodeSet::operator=(const MessageCodeSet &other) {
  // Self-assignment must leave early: freeMem would otherwise free the very arrays about to be
  // copied.
  if (this == &other) return *this;
  freeMem();
  if (!other.buckets) return *this;
  buckets = static_cast<MessageCode **>(std::calloc(kBuckets, sizeof(MessageCode *)));
  if (!buckets) return *this;
  for (int b = 0; b < kBuckets; ++b) buckets[b] = copyBucket(other.buckets[b]);
  return *this;
}

// One invalid code makes the call return before any bucket is touched. Code 13 goes to bucket 13 &
// 7 = 5, stored as 13 when included and as 0x8000000D when excluded.
void MessageCodeSet::addCodes(const MessageCode *codes, int count, pmbool excluded) {
  if (count < 1 || !codes) return;
  for (int i = 0; i < count; ++i)
    if (!validCode(codes[i])) return;
  if (!buckets) {
    buckets = static_cast<MessageCode **>(std::calloc(kBuckets, sizeof(MessageCode *)));
    if (!buckets) return;
  }
  std::vector<MessageCode> added[kBuckets];
  for (int i = 0; i < count; ++i)
    added[codes[i] & 7].push_back(excluded ? (codes[i] | kExcludedBit) : codes[i]);
  // Recomputed over all buckets, old entries as well, because a single included code anywhere must
  // clear kOnlyExcluded.
  bool onlyExcluded = true;
  for (int b = 0; b < kBuckets; ++b) {
    if (!added[b].empty()) buckets[b] = mergeBucket(buckets[b], added[b]);
    for (const MessageCode *v = buckets[b]; v && *v; ++v)
      if (!(*v & kExcludedBit)) onlyExcluded = false;
  }
  if (onlyExcluded)
    flags |= kOnlyExcluded;
  else
    flags &= ~kOnlyExcluded;
}

MessageCodeSet::TestResult MessageCodeSet::contains(MessageCode code) const {
  if (!validCode(code) || !buckets) return TR_Absent;
  for (const MessageCode *v = buckets[code & 7]; v && *v; ++v) {
    if (*v == code) return TR_Included;
    if (*v == (code | kExcludedBit)) return TR_Excluded;
  }
  return TR_Absent;
}

// Counts both kinds first, then fills two arrays of exact size with the excluded mark stripped.
// The caller owns them and releases them with freeCodesBuffer. A kind without entries gives null
// and zero; a failed allocation gives that for both.
void MessageCodeSet::getCodes(MessageCode **included, int *numIncluded, MessageCode **excluded,
                              int *numExcluded) const {
  if (!included || !numIncluded || !excluded || !numExcluded) return;
  *included = *excluded = nullptr;
  *numIncluded = *numExcluded = 0;
  if (!buckets) return;
  int nIn = 0, nEx = 0;
  for (int b = 0; b < kBuckets; ++b)
    for (const MessageCode *v = buckets[b]; v && *v; ++v) (*v & kExcludedBit ? nEx : nIn)++;
  MessageCode *in = nIn ? static_cast<MessageCode *>(std::malloc(nIn * sizeof(MessageCode))) : nullptr;
  MessageCode *ex = nEx ? static_cast<MessageCode *>(std::malloc(nEx * sizeof(MessageCode))) : nullptr;
  if ((nIn && !in) || (nEx && !ex)) {
    std::free(in);
    std::free(ex);
    return;
  }
  int i = 0, e = 0;
  for (int b = 0; b < kBuckets; ++b)
    for (const MessageCode *v = buckets[b]; v && *v; ++v) {
      if (*v & kExcludedBit)
        ex[e++] = *v & ~kExcludedBit;
      else
        in[i++] = *v;
    }
  *included = in;
  *excluded = ex;
  *numIncluded = nIn;
  *numExcluded = nEx;
}

void MessageCodeSet::freeCodesBuffer(MessageCode *codes) { std::free(codes); }

void MessageCodeSet::freeMem() {
  if (!buckets) return;
  for (int b = 0; b < kBuckets; ++b) std::free(buckets[b]);
  std::free(buckets);
  buckets = nullptr;
}

// The first link that names the code decides. If none does, the code passes only when every link
// is flagged as holding nothing but exclusions. With one link excluding 13, code 13 gives
// TR_Excluded and 20 gives TR_Included; add a link that includes 5 and 20 becomes TR_Absent.
MessageCodeSet::TestResult
ReceiveMessageOptions::messageCodeMatchesFreeMessagesFilter(MessageCode code) const {
  if (!freeMessagesFilter) return MessageCodeSet::TR_Included;
  bool allOnlyExcluded = true;
  for (const MessageCodeFilter *link = freeMessagesFilter; link; link = link->next) {
    if (validCode(code) && link->set.buckets) {
      const MessageCodeSet::TestResult r = link->set.contains(code);
      if (r != MessageCodeSet::TR_Absent) return r;
    }
    if (!(link->set.flags & MessageCodeSet::kOnlyExcluded)) allOnlyExcluded = false;
  }
  return allOnlyExcluded ? MessageCodeSet::TR_Included : MessageCodeSet::TR_Absent;
}

} // namespace Pellam::Networking
