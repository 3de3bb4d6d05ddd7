/*
 * Opens an Ogawa container and follows its references to groups and data blocks. The constructor
 * validates the header and keeps the root offset; from there callers step down with childGroup and
 * childData, which check the kind of a reference before its range is checked and its count or size
 * read. An OgawaData carries only a checked position and size; readAll or read fetches the payload
 * later.
 */
#include "znutils/alembic/archive/detail/OgawaFile.h"

#include <cstring>

#include "znutils/alembic/archive/ErrorHandler.h"

namespace ZnAbc::detail {
namespace {

constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kEmptyData = kDataBit;

// Copied rather than cast, because a byte buffer need not be aligned for a 64-bit value.
uint64_t loadU64(const uint8_t *p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

bool OgawaFile::hasOgawaMagic(const ByteSource &source) {
  uint8_t magic[5];
  if (source.size() < 5) return false;
  source.read(0, magic, 5);
  return std::memcmp(magic, "Ogawa", 5) == 0;
}

bool OgawaFile::looksLikeHdf5(const ByteSource &source) {
  static const uint8_t kSignature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
  // HDF5 allows a user block before the signature, of 512 bytes or a doubling of that, hence the
  // steps.
  for (uint64_t at = 0; at + 8 <= source.size(); at = at ? at * 2 : 512) {
    uint8_t buf[8];
    source.read(at, buf, 8);
    if (std::memcmp(buf, kSignature, 8) == 0) return true;
  }
  return false;
}

OgawaFile::OgawaFile(std::shared_ptr<ByteSource> source) : source_(std::move(source)) {
  uint8_t header[kHeaderSize];
  if (source_->size() < kHeaderSize || !hasOgawaMagic(*source_))
    throw Exception("\"" + source_->name() + "\" is not an Ogawa file");
  source_->read(0, header, kHeaderSize);
  // The version is stored with its high byte first, unlike the 64-bit fields, which are loaded in
  // host order.
  unsigned version = header[6] * 256u + header[7];
  if (version != 1)
    throw Exception("\"" + source_->name() + "\" has Ogawa version " + std::to_string(version) + ", expected 1");
  if (header[5] != 0xFF)
    throw Exception("\"" + source_->name() + "\" was not closed cleanly while being written (frozen flag not set)");
  rootOffset_ = loadU64(header + 8);
  // The size is known to be at least 16 here, so size() - 8 cannot wrap. The root has to be a
  // group, so the data bit is refused.
  if (rootOffset_ & kDataBit || rootOffset_ < kHeaderSize || rootOffset_ > size() - 8)
    throw Exception("\"" + source_->name() + "\": root group offset " + std::to_string(rootOffset_) +
                    " is outside the file");
}

OgawaGroup OgawaFile::readGroup(uint64_t offset) const {
  OgawaGroup g;
  g.offset = offset;
  if (offset == 0) return g;
  if (offset < kHeaderSize || offset > size() || size() - offset < 8)
    throw Exception("group at offset " + std::to_string(offset) + " is outside the file");
  uint8_t buf[8];
  source_->read(offset, buf, 8);
  uint64_t n = loadU64(buf);
  // Dividing the space left avoids the overflow n * 8 could have, and bounds the allocation below:
  // at offset 100 of a 180-byte file at most 9 children fit.
  if (n > (size() - offset - 8) / 8)
    throw Exception("group at offset " + std::to_string(offset) + " claims " + std::to_string(n) +
                    " children, more than the file holds");
  g.refs.resize(n);
  if (n) source_->read(offset + 8, g.refs.data(), n * 8);
  return g;
}

OgawaData OgawaFile::readData(uint64_t ref) const {
  OgawaData d;
  uint64_t offset = ref & ~kDataBit;
  if (offset == 0) return d;
  if (offset < kHeaderSize || offset > size() || size() - offset < 8)
    throw Exception("data block at offset " + std::to_string(offset) + " is outside the file");
  uint8_t buf[8];
  source_->read(offset, buf, 8);
  uint64_t s = loadU64(buf);
  if (s > size() - offset - 8)
    throw Exception("data block at offset " + std::to_string(offset) + " has illegal size " + std::to_string(s));
  d.payload = offset + 8;
  d.size = s;
  return d;
}

OgawaGroup OgawaFile::childGroup(const OgawaGroup &g, size_t i, const char *what) const {
  if (i >= g.size())
    throw Exception(std::string(what) + ": child " + std::to_string(i) + " missing in group at offset " +
                    std::to_string(g.offset));
  uint64_t ref = g.refs[i];
  if (ref & kDataBit)
    throw Exception(std::string(what) + ": expected a group, found data (group at offset " +
                    std::to_string(g.offset) + ", child " + std::to_string(i) + ")");
  // Catches a group that names itself; longer loops are left to the onPath checks of the readers.
  if (ref != 0 && (ref <= 8 || ref == g.offset))
    throw Exception(std::string(what) + ": group at offset " + std::to_string(g.offset) + " refers to itself");
  return readGroup(ref);
}

OgawaData OgawaFile::childData(const OgawaGroup &g, size_t i, const char *what) const {
  if (i >= g.size())
    throw Exception(std::string(what) + ": child " + std::to_string(i) + " missing in group at offset " +
                    std::to_string(g.offset));
  uint64_t ref = g.refs[i];
  if (!(ref & kDataBit))
    throw Exception(std::string(what) + ": expected data, found a group (group at offset " +
                    std::to_string(g.offset) + ", child " + std::to_string(i) + ")");
  // The empty block has no size field to read, so it becomes a zero-sized OgawaData.
  if (ref == kEmptyData) return {};
  return readData(ref);
}

std::vector<uint8_t> OgawaFile::readAll(const OgawaData &d) const {
  std::vector<uint8_t> bytes(d.size);
  if (d.size) source_->read(d.payload, bytes.data(), d.size);
  return bytes;
}

// Call it after the lent bytes were used, since a loss may happen at any moment before that.
void OgawaFile::checkIntact() const {
  if (source_->lostBytes())
    throw Exception("\"" + name() + "\" lost bytes while it was read (the file was truncated or replaced in place)");
}

void OgawaFile::read(const OgawaData &d, uint64_t pos, void *dst, size_t n) const {
  // pos is compared first so that the subtraction cannot wrap.
  if (pos > d.size || n > d.size - pos) throw Exception("read outside a data block");
  if (n) source_->read(d.payload + pos, dst, n);
}

}  // namespace ZnAbc::detail
