/*
 * Writes and reads values in a compact binary form: fixed-width little-endian numbers, sizes as
 * varints of one to nine bytes, strings as a byte count and UTF-8, and blocks as a length and
 * their content. While a block is open the writer collects everything in one buffer, because the
 * length goes in front of content whose size is known only at the end. The reader keeps a stack of
 * open blocks and a window over the innermost one; outside blocks it draws on the root stream
 * under a byte budget. Reads must mirror the writes in order and width, and each block entered
 * must be exited, innermost first.
 */
#include "NorixLib/io/BinarySerialization.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/string/Utf.h"

namespace Norix {

namespace {

// The largest value that nine groups of seven bits can hold. It stands for a negative size:
// encodeVarint writes it for one, and readSize turns it back into -1.
constexpr int64_t kNoSize = std::numeric_limits<int64_t>::max();

[[noreturn]] void corrupted() { throw Exception(u"The binary stream is corrupted."); }

// Widths come from the calling code and not from the data, so a wrong one stops here instead of
// being reported as a corrupted stream.
void checkWidth(int32_t width) {
    if (width != 1 && width != 2 && width != 4 && width != 8) {
        NORIX_STOP();
    }
}

// Bits above the width are dropped. With width 2, 0x1234 becomes 34 12, and -2 passed as unsigned
// becomes FE FF, which deserializeInt extends back to -2.
void storeLittleEndian(uint64_t value, int32_t width, uint8_t* out) noexcept {
    for (int32_t i = 0; i < width; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t loadLittleEndian(const uint8_t* bytes, int32_t width) noexcept {
    uint64_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

// Strings up to this many bytes are read outside a block, and written, without a heap buffer.
constexpr int32_t kLocalStringBytes = 256;

// Ors all bytes together and tests the top bits once at the end: a single byte of 0x80 or more
// leaves its top bit set. The memcpy allows any alignment, and the mask is the same in either byte
// order.
bool isAscii(const char* bytes, int32_t count) noexcept {
    uint64_t high = 0;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        high |= word;
    }
    for (; i < count; ++i) {
        high |= static_cast<unsigned char>(bytes[i]);
    }
    return (high & 0x8080808080808080ull) == 0;
}

/// ASCII bytes widened into text, reusing its block.
void assignAscii(String& text, const char* bytes, int32_t count) {
    char16_t* units = text.resizeForOverwrite(count);
    for (int32_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(bytes[i]);
    }
}

/// text = String::fromUtf8(bytes, count, '?'), reusing text's block when the
/// bytes are ASCII (the usual case), where the decoding is a widening.
void assignUtf8(String& text, const char* bytes, int32_t count) {
    if (!isAscii(bytes, count)) {
        text = String::fromUtf8(bytes, count, '?');
        return;
    }
    assignAscii(text, bytes, count);
}

int64_t unitsBeforeZero(const char16_t* text) noexcept {
    if (text == nullptr) {
        return 0;
    }
    int64_t n = 0;
    while (text[n] != 0) {
        ++n;
    }
    return n;
}

} // namespace

// Seven bits per byte, lowest group first, with the top bit set on each byte but the last. 300
// (binary 10 0101100) gives AC 02. Zero still takes one byte, hence the do loop; a negative value
// becomes kNoSize and takes all nine.
int32_t Detail::encodeVarint(int64_t value, uint8_t out[9]) noexcept {
    uint64_t v = value < 0 ? static_cast<uint64_t>(kNoSize) : static_cast<uint64_t>(value);
    int32_t n = 0;
    do {
        uint8_t byte = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
        if (v != 0) {
            byte |= 0x80;
        }
        out[n++] = byte;
    } while (v != 0);
    return n;
}

// ---- writer -------------------------------------------------------------

// The class is final, and its type information is emitted once, here, with
// its out-of-line destructor (the key function): an object's type
// information is that very object when it is a binary serializer.
BinarySerializer* asBinarySerializer(ISerializer& serializer) noexcept {
    return &typeid(serializer) == &typeid(BinarySerializer) ? static_cast<BinarySerializer*>(&serializer) : nullptr;
}

BinaryDeserializer* asBinaryDeserializer(IDeserializer& deserializer) noexcept {
    return &typeid(deserializer) == &typeid(BinaryDeserializer) ? static_cast<BinaryDeserializer*>(&deserializer)
                                                                : nullptr;
}

BinarySerializer::BinarySerializer(Io::BinaryOutputStream& stream) : m_root(stream) {
    m_blockStarts.reserve(4);
    contexts().addContext(makeSharedPtr<DecoratorWrapperContext<IBinaryDataSaver>>(this));
}

// Only the root stream is flushed. The bytes of a block still open lie in the block buffer and are
// not written, so blocks must be exited before the serializer goes.
BinarySerializer::~BinarySerializer() {
    try {
        m_root.flush();
    } catch (...) {
        // a destructor cannot report; finishing writers flush explicitly
    }
}

// Grows to at least twice the old capacity, so that many small puts cost few copies. With 4096
// bytes of capacity, 4000 used and 200 more wanted, the new capacity is 8192. Pointers into the
// old buffer are invalid afterwards.
void BinarySerializer::reserveBlockBytes(int64_t more) {
    if (m_blockCapacity - m_blockUsed >= more) {
        return;
    }
    const int64_t capacity = std::max(m_blockUsed + more, std::max<int64_t>(4096, m_blockCapacity * 2));
    auto grown = std::make_unique_for_overwrite<std::byte[]>(size_t(capacity));
    if (m_blockUsed > 0) {
        std::memcpy(grown.get(), m_blockBytes.get(), size_t(m_blockUsed));
    }
    m_blockBytes = std::move(grown);
    m_blockCapacity = capacity;
}

// The single way out for values: straight to the root stream when no block is open, else to the
// end of the block buffer. Inner blocks share that buffer with the outer ones.
void BinarySerializer::put(const void* bytes, int64_t count) {
    if (m_blockStarts.isEmpty()) {
        m_root.write(bytes, count);
        return;
    }
    if (bytes == nullptr || count <= 0) {
        return;
    }
    // A block holds at most what a 32-bit length counts; the outermost one
    // holds every inner one.
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    if (m_blockUsed - m_blockStarts[0] + count > kLimit) {
        throw Exception(u"ArrayOutputStream: writing outside its limits.");
    }
    reserveBlockBytes(count);
    std::byte* to = m_blockBytes.get() + m_blockUsed;
    // The values' usual widths are copied without a call.
    switch (count) {
    case 1: *to = *static_cast<const std::byte*>(bytes); break;
    case 2: std::memcpy(to, bytes, 2); break;
    case 4: std::memcpy(to, bytes, 4); break;
    case 8: std::memcpy(to, bytes, 8); break;
    default: std::memcpy(to, bytes, size_t(count));
    }
    m_blockUsed += count;
}

void BinarySerializer::enterGroup(const char*) {}

// Only the start position is noted; nothing is written until exitGroup knows the length. Positions
// are kept as offsets because the buffer may move when it grows.
void BinarySerializer::enterBlock(const char*) { m_blockStarts.add(m_blockUsed); }

// Just the count precedes the elements, and exitGroup adds nothing for a list. A negative count
// would be written as kNoSize, which the reader's enterList refuses.
void BinarySerializer::enterList(const char*, int64_t count) { serializeSize(count); }

// Acts on blocks alone; other groups leave no trace in the output. The outermost block goes to the
// root stream as length and content, while an inner one gets its length inserted in front of its
// content within the buffer.
void BinarySerializer::exitGroup(const char*, GroupType type) {
    if (type != GroupType::Block || m_blockStarts.size() == 0) {
        return;
    }
    const int64_t start = m_blockStarts.popValue();
    const int64_t length = m_blockUsed - start;
    uint8_t prefix[9];
    const int32_t prefixLength = Detail::encodeVarint(length, prefix);
    if (m_blockStarts.isEmpty()) {
        // The buffer is emptied before writing: a throwing stream leaves no
        // stale bytes for a later block.
        m_blockUsed = 0;
        m_root.write(prefix, prefixLength);
        m_root.write(m_blockBytes.get(), length);
        return;
    }
    // An inner block of 200 bytes needs the prefix C8 01, so its content moves up two bytes and
    // the enclosing block grows by 202 in all. The starts of enclosing blocks lie at or before
    // this one and stay valid. The content pointer must be taken after reserving, which may
    // replace the buffer, and the regions overlap, so memmove is needed.
    reserveBlockBytes(prefixLength);
    std::byte* content = m_blockBytes.get() + start;
    std::memmove(content + prefixLength, content, size_t(length));
    std::memcpy(content, prefix, size_t(prefixLength));
    m_blockUsed += prefixLength;
}

void BinarySerializer::serializeBool(bool value) {
    const uint8_t byte = value ? 1 : 0;
    put(&byte, 1);
}

void BinarySerializer::serializeChar(char16_t c, int32_t) { serializeUInt(c, 2); }

void BinarySerializer::serializeInt(int64_t value, int32_t width) { serializeUInt(static_cast<uint64_t>(value), width); }

void BinarySerializer::serializeUInt(uint64_t value, int32_t width) {
    checkWidth(width);
    uint8_t bytes[8];
    storeLittleEndian(value, width, bytes);
    put(bytes, width);
}

// The bit pattern is stored as an unsigned integer of the same width, which gives floats the same
// byte order as integers. Width 4 rounds the value to float first.
void BinarySerializer::serializeFloat(double value, int32_t width) {
    if (width == 4) {
        const float narrow = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &narrow, 4);
        serializeUInt(bits, 4);
    } else if (width == 8) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        serializeUInt(bits, 8);
    } else {
        NORIX_STOP();
    }
}

// The length counts UTF-16 units; a negative one means the text ends at its first zero. Null text
// is written as an empty string, so a reader cannot tell the two apart.
void BinarySerializer::serializeString(const char16_t* text, int64_t length) {
    if (length < 0) {
        length = unitsBeforeZero(text);
    }
    if (length > std::numeric_limits<int32_t>::max()) {
        throw Exception(u"The string is too long for the binary stream.");
    }
    if (length == 0 || text == nullptr) {
        serializeSize(0);
        return;
    }
    if (length <= kLocalStringBytes) {
        // ASCII, the usual case, is its own UTF-8: narrowed on the stack.
        char local[kLocalStringBytes];
        // Collects the bits of all units. If the result is below 0x80, each unit was ASCII and the
        // narrowed copy is exact; otherwise that copy is discarded and the text is converted
        // below.
        char16_t high = 0;
        for (int64_t i = 0; i < length; ++i) {
            high |= text[i];
            local[i] = static_cast<char>(text[i]);
        }
        if (high < 0x80) {
            serializeSize(length);
            put(local, length);
            return;
        }
    }
    const String::CharBuffer<char> utf8 = Str::toUtf8(StringView(text, static_cast<int32_t>(length)), '?');
    // The size is the number of UTF-8 bytes, not of units: a lone U+00E9 is one unit but is stored
    // with size 2.
    serializeSize(utf8.characterCount());
    put(utf8.text(), utf8.characterCount());
}


void BinarySerializer::serializeSize(int64_t size) {
    uint8_t bytes[9];
    put(bytes, Detail::encodeVarint(size, bytes));
}

// No count is stored with the bytes, so the reader must know it from elsewhere.
void BinarySerializer::serializeData(const void* bytes, int64_t count) { put(bytes, count); }

// ---- reader -------------------------------------------------------------

BinaryDeserializer::BinaryDeserializer(Io::BinaryInputStream& stream, int64_t byteCount)
    : m_root(stream), m_memoryRoot(dynamic_cast<Io::MemoryInputStream*>(&stream)), m_rootBudget(byteCount) {
    m_plainGroupsAreEmpty = true;
    m_blocks.reserve(4);
    contexts().addContext(makeSharedPtr<DecoratorWrapperContext<IBinaryDataLoader>>(this));
}

BinaryDeserializer::~BinaryDeserializer() = default;

// The bytes that may still be read at the current level. Sizes are checked against it before
// anything is allocated or read for them.
int64_t BinaryDeserializer::budget() const noexcept { return insideBlock() ? m_window.size() : m_rootBudget; }

// Clipped to the root budget, so that reading in place cannot pass the limit that readExactly
// enforces.
Detail::ReadWindow BinaryDeserializer::heldRootWindow() noexcept {
    const Io::BinaryInputStream::Held held = m_root.peekHeld();
    const int64_t count = held.count < m_rootBudget ? held.count : m_rootBudget;
    return count > 0 ? Detail::ReadWindow{held.bytes, held.bytes + count} : Detail::ReadWindow{};
}

// Completes a read from the held bytes: next must point into what peekHeld returns now. The
// distance is taken before skipHeld changes what is held, and the budget is charged as for an
// ordinary read.
void BinaryDeserializer::skipRoot(const std::byte* next) noexcept {
    const int64_t used = next - m_root.peekHeld().bytes;
    m_root.skipHeld(used);
    m_rootBudget -= used;
}

// The position is restored from the bytes left, counted back from the end: a block of 100 bytes
// with 40 left resumes at its byte 60.
void BinaryDeserializer::openWindow(const Block& block) noexcept {
    m_window.end = block.content + block.size;
    m_window.next = m_window.end - block.left;
}

// The buffer grows with the bytes that really arrive, so a stored length
// larger than the stream costs no more memory than the stream holds.
template <class T>
void BinaryDeserializer::readGrowing(Stack<T>& out, int64_t count) {
    constexpr int64_t kChunk = 1 << 20;
    while (static_cast<int64_t>(out.size()) < count) {
        const int64_t done = out.size();
        const int64_t step = count - done < kChunk ? count - done : kChunk;
        out.resize(static_cast<int32_t>(done + step));
        readExactly(out.begin() + done, step);
    }
}

// Grows in steps as readGrowing does, but also takes a buffer that already has a size and
// overwrites it from the start. The buffer is never shrunk and may end up longer than count, so
// the block's length is kept in Block::size.
void BinaryDeserializer::readInto(Stack<std::byte>& buffer, int64_t count) {
    constexpr int64_t kChunk = 1 << 20;
    for (int64_t done = 0; done < count;) {
        const int64_t step = count - done < kChunk ? count - done : kChunk;
        if (buffer.size() < done + step) {
            buffer.resize(static_cast<int32_t>(done + step));
        }
        readExactly(buffer.begin() + done, step);
        done += step;
    }
}

// Gives all count bytes or throws. Inside a block it cannot run past the block's end, even if the
// enclosing block has more bytes.
void BinaryDeserializer::readExactly(void* bytes, int64_t count) {
    if (insideBlock()) {
        if (count < 0 || count > m_window.size()) {
            corrupted();
        }
        if (count > 0) {
            std::memcpy(bytes, m_window.next, size_t(count));
        }
        m_window.next += count;
        return;
    }
    if (count < 0 || count > m_rootBudget) {
        corrupted();
    }
    const int64_t got = m_root.read(bytes, count);
    // What did arrive is charged before a short read is reported, keeping the budget in step with
    // the stream.
    m_rootBudget -= got;
    if (got != count) {
        corrupted();
    }
}

// Inside a block the result points into the block's bytes and the buffer stays untouched, so count
// may exceed the buffer's size there. Outside a block the buffer must hold count bytes. Use the
// view before the block is exited.
const char* BinaryDeserializer::readView(char* buffer, int64_t count) {
    if (insideBlock()) {
        if (count < 0 || count > m_window.size()) {
            corrupted();
        }
        const auto* view = reinterpret_cast<const char*>(m_window.next);
        m_window.next += count;
        return view;
    }
    readExactly(buffer, count);
    return buffer;
}

int64_t BinaryDeserializer::readVarint() {
    if (insideBlock()) {
        // Inside a block the bytes are at hand: nothing to put back.
        const auto* next = reinterpret_cast<const uint8_t*>(m_window.next);
        if (m_window.size() > 0 && next[0] < 0x80) {
            m_window.next += 1;
            return next[0];
        }
        int64_t value = 0;
        if (m_window.takeVarint(value)) {
            return value;
        }
        corrupted();
    }
    // At the root the length of the varint is unknown beforehand, so up to nine bytes are read at
    // once and the surplus is put back. If nine arrive and the value is AC 02, seven go back and
    // the budget falls by two.
    uint8_t bytes[9];
    const int64_t want = m_rootBudget < 9 ? (m_rootBudget < 0 ? 0 : m_rootBudget) : 9;
    const int64_t got = m_root.read(bytes, want);
    uint64_t value = 0;
    int64_t used = 0;
    bool ended = false;
    while (used < got) {
        const uint8_t byte = bytes[used];
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * used);
        ++used;
        if ((byte & 0x80) == 0) {
            ended = true;
            break;
        }
    }
    // Either the bytes ran out or nine in a row had their top bit set. Nine groups make 63 bits,
    // so a value that did end is never negative.
    if (!ended) {
        corrupted();
    }
    if (used < got) {
        m_root.putBack(bytes + used, got - used);
    }
    m_rootBudget -= used;
    if (m_rootBudget < 0) {
        corrupted();
    }
    return static_cast<int64_t>(value);
}

int64_t BinaryDeserializer::deserializeSize() { return readSize(); }

// Returns -1 for kNoSize, which callers must handle. Any other size above the remaining budget is
// refused, so a forged or damaged count cannot exceed the bytes at hand.
int64_t BinaryDeserializer::readSize() {
    const int64_t value = readVarint();
    if (value == kNoSize) {
        return -1;
    }
    if (value > budget()) {
        corrupted();
    }
    return value;
}

void BinaryDeserializer::deserializeData(void* bytes, int64_t count) { readExactly(bytes, count); }

void BinaryDeserializer::sanitizeSize(int64_t size) const {
    if (size < 0 || size > budget()) {
        corrupted();
    }
}

void BinaryDeserializer::enterGroup(const char*) {}

void BinaryDeserializer::enterBlock(const char*) {
    // A block's length at the root is taken where its stream holds it when
    // it can be: the entity records of a model each start one there.
    int64_t length = 0;
    // A takeVarint that fails leaves its window where it was, so readVarint can start again at the
    // first byte of the length.
    if (insideBlock() || !readInPlace([&](Detail::ReadWindow& window) { return window.takeVarint(length); })) {
        length = readVarint();
    }
    if (length == kNoSize) {
        throw Exception(u"Invalid block size.");
    }
    if (length > budget() || length > std::numeric_limits<int32_t>::max()) {
        corrupted();
    }
    Block block;
    if (insideBlock()) {
        // The enclosing block's bytes stay while this one is entered.
        block.content = m_window.next;
        m_window.next += length;
        // The parent is moved past the whole inner block before that one is read. With 90 bytes
        // left and an inner block of 30, the parent keeps 60 and resumes there on exit, however
        // much of the inner block was consumed. This must precede m_blocks.add, which may move the
        // entries m_top points to.
        m_top->left = m_window.size();
    } else if (m_memoryRoot != nullptr && !m_root.hasPutBack() && m_memoryRoot->data() != nullptr &&
               length <= m_memoryRoot->size() - m_memoryRoot->tellg()) {
        // A block of a stream over memory is read where it lies: skipped
        // in the stream, and its bytes taken from the stream's memory.
        block.content = m_memoryRoot->data() + m_memoryRoot->tellg();
        // Seeking bypasses readExactly, so the budget is charged by hand. The block holds no copy:
        // the stream's memory must stay in place until the block is exited.
        m_memoryRoot->seekgImpl(length, Io::SeekOrigin::Current);
        m_rootBudget -= length;
    } else {
        // Reuses the buffer of an earlier block. The new block is added only after its bytes are
        // read, since readInto must still draw on the root. Its content pointer refers to the
        // buffer, so moving the Block must not relocate those bytes.
        block.bytes = std::move(m_spare);
        readInto(block.bytes, length);
        block.content = block.bytes.begin();
    }
    block.size = length;
    block.left = length;
    // Adding can relocate the blocks, so m_top is taken anew each time.
    m_blocks.add(std::move(block));
    m_top = &m_blocks[m_blocks.size() - 1];
    openWindow(*m_top);
}

int64_t BinaryDeserializer::enterList(const char*) {
    const int64_t count = readSize();
    if (count < 0) {
        throw Exception(u"Invalid list size.");
    }
    if (count > std::numeric_limits<int32_t>::max()) {
        corrupted();
    }
    return count;
}

// Inside a block the budget is exactly the bytes left.
bool BinaryDeserializer::isEndOfGroup(const char*) {
    return insideBlock() ? m_window.size() <= 0 : (m_rootBudget <= 0 || m_root.eof());
}

// Unread bytes of the block are skipped without complaint, which lets a reader ignore trailing
// content it does not use.
void BinaryDeserializer::exitGroup(const char*, GroupType type) {
    if (type == GroupType::Block && m_blocks.size() > 0) {
        Stack<std::byte>& left = m_blocks[m_blocks.size() - 1].bytes;
        // Keeps the larger of the two buffers for the next block copied from the root. Blocks read
        // in place or inside another own no bytes and leave the spare alone.
        if (left.size() > m_spare.size()) {
            m_spare = std::move(left);
        }
        m_blocks.removeAt(m_blocks.size() - 1);
        m_top = m_blocks.size() > 0 ? &m_blocks[m_blocks.size() - 1] : nullptr;
        if (insideBlock()) {
            openWindow(*m_top);
        } else {
            // An empty window makes the quick reads fail at the root, so that they fall back to
            // the stream.
            m_window = {};
        }
    }
}

bool BinaryDeserializer::deserializeBool() { return loadUInt(1) != 0; }

char16_t BinaryDeserializer::deserializeChar(int32_t) {
    const auto unit = static_cast<char16_t>(loadUInt(2));
    // A surrogate is only half a character and cannot stand alone as a single unit.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        corrupted();
    }
    return unit;
}

uint64_t BinaryDeserializer::loadUInt(int32_t width) {
    checkWidth(width);
    uint64_t value;
    // When the window does not supply the value, readExactly takes it from the root stream or,
    // inside a block, reports that too few bytes are left.
    if (m_window.takeUInt(width, value)) {
        return value;
    }
    uint8_t bytes[8];
    readExactly(bytes, width);
    return loadLittleEndian(bytes, width);
}

uint64_t BinaryDeserializer::deserializeUInt(int32_t width) { return loadUInt(width); }

int64_t BinaryDeserializer::deserializeInt(int32_t width) {
    const uint64_t raw = loadUInt(width);
    if (width == 8) {
        return static_cast<int64_t>(raw);
    }
    // Shifts the value's sign bit to the top and back down to extend it. For width 2, FE FF loads
    // as 0xFFFE; shifted by 48 both ways it becomes -2.
    const int32_t shift = 64 - 8 * width;
    return static_cast<int64_t>(raw << shift) >> shift;
}

double BinaryDeserializer::deserializeFloat(int32_t width) {
    if (width == 4) {
        const auto bits = static_cast<uint32_t>(loadUInt(4));
        float narrow;
        std::memcpy(&narrow, &bits, 4);
        return narrow;
    }
    if (width == 8) {
        const uint64_t bits = loadUInt(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    NORIX_STOP();
}

void BinaryDeserializer::deserializeString(String& text) {
    // On failure neither the text nor the position has changed, so the general path below reads
    // the same string from its length on.
    if (m_window.takeShortAsciiString(text)) {
        return;
    }
    const int64_t length = readSize();
    if (length < 0 || length > budget() || length > std::numeric_limits<int32_t>::max()) {
        corrupted();
    }
    if (length == 0) {
        text.clear();
        return;
    }
    const auto count = static_cast<int32_t>(length);
    char local[kLocalStringBytes];
    Stack<char> large;
    const char* utf8;
    // Inside a block any length is viewed in place and local is not written. At the root, short
    // strings go to local and longer ones to a heap buffer that grows as bytes arrive.
    if (count <= kLocalStringBytes || insideBlock()) {
        utf8 = readView(local, count);
    } else {
        readGrowing(large, length);
        utf8 = large.begin();
    }
    assignUtf8(text, utf8, count);
}

// ---- read window ----------------------------------------------------------

bool Detail::ReadWindow::takeVarint(int64_t& value) noexcept {
    uint64_t bits = 0;
    const int64_t want = size() < 9 ? size() : 9;
    for (int64_t used = 0; used < want; ++used) {
        const auto byte = static_cast<uint8_t>(next[used]);
        bits |= static_cast<uint64_t>(byte & 0x7F) << (7 * used);
        if ((byte & 0x80) == 0) {
            next += used + 1;
            value = static_cast<int64_t>(bits);
            return true;
        }
    }
    return false;
}

bool Detail::ReadWindow::takeShortAsciiString(String& text) {
    if (next == end) {
        return false;
    }
    const auto length = static_cast<uint8_t>(*next);
    if (length == 0) {
        // Empty (a null reference's class, say): the block stays for the next text.
        text.clear();
        next += 1;
        return true;
    }
    // A first byte of 0x80 or more starts a longer varint. The second test counts the length byte
    // too: a string of 5 needs 6 bytes, so with 5 left it is declined here and refused by the
    // general path.
    if (length >= 0x80 || length >= end - next) {
        return false;
    }
    // Eight bytes at a time where the string has them, the rest one by one:
    // class and type names of a model are read this way once per reference
    // and value. Nothing past the string is read.
    const auto* bytes = reinterpret_cast<const uint8_t*>(next + 1);
    // The length rounded down to a multiple of eight: for 21 it is 16, and the last 5 bytes are
    // handled singly.
    const int32_t whole = length & ~7;
    uint64_t high = 0;
    for (int32_t i = 0; i < whole; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, bytes + i, 8);
        high |= eight;
    }
    for (int32_t i = whole; i < length; ++i) {
        high |= bytes[i];
    }
    if ((high & 0x8080808080808080ull) != 0) {
        return false;
    }
    char16_t* units = text.resizeForOverwrite(length);
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i < whole; i += 8) {
        const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
        // Interleaving with zero bytes turns eight ASCII bytes into eight UTF-16 units, 16 bytes
        // that fit the text exactly because i stays below whole. Without SSE2 the loop below
        // widens everything from the start.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + i), _mm_unpacklo_epi8(eight, zero));
    }
#endif
    for (; i < length; ++i) {
        units[i] = bytes[i];
    }
    next += 1 + length;
    return true;
}

} // namespace Norix
