#include "NorixLib/io/BinarySerialization.h"

#include <cstring>
#include <exception>
#include <limits>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/string/Utf.h"

namespace Norix {

namespace {

constexpr int64_t kNoSize = std::numeric_limits<int64_t>::max();

[[noreturn]] void corrupted() { throw Exception(u"The binary stream is corrupted."); }

void checkWidth(int32_t width) {
    if (width != 1 && width != 2 && width != 4 && width != 8) {
        NORIX_STOP();
    }
}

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

BinarySerializer::BinarySerializer(Io::BinaryOutputStream& stream) : m_root(stream) {
    m_blocks.reserve(4);
    contexts().addContext(makeSharedPtr<DecoratorWrapperContext<IBinaryDataSaver>>(this));
}

BinarySerializer::~BinarySerializer() {
    if (m_blocks.size() > 0 && std::uncaught_exceptions() == 0) {
        DebugLogger(String::fromAscii(__FILE__), __LINE__, String(u"~BinarySerializer"), String(u"BinarySerializer"))
            << "A binary serializer was destroyed with" << m_blocks.size() << "open blocks: their bytes are lost.";
    }
    try {
        m_root.flush();
    } catch (...) {
        // a destructor cannot report; finishing writers flush explicitly
    }
}

Io::BinaryOutputStream& BinarySerializer::current() noexcept {
    return m_blocks.size() == 0 ? m_root : *m_blocks[m_blocks.size() - 1];
}

void BinarySerializer::enterGroup(const char16_t*) {}

void BinarySerializer::enterBlock(const char16_t*) { m_blocks.add(AutoPtr<Io::ArrayOutputStream>(new Io::ArrayOutputStream())); }

void BinarySerializer::enterList(const char16_t*, int32_t count) { serializeSize(count); }

void BinarySerializer::enterLongList(const char16_t*, int64_t count) { serializeSize(count); }

void BinarySerializer::exitGroup(const char16_t*, GroupType type) {
    if (type != GroupType::Block || m_blocks.size() == 0) {
        return;
    }
    AutoPtr<Io::ArrayOutputStream> block = std::move(m_blocks[m_blocks.size() - 1]);
    m_blocks.removeAt(m_blocks.size() - 1);
    const ArrayView<const std::byte> bytes = block->data();
    serializeSize(static_cast<int64_t>(bytes.size()));
    current().write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void BinarySerializer::serializeBool(bool value) {
    const uint8_t byte = value ? 1 : 0;
    current().write(&byte, 1);
}

void BinarySerializer::serializeChar(char16_t c, int32_t) { serializeUInt(c, 2); }

void BinarySerializer::serializeInt(int64_t value, int32_t width) { serializeUInt(static_cast<uint64_t>(value), width); }

void BinarySerializer::serializeUInt(uint64_t value, int32_t width) {
    checkWidth(width);
    uint8_t bytes[8];
    storeLittleEndian(value, width, bytes);
    current().write(bytes, width);
}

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
    const String::CharBuffer<char> utf8 = Str::toUtf8(StringView(text, static_cast<int32_t>(length)), '?');
    serializeSize(utf8.characterCount());
    current().write(utf8.text(), utf8.characterCount());
}

void BinarySerializer::serializeNarrowString(const char* text) {
    const String value = text != nullptr ? String::fromAscii(text) : String();
    serializeString(value.text(), value.length());
}

void BinarySerializer::serializeSize(int64_t size) {
    uint8_t bytes[9];
    current().write(bytes, Detail::encodeVarint(size, bytes));
}

void BinarySerializer::serializeData(const void* bytes, int64_t count) { current().write(bytes, count); }

// ---- reader -------------------------------------------------------------

BinaryDeserializer::BinaryDeserializer(Io::BinaryInputStream& stream, int64_t byteCount)
    : m_root(stream), m_rootBudget(byteCount) {
    m_blocks.reserve(4);
    contexts().addContext(makeSharedPtr<DecoratorWrapperContext<IBinaryDataLoader>>(this));
}

BinaryDeserializer::~BinaryDeserializer() = default;

Io::BinaryInputStream& BinaryDeserializer::current() noexcept {
    return m_blocks.size() == 0 ? m_root : *m_blocks[m_blocks.size() - 1].stream;
}

int64_t& BinaryDeserializer::currentBudget() noexcept {
    return m_blocks.size() == 0 ? m_rootBudget : m_blocks[m_blocks.size() - 1].left;
}

int64_t BinaryDeserializer::budget() const noexcept {
    return m_blocks.size() == 0 ? m_rootBudget : m_blocks[m_blocks.size() - 1].left;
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

void BinaryDeserializer::readExactly(void* bytes, int64_t count) {
    int64_t& left = currentBudget();
    if (count < 0 || count > left) {
        corrupted();
    }
    const int64_t got = current().read(bytes, count);
    left -= got;
    if (got != count) {
        corrupted();
    }
}

int64_t BinaryDeserializer::readVarint() {
    uint8_t bytes[9];
    int64_t& left = currentBudget();
    const int64_t want = left < 9 ? (left < 0 ? 0 : left) : 9;
    const int64_t got = current().read(bytes, want);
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
    if (!ended) {
        corrupted();
    }
    if (used < got) {
        current().putBack(bytes + used, got - used);
    }
    left -= used;
    if (left < 0) {
        corrupted();
    }
    return static_cast<int64_t>(value);
}

int64_t BinaryDeserializer::deserializeSize() {
    const int64_t value = readVarint();
    if (value == kNoSize) {
        return -1;
    }
    if (value > currentBudget()) {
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

void BinaryDeserializer::enterGroup(const char16_t*) {}

void BinaryDeserializer::enterBlock(const char16_t*) {
    const int64_t length = readVarint();
    if (length == kNoSize) {
        throw Exception(u"Invalid block size.");
    }
    if (length > currentBudget() || length > std::numeric_limits<int32_t>::max()) {
        corrupted();
    }
    Stack<std::byte> content;
    readGrowing(content, length);
    Block block;
    block.stream = AutoPtr<Io::ArrayInputStream>(new Io::ArrayInputStream(std::move(content)));
    block.left = length;
    m_blocks.add(std::move(block));
}

int64_t BinaryDeserializer::enterLongList(const char16_t*) {
    const int64_t count = deserializeSize();
    if (count < 0) {
        throw Exception(u"Invalid list size.");
    }
    return count;
}

int32_t BinaryDeserializer::enterList(const char16_t* name) {
    const int64_t count = enterLongList(name);
    if (count > std::numeric_limits<int32_t>::max()) {
        corrupted();
    }
    return static_cast<int32_t>(count);
}

bool BinaryDeserializer::isEndOfGroup(const char16_t*) { return budget() <= 0 || current().eof(); }

void BinaryDeserializer::exitGroup(const char16_t*, GroupType type) {
    if (type == GroupType::Block && m_blocks.size() > 0) {
        m_blocks.removeAt(m_blocks.size() - 1);
    }
}

bool BinaryDeserializer::deserializeBool() { return deserializeUInt(1) != 0; }

char16_t BinaryDeserializer::deserializeChar(int32_t) {
    const auto unit = static_cast<char16_t>(deserializeUInt(2));
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        corrupted();
    }
    return unit;
}

uint64_t BinaryDeserializer::deserializeUInt(int32_t width) {
    checkWidth(width);
    uint8_t bytes[8];
    readExactly(bytes, width);
    return loadLittleEndian(bytes, width);
}

int64_t BinaryDeserializer::deserializeInt(int32_t width) {
    const uint64_t raw = deserializeUInt(width);
    if (width == 8) {
        return static_cast<int64_t>(raw);
    }
    const int32_t shift = 64 - 8 * width;
    return static_cast<int64_t>(raw << shift) >> shift;
}

double BinaryDeserializer::deserializeFloat(int32_t width) {
    if (width == 4) {
        const auto bits = static_cast<uint32_t>(deserializeUInt(4));
        float narrow;
        std::memcpy(&narrow, &bits, 4);
        return narrow;
    }
    if (width == 8) {
        const uint64_t bits = deserializeUInt(8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    NORIX_STOP();
}

void BinaryDeserializer::deserializeString(String& text) {
    const int64_t length = deserializeSize();
    if (length < 0 || length > budget() || length > std::numeric_limits<int32_t>::max()) {
        corrupted();
    }
    if (length == 0) {
        text = String();
        return;
    }
    Stack<char> bytes;
    readGrowing(bytes, length);
    text = String::fromUtf8(bytes.begin(), static_cast<int32_t>(length), '?');
}

} // namespace Norix
