#pragma once
// The compact binary back end of the serializer interface. Plain groups and
// names cost nothing; lists carry a varint count and blocks a varint byte
// length. The reader is bounded by a byte budget: no count or length may
// exceed the bytes left, so damaged input ends in an Exception.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// Raw access next to the value protocol: a size, then that many bytes.
class NORIX_API IBinaryDataSaver : public Polymorphic {
public:
    /// A negative size is stored as "no size" and reads back as -1.
    virtual void serializeSize(int64_t size) = 0;
    virtual void serializeData(const void* bytes, int64_t count) = 0;
};

class NORIX_API IBinaryDataLoader : public Polymorphic {
public:
    virtual int64_t deserializeSize() = 0;
    virtual void deserializeData(void* bytes, int64_t count) = 0;
    /// Throws unless 0 <= size <= the bytes left.
    virtual void sanitizeSize(int64_t size) const = 0;
};

namespace Detail {
/// The varint of `value` (negative: 2^63 - 1) into `out`; returns its length (1..9).
NORIX_API int32_t encodeVarint(int64_t value, uint8_t out[9]) noexcept;
} // namespace Detail

class NORIX_API BinarySerializer final : public ISerializer, public IBinaryDataSaver {
public:
    explicit BinarySerializer(Io::BinaryOutputStream& stream);
    /// Flushes the stream; blocks still open are discarded.
    ~BinarySerializer() override;
    BinarySerializer(const BinarySerializer&) = delete;
    BinarySerializer& operator=(const BinarySerializer&) = delete;

    void enterGroup(const char* name) override;
    void enterBlock(const char* name) override;
    void enterList(const char* name, int64_t count) override;
    void exitGroup(const char* name, GroupType type) override;
    void serializeBool(bool value) override;
    void serializeChar(char16_t c, int32_t width) override;
    void serializeInt(int64_t value, int32_t width) override;
    void serializeUInt(uint64_t value, int32_t width) override;
    void serializeFloat(double value, int32_t width) override;
    void serializeString(const char16_t* text, int64_t length) override;

    void serializeSize(int64_t size) override;
    void serializeData(const void* bytes, int64_t count) override;
    /// Blocks entered and not yet left.
    int32_t openBlocks() const noexcept { return m_blockStarts.size(); }

private:
    /// Appends to the innermost open block, or writes to the stream.
    void put(const void* bytes, int64_t count);
    /// Room for `more` bytes after the used ones.
    void reserveBlockBytes(int64_t more);

    Io::BinaryOutputStream& m_root;
    /// The content of every open block, innermost last: a block starts at
    /// its offset in m_blockStarts. On exit its length is put in front (or,
    /// for the outermost, both go to the stream), so one buffer serves all
    /// blocks of the serializer's life.
    std::unique_ptr<std::byte[]> m_blockBytes;
    int64_t m_blockUsed = 0;
    int64_t m_blockCapacity = 0;
    Stack<int64_t> m_blockStarts;
};

/// The serializer as the binary one, or null (a dynamic_cast, at the cost
/// of comparing the address of its type information).
NORIX_API BinarySerializer* asBinarySerializer(ISerializer& serializer) noexcept;

class NORIX_API BinaryDeserializer final : public IDeserializer, public IBinaryDataLoader {
public:
    /// `stream` must accept put-back of up to 8 bytes; at most `byteCount`
    /// bytes are consumed.
    BinaryDeserializer(Io::BinaryInputStream& stream, int64_t byteCount);
    ~BinaryDeserializer() override;
    BinaryDeserializer(const BinaryDeserializer&) = delete;
    BinaryDeserializer& operator=(const BinaryDeserializer&) = delete;

    void enterGroup(const char* name) override;
    void enterBlock(const char* name) override;
    /// Refuses a count beyond what a container can hold (2^31 - 1) as
    /// corruption.
    int64_t enterList(const char* name) override;
    bool isEndOfGroup(const char* name) override;
    void exitGroup(const char* name, GroupType type) override;
    bool deserializeBool() override;
    char16_t deserializeChar(int32_t width) override;
    int64_t deserializeInt(int32_t width) override;
    uint64_t deserializeUInt(int32_t width) override;
    double deserializeFloat(int32_t width) override;
    void deserializeString(String& text) override;

    int64_t deserializeSize() override;
    void deserializeData(void* bytes, int64_t count) override;
    void sanitizeSize(int64_t size) const override;
    /// Bytes left in the current block, or at the root.
    int64_t budget() const noexcept;

    /// For a reader of a few small values in a row: `read(window)` parses
    /// them from the front of a window over the next bytes where they lie
    /// in memory (the current block's, or at the root those its stream
    /// holds, at most the budget) and returns true when it took them all;
    /// what it took is then consumed. False, with nothing consumed, when it
    /// fails or no bytes lie in memory: the caller then reads them the usual
    /// way, which also reports any fault in them.
    template <class Read>
    bool readInPlace(Read&& read) {
        Detail::ReadWindow window = insideBlock() ? m_window : heldRootWindow();
        if (window.size() <= 0 || !read(window)) {
            return false;
        }
        if (insideBlock()) {
            m_window = window;
        } else {
            skipRoot(window.next);
        }
        return true;
    }

private:
    /// An entered block: its whole content, read on entry (or lying in the
    /// memory of the root or of the enclosing block). Values inside are read
    /// straight from the bytes, through the read window while the block is
    /// the innermost one.
    struct Block {
        Stack<std::byte> bytes; ///< at least `size` bytes when the content is a copy; a reused buffer may hold more
        const std::byte* content = nullptr; ///< bytes.begin(), or memory of the root or the enclosing block
        int64_t size = 0;
        int64_t left = 0; ///< the unread bytes, kept here while an inner block is entered
    };
    NORIX_INTERNAL bool insideBlock() const noexcept { return m_top != nullptr; }
    /// The block's unread bytes become the read window.
    NORIX_INTERNAL void openWindow(const Block& block) noexcept;
    /// At the root: a window over the bytes its stream holds, at most the budget.
    Detail::ReadWindow heldRootWindow() noexcept;
    /// Consumes the root's held bytes up to `next` (inside heldRootWindow's window).
    void skipRoot(const std::byte* next) noexcept;
    NORIX_INTERNAL int64_t readVarint();
    NORIX_INTERNAL int64_t readSize();
    NORIX_INTERNAL void readExactly(void* bytes, int64_t count);
    /// The next `count` bytes, consumed: in place inside a block, else
    /// copied into `buffer` (at least count bytes).
    NORIX_INTERNAL const char* readView(char* buffer, int64_t count);
    NORIX_INTERNAL uint64_t loadUInt(int32_t width);
    template <class T>
    void readGrowing(Stack<T>& out, int64_t count);
    /// Reads `count` bytes into the front of `buffer`, growing it (never
    /// shrinking) with the bytes that really arrive.
    NORIX_INTERNAL void readInto(Stack<std::byte>& buffer, int64_t count);

    Io::BinaryInputStream& m_root;
    /// The root when it reads from memory: blocks there are read in place.
    Io::MemoryInputStream* m_memoryRoot = nullptr;
    int64_t m_rootBudget;
    Stack<Block> m_blocks;
    /// The innermost entered block, null at the root. While it is set, the
    /// read window holds exactly its unread bytes: the window's size is the
    /// current budget.
    Block* m_top = nullptr;
    Stack<std::byte> m_spare; ///< the buffer of the last block left, for the next one
};

/// The deserializer as the binary one, or null (as asBinarySerializer).
NORIX_API BinaryDeserializer* asBinaryDeserializer(IDeserializer& deserializer) noexcept;

/// Whether two object type names (class and type names) have the same
/// units: one comparison of their bytes, for the readers that meet the
/// same few names once per value.
inline bool sameObjectType(StringView a, StringView b) noexcept {
    return a.length() == b.length() &&
           (a.length() == 0 || std::memcmp(a.data(), b.data(), size_t(a.length()) * sizeof(char16_t)) == 0);
}

/// What deserializeObjectType reads from the binary reader without a
/// property filter, read straight: the named string's groups read nothing
/// there, so only the string is left. False, and nothing read, for any other
/// reader or with a filter (which deserializeObjectType then serves).
inline bool deserializeBinaryObjectType(IDeserializer& deserializer, String& typeName) {
    BinaryDeserializer* binary = deserializer.propertyFilter == nullptr ? asBinaryDeserializer(deserializer) : nullptr;
    if (binary == nullptr) {
        return false;
    }
    binary->deserializeStringInline(typeName);
    return true;
}

} // namespace Norix
