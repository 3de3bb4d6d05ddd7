/*
 * Stores many data streams in one file: a fixed header, the streams' contents, a directory
 * describing them, and optional preview and XMP bytes at the end. Opening reads the header, and
 * the directory is loaded when first asked for. Stream objects stack a buffered front end and
 * optional deflate on a backend that goes through the shared Impl, which owns both file streams,
 * the lock and the end of the data. New content is appended, and finalize must run for the file
 * header to point at the new directory.
 */
#include "NorixLib/io/BinaryContainer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/BufferedStream.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/MemoryStream.h"

namespace Norix {

using GroupType = Detail::SerializerBase::GroupType;

namespace {

constexpr int64_t kBufferSize = 4096;

[[noreturn]] void containerCorrupted() { throw Exception(u"The container appears to be corrupted."); }
[[noreturn]] void notForReading() { throw Exception(u"The container is not open for reading."); }
[[noreturn]] void notForWriting() { throw Exception(u"The container is not open for writing."); }

[[noreturn]] void streamError(const char16_t* before, const String& description, const char16_t* after) {
    throw Exception(String(before) + description.view().quoted() + StringView(after));
}

/// What a directory may take, by the container's size: its content may
/// inflate to 16 times the size (at least 1 MiB, at most 256 MiB), and the
/// streams and records made for it may take 8 times the size in memory (at
/// least 16 MiB). Each stream and record is an object of its own, so
/// one-byte headers read from a container padded to a large size would
/// otherwise take memory out of all proportion to the file.
constexpr int64_t kDirectoryMemoryFactor = 8;
constexpr int64_t kDirectoryMinMemory = int64_t(16) << 20;
/// Memory one stream of the directory takes (its object, the shared
/// pointer's block and its place in the list), and one record (its object
/// and its place in the header), as measured on the heap; a record's text
/// and bytes are counted beside.
constexpr int64_t kStreamMemory = 160;
constexpr int64_t kRecordMemory = 96;

[[noreturn]] void directoryTooLarge(int64_t limit) {
    throw Exception(String(u"The container's directory would take more than ") +
                    String::fromAscii(std::to_string(limit).c_str()).view() +
                    StringView(u" bytes of memory, the limit its size allows (8 times the container's size, "
                               u"at least 16 MiB)."));
}

/// Takes `count` items of `each` bytes from the allowance, refusing what
/// would overdraw it.
void charge(BinaryContainer::StreamHeader::Allowance& allowance, int64_t count, int64_t each) {
    // Dividing avoids an overflow of count * each. With 1000 bytes left and 96 bytes each, 10
    // items pass and 11 are refused. The size per item must not be zero.
    if (count > allowance.left / each) {
        directoryTooLarge(allowance.limit);
    }
    allowance.left -= count * each;
}

/// The memory a record holds beyond its object.
int64_t recordExtra(const BinaryContainer::StreamRecord& record) {
    // Text takes two bytes per character. An unknown payload is counted by its capacity, which can
    // exceed its size after growth. The cast in the default branch is valid only when the record
    // is not a known one.
    switch (record.getId()) {
    case BinaryContainer::NameRecord::kId:
        return 2 * int64_t(static_cast<const BinaryContainer::NameRecord&>(record).name.genericStr().length());
    case BinaryContainer::ContentTypeRecord::kId:
        return 2 * int64_t(static_cast<const BinaryContainer::ContentTypeRecord&>(record).contentType.text().length());
    default:
        return record.isKnown() ? 0 : int64_t(static_cast<const BinaryContainer::UnknownRecord&>(record).payload.capacity());
    }
}

// For places that may not throw, such as a destructor: the loss is logged instead.
void logLoss(const char* function, const String& text) {
    DebugLogger(String::fromAscii(__FILE__), __LINE__, String::fromAscii(function), String(u"BinaryContainer")) << text;
}

} // namespace

// ---- shared state ---------------------------------------------------------

struct BinaryContainer::Impl {
    // Either stream may be null: input alone reads, output alone makes a new container, and both
    // together update one.
    AutoPtr<Io::SeekableBinaryInputStream> input;
    AutoPtr<Io::SeekableBinaryOutputStream> output;
    // Recursive, because methods that hold it call others that take it again, as
    // flushPendingStreams does with writeAt.
    std::recursive_mutex lock;
    // One past the last byte in use, counted from the container's start. New content is appended
    // here, and writeAt moves it forward but not back.
    int64_t dataEnd = 0;
    // Where the container begins within each stream, which need not be at its first byte. Offsets
    // in the header and in the records are relative to this.
    int64_t inputStart = 0;
    int64_t outputStart = 0;
    // Where the input and the output stand now, relative to the container's start, which saves a
    // seek between adjacent accesses. The value -1 means unknown and forces a seek.
    int64_t readPosition = 0;
    int64_t writePosition = 0;
    // Streams that have a writer open now; used to refuse a second writer on the same stream.
    std::vector<SharedPtr<DataStream>> writers;
    // The one writer whose bytes go straight into the file. A content block must be one unbroken
    // run, so only one stream at a time can grow at the file's end; the others collect their bytes
    // in memory.
    SharedPtr<DataStream> directWriter;
    struct Pending {
        SharedPtr<DataStream> stream;
        Stack<std::byte> bytes;
    };
    // Contents of buffered writers that have closed, waiting for a moment without a direct writer.
    std::vector<Pending> pending;
    Header header;
    // Set when the file header must be written again; finalize checks it.
    bool headerChanged = false;
    /// Written since the output was last flushed, with an input open too.
    bool unflushed = false;
    // The directory is itself a data stream. It is kept outside the list, and its own record
    // header is stored separately at the offset the file header names.
    SharedPtr<DataStream> directoryStream;
    AutoPtr<DataStreamList> directory;
    // The preview and XMP bytes are held in memory while the container is open, because finalize
    // may have to append them again behind new content.
    Stack<std::byte> previewImage;
    Stack<std::byte> xmpMetadata;

    /// The end of the area that data and directory may occupy.
    int64_t limit() const noexcept {
        // The preview comes before the XMP bytes, so the first of the two that is present ends the
        // area.
        return header.previewOffset > 0 ? header.previewOffset : header.xmpOffset > 0 ? header.xmpOffset : dataEnd;
    }
    /// The data end of the input when the container was opened.
    int64_t inputEnd = 0;

    /// Whether a content block lies in the data area: before the preview and
    /// XMP regions, or, in a container being updated, among what was
    /// appended after the existing file content in this session.
    bool holdsBlock(int64_t offset, int64_t size) const noexcept {
        if (size < 0) {
            return false;
        }
        // An empty block has one valid form, offset 0, which the writers and
        // ContentBlockRecord::deserialize produce.
        if (size == 0) {
            return offset == 0;
        }
        // Comparing the size with the room left avoids an overflow of offset + size: with an end
        // of 1000, a block at 900 may hold 100 bytes but not 101.
        const auto within = [&](int64_t from, int64_t to) {
            return offset >= from && offset <= to && size <= to - offset;
        };
        return within(kHeaderSize, limit()) ||
               (output.get() != nullptr && within(std::max(inputEnd, kHeaderSize), dataEnd));
    }

    int64_t readAt(int64_t offset, void* bytes, int64_t count) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (input.get() == nullptr) {
            notForReading();
        }
        if (unflushed) {
            // Input and output over one file buffer apart: what was written
            // reaches the file first, and a seek drops what the input had
            // read ahead of it.
            output->flush();
            unflushed = false;
            readPosition = -1;
        }
        if (offset != readPosition) {
            readPosition = -1;
            input->seekgImpl(inputStart + offset, Io::SeekOrigin::Begin);
        }
        // Marked unknown before the read, so that if it throws, the next access seeks instead of
        // relying on a stale position.
        readPosition = -1;
        const int64_t got = input->read(bytes, count);
        readPosition = offset + got;
        return got;
    }

    void writeAt(int64_t offset, const void* bytes, int64_t count) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (output.get() == nullptr) {
            notForWriting();
        }
        if (offset != writePosition) {
            writePosition = -1;
            output->seekpImpl(outputStart + offset, Io::SeekOrigin::Begin);
        }
        // Unknown until the write succeeds, as in readAt.
        writePosition = -1;
        output->write(bytes, count);
        writePosition = offset + count;
        // Matters only with an input open too, since that is when readAt may need bytes that the
        // output still holds back.
        unflushed = input.get() != nullptr;
        // Rewriting the header at offset 0 leaves a larger end alone. In a new container the first
        // header write moves the end from 0 to just behind the header, where the first content
        // goes.
        if (offset + count > dataEnd) {
            dataEnd = offset + count;
        }
    }

    // Finds the stream's content block record or adds an empty one, so a stream that was not
    // written before can be given its place in the file.
    static ContentBlockRecord& contentBlockOf(DataStream& stream) {
        StreamRecord* record = stream.header().getRecord(ContentBlockRecord::kId);
        if (record == nullptr) {
            record = stream.header().addRecord(ContentBlockRecord::kId, AutoPtr<StreamRecord>(new ContentBlockRecord()));
        }
        return static_cast<ContentBlockRecord&>(*record);
    }

    void flushPendingStreams() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // While a direct writer is open, the end of the data lies inside its growing block, and
        // appending here would break that run. The entries wait for a later call.
        if (directWriter.get() != nullptr) {
            return;
        }
        std::vector<Pending> entries = std::move(pending);
        pending.clear();
        for (Pending& entry : entries) {
            ContentBlockRecord& block = contentBlockOf(*entry.stream);
            if (entry.bytes.size() > 0) {
                // The offset is taken before the write, because writeAt moves dataEnd.
                block.offset = dataEnd;
                block.size = entry.bytes.size();
                writeAt(dataEnd, entry.bytes.begin(), entry.bytes.size());
            } else {
                block.offset = 0;
                block.size = 0;
            }
        }
    }

    void removeWriter(const DataStream* stream) {
        for (auto it = writers.begin(); it != writers.end(); ++it) {
            if (it->get() == stream) {
                writers.erase(it);
                return;
            }
        }
    }

    // Writes the whole header at offset 0: 8 + 2 + 2 + 4 bytes of fixed fields, four 8-byte
    // offsets and sizes, and 208 filler bytes, 256 in all. The order and widths must match what
    // open reads back.
    void writeHeader() {
        Io::ArrayOutputStream bytes;
        {
            BinarySerializer out(bytes);
            out.serializeUInt(header.magic, 8);
            out.serializeUInt(header.version, 2);
            out.serializeUInt(header.reserved1, 2);
            out.serializeUInt(header.reserved2, 4);
            out.serializeInt(header.directoryOffset, 8);
            out.serializeInt(header.directorySize, 8);
            out.serializeInt(header.previewOffset, 8);
            out.serializeInt(header.xmpOffset, 8);
            uint8_t reserved[208];
            std::memset(reserved, 0xFF, sizeof reserved);
            out.serializeData(reserved, sizeof reserved);
        }
        writeAt(0, bytes.data().data(), bytes.data().size());
        headerChanged = false;
    }

    void close() {
        // The directory and its streams point back to this object through shared pointers.
        // Dropping them here breaks that cycle, which would otherwise keep the object alive.
        directory.reset();
        directoryStream = SharedPtr<DataStream>();
        // Writers still open keep their streams; what they write or close
        // from now on meets a container without output.
        directWriter = SharedPtr<DataStream>();
        pending.clear();
        input.reset();
        if (output.get() != nullptr) {
            output->flush();
        }
        output.reset();
    }
};

// ---- records --------------------------------------------------------------

void BinaryContainer::ContentBlockRecord::serialize(ISerializer& out) {
    out.enterBlock(nullptr);
    out.serializeInt(offset, 8);
    out.serializeInt(size, 8);
    out.exitGroup(nullptr, GroupType::Block);
}

void BinaryContainer::ContentBlockRecord::deserialize(IDeserializer& in) {
    in.enterBlock(nullptr);
    offset = in.deserializeInt(8);
    size = in.deserializeInt(8);
    in.exitGroup(nullptr, GroupType::Block);
    // Gives an empty block the one form holdsBlock accepts, whatever offset was stored with it.
    if (size == 0) {
        offset = 0;
    }
}

void BinaryContainer::CompressionRecord::serialize(ISerializer& out) {
    out.enterBlock(nullptr);
    out.serializeUInt(static_cast<uint8_t>(compression), 1);
    out.serializeInt(uncompressedSize, 8);
    out.exitGroup(nullptr, GroupType::Block);
}

void BinaryContainer::CompressionRecord::deserialize(IDeserializer& in) {
    in.enterBlock(nullptr);
    // The value is taken as stored, even when it names no known method; opening the stream is what
    // refuses such a value.
    compression = static_cast<Compression>(in.deserializeUInt(1));
    uncompressedSize = in.deserializeInt(8);
    in.exitGroup(nullptr, GroupType::Block);
}

void BinaryContainer::NameRecord::serialize(ISerializer& out) {
    SerializationVisitor visitor(out);
    // The generic form of the path is what is stored, and getDescription shows the same form.
    String text = name.genericStr();
    defineSerialization(visitor, text);
}

void BinaryContainer::NameRecord::deserialize(IDeserializer& in) {
    SerializationVisitor visitor(in);
    String text;
    defineSerialization(visitor, text);
    name = Io::Path(std::move(text));
}

void BinaryContainer::ContentTypeRecord::serialize(ISerializer& out) {
    // The text sits in a group of its own here, unlike in NameRecord. The group is part of the
    // stored form, so writing and reading must both keep it.
    out.enterGroup(nullptr);
    SerializationVisitor visitor(out);
    String text = contentType.text();
    defineSerialization(visitor, text);
    out.exitGroup(nullptr, GroupType::Group);
}

void BinaryContainer::ContentTypeRecord::deserialize(IDeserializer& in) {
    in.enterGroup(nullptr);
    SerializationVisitor visitor(in);
    String text;
    defineSerialization(visitor, text);
    contentType = Io::ContentType(std::move(text));
    in.exitGroup(nullptr, GroupType::Group);
}

void BinaryContainer::ContentVersionRecord::serialize(ISerializer& out) { out.serializeInt(version, 4); }

void BinaryContainer::ContentVersionRecord::deserialize(IDeserializer& in) {
    version = static_cast<int32_t>(in.deserializeInt(4));
}

void BinaryContainer::UnknownRecord::serialize(ISerializer& out) {
    // Stored as a list of single bytes, so a record whose id is not known here can be read and
    // written again with its payload unchanged.
    out.enterGroup(nullptr);
    out.enterList(nullptr, payload.size());
    for (const std::byte b : payload) {
        out.enterGroup("item");
        out.serializeUInt(static_cast<uint8_t>(b), 1);
        out.exitGroup("item", GroupType::Group);
    }
    out.exitGroup(nullptr, GroupType::List);
    out.exitGroup(nullptr, GroupType::Group);
}

void BinaryContainer::UnknownRecord::deserialize(IDeserializer& in) {
    in.enterGroup(nullptr);
    const int32_t count = in.enterList(nullptr);
    payload.clear();
    // counts were checked against the bytes left; an unstored count reads to the end
    for (int32_t i = 0; count >= 0 ? i < count : !in.isEndOfGroup(nullptr); ++i) {
        in.enterGroup("item");
        payload.add(static_cast<std::byte>(in.deserializeUInt(1)));
        in.exitGroup("item", GroupType::Group);
    }
    in.exitGroup(nullptr, GroupType::List);
    in.exitGroup(nullptr, GroupType::Group);
}

// ---- stream header --------------------------------------------------------

int32_t BinaryContainer::StreamHeader::lowerBound(uint16_t id) const noexcept {
    // Binary search over records sorted by id. Gives the index of the first id not below the
    // wanted one, or the count if there is none: among ids 1, 3 and 5, asking for 4 gives index 2.
    int32_t low = 0;
    int32_t high = m_records.size();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (m_records[mid].id < id) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

BinaryContainer::StreamRecord* BinaryContainer::StreamHeader::getRecord(uint16_t id) const noexcept {
    const int32_t at = lowerBound(id);
    return at < m_records.size() && m_records[at].id == id ? m_records[at].record.get() : nullptr;
}

// If the id is already present, the existing record is returned and the one passed in is dropped.
// Callers can therefore always pass a new record and set fields on the result, without looking
// first.
BinaryContainer::StreamRecord* BinaryContainer::StreamHeader::addRecord(uint16_t id, AutoPtr<StreamRecord> record) {
    const int32_t at = lowerBound(id);
    if (at < m_records.size() && m_records[at].id == id) {
        return m_records[at].record.get();
    }
    m_records.add(Entry{id, std::move(record)});
    // The new entry starts at the back and is swapped down to its sorted place, which lowerBound
    // relies on.
    for (int32_t i = m_records.size() - 1; i > at; --i) {
        std::swap(m_records[i], m_records[i - 1]);
    }
    return m_records[at].record.get();
}

bool BinaryContainer::StreamHeader::removeRecord(uint16_t id) {
    const int32_t at = lowerBound(id);
    if (at < m_records.size() && m_records[at].id == id) {
        m_records.removeAt(at);
        return true;
    }
    return false;
}

void BinaryContainer::StreamHeader::serialize(ISerializer& out) const {
    // Records go out in id order, so reading them back needs no sort.
    out.enterList(nullptr, m_records.size());
    for (const Entry& entry : m_records) {
        out.serializeUInt(entry.id, 2);
        entry.record->serialize(out);
    }
    out.exitGroup(nullptr, GroupType::List);
}

void BinaryContainer::StreamHeader::deserialize(IDeserializer& in) {
    // The form without a caller's allowance passes the largest possible one, so charging does not
    // refuse anything in practice.
    Allowance unlimited{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()};
    deserialize(in, unlimited);
}

void BinaryContainer::StreamHeader::deserialize(IDeserializer& in, Allowance& allowance) {
    m_records.clear();
    const int32_t count = in.enterList(nullptr);
    // With a stored count, all the record objects are paid for before the first is made. A
    // negative count means the number was not stored, and each record is then charged as it comes.
    if (count > 0) {
        charge(allowance, count, kRecordMemory);
    }
    // Records are appended as they come and sorted once at the end (stored
    // headers are already in id order): inserting each at its place moved
    // every later one, quadratic in a header stored in another order.
    bool sorted = true;
    for (int32_t i = 0; count >= 0 ? i < count : !in.isEndOfGroup(nullptr); ++i) {
        if (count < 0) {
            charge(allowance, 1, kRecordMemory);
        }
        const auto id = static_cast<uint16_t>(in.deserializeUInt(2));
        AutoPtr<StreamRecord> record;
        switch (id) {
        case ContentBlockRecord::kId: record = AutoPtr<StreamRecord>(new ContentBlockRecord()); break;
        case CompressionRecord::kId: record = AutoPtr<StreamRecord>(new CompressionRecord()); break;
        case NameRecord::kId: record = AutoPtr<StreamRecord>(new NameRecord()); break;
        case ContentTypeRecord::kId: record = AutoPtr<StreamRecord>(new ContentTypeRecord()); break;
        case ContentVersionRecord::kId: record = AutoPtr<StreamRecord>(new ContentVersionRecord()); break;
        default: record = AutoPtr<StreamRecord>(new UnknownRecord(id)); break;
        }
        record->deserialize(in);
        // Text and payload can only be charged after reading, when their length is known.
        charge(allowance, recordExtra(*record), 1);
        // Equality counts as unsorted too, so a repeated id also leads to the clean-up below.
        if (m_records.size() > 0 && m_records.back().id >= id) {
            sorted = false;
        }
        m_records.add(Entry{id, std::move(record)});
    }
    in.exitGroup(nullptr, GroupType::List);
    if (!sorted) {
        // Of records with one id the first read stays.
        std::stable_sort(m_records.begin(), m_records.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
        // The stable sort keeps equal ids in the order they were read, and unique keeps the first
        // of each run: ids 3, 1, 3 end as 1, 3 with the earlier record 3.
        Entry* end = std::unique(m_records.begin(), m_records.end(), [](const Entry& a, const Entry& b) { return a.id == b.id; });
        while (m_records.end() != end) {
            m_records.pop();
        }
    }
}

// ---- stream objects -------------------------------------------------------

namespace {

// A window onto one content block of the shared input. It keeps its own position and passes
// absolute offsets to readAt, so several streams can be read in turn over one file. Holding the
// container keeps the object alive, but after close a further read throws.
class BackendInputStream final : public Io::BinaryInputStream {
public:
    BackendInputStream(const SharedPtr<BinaryContainer::Impl>& container, int64_t offset, int64_t size)
        : m_container(container), m_offset(offset), m_size(size) {}
    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override { return m_position >= m_size; }

private:
    SharedPtr<BinaryContainer::Impl> m_container;
    int64_t m_offset;
    int64_t m_size;
    int64_t m_position = 0;
};

/// Gives at most the stream's declared size: it ends there, or earlier
/// where the stored content ends.
class FrontendInputStream final : public Io::BufferedInputStream {
public:
    FrontendInputStream(AutoPtr<Io::BinaryInputStream> inner, int64_t remaining)
        : BufferedInputStream(kBufferSize), m_inner(std::move(inner)), m_remaining(remaining) {}
    int64_t readUnbuffered(void* dst, int64_t n) override {
        const int64_t want = n < m_remaining ? n : m_remaining;
        if (want <= 0) {
            return 0;
        }
        const int64_t got = m_inner->read(dst, want);
        // Counts what actually came, since the inner stream may give fewer bytes than asked for.
        m_remaining -= got;
        return got;
    }
    bool eofUnbuffered() const override { return m_remaining == 0 || m_inner->eof(); }

private:
    AutoPtr<Io::BinaryInputStream> m_inner;
    int64_t m_remaining;
};

/// The content of an uncompressed stream of a container read from memory,
/// read where it lies: a binary deserializer over it then reads its blocks
/// in place instead of copying them out of a buffered stream. It ends
/// where the stream's size is consumed, as the buffered stream does.
class MemoryContentStream final : public Io::MemoryInputStream {
public:
    MemoryContentStream(const SharedPtr<BinaryContainer::Impl>& container, const std::byte* data, int64_t size)
        : Io::MemoryInputStream(data, size), m_container(container) {}
    bool eofImpl() const override { return tellg() >= size() || Io::MemoryInputStream::eofImpl(); }

private:
    /// Keeps the container's input, and so the memory, open.
    SharedPtr<BinaryContainer::Impl> m_container;
};

} // namespace

int64_t BackendInputStream::readImpl(void* dst, int64_t n) {
    const int64_t left = m_size - m_position;
    const int64_t want = n < left ? n : left;
    // Also covers the empty window that stands for a stream without a content block.
    if (want <= 0) {
        return 0;
    }
    const int64_t got = m_container->readAt(m_offset + m_position, dst, want);
    m_position += got;
    if (got == 0) {
        m_position = m_size; // the file ends early: no more bytes will come
    }
    return got;
}

namespace Detail {

/// Where a writer's bytes go: straight into the file while it is the direct
/// writer, else into memory until it closes.
class ContainerBackendOutputStream final : public Io::BinaryOutputStream {
public:
    ContainerBackendOutputStream(const SharedPtr<BinaryContainer::Impl>& container,
                                 const SharedPtr<BinaryContainer::DataStream>& stream)
        : m_container(container), m_stream(stream) {
        // The check for another writer, the registration and the choice of the direct role happen
        // under one lock, so two threads cannot both claim the stream or the end of the file.
        std::lock_guard<std::recursive_mutex> guard(m_container->lock);
        for (const SharedPtr<BinaryContainer::DataStream>& writer : m_container->writers) {
            if (writer.get() == stream.get()) {
                throw Exception(String(u"Stream ") + stream->getDescription().view().quoted() +
                                StringView(u" is already open for writing."));
            }
        }
        m_container->writers.push_back(stream);
        // The first writer to come while no other is direct takes the role, and its block starts
        // at the present end. openForWriting has flushed the pending contents just before, so they
        // lie ahead of it.
        if (m_container->directWriter.get() == nullptr) {
            m_container->directWriter = stream;
            m_direct = true;
            m_start = m_container->dataEnd;
        }
    }
    // Closing the writer is what gives the stream its content block. A direct writer records where
    // its bytes lie; a buffered one hands its bytes to the pending list, to be written at a later
    // flush.
    ~ContainerBackendOutputStream() override {
        BinaryContainer::Impl& impl = *m_container;
        std::lock_guard<std::recursive_mutex> guard(impl.lock);
        impl.removeWriter(m_stream.get());
        if (impl.output.get() == nullptr) {
            // The container was finalized or destroyed meanwhile: nothing of
            // this writer can reach the file any more.
            return;
        }
        if (m_direct) {
            impl.directWriter = SharedPtr<BinaryContainer::DataStream>();
            BinaryContainer::ContentBlockRecord& block = BinaryContainer::Impl::contentBlockOf(*m_stream);
            // An empty stream gets offset 0, the form that holdsBlock expects.
            block.offset = m_written > 0 ? m_start : 0;
            block.size = m_written;
            return;
        }
        // The same stream may have been written and closed before while another writer was direct.
        // The newer bytes then replace the waiting ones, so the last content wins.
        for (auto& entry : impl.pending) {
            if (entry.stream.get() == m_stream.get()) {
                entry.bytes = std::move(m_buffer);
                return;
            }
        }
        impl.pending.push_back(BinaryContainer::Impl::Pending{m_stream, std::move(m_buffer)});
    }
    // Nothing to do at this level: direct bytes have already gone to the output, and buffered ones
    // must wait for the stream to close.
    void flush() override {}
    void writeImpl(const void* data, int64_t n) override {
        if (m_direct) {
            // The run stays unbroken because nothing else appends while this writer holds the
            // direct role. Once the container has closed, writeAt throws.
            m_container->writeAt(m_start + m_written, data, n);
        } else {
            const int32_t at = m_buffer.size();
            // Compares with the room left, since the sum could exceed the 32-bit size of the
            // buffer.
            if (n > std::numeric_limits<int32_t>::max() - at) {
                throw Exception(String(u"Stream ") + m_stream->getDescription().view().quoted() +
                                StringView(u" is too large to be buffered: more than 2147483647 bytes."));
            }
            m_buffer.resize(static_cast<int32_t>(at + n));
            std::memcpy(m_buffer.begin() + at, data, static_cast<size_t>(n));
        }
        m_written += n;
    }

private:
    SharedPtr<BinaryContainer::Impl> m_container;
    SharedPtr<BinaryContainer::DataStream> m_stream;
    bool m_direct = false;
    int64_t m_start = 0;
    int64_t m_written = 0;
    Stack<std::byte> m_buffer;
};

class ContainerFrontendOutputStream final : public Io::BufferedOutputStream {
public:
    ContainerFrontendOutputStream(AutoPtr<Io::BinaryOutputStream> inner, const SharedPtr<BinaryContainer::DataStream>& stream)
        : BufferedOutputStream(kBufferSize), m_inner(std::move(inner)), m_stream(stream) {}
    // The order matters. The buffer is flushed first so that the total is complete, then the size
    // is recorded, and last the inner stream is closed, which ends the compressed data and lets
    // the backend record the block.
    ~ContainerFrontendOutputStream() override {
        // An exception must not leave a destructor, so a failed write is logged and the stream is
        // left incomplete.
        try {
            flushBuffer();
        } catch (...) {
            logLoss(__func__, String(u"Writing the stream ") + m_stream->getDescription().view().quoted() +
                                  StringView(u" failed; its content is incomplete."));
        }
        // Only a stream with a compression record needs this number; for the others getSize falls
        // back to the size of the stored block.
        if (auto* record = static_cast<BinaryContainer::CompressionRecord*>(
                m_stream->header().getRecord(BinaryContainer::CompressionRecord::kId))) {
            record->uncompressedSize = m_total;
        }
        m_inner.reset();
    }
    void writeUnbuffered(const void* data, int64_t n) override {
        m_inner->write(data, n);
        // Counts bytes before compression, and only after the write went through.
        m_total += n;
    }
    void flushUnbuffered() override { m_inner->flush(); }

private:
    AutoPtr<Io::BinaryOutputStream> m_inner;
    SharedPtr<BinaryContainer::DataStream> m_stream;
    int64_t m_total = 0;
};

} // namespace Detail

// ---- data streams ---------------------------------------------------------

BinaryContainer::DataStream::DataStream(const SharedPtr<Impl>& container, uint64_t number)
    : m_container(container), m_number(number) {}

Optional<Io::Path> BinaryContainer::DataStream::getName() const {
    if (auto* record = static_cast<NameRecord*>(m_header.getRecord(NameRecord::kId))) {
        return record->name;
    }
    return {};
}

Optional<Io::ContentType> BinaryContainer::DataStream::getContentType() const {
    if (auto* record = static_cast<ContentTypeRecord*>(m_header.getRecord(ContentTypeRecord::kId))) {
        return record->contentType;
    }
    return {};
}

void BinaryContainer::DataStream::setContentType(const Io::ContentType& contentType) {
    static_cast<ContentTypeRecord*>(
        m_header.addRecord(ContentTypeRecord::kId, AutoPtr<StreamRecord>(new ContentTypeRecord())))
        ->contentType = contentType;
}

Optional<int32_t> BinaryContainer::DataStream::getContentVersion() const {
    if (auto* record = static_cast<ContentVersionRecord*>(m_header.getRecord(ContentVersionRecord::kId))) {
        return record->version;
    }
    return {};
}

void BinaryContainer::DataStream::setContentVersion(int32_t version) {
    static_cast<ContentVersionRecord*>(
        m_header.addRecord(ContentVersionRecord::kId, AutoPtr<StreamRecord>(new ContentVersionRecord())))
        ->version = version;
}

BinaryContainer::Compression BinaryContainer::DataStream::getCompression() const {
    auto* record = static_cast<CompressionRecord*>(m_header.getRecord(CompressionRecord::kId));
    return record != nullptr ? record->compression : Compression::None;
}

// The size of the content as a reader sees it. With a compression record this is the recorded
// uncompressed size, otherwise the size of the stored block, or 0 if the stream has none.
int64_t BinaryContainer::DataStream::getSize() const {
    if (auto* record = static_cast<CompressionRecord*>(m_header.getRecord(CompressionRecord::kId))) {
        return record->uncompressedSize;
    }
    return getCompressedSize();
}

int64_t BinaryContainer::DataStream::getCompressedSize() const {
    auto* record = static_cast<ContentBlockRecord*>(m_header.getRecord(ContentBlockRecord::kId));
    return record != nullptr ? record->size : 0;
}

// Names the stream in messages: its path if it has one, else its number, such as #12.
String BinaryContainer::DataStream::getDescription() const {
    if (auto* record = static_cast<NameRecord*>(m_header.getRecord(NameRecord::kId))) {
        return record->name.genericStr();
    }
    return String(u"#") + String::fromAscii(std::to_string(m_number).c_str()).view();
}

AutoPtr<Io::BinaryInputStream> BinaryContainer::DataStream::openForReading() const {
    Impl& impl = *m_container;
    std::lock_guard<std::recursive_mutex> guard(impl.lock);
    if (impl.input.get() == nullptr) {
        notForReading();
    }
    // An unknown record with an id below 0x4000 bars reading, while unknown ids from 0x4000 up are
    // passed over.
    for (int32_t i = 0; i < m_header.recordCount(); ++i) {
        const StreamRecord& record = m_header.recordAt(i);
        if (!record.isKnown() && record.getId() < 0x4000) {
            streamError(u"Unable to read the stream ", getDescription(), u".");
        }
    }
    // Content of buffered writers that have closed is written now, so that its block exists in the
    // file. While a direct writer is open this call does nothing, and such a stream still shows
    // its earlier block.
    if (impl.output.get() != nullptr) {
        impl.flushPendingStreams();
    }
    AutoPtr<Io::BinaryInputStream> backend;
    auto* block = static_cast<ContentBlockRecord*>(m_header.getRecord(ContentBlockRecord::kId));
    if (block != nullptr) {
        // Offset and size can come straight from the file, so they are checked before anything is
        // read through them.
        if (!impl.holdsBlock(block->offset, block->size)) {
            containerCorrupted();
        }
        backend = AutoPtr<Io::BinaryInputStream>(new BackendInputStream(m_container, block->offset, block->size));
    } else {
        // A stream without a content block reads as empty.
        backend = AutoPtr<Io::BinaryInputStream>(new BackendInputStream(m_container, 0, 0));
    }
    bool compressed = false;
    if (auto* record = static_cast<CompressionRecord*>(m_header.getRecord(CompressionRecord::kId))) {
        // The layers are built from the inside out: the window onto the file, the inflating stream
        // where needed, and the buffered front end that stops at the declared size.
        if (record->compression == Compression::Deflate) {
            backend = AutoPtr<Io::BinaryInputStream>(new Io::DeflateInputStream(std::move(backend)));
            compressed = true;
        } else if (record->compression != Compression::None) {
            streamError(u"Unknown compression type for stream ", getDescription(), u".");
        }
    }
    const int64_t size = getSize();
    if (size < 0) {
        containerCorrupted();
    }
    // A read-only container over memory hands out the bytes of a stream
    // stored as they are, when its size is the whole stored block and the
    // memory holds all of it: the same bytes and end as the buffered stream.
    if (block != nullptr && !compressed && impl.output.get() == nullptr && size == block->size && size > 0) {
        // Applies when the input is a memory stream that exposes its bytes; any other input takes
        // the buffered way below.
        if (const auto* memory = dynamic_cast<const Io::MemoryInputStream*>(impl.input.get());
            memory != nullptr && memory->data() != nullptr) {
            // The container may begin inside the memory, so its start is added. The room left is
            // compared with the size instead of forming an end that could overflow.
            const int64_t start = impl.inputStart + block->offset;
            if (start >= 0 && start <= memory->size() && size <= memory->size() - start) {
                return AutoPtr<Io::BinaryInputStream>(new MemoryContentStream(m_container, memory->data() + start, size));
            }
        }
    }
    return AutoPtr<Io::BinaryInputStream>(new FrontendInputStream(std::move(backend), size));
}

AutoPtr<Io::BinaryOutputStream> BinaryContainer::DataStream::openForWriting(Optional<Compression> compression) {
    Impl& impl = *m_container;
    std::lock_guard<std::recursive_mutex> guard(impl.lock);
    if (impl.output.get() == nullptr) {
        notForWriting();
    }
    // Checked before anything is changed: an unknown record with an id from 0xC000 up bars
    // writing, and the header is then left as it was.
    for (int32_t i = 0; i < m_header.recordCount(); ++i) {
        const StreamRecord& record = m_header.recordAt(i);
        if (!record.isKnown() && record.getId() >= 0xC000) {
            streamError(u"Unable to write the stream ", getDescription(), u".");
        }
    }
    // Of the unknown records, those with the 0x4000 bit clear are dropped once the stream is
    // rewritten. So an id of 0x4001 stays, while 0x0001 and 0x8001 go. The walk runs backwards
    // because removing an entry shifts those behind it.
    for (int32_t i = m_header.recordCount() - 1; i >= 0; --i) {
        const StreamRecord& record = m_header.recordAt(i);
        if (!record.isKnown() && (record.getId() & 0x4000) == 0) {
            m_header.removeRecord(record.getId());
        }
    }
    // Waiting contents go to the file first, so the new writer takes the end behind them as its
    // start.
    impl.flushPendingStreams();
    const SharedPtr<DataStream> self = sharedFromThis();
    // Building the backend registers the writer. Its destructor takes the registration back if a
    // later step here throws.
    AutoPtr<Io::BinaryOutputStream> backend(new Detail::ContainerBackendOutputStream(m_container, self));
    // Without an argument, the compression already recorded for the stream stays in force.
    if (compression.hasValue()) {
        if (*compression == Compression::None) {
            m_header.removeRecord(CompressionRecord::kId);
        } else {
            static_cast<CompressionRecord*>(
                m_header.addRecord(CompressionRecord::kId, AutoPtr<StreamRecord>(new CompressionRecord())))
                ->compression = *compression;
        }
    }
    if (auto* record = static_cast<CompressionRecord*>(m_header.getRecord(CompressionRecord::kId))) {
        if (record->compression == Compression::Deflate) {
            backend = AutoPtr<Io::BinaryOutputStream>(new Io::DeflateOutputStream(std::move(backend)));
        } else if (record->compression == Compression::None) {
            // No record and a record that says None mean the same, so the record is dropped and
            // the size comes from the stored block.
            m_header.removeRecord(CompressionRecord::kId);
        } else {
            streamError(u"Unknown compression type for stream ", getDescription(), u".");
        }
    }
    return AutoPtr<Io::BinaryOutputStream>(new Detail::ContainerFrontendOutputStream(std::move(backend), self));
}

// ---- directory ------------------------------------------------------------

SharedPtr<BinaryContainer::DataStream> BinaryContainer::DataStreamList::append() {
    // Numbers never wrap: 0 is the directory's own.
    const uint64_t position = static_cast<uint64_t>(m_streams.size());
    // A stream's number is the first number plus its index. The comparison is arranged so that the
    // addition below cannot overflow.
    if (position > std::numeric_limits<uint64_t>::max() - m_firstNumber) {
        throw Exception(u"The container has no stream number left.");
    }
    // Callers hold the container's lock, so number and index stay in step.
    SharedPtr<DataStream> stream(new DataStream(m_container, m_firstNumber + position));
    m_streams.add(stream);
    return stream;
}

SharedPtr<BinaryContainer::DataStream> BinaryContainer::DataStreamList::addStream() {
    std::lock_guard<std::recursive_mutex> guard(m_container->lock);
    return append();
}

SharedPtr<BinaryContainer::DataStream> BinaryContainer::DataStreamList::addStream(const Io::Path& name) {
    std::lock_guard<std::recursive_mutex> guard(m_container->lock);
    // Asking for a name that exists gives the existing stream instead of a second one with that
    // name. The lookup takes the lock again, which the recursive mutex allows.
    if (SharedPtr<DataStream> existing = getStream(name); existing.get() != nullptr) {
        return existing;
    }
    SharedPtr<DataStream> stream = append();
    static_cast<NameRecord*>(stream->header().addRecord(NameRecord::kId, AutoPtr<StreamRecord>(new NameRecord())))
        ->name = name;
    return stream;
}

SharedPtr<BinaryContainer::DataStream> BinaryContainer::DataStreamList::getStream(const Io::Path& name) const {
    std::lock_guard<std::recursive_mutex> guard(m_container->lock);
    // A linear search in list order, so if a file holds the same name twice, the first stream is
    // found.
    for (const SharedPtr<DataStream>& stream : m_streams) {
        const Optional<Io::Path> own = stream->getName();
        if (own.hasValue() && *own == name) {
            return stream;
        }
    }
    return {};
}

SharedPtr<BinaryContainer::DataStream> BinaryContainer::DataStreamList::getStream(uint64_t number) const {
    std::lock_guard<std::recursive_mutex> guard(m_container->lock);
    // The lower bound is tested first, because the unsigned subtraction would wrap for a smaller
    // number. With a first number of 1, stream 3 is at index 2.
    if (number < m_firstNumber || number - m_firstNumber >= static_cast<uint64_t>(m_streams.size())) {
        return {};
    }
    return m_streams[static_cast<int32_t>(number - m_firstNumber)];
}

// ---- container ------------------------------------------------------------

BinaryContainer::BinaryContainer(const Io::Path& path, Open open) {
    switch (open) {
    case Open::Read: this->open(AutoPtr<Io::SeekableBinaryInputStream>(new Io::FileInputStream(path)), {}); break;
    case Open::Write:
        this->open({}, AutoPtr<Io::SeekableBinaryOutputStream>(new Io::FileOutputStream(path)));
        break;
    case Open::ReadWrite:
        this->open(AutoPtr<Io::SeekableBinaryInputStream>(new Io::FileInputStream(path)),
                   AutoPtr<Io::SeekableBinaryOutputStream>(new Io::FileOutputStream(path, Io::FileOutputStream::Open::Update)));
        break;
    default: NORIX_STOP();
    }
}

BinaryContainer::BinaryContainer(AutoPtr<Io::SeekableBinaryInputStream> input) { open(std::move(input), {}); }

BinaryContainer::BinaryContainer(AutoPtr<Io::SeekableBinaryOutputStream> output) { open({}, std::move(output)); }

BinaryContainer::BinaryContainer(AutoPtr<Io::SeekableBinaryInputStream> input,
                                 AutoPtr<Io::SeekableBinaryOutputStream> output) {
    open(std::move(input), std::move(output));
}

// Closes the files without finalizing: a directory changed in memory is not written unless
// finalize was called. Errors are swallowed, since a destructor must not throw.
BinaryContainer::~BinaryContainer() {
    if (m_impl.get() == nullptr) {
        return;
    }
    try {
        m_impl->close();
    } catch (...) {
    }
}

void BinaryContainer::open(AutoPtr<Io::SeekableBinaryInputStream> input, AutoPtr<Io::SeekableBinaryOutputStream> output) {
    m_impl = SharedPtr<Impl>(new Impl());
    Impl& impl = *m_impl;
    impl.input = std::move(input);
    impl.output = std::move(output);
    if (impl.input.get() != nullptr) {
        Io::SeekableBinaryInputStream& in = *impl.input;
        // The container begins where the stream stands when it is handed over. The end is then
        // sought to learn the length, and the stream is put back so that its place agrees with
        // readPosition = 0.
        impl.inputStart = in.tellg();
        in.seekgImpl(0, Io::SeekOrigin::End);
        impl.dataEnd = in.tellg() - impl.inputStart;
        impl.inputEnd = impl.dataEnd;
        in.seekgImpl(impl.inputStart, Io::SeekOrigin::Begin);

        uint8_t bytes[kHeaderSize];
        // A short file gives fewer bytes, and the deserializer is told how many really came.
        const int64_t got = impl.readAt(0, bytes, kHeaderSize);
        Io::MemoryInputStream headerStream(bytes, got);
        BinaryDeserializer reader(headerStream, got);
        Header& h = impl.header;
        h.magic = reader.deserializeUInt(8);
        h.version = static_cast<uint16_t>(reader.deserializeUInt(2));
        h.reserved1 = static_cast<uint16_t>(reader.deserializeUInt(2));
        h.reserved2 = static_cast<uint32_t>(reader.deserializeUInt(4));
        h.directoryOffset = reader.deserializeInt(8);
        h.directorySize = reader.deserializeInt(8);
        h.previewOffset = reader.deserializeInt(8);
        h.xmpOffset = reader.deserializeInt(8);
        uint8_t reserved[208];
        reader.deserializeData(reserved, sizeof reserved);
        const int64_t limit = impl.limit();
        if (h.magic != kMagic) {
            throw Exception(u"This is not the container you are looking for.");
        }
        if (h.version != 1) {
            throw Exception(u"Unknown version of the container.");
        }
        if (h.directorySize < 0) {
            containerCorrupted();
        }
        // A directory must lie behind the header and before the preview and XMP bytes. Its size is
        // compared with the room left, which avoids an overflow.
        if (h.directorySize > 0 && (h.directoryOffset < kHeaderSize || h.directoryOffset > limit ||
                                    h.directorySize > limit - h.directoryOffset)) {
            containerCorrupted();
        }
        // As with content blocks, an empty directory must have offset 0.
        if (h.directorySize == 0 && h.directoryOffset != 0) {
            containerCorrupted();
        }
        const int64_t directoryEnd = h.directoryOffset + h.directorySize;
        // A misplaced preview is ignored rather than failing the whole container, since the
        // streams can be read without it.
        if (h.previewOffset != 0 && (h.previewOffset < directoryEnd || h.previewOffset > impl.dataEnd)) {
            h.previewOffset = 0;
        }
        // The XMP bytes must lie behind both the directory and the preview; otherwise they are
        // ignored in the same way.
        const int64_t xmpFloor = directoryEnd > h.previewOffset ? directoryEnd : h.previewOffset;
        if (h.xmpOffset != 0 && (h.xmpOffset < xmpFloor || h.xmpOffset > impl.dataEnd)) {
            h.xmpOffset = 0;
        }
        // Reads one of the two regions whole. Sizes beyond 32 bits do not fit the buffer, and a
        // short read counts as corruption.
        const auto readRegion = [&impl](int64_t from, int64_t to, Stack<std::byte>& out) {
            if (to - from > std::numeric_limits<int32_t>::max()) {
                containerCorrupted();
            }
            out.resize(static_cast<int32_t>(to - from));
            if (impl.readAt(from, out.begin(), to - from) != to - from) {
                containerCorrupted();
            }
        };
        if (h.xmpOffset > 0) {
            readRegion(h.xmpOffset, impl.dataEnd, impl.xmpMetadata);
        }
        if (h.previewOffset > 0) {
            // The header stores no sizes for these regions: the preview runs up to the XMP bytes,
            // or to the end of the file without them.
            readRegion(h.previewOffset, h.xmpOffset > 0 ? h.xmpOffset : impl.dataEnd, impl.previewImage);
        }
    }
    if (impl.output.get() != nullptr) {
        impl.outputStart = impl.output->tellp();
        // A new container gets a provisional header at once, so that content starts behind it.
        // When updating, the header in the file stays untouched until finalize.
        if (impl.input.get() == nullptr) {
            impl.headerChanged = true;
            impl.writeHeader();
        }
    }
}

bool BinaryContainer::isOpenForReading() const noexcept { return m_impl.get() != nullptr && m_impl->input.get() != nullptr; }

bool BinaryContainer::isOpenForWriting() const noexcept {
    return m_impl.get() != nullptr && m_impl->output.get() != nullptr;
}

const BinaryContainer::Header& BinaryContainer::getHeader() const { return m_impl->header; }

BinaryContainer::DataStreamList& BinaryContainer::getDataStreamList() const {
    Impl& impl = *m_impl;
    std::lock_guard<std::recursive_mutex> guard(impl.lock);
    // Loaded on the first call and kept, so later calls return the same list.
    if (impl.directory.get() != nullptr) {
        return *impl.directory;
    }
    // Filled as a local object and stored in the container only at the end, so a failure on the
    // way leaves no half-read directory behind.
    AutoPtr<DataStreamList> directory(new DataStreamList(m_impl));
    // Number 0 is reserved for the directory's own stream.
    SharedPtr<DataStream> directoryStream(new DataStream(m_impl, 0));
    if (impl.input.get() != nullptr) {
        const Header& h = impl.header;
        if (h.directorySize > std::numeric_limits<int32_t>::max()) {
            containerCorrupted();
        }
        // Only the bytes the file holds there are read: a directory that
        // claims more reserves nothing for the rest.
        const int64_t present = std::clamp<int64_t>(impl.dataEnd - h.directoryOffset, 0, h.directorySize);
        Stack<std::byte> bytes;
        bytes.resize(static_cast<int32_t>(present));
        const int64_t got = present > 0 ? impl.readAt(h.directoryOffset, bytes.begin(), present) : 0;
        const int64_t containerSize = std::max<int64_t>(impl.dataEnd, 0);
        // The multiplication is guarded against overflow. A container of 1 MiB would get 8 MiB and
        // is raised to the minimum of 16 MiB; one of 10 MiB gets 80 MiB.
        const int64_t memoryLimit =
            std::max(containerSize > std::numeric_limits<int64_t>::max() / kDirectoryMemoryFactor
                         ? std::numeric_limits<int64_t>::max()
                         : containerSize * kDirectoryMemoryFactor,
                     kDirectoryMinMemory);
        // One allowance covers the directory's own header and the stream headers together, so many
        // small records add up against the same limit.
        StreamHeader::Allowance allowance{memoryLimit, memoryLimit};
        Io::MemoryInputStream headerStream(bytes.begin(), got);
        BinaryDeserializer headerReader(headerStream, got);
        directoryStream->header().deserialize(headerReader, allowance);

        const int64_t inflatedLimit = Io::directoryInflationLimit(containerSize);
        // The declared size is enough to test here, because the stream opened below does not give
        // more than that, however far the stored data would inflate.
        const int64_t inflated = directoryStream->getSize();
        if (inflated > inflatedLimit) {
            throw Exception(String(u"The container's directory inflates to ") +
                            String::fromAscii(std::to_string(inflated).c_str()).view() +
                            StringView(u" bytes, more than the ") +
                            String::fromAscii(std::to_string(inflatedLimit).c_str()).view() +
                            StringView(u" its size allows (16 times the container's size, at least 1 MiB, at most "
                                       u"256 MiB)."));
        }
        AutoPtr<Io::BinaryInputStream> content = directoryStream->openForReading();
        BinaryDeserializer reader(*content, inflated);
        const uint64_t first = reader.deserializeUInt(8);
        // A first number of 0 would collide with the directory's own stream.
        if (first < 1) {
            containerCorrupted();
        }
        directory->m_firstNumber = first;
        const int32_t count = reader.enterList(nullptr);
        // The last number is first + count - 1 and must still fit in 64 bits.
        if (count > 0 && static_cast<uint64_t>(count) - 1 > std::numeric_limits<uint64_t>::max() - first) {
            containerCorrupted();
        }
        // Every stream header takes at least one byte.
        if (count > reader.budget()) {
            throw Exception(u"The binary stream is corrupted.");
        }
        // The stream objects are paid for together before the first is made.
        if (count > 0) {
            charge(allowance, count, kStreamMemory);
        }
        for (int32_t i = 0; i < count; ++i) {
            // Streams are appended in stored order, which gives each one its number again.
            directory->append()->header().deserialize(reader, allowance);
        }
        reader.exitGroup(nullptr, GroupType::List);
    }
    impl.directoryStream = directoryStream;
    impl.directory = std::move(directory);
    return *impl.directory;
}

ArrayView<const std::byte> BinaryContainer::getPreviewImage() const {
    // The view points into the container's own buffer, so it ends when the image is replaced or
    // the container is finalized.
    return ArrayView<const std::byte>(m_impl->previewImage.begin(), m_impl->previewImage.size());
}

ArrayView<const std::byte> BinaryContainer::getXmpMetadata() const {
    return ArrayView<const std::byte>(m_impl->xmpMetadata.begin(), m_impl->xmpMetadata.size());
}

void BinaryContainer::setPreviewImage(Stack<std::byte> bytes) {
    // Changes memory only; finalize appends the bytes and updates the offset in the header.
    m_impl->previewImage = std::move(bytes);
    m_impl->headerChanged = true;
}

void BinaryContainer::setXmpMetadata(Stack<std::byte> bytes) {
    m_impl->xmpMetadata = std::move(bytes);
    m_impl->headerChanged = true;
}

void BinaryContainer::finalize() {
    // The lock lives in the shared object, and m_impl is cleared while the lock is still held.
    // This extra owner outlives the guard, so the mutex is released before it can be destroyed.
    SharedPtr<Impl> keep = m_impl;
    Impl& impl = *keep;
    std::lock_guard<std::recursive_mutex> guard(impl.lock);
    // A new container needs a directory even if no stream was asked for. An updated one whose
    // directory was not loaded keeps the one in the file.
    if (impl.input.get() == nullptr) {
        getDataStreamList();
    }
    if (impl.output.get() != nullptr) {
        // A writer still open loses its direct role: what it writes from here
        // on meets a closed container, and the directory is appended in its place.
        impl.directWriter = SharedPtr<DataStream>();
        impl.flushPendingStreams();
        if (impl.directory.get() != nullptr) {
            // The directory is written like any other stream and takes the direct role freed
            // above. The empty argument keeps the compression it was read with.
            AutoPtr<Io::BinaryOutputStream> content = impl.directoryStream->openForWriting({});
            {
                BinarySerializer out(*content);
                out.serializeUInt(impl.directory->m_firstNumber, 8);
                out.enterList(nullptr, impl.directory->size());
                // The order must be kept: numbers are not stored with the streams but follow from
                // their place in the list.
                for (const SharedPtr<DataStream>& stream : *impl.directory) {
                    stream->header().serialize(out);
                }
                out.exitGroup(nullptr, GroupType::List);
            }
            // Closing the stream writes the last buffered bytes and records its block and size,
            // which the header serialized below must already contain.
            content.reset();
        }
        if (impl.directoryStream.get() != nullptr) {
            Io::ArrayOutputStream bytes;
            {
                BinarySerializer out(bytes);
                impl.directoryStream->header().serialize(out);
            }
            // The file header points at the directory stream's record header, which in turn points
            // at the directory's content. The offset is taken before writeAt moves the end.
            impl.header.directoryOffset = impl.dataEnd;
            impl.header.directorySize = bytes.data().size();
            impl.writeAt(impl.dataEnd, bytes.data().data(), bytes.data().size());
            impl.headerChanged = true;
        }
        if (impl.headerChanged) {
            // Appends a region at the present end and notes its offset, or 0 when it is empty. An
            // old region would no longer reach to the end of the file, which is how open finds its
            // size, so both are written anew.
            const auto appendRegion = [&impl](const Stack<std::byte>& region, int64_t& offset) {
                if (region.size() > 0) {
                    offset = impl.dataEnd;
                    impl.writeAt(impl.dataEnd, region.begin(), region.size());
                } else {
                    offset = 0;
                }
            };
            // The preview must come before the XMP bytes, because open takes the XMP offset as the
            // preview's end.
            appendRegion(impl.previewImage, impl.header.previewOffset);
            appendRegion(impl.xmpMetadata, impl.header.xmpOffset);
            // The header goes last: if an earlier step throws, the previous header is still the
            // one in the file.
            impl.writeHeader();
        }
    }
    // Streams and writers still held elsewhere keep the shared object alive, but find it without
    // input or output, and their next access throws.
    impl.close();
    m_impl = SharedPtr<Impl>();
}

} // namespace Norix
