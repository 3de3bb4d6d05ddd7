/*
 * Turns a sample index of one property into values, a key or dimensions. Each request first goes
 * through slot(), which maps the index to a stored sample, since repeated samples share one; its
 * entries are then decoded as scalar or array. A stored sample starts with its 16-byte key and the
 * values follow. Large numeric arrays may be lent straight from the source, other numeric values
 * are read into pool buffers, and strings are split into containers of their own.
 */
#include <cstring>

#include "znutils/alembic/archive/ErrorHandler.h"
#include "znutils/alembic/archive/detail/Readers.h"
#include "znutils/alembic/archive/detail/SampleDigest.h"

namespace ZnAbc::detail {
namespace {

constexpr uint64_t kKeySize = 16;
/// Array values of at least this many bytes are lent in place when the file
/// is mapped and they are aligned for their type: reading them where they
/// are costs the page faults only, copying them costs a second pass through
/// memory. Smaller or unaligned values are copied into a buffer of their own.
constexpr uint64_t kInPlaceBytes = uint64_t(64) << 10;

std::string where(const PropertyRecord &r) { return "property \"" + r.header.getName() + "\""; }

// Cuts the units at each zero: a, b, 0, c, 0 with wanted 2 gives "ab" and "c". All wanted strings
// are allocated up front, so callers must pass a number they have bounded.
template <class S, class Unit>
std::vector<S> splitStrings(const Unit *units, size_t count, uint64_t wanted) {
  std::vector<S> out(static_cast<size_t>(wanted));
  size_t k = 0;
  size_t start = 0;
  for (size_t i = 0; i < count && k < out.size(); ++i) {
    if (units[i] == 0) {
      out[k++].assign(units + start, units + i);
      start = i + 1;
    }
  }
  return out;  // an unterminated tail is ignored; missing strings stay empty
}

}  // namespace

PropertyReader::PropertyReader(std::shared_ptr<CompoundReader> parent, std::shared_ptr<ArchiveReader> layer,
                               OgawaGroup group, const PropertyRecord &record)
    : parent_(std::move(parent)), layer_(std::move(layer)), group_(std::move(group)), record_(record) {}

// Samples outside the changed range are not stored again. With first 3 and last 5, samples 0 to 2
// use slot 0, samples 3, 4 and 5 use slots 1, 2 and 3, and later ones stay at 3. When both are 0
// the property is constant and each sample uses slot 0.
size_t PropertyReader::slot(index_t i) const {
  if (i < 0 || static_cast<uint64_t>(i) >= record_.numSamples)
    throw Exception(where(record_) + ": sample " + std::to_string(i) + " requested, it has " +
                    std::to_string(record_.numSamples));
  int64_t first = record_.firstChanged, last = record_.lastChanged;
  int64_t s;
  if (i < first || (first == 0 && last == 0)) s = 0;
  else if (i >= last) s = last - first + 1;
  else s = i - first + 1;
  // An array sample takes two entries, values and then dimensions, so slot 3 lies in entries 6 and
  // 7; a scalar takes one.
  size_t stored = record_.header.isArray() ? group_.size() / 2 : group_.size();
  if (s < 0 || static_cast<uint64_t>(s) >= stored)
    throw Exception(where(record_) + ": sample " + std::to_string(i) + " maps to slot " + std::to_string(s) +
                    ", which is not stored");
  return static_cast<size_t>(s);
}

ArraySamplePtr PropertyReader::sample(index_t i) const {
  const OgawaFile &f = layer_->file();
  size_t s = slot(i);
  if (record_.header.isScalar()) return decodeScalar(f.childData(group_, s, "scalar sample"));
  return decodeArray(f.childData(group_, 2 * s, "array sample"), f.childData(group_, 2 * s + 1, "array dimensions"));
}

// Fetches just the 16 key bytes, so samples can be compared without loading their values. A
// shorter block leaves the digest as constructed.
Digest PropertyReader::key(index_t i) const {
  const OgawaFile &f = layer_->file();
  size_t s = slot(i);
  OgawaData d = f.childData(group_, record_.header.isScalar() ? s : 2 * s, "sample");
  Digest k;
  if (d.size >= kKeySize) f.read(d, 0, k.bytes, kKeySize);
  return k;
}

Dimensions PropertyReader::dimensions(index_t i) const {
  const OgawaFile &f = layer_->file();
  size_t s = slot(i);
  if (record_.header.isScalar()) return Dimensions(1);
  return storedDimensions(f.childData(group_, 2 * s, "array sample"), f.childData(group_, 2 * s + 1, "array dimensions"));
}

ArraySamplePtr PropertyReader::decodeScalar(const OgawaData &data) const {
  const OgawaFile &f = layer_->file();
  const DataType &dt = record_.header.getDataType();
  PlainOldDataType pod = dt.getPod();
  Digest key;
  if (pod == kStringPOD || pod == kWstringPOD) {
    // An empty block is accepted and yields empty strings; a block of 1 to 15 bytes cannot hold a
    // key.
    if (data.size != 0 && data.size < kKeySize) throw Exception(where(record_) + ": sample is shorter than its key");
    std::vector<uint8_t> bytes = f.readAll(data);
    if (bytes.size() >= kKeySize) std::memcpy(key.bytes, bytes.data(), kKeySize);
    const uint8_t *p = bytes.data() + (bytes.empty() ? 0 : kKeySize);
    size_t n = bytes.empty() ? 0 : bytes.size() - kKeySize;
    if (pod == kStringPOD)
      return std::make_shared<ArraySample>(dt, Dimensions(1), key,
                                           splitStrings<std::string>(reinterpret_cast<const char *>(p), n, dt.getExtent()));
    // Copying into char32_t storage avoids reading the bytes through a pointer of another type; a
    // partial unit at the end is dropped.
    std::vector<char32_t> units(n / 4);
    if (!units.empty()) std::memcpy(units.data(), p, units.size() * 4);
    return std::make_shared<ArraySample>(dt, Dimensions(1), key,
                                         splitStrings<std::u32string>(units.data(), units.size(), dt.getExtent()));
  }
  // The match must be exact: three 4-byte values need 16 + 12 = 28 bytes.
  if (data.size != kKeySize + dt.getNumBytes())
    throw Exception(where(record_) + ": scalar sample size is not correct (" + std::to_string(data.size) +
                    " bytes for " + dt.str() + ")");
  SampleStorage buf = layer_->bufferPool().allocate(data.size);
  f.read(data, 0, buf.get(), data.size);
  std::memcpy(key.bytes, buf.get(), kKeySize);
  // Points into buf, so it is taken before the move, and the sample must own the buffer.
  const uint8_t *values = buf.get() + kKeySize;
  return std::make_shared<ArraySample>(dt, Dimensions(1), key, std::move(buf), values);
}

// Works out the shape from the block sizes and the stored extents. With 12-byte elements and 36
// bytes of values, extents {3} are kept, while {4}, {2} or no extents give a single extent of 3.
Dimensions PropertyReader::storedDimensions(const OgawaData &data, const OgawaData &dims) const {
  const OgawaFile &f = layer_->file();
  const DataType &dt = record_.header.getDataType();
  bool isString = dt.getPod() == kStringPOD || dt.getPod() == kWstringPOD;
  if (data.size == 0) return Dimensions(uint64_t(0));
  if (data.size < kKeySize) throw Exception(where(record_) + ": array sample is shorter than its key");
  uint64_t payload = data.size - kKeySize;
  if (dims.size == 0) {
    if (isString) throw Exception(where(record_) + ": string array sample without dimensions");
    if (payload % dt.getNumBytes() != 0)
      throw Exception(where(record_) + ": array sample of " + std::to_string(payload) +
                      " bytes is not a whole number of " + dt.str() + " elements");
    return Dimensions(payload / dt.getNumBytes());
  }
  size_t rank = static_cast<size_t>(dims.size / 8);
  std::vector<uint64_t> extents(rank);
  if (rank) f.read(dims, 0, extents.data(), rank * 8);
  uint64_t points = rank ? 1 : 0;
  // UINT64_MAX stands for a product that overflowed; it then fails the comparisons below.
  for (uint64_t e : extents) {
    if (e != 0 && points > UINT64_MAX / e) {
      points = UINT64_MAX;
      break;
    }
    points *= e;
  }
  if (isString) {
    // Each string takes at least its terminator, one byte or one 4-byte unit, so 12 bytes hold no
    // more than 3 wide strings. This also bounds the allocation in splitStrings.
    uint64_t perString = dt.getPod() == kWstringPOD ? 4 : 1;
    if (points == UINT64_MAX || points > payload / perString / dt.getExtent())
      throw Exception(where(record_) + ": dimensions claim more strings than the sample holds");
    return Dimensions(std::move(extents));
  }
  // Stored dimensions that do not match the byte count are replaced by rank 1
  // (the product is compared without overflow).
  if (points <= payload / dt.getNumBytes() && points * dt.getNumBytes() == payload) return Dimensions(std::move(extents));
  if (payload % dt.getNumBytes() != 0)
    throw Exception(where(record_) + ": array sample of " + std::to_string(payload) +
                    " bytes is not a whole number of " + dt.str() + " elements");
  return Dimensions(payload / dt.getNumBytes());
}

// Returns null when the values have to be copied instead. The caller must have ruled out blocks
// shorter than the key, or the size subtraction would wrap; storedDimensions and the empty case in
// decodeArray do that.
ArraySamplePtr PropertyReader::valuesInPlace(const OgawaData &data, const Dimensions &dims) const {
  const OgawaFile &f = layer_->file();
  const DataType &dt = record_.header.getDataType();
  const size_t podBytes = PODNumBytes(dt.getPod());
  if (dt.getPod() == kStringPOD || dt.getPod() == kWstringPOD || podBytes == 0 || data.size - kKeySize < kInPlaceBytes)
    return nullptr;
  const uint8_t *stored = f.source().view(data.payload, data.size);
  // Alignment counts for one POD, not the whole element: three 4-byte values need a multiple of 4,
  // not 12.
  if (!stored || reinterpret_cast<uintptr_t>(stored + kKeySize) % podBytes != 0) return nullptr;
  Digest key;
  std::memcpy(key.bytes, stored, kKeySize);
  // Values lent in place change with the file: an archive overwritten
  // while it is read shows in values that no longer match their key.
  const Digest actual = sampleDigest(stored + kKeySize, size_t(data.size - kKeySize));
  // Asked after the digest has touched the values and before the comparison, so a truncated file
  // is reported as such and not as a mismatch.
  f.checkIntact();
  if (!(actual == key))
    throw Exception("\"" + f.name() + "\": the values of property \"" + record_.header.getName() +
                    "\" do not match their digest (the file was changed while it was read)");
  // The sample holds the source, so the lent bytes can outlive this reader.
  return std::make_shared<ArraySample>(dt, dims, key, f.sharedSource(), stored + kKeySize);
}

ArraySamplePtr PropertyReader::decodeArray(const OgawaData &data, const OgawaData &dims) const {
  const OgawaFile &f = layer_->file();
  const DataType &dt = record_.header.getDataType();
  Dimensions d = storedDimensions(data, dims);
  Digest key;
  if (data.size == 0) {
    if (dt.getPod() == kStringPOD) return std::make_shared<ArraySample>(dt, d, key, std::vector<std::string>{});
    if (dt.getPod() == kWstringPOD) return std::make_shared<ArraySample>(dt, d, key, std::vector<std::u32string>{});
    return std::make_shared<ArraySample>(dt, d, key, SampleStorage(), nullptr);
  }
  if (ArraySamplePtr inPlace = valuesInPlace(data, d)) return inPlace;
  SampleStorage buf = layer_->bufferPool().allocate(data.size);
  f.read(data, 0, buf.get(), data.size);
  std::memcpy(key.bytes, buf.get(), kKeySize);
  const uint8_t *values = buf.get() + kKeySize;
  size_t payload = static_cast<size_t>(data.size - kKeySize);
  uint64_t count = d.numPoints() * dt.getExtent();
  // The strings are copies, so buf is freed when this method returns; in the numeric case below
  // the sample takes it over.
  if (dt.getPod() == kStringPOD)
    return std::make_shared<ArraySample>(
        dt, d, key, splitStrings<std::string>(reinterpret_cast<const char *>(values), payload, count));
  if (dt.getPod() == kWstringPOD) {
    std::vector<char32_t> units(payload / 4);
    if (!units.empty()) std::memcpy(units.data(), values, units.size() * 4);
    return std::make_shared<ArraySample>(dt, d, key, splitStrings<std::u32string>(units.data(), units.size(), count));
  }
  return std::make_shared<ArraySample>(dt, d, key, std::move(buf), values);
}

}  // namespace ZnAbc::detail
