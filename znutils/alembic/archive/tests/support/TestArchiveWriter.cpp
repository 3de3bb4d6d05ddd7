/*
 * Turns a plan of objects and properties into the bytes of an Ogawa archive, so tests can build
 * valid files and deliberately wrong ones. OgawaWriter appends data blocks and groups to one
 * buffer and returns a reference to each; since a group lists the references of its children,
 * everything is written from the leaves up and the root comes last. AlembicWriter lays objects,
 * compounds, samples and headers over that and collects shared metadata strings on the way. The
 * free functions at the end assemble the specs for common properties and objects.
 */
#include "TestArchiveWriter.h"

#include "znutils/alembic/archive/detail/SampleDigest.h"

#include <algorithm>
#include <map>

namespace ZnAbcTest {
namespace {

constexpr uint8_t kStringPod = 12;
constexpr uint8_t kWstringPod = 13;

// All integers in the file are little-endian, and writing them byte by byte keeps the result
// independent of the host.
void putU32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Writes only the low width bytes, so a value too large for the width is cut. Widening to 64 bits
// first keeps the shift defined when a forced size hint of 3 makes the width 8.
void putVar(Bytes &b, uint32_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}
void putU64(Bytes &b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF64(Bytes &b, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  putU64(b, v);
}

/// Simple 128-bit hash (FNV-1a twice) for the object hashes, which the
/// reader never verifies.
Bytes keyOf(const Bytes &payload) {
  uint64_t h1 = 1469598103934665603ull, h2 = 1099511628211ull ^ payload.size();
  for (uint8_t c : payload) {
    h1 = (h1 ^ c) * 1099511628211ull;
    h2 = (h2 + c) * 6364136223846793005ull + 1;
  }
  Bytes k;
  putU64(k, h1);
  putU64(k, h2);
  return k;
}

/// The key archives store before a sample's values (the reader checks it
/// for values it reads in place).
Bytes sampleKeyOf(const Bytes &values) {
  const ZnAbc::Digest d = ZnAbc::detail::sampleDigest(values.data(), values.size());
  return Bytes(d.bytes, d.bytes + sizeof d.bytes);
}

// Holds the plan by reference, so the plan must outlive the writer. The metadata table fills up
// while objects are written, which makes one instance good for one archive.
class AlembicWriter {
public:
  explicit AlembicWriter(const ArchivePlan &plan) : plan_(plan) {}

  Bytes write() {
    // The objects have to be written before the metadata table is serialised below, because
    // writing them is what adds the entries.
    uint64_t top = writeObject(plan_.top, true);
    Bytes fmt, lib;
    putU32(fmt, static_cast<uint32_t>(plan_.formatVersion));
    putU32(lib, static_cast<uint32_t>(plan_.libraryVersion));
    Bytes ts;
    for (const TimeSamplingSpec &t : plan_.timeSamplings) {
      putU32(ts, t.maxSamples);
      putF64(ts, t.timePerCycle);
      putU32(ts, static_cast<uint32_t>(t.times.size()));
      for (double d : t.times) putF64(ts, d);
    }
    Bytes md;
    for (const std::string &s : table_) {
      // One byte is enough for the length, as metadataIndex admits no string longer than 255 to
      // the table.
      md.push_back(static_cast<uint8_t>(s.size()));
      md.insert(md.end(), s.begin(), s.end());
    }
    // The position in the root group tells the reader what each child is, so this order is fixed:
    // format version, library version, top object, archive metadata, time samplings, metadata
    // table.
    uint64_t children[6] = {w_.data(fmt), w_.data(lib), top, w_.data(Bytes(plan_.metadata.begin(), plan_.metadata.end())),
                            w_.data(ts), w_.data(md)};
    // The root group is written last, like a real writer does.
    uint64_t root = w_.group(std::vector<uint64_t>(children, children + 6));
    return w_.finish(root);
  }

private:
  /// Index into the metadata table (1..254), or 255 for inline.
  unsigned metadataIndex(const std::string &md, bool forceInline) {
    // Index 0 stands for no metadata, so table entries count from 1.
    if (md.empty()) return 0;
    if (forceInline || md.size() > 255) return 255;
    auto it = std::find(table_.begin(), table_.end(), md);
    if (it != table_.end()) return static_cast<unsigned>(it - table_.begin()) + 1;
    // Entry 254 is the last that can be numbered, because 255 means the text is inline. Later new
    // strings all go inline.
    if (table_.size() >= 254) return 255;
    table_.push_back(md);
    return static_cast<unsigned>(table_.size());
  }

  // An object is a group with its property compound first, then one group per child, then the
  // block of child headers. Headers are appended in the same loop as the references, so entry i of
  // one belongs to entry i of the other.
  uint64_t writeObject(const ObjectSpec &o, bool isTop) {
    std::vector<uint64_t> refs;
    refs.push_back(writeCompound(o.props));
    Bytes headers;
    for (const ObjectSpec &c : o.children) {
      refs.push_back(writeObject(c, false));
      putU32(headers, static_cast<uint32_t>(c.name.size()));
      headers.insert(headers.end(), c.name.begin(), c.name.end());
      // A forced index is written as given, without touching the table, so a test can point past
      // its end. Forcing 255 also writes the text inline.
      unsigned idx = c.forceMetadataIndex >= 0 ? static_cast<unsigned>(c.forceMetadataIndex) : metadataIndex(c.metadata, false);
      headers.push_back(static_cast<uint8_t>(idx));
      if (idx == 255) {
        putU32(headers, static_cast<uint32_t>(c.metadata.size()));
        headers.insert(headers.end(), c.metadata.begin(), c.metadata.end());
      }
    }
    (void)isTop;
    // The header block ends with two 16-byte hashes, 32 bytes in all, which come after the last
    // child header even when there are no children.
    Bytes hashes = keyOf(headers);
    Bytes more = keyOf(Bytes(o.name.begin(), o.name.end()));
    headers.insert(headers.end(), hashes.begin(), hashes.end());
    headers.insert(headers.end(), more.begin(), more.end());
    refs.push_back(w_.data(headers));
    return w_.group(refs);
  }

  // One reference per property in order, followed by the header block as the last child. An empty
  // compound has no group at all and is referenced as 0.
  uint64_t writeCompound(const std::vector<PropSpec> &props) {
    if (props.empty()) return 0;
    std::vector<uint64_t> refs;
    Bytes headers;
    for (const PropSpec &p : props) {
      refs.push_back(p.kind == kCompound ? writeCompound(p.children) : writeSamples(p));
      writeHeader(headers, p);
    }
    refs.push_back(w_.data(headers));
    return w_.group(refs);
  }

  // Finds the first sample that differs from sample 0 and the last that differs from its
  // predecessor. For {4, 4, 6, 6} both are 2. Both stay 0 when all samples are equal, and also
  // when there are none or only one.
  static void firstLast(const PropSpec &p, uint32_t &first, uint32_t &last) {
    first = last = 0;
    const std::vector<Bytes> &s = p.samples;
    // Shapes count as well as bytes: six floats as 2 by 3 and as 6 are different samples.
    // Dimensions are compared only if both samples have them.
    auto same = [&](size_t a, size_t b) {
      return s[a] == s[b] && (p.dims.size() <= std::max(a, b) || p.dims[a] == p.dims[b]);
    };
    for (size_t i = 1; i < s.size(); ++i)
      if (!same(i, 0)) {
        first = static_cast<uint32_t>(i);
        break;
      }
    // With no change there is nothing to look for, and returning here also keeps s.size() - 1
    // below from wrapping for an empty list.
    if (first == 0) return;
    for (size_t i = s.size() - 1; i >= 1; --i)
      if (!same(i, i - 1)) {
        last = static_cast<uint32_t>(i);
        break;
      }
  }

  // Stores sample 0 and then the run from first to last, leaving out the repeats before and after
  // it. Repeats inside the run are kept, as the reader finds a slot by its distance from first. An
  // array sample takes two references, values and dimensions, and a scalar sample takes one.
  uint64_t writeSamples(const PropSpec &p) {
    if (p.samples.empty()) return 0;
    uint32_t first, last;
    firstLast(p, first, last);
    std::vector<size_t> stored{0};
    if (first != 0)
      for (uint32_t i = first; i <= last; ++i) stored.push_back(i);
    std::vector<uint64_t> refs;
    for (size_t i : stored) {
      const Bytes &v = p.samples[i];
      Bytes block;
      // A scalar keeps its key even without value bytes, whereas an empty array sample becomes an
      // empty block with no key.
      if (!v.empty() || p.kind == kScalar) {
        block = sampleKeyOf(v);
        block.insert(block.end(), v.begin(), v.end());
      }
      refs.push_back(w_.data(block));
      if (p.kind == kArray) {
        // With no dimensions given the block stays empty, and the reader works out the element
        // count from the size of the values.
        Bytes dims;
        if (i < p.dims.size())
          for (uint64_t d : p.dims[i]) putU64(dims, d);
        refs.push_back(w_.data(dims));
      }
    }
    return w_.group(refs);
  }

  // Packs kind, flags and metadata index into one 32-bit word, followed by the variable fields.
  // The force settings replace only what the header says, so a header can be made to contradict
  // the samples actually written.
  void writeHeader(Bytes &out, const PropSpec &p) {
    uint32_t first = 0, last = 0;
    if (p.kind != kCompound) firstLast(p, first, last);
    // A forced count also takes part in the choice of field width and in the test for explicit
    // first and last below.
    uint32_t n = p.forceNumSamples >= 0 ? static_cast<uint32_t>(p.forceNumSamples) : static_cast<uint32_t>(p.samples.size());
    unsigned mdIndex = p.forceMetadataIndex >= 0 ? static_cast<unsigned>(p.forceMetadataIndex)
                                                 : metadataIndex(p.metadata, p.inlineMetadata);
    uint32_t widest = std::max<uint32_t>({static_cast<uint32_t>(p.name.size()), static_cast<uint32_t>(p.metadata.size()), n,
                                          p.timeSampling});
    // One width serves every variable field of the header, so the largest value decides: up to 255
    // takes 1 byte, 256 to 65535 takes 2, and more takes 4.
    unsigned hint = widest <= 255 ? 0 : widest < 65536 ? 1 : 2;
    if (p.forceSizeHint >= 0) hint = static_cast<unsigned>(p.forceSizeHint);
    unsigned width = 1u << hint;
    // The two lowest bits hold the kind. An array starts as 2 and becomes 3 when it turns out to
    // be scalar-like.
    uint32_t info = p.kind == kArray ? 2u : static_cast<uint32_t>(p.kind);
    info |= hint << 2;
    if (p.kind != kCompound) {
      bool scalarLike = p.kind == kArray && !p.samples.empty();
      if (p.kind == kArray)
        for (size_t i = 0; i < p.samples.size(); ++i) {
          // The byte size of strings does not give their number, so for string types the count can
          // come only from the dimensions.
          uint64_t elem = (p.pod == kStringPod || p.pod == kWstringPod) ? 0 : p.samples[i].size();
          size_t ebytes = 0;
          static const size_t kBytes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8, 0, 0};
          if (p.pod < 14) ebytes = kBytes[p.pod] * p.extent;
          // The first dimension is used if present, otherwise the size decides: 24 bytes of pod 10
          // with extent 3 are 24 / 12 = 2 elements. The check on ebytes avoids dividing by zero
          // for string types.
          uint64_t count = i < p.dims.size() && !p.dims[i].empty() ? p.dims[i][0] : (ebytes ? elem / ebytes : 0);
          if (count != 1) scalarLike = false;
        }
      if (scalarLike) info |= 1u;
      info |= static_cast<uint32_t>(p.forcePod >= 0 ? p.forcePod : p.pod) << 4;
      if (p.timeSampling) info |= 0x100u;
      bool explicitFL = false;
      // Three encodings are possible. No change sets the constant flag, a run from 1 to n - 1 is
      // the default and needs no flag, and any other run sets 0x200 and stores both ends.
      if (first == 0 && last == 0) info |= 0x800u;
      else if (!(first == 1 && last == n - 1)) {
        info |= 0x200u;
        explicitFL = true;
      }
      info |= static_cast<uint32_t>(p.forceExtent >= 0 ? p.forceExtent : p.extent) << 12;
      // The index takes bits 20 to 27, which is why 255 is the largest it can be.
      info |= mdIndex << 20;
      putU32(out, info);
      // The fields have no tags, so their order and the flags in info are all the reader has to
      // tell them apart.
      putVar(out, n, width);
      if (explicitFL) {
        putVar(out, first, width);
        putVar(out, last, width);
      }
      if (p.timeSampling) putVar(out, p.timeSampling, width);
    } else {
      // A compound has no samples, so its header goes straight from the info word to the name.
      info |= mdIndex << 20;
      putU32(out, info);
    }
    putVar(out, static_cast<uint32_t>(p.name.size()), width);
    out.insert(out.end(), p.name.begin(), p.name.end());
    if (mdIndex == 255) {
      // The length uses the header's own width here, unlike object headers, where it takes 4
      // bytes.
      putVar(out, static_cast<uint32_t>(p.metadata.size()), width);
      out.insert(out.end(), p.metadata.begin(), p.metadata.end());
    }
  }

  const ArchivePlan &plan_;
  OgawaWriter w_;
  std::vector<std::string> table_;
};

}  // namespace

// Every string is followed by a zero, so {"x", "", "yz"} gives 6 bytes. An empty list gives none,
// while a list with one empty string gives a single zero.
Bytes stringBytes(const std::vector<std::string> &strings) {
  Bytes b;
  for (const std::string &s : strings) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  return b;
}

// The first 16 bytes are kept free for the file header that finish fills in, so no block starts at
// offset 0 and 0 can stand for an empty group.
OgawaWriter::OgawaWriter() : bytes_(16, 0) {}

// The reference is the offset of the length field with kDataBit set, which distinguishes it from a
// group. An empty payload writes nothing and is just the bit with offset 0.
uint64_t OgawaWriter::data(const Bytes &payload) {
  if (payload.empty()) return kDataBit;
  uint64_t at = bytes_.size();
  putU64(bytes_, payload.size());
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  return at | kDataBit;
}

uint64_t OgawaWriter::group(const std::vector<uint64_t> &children) {
  if (children.empty()) return 0;
  return rawGroup(children);
}

// Writes the group as given, even with no children, where group would return 0 and write nothing.
uint64_t OgawaWriter::rawGroup(const std::vector<uint64_t> &children) {
  uint64_t at = bytes_.size();
  putU64(bytes_, children.size());
  for (uint64_t c : children) putU64(bytes_, c);
  return at;
}

// Fills the reserved header: five bytes of magic, the frozen flag, two version bytes and the root
// offset at byte 8. It returns a copy, so the writer keeps its buffer.
Bytes OgawaWriter::finish(uint64_t rootRef, bool frozen) {
  std::memcpy(bytes_.data(), "Ogawa", 5);
  bytes_[5] = frozen ? 0xFF : 0x00;
  bytes_[6] = 0;
  bytes_[7] = 1;
  patchU64(bytes_, 8, rootRef);
  return bytes_;
}

Bytes writeArchive(const ArchivePlan &plan) { return AlembicWriter(plan).write(); }

PropSpec scalarProp(const std::string &name, uint8_t pod, uint8_t extent, std::vector<Bytes> samples,
                    const std::string &md, uint32_t ts) {
  PropSpec p;
  p.name = name;
  p.kind = kScalar;
  p.pod = pod;
  p.extent = extent;
  p.samples = std::move(samples);
  p.metadata = md;
  p.timeSampling = ts;
  return p;
}

PropSpec arrayProp(const std::string &name, uint8_t pod, uint8_t extent, std::vector<Bytes> samples,
                   const std::string &md, uint32_t ts) {
  // Dimensions stay empty here; a test that needs them sets dims on the returned spec.
  PropSpec p = scalarProp(name, pod, extent, std::move(samples), md, ts);
  p.kind = kArray;
  return p;
}

PropSpec stringArrayProp(const std::string &name, std::vector<std::vector<std::string>> samples,
                         const std::string &md, uint32_t ts) {
  PropSpec p = arrayProp(name, kStringPod, 1, {}, md, ts);
  for (const auto &s : samples) {
    p.samples.push_back(stringBytes(s));
    // The string count is recorded as the only dimension, because the writer cannot derive it from
    // the bytes.
    p.dims.push_back({s.size()});
  }
  return p;
}

PropSpec compoundProp(const std::string &name, std::vector<PropSpec> children, const std::string &md) {
  PropSpec p;
  p.name = name;
  p.kind = kCompound;
  p.children = std::move(children);
  p.metadata = md;
  return p;
}

// The six doubles are the minimum corner followed by the maximum corner.
PropSpec selfBounds(double a, double b, double c, double d, double e, double f) {
  return scalarProp(".selfBnds", 11, 6, {bytesOf(std::vector<double>{a, b, c, d, e, f})}, "interpretation=box");
}

ObjectSpec polyMeshObject(const std::string &name, std::vector<std::vector<float>> positions,
                          std::vector<int32_t> counts, std::vector<int32_t> indices, std::vector<PropSpec> extra,
                          uint32_t ts) {
  std::vector<Bytes> p;
  for (const auto &s : positions) p.push_back(bytesOf(s));
  // The bounds are fixed and not computed from the positions. They come first, and the extras are
  // appended last so that the standard properties keep their places; tests that edit children by
  // index depend on this.
  std::vector<PropSpec> geom{
      selfBounds(-1, -1, -1, 1, 1, 1),
      arrayProp("P", 10, 3, std::move(p), "geoScope=vtx;interpretation=point", ts),
      arrayProp(".faceCounts", 6, 1, {bytesOf(counts)}, "", ts),
      arrayProp(".faceIndices", 6, 1, {bytesOf(indices)}, "", ts),
  };
  for (PropSpec &e : extra) geom.push_back(std::move(e));
  ObjectSpec o;
  o.name = name;
  o.metadata = "schema=AbcGeom_PolyMesh_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom";
  o.props.push_back(compoundProp(".geom", std::move(geom), "schema=AbcGeom_PolyMesh_v1;schemaBaseType=AbcGeom_GeomBase_v1"));
  return o;
}

ObjectSpec xformObject(const std::string &name, std::vector<uint8_t> ops, std::vector<std::vector<double>> vals,
                       uint32_t ts, std::vector<ObjectSpec> children) {
  std::vector<PropSpec> x;
  // There is one .inherits sample per values sample, all set to true, and a single one when there
  // are no values.
  std::vector<Bytes> inherits(vals.empty() ? 1 : vals.size(), Bytes{1});
  x.push_back(scalarProp(".inherits", 0, 1, inherits, "", ts));
  if (!ops.empty()) x.push_back(scalarProp(".ops", 1, static_cast<uint8_t>(ops.size()), {ops}));
  if (!vals.empty()) {
    std::vector<Bytes> v;
    for (const auto &s : vals) v.push_back(bytesOf(s));
    // The extent comes from the first sample, so all samples must have the same number of values,
    // at most 255.
    x.push_back(scalarProp(".vals", 11, static_cast<uint8_t>(vals[0].size()), std::move(v), "", ts));
    x.push_back(scalarProp("isNotConstantIdentity", 0, 1, {Bytes{1}}));
  }
  ObjectSpec o;
  o.name = name;
  o.metadata = "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform";
  o.props.push_back(compoundProp(".xform", std::move(x), "schema=AbcGeom_Xform_v3"));
  o.children = std::move(children);
  return o;
}

// Overwrites eight bytes in place, so offset + 8 must not exceed the size of b.
void patchU64(Bytes &b, size_t offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The inverse of patchU64, with the same requirement on the offset.
uint64_t readU64(const Bytes &b, size_t offset) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[offset + i]) << (8 * i);
  return v;
}

}  // namespace ZnAbcTest
