// The container file: its exact layout, streams written plainly and deflated,
// concurrent writers, record rules and the errors of damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/tests/ErrorOf.h"
#include "NorixLib/utility/ContentType.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using Bytes = std::vector<uint8_t>;
using Compression = BinaryContainer::Compression;

namespace {

Bytes bytesOf(ArrayView<const std::byte> data) {
    return Bytes(reinterpret_cast<const uint8_t*>(data.data()), reinterpret_cast<const uint8_t*>(data.data()) + data.size());
}

// The bytes are copied into the stream, so the caller's vector may change or go away while a
// container still reads.
AutoPtr<Io::SeekableBinaryInputStream> inputOver(const Bytes& bytes) {
    Stack<std::byte> copy;
    copy.resize(int32_t(bytes.size()));
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(copy.begin(), bytes.data(), bytes.size());
    return AutoPtr<Io::SeekableBinaryInputStream>(new Io::ArrayInputStream(std::move(copy)));
}

// Called with a freshly opened writer, as in writeAll(*stream->openForWriting(), "hi"), the
// temporary writer lives to the end of the full expression. It is thus closed at the semicolon,
// and the next statement can rely on the stream being complete.
void writeAll(Io::BinaryOutputStream& out, const std::string& text) { out.write(text.data(), int64_t(text.size())); }

std::string readAll(Io::BinaryInputStream& in) {
    std::string text;
    char buffer[1000];
    for (int64_t n; (n = in.read(buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

// Overwrites eight bytes, lowest first, so 265 (0x109) becomes 09 01 and six zeros. The vector
// must already reach to at + 8, since nothing is grown here. The cast to unsigned makes -1 come
// out as eight bytes of 0xFF.
void put64(Bytes& bytes, size_t at, int64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = uint8_t(uint64_t(value) >> (8 * i));
}

using NorixTest::errorOf;

} // namespace

// The container destroys its output on finalize; this stream forwards to a buffer the test owns.
class OwnedBuffer final : public Io::SeekableBinaryOutputStream {
public:
    // Just a reference is kept, so the target has to be declared before the container that owns
    // this stream.
    explicit OwnedBuffer(Io::ArrayOutputStream& target) : m_target(target) {}
    void flush() override {}
    void writeImpl(const void* data, int64_t n) override { m_target.write(data, n); }
    int64_t tellp() const override { return m_target.tellp(); }
    void seekpImpl(int64_t offset, Io::SeekOrigin origin) override { m_target.seekpImpl(offset, origin); }

private:
    Io::ArrayOutputStream& m_target;
};

// Builds a container in memory, lets `fill` add the streams, finalizes it and returns the file's
// bytes. The target is declared outside the inner scope, so it is still there once the container
// has destroyed its own output stream.
static Bytes finalized(const std::function<void(BinaryContainer&)>& fill) {
    Io::ArrayOutputStream target;
    {
        BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target)));
        fill(container);
        container.finalize();
        EXPECT_FALSE(container.isOpenForWriting());
    }
    return bytesOf(target.data());
}

TEST(BinaryContainer, EmptyContainerHasItsExactLayout) {
    const Bytes bytes = finalized([](BinaryContainer&) {});
    // 256 bytes of file header, 9 of directory content and 20 of directory header make 285.
    ASSERT_EQ(bytes.size(), 285u);
    Bytes header = {'t', 'a', 'm', 's', 'o', 0x00, 0xFF, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0};
    header.resize(48, 0);
    // Offset 16 holds where the directory header starts, 256 + 9 = 265, and offset 24 its length,
    // 20. The preview fields behind them stay zero, and the rest of the 256 bytes is filled with
    // 0xFF.
    put64(header, 16, 265);
    put64(header, 24, 20);
    header.resize(256, 0xFF);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 256), header);
    // The directory content is the first stream number in eight bytes, here 1, followed by the
    // count of streams, here 0.
    EXPECT_EQ(Bytes(bytes.begin() + 256, bytes.begin() + 265), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0x00}));
    // One record, its id 0x0001 with the low byte first, and its length of 16: a content block
    // made of an offset and a size. It locates the directory content, 9 bytes at 256, in the same
    // form that locates a stream's data.
    Bytes directoryHeader = {0x01, 0x01, 0x00, 0x10};
    directoryHeader.resize(20, 0);
    put64(directoryHeader, 4, 256);
    put64(directoryHeader, 12, 9);
    EXPECT_EQ(Bytes(bytes.begin() + 265, bytes.end()), directoryHeader);

    BinaryContainer back(inputOver(bytes));
    EXPECT_TRUE(back.isOpenForReading());
    EXPECT_FALSE(back.isOpenForWriting());
    EXPECT_EQ(back.getDataStreamList().size(), 0);
    EXPECT_EQ(back.getDataStreamList().firstNumber(), 1u);
}

TEST(BinaryContainer, OneStreamContainerHasItsExactLayout) {
    const Bytes bytes = finalized([](BinaryContainer& container) {
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"a")))->openForWriting(), "hi");
    });
    // The 33 bytes of directory are 8 for the first number, 1 for the stream count, 1 for the
    // record count, 19 for the content block record and 4 for the name record.
    ASSERT_EQ(bytes.size(), 256u + 2 + 33 + 20);
    EXPECT_EQ(Bytes(bytes.begin() + 256, bytes.begin() + 258), (Bytes{'h', 'i'}));
    // First number 1, one stream, two records, then the id and length of the content block. That
    // is 13 bytes, so the block's offset goes to 13 and its size to 21.
    Bytes directory = {1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x01, 0x00, 0x10};
    directory.resize(29, 0);
    put64(directory, 13, 256);
    put64(directory, 21, 2);
    // The name record: id 0x4001, one byte of text, and the letter "a".
    for (uint8_t b : {0x01, 0x40, 0x01, 0x61}) directory.push_back(b);
    EXPECT_EQ(Bytes(bytes.begin() + 258, bytes.begin() + 291), directory);
    Bytes directoryHeader = {0x01, 0x01, 0x00, 0x10};
    directoryHeader.resize(20, 0);
    put64(directoryHeader, 4, 258);
    put64(directoryHeader, 12, 33);
    EXPECT_EQ(Bytes(bytes.begin() + 291, bytes.end()), directoryHeader);
}

TEST(BinaryContainer, StreamsReadBackPlainAndDeflated) {
    const std::string text(10000, 'x');
    int64_t compressedSize = 0;
    const Bytes bytes = finalized([&](BinaryContainer& container) {
        auto& list = container.getDataStreamList();
        auto plain = list.addStream(Io::Path(String(u"dir/plain")));
        plain->setContentType(Io::ContentType(String(u"application/test")));
        plain->setContentVersion(3);
        writeAll(*plain->openForWriting(), "hello");
        auto packed = list.addStream(Io::Path(String(u"packed")));
        writeAll(*packed->openForWriting(Compression::Deflate), text);
        EXPECT_EQ(packed->getCompression(), Compression::Deflate);
        // The sizes are known here because the temporary writer has already closed. The size
        // counts what was written, the compressed size what the file holds.
        EXPECT_EQ(packed->getSize(), 10000);
        compressedSize = packed->getCompressedSize();
        EXPECT_GT(compressedSize, 0);
        EXPECT_LT(compressedSize, 200);
        list.addStream(); // no content at all
        Stack<std::byte> preview, xmp;
        preview.add(std::byte{7});
        xmp.add(std::byte{8});
        xmp.add(std::byte{9});
        container.setPreviewImage(std::move(preview));
        container.setXmpMetadata(std::move(xmp));
    });
    BinaryContainer back(inputOver(bytes));
    auto& list = back.getDataStreamList();
    ASSERT_EQ(list.size(), 3);
    auto plain = list.getStream(Io::Path(String(u"dir/plain")));
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_EQ(plain->getNumber(), 1u);
    EXPECT_EQ(plain->getContentType()->text(), String(u"application/test"));
    EXPECT_EQ(*plain->getContentVersion(), 3);
    EXPECT_EQ(readAll(*plain->openForReading()), "hello");
    auto packed = list.getStream(2);
    ASSERT_NE(packed.get(), nullptr);
    EXPECT_EQ(packed->getCompressedSize(), compressedSize);
    EXPECT_EQ(readAll(*packed->openForReading()), text);
    auto empty = list.getStream(3);
    // A stream without a name is described by its number.
    EXPECT_EQ(empty->getDescription(), String(u"#3"));
    EXPECT_EQ(readAll(*empty->openForReading()), "");
    // Numbers start at 1 in this container, so 0 and 4 lie just outside the three streams. Both
    // lookups give null instead of throwing.
    EXPECT_EQ(list.getStream(uint64_t(0)).get(), nullptr);
    EXPECT_EQ(list.getStream(4).get(), nullptr);
    EXPECT_EQ(bytesOf(back.getPreviewImage()), (Bytes{7}));
    EXPECT_EQ(bytesOf(back.getXmpMetadata()), (Bytes{8, 9}));
}

TEST(BinaryContainer, TwoWritersAtOnceBothReadBack) {
    const Bytes bytes = finalized([](BinaryContainer& container) {
        auto& list = container.getDataStreamList();
        auto a = list.addStream(Io::Path(String(u"a")));
        // Adding a name that exists returns the same stream object and makes no second entry.
        EXPECT_EQ(list.addStream(Io::Path(String(u"a"))).get(), a.get());
        auto b = list.addStream(Io::Path(String(u"b")));
        // The first writer open writes straight to the output. The second one, opened meanwhile,
        // collects its data in memory, because the contents of two streams cannot interleave in
        // one file.
        auto writeA = a->openForWriting(Compression::Deflate);
        auto writeB = b->openForWriting();
        EXPECT_EQ(errorOf([&] { a->openForWriting(); }), "Stream \"a\" is already open for writing.");
        writeAll(*writeB, std::string(5000, 'b'));
        writeAll(*writeA, std::string(6000, 'a'));
        writeB.reset(); // buffered: its content waits for the direct writer
        writeA.reset();
        auto c = list.addStream();
        auto writeC = c->openForWriting(); // flushes b first
        writeC.reset();
        // The writer was opened and closed without a byte, so the stream has an empty content,
        // which is different from an error when it is read back.
        EXPECT_EQ(c->getCompressedSize(), 0);
    });
    BinaryContainer back(inputOver(bytes));
    auto& list = back.getDataStreamList();
    EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"a")))->openForReading()), std::string(6000, 'a'));
    EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"b")))->openForReading()), std::string(5000, 'b'));
    EXPECT_EQ(list.getStream(3)->getCompressedSize(), 0);
}

TEST(BinaryContainer, RewritingFollowsTheRecordIdRules) {
    Io::ArrayOutputStream target;
    BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target)));
    auto stream = container.getDataStreamList().addStream(Io::Path(String(u"s")));
    // The ids differ in their top two bits. Rewriting the content drops the unknown records 0x0003
    // and 0x8003, where 0x4000 is clear, and keeps 0x4002, where it is set.
    for (uint16_t id : {0x0003, 0x4002, 0x8003}) {
        stream->header().addRecord(id, AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::UnknownRecord(id)));
    }
    writeAll(*stream->openForWriting(Compression::Deflate), "v1");
    EXPECT_EQ(stream->header().getRecord(0x0003), nullptr);
    EXPECT_NE(stream->header().getRecord(0x4002), nullptr);
    EXPECT_EQ(stream->header().getRecord(0x8003), nullptr);
    // an empty compression argument compresses again; None drops the record
    writeAll(*stream->openForWriting(), "v2");
    // "v2" was written without naming a compression and took over Deflate from "v1".
    EXPECT_EQ(stream->getCompression(), Compression::Deflate);
    writeAll(*stream->openForWriting(Compression::None), "v3");
    EXPECT_EQ(stream->header().getRecord(BinaryContainer::CompressionRecord::kId), nullptr);
    EXPECT_EQ(stream->getSize(), 2);

    // a refused rewrite leaves the stream's records as they were
    stream->header().addRecord(0x0005, AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::UnknownRecord(0x0005)));
    stream->header().addRecord(0xC001, AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::UnknownRecord(0xC001)));
    EXPECT_EQ(errorOf([&] { stream->openForWriting(); }), "Unable to write the stream \"s\".");
    EXPECT_NE(stream->header().getRecord(0x0005), nullptr);
    // This container was made over an output alone, so there is nothing to read from.
    EXPECT_EQ(errorOf([&] { stream->openForReading(); }), "The container is not open for reading.");
    stream->header().removeRecord(0xC001);
    stream->header().removeRecord(0x0005);
    container.finalize();
}

TEST(BinaryContainer, UnknownRecordsSurviveAndMandatoryOnesBlockReading) {
    const Bytes bytes = finalized([](BinaryContainer& container) {
        auto stream = container.getDataStreamList().addStream();
        writeAll(*stream->openForWriting(), "data");
        // addRecord returns the record now held by the header, as its base type. The cast back is
        // valid because an UnknownRecord was just handed in, and the payload can then be filled in
        // place.
        auto* record = static_cast<BinaryContainer::UnknownRecord*>(stream->header().addRecord(
            0x0003, AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::UnknownRecord(0x0003))));
        record->payload.add(std::byte{0x5A});
        stream->header().addRecord(0x4002, AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::UnknownRecord(0x4002)));
    });
    BinaryContainer back(inputOver(bytes));
    auto stream = back.getDataStreamList().getStream(1);
    auto* record = stream->header().getRecord(0x0003);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->isKnown());
    EXPECT_EQ(static_cast<BinaryContainer::UnknownRecord*>(record)->payload.size(), 1);
    EXPECT_NE(stream->header().getRecord(0x4002), nullptr);
    // An unknown record is kept and can be inspected, yet the content stays closed, since a reader
    // that does not understand the record could misread the data. The message names the stream by
    // its number because it has no name.
    EXPECT_EQ(errorOf([&] { stream->openForReading(); }), "Unable to read the stream \"#1\".");
    EXPECT_EQ(errorOf([&] { stream->openForWriting(); }), "The container is not open for writing.");

    // A compression of no known kind, on either side.
    const Bytes named = finalized([](BinaryContainer& container) {
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"z")))->openForWriting(Compression::Deflate), "z");
    });
    BinaryContainer reading(inputOver(named));
    auto z = reading.getDataStreamList().getStream(Io::Path(String(u"z")));
    // This changes the record held in memory and not the file's bytes. openForReading consults the
    // record when it is called, so an otherwise intact stream now has an unknown kind.
    static_cast<BinaryContainer::CompressionRecord*>(z->header().getRecord(BinaryContainer::CompressionRecord::kId))
        ->compression = Compression(7);
    EXPECT_EQ(errorOf([&] { z->openForReading(); }), "Unknown compression type for stream \"z\".");
    Io::ArrayOutputStream target;
    BinaryContainer writing(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target)));
    // The writing side checks the kind when the writer is opened, before there is any data to
    // compress.
    EXPECT_EQ(errorOf([&] { writing.getDataStreamList().addStream(Io::Path(String(u"w")))->openForWriting(Compression(7)); }),
              "Unknown compression type for stream \"w\".");
}

namespace {
/// A stream of `size` bytes that holds `head` at its start and zeros after
/// it, without the memory of a file that large.
class SparseInput final : public Io::SeekableBinaryInputStream {
public:
    SparseInput(Bytes head, int64_t size) : m_head(std::move(head)), m_size(size) {}
    int64_t readImpl(void* dst, int64_t n) override {
        // Near the end the request is cut to what is left, and at the end it gives 0, which tells
        // a reader that the stream is over.
        const int64_t count = std::min(n, m_size - m_at);
        auto* out = static_cast<uint8_t*>(dst);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t at = m_at + i;
            out[i] = at < int64_t(m_head.size()) ? m_head[size_t(at)] : 0;
        }
        m_at += count;
        return count;
    }
    bool eofImpl() const override { return m_at >= m_size; }
    int64_t tellg() const override { return m_at; }
    void seekgImpl(int64_t offset, Io::SeekOrigin origin) override {
        // The position is only computed and not clamped to the size, so callers have to seek
        // within the stream.
        m_at = origin == Io::SeekOrigin::Begin ? offset : origin == Io::SeekOrigin::End ? m_size + offset : m_at + offset;
    }

private:
    Bytes m_head;
    int64_t m_size;
    int64_t m_at = 0;
};
} // namespace

TEST(BinaryContainer, ADirectoryHeaderPastThirtyTwoBitsIsRefused) {
    // A file of 3 GiB whose directory header claims 2^31 bytes: the buffer it
    // would be read into counts in 32 bits.
    Bytes head = finalized([](BinaryContainer&) {});
    // Keeps just the file header; the directory it pointed to is replaced by the fields set next.
    head.resize(256);
    put64(head, 16, 256);
    // 2^31 is one more than the largest signed 32-bit count. The claimed range, 256 + 2^31, still
    // ends within the 3 GiB of the stream, so a comparison with the end of the file would not
    // refuse it.
    put64(head, 24, int64_t(1) << 31);
    EXPECT_EQ(errorOf([&] {
                  BinaryContainer container(AutoPtr<Io::SeekableBinaryInputStream>(new SparseInput(head, int64_t(3) << 30)));
                  container.getDataStreamList();
              }),
              "The container appears to be corrupted.");
}

TEST(BinaryContainer, DamagedFilesFailWithTheirMessages) {
    const Bytes good = finalized([](BinaryContainer& container) {
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"s")))->openForWriting(), "0123456789");
    });
    const Bytes empty = finalized([](BinaryContainer&) {});
    Bytes badMagic = good;
    badMagic[0] = 'T';
    Bytes badVersion = good;
    badVersion[8] = 2;
    Bytes outside = empty;
    // Offset 100 lies inside the 256 bytes of the file header, where no directory can be.
    put64(outside, 16, 100);
    Bytes negative = empty;
    put64(negative, 24, -1);
    Bytes huge = empty;
    // A size this large is also a test of the arithmetic: offset and size have to be compared with
    // the file's length without the result wrapping.
    put64(huge, 24, int64_t(1) << 62);
    Bytes unfinalized(256, 0xFF);
    {
        // Constructing the container already writes the 256 bytes of the header. Without finalize
        // it has no directory to point to, and that is the file a program leaves behind when it
        // stops half way.
        Io::ArrayOutputStream target;
        { BinaryContainer never(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target))); }
        unfinalized = bytesOf(target.data());
    }
    ASSERT_EQ(unfinalized.size(), 256u);
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"magic", badMagic, "This is not the container you are looking for."},
        {"version", badVersion, "Unknown version of the container."},
        {"100 bytes", Bytes(good.begin(), good.begin() + 100), "The binary stream is corrupted."},
        {"directory in the header", outside, "The container appears to be corrupted."},
        {"negative directory", negative, "The container appears to be corrupted."},
        {"directory past the end", huge, "The container appears to be corrupted."},
        {"never finalized", unfinalized, "The binary stream is corrupted."},
    };
    for (const auto& c : cases) {
        // Some damage may be noticed when the container is constructed and some when the directory
        // is asked for, so both steps run inside the function whose error is taken.
        EXPECT_EQ(errorOf([&] {
                      BinaryContainer container(inputOver(c.bytes));
                      container.getDataStreamList();
                  }),
                  c.message)
            << c.what;
    }

    // a preview beyond the end is ignored
    Bytes farPreview = good;
    // Offset 32 of the file header is the preview's offset. A preview is an extra, so a bad one
    // costs just itself and the streams stay readable.
    put64(farPreview, 32, int64_t(good.size()) + 10);
    BinaryContainer withoutPreview(inputOver(farPreview));
    EXPECT_EQ(withoutPreview.getPreviewImage().size(), 0);
    EXPECT_EQ(withoutPreview.getDataStreamList().size(), 1);

    // The directory is checked against the preview offset as stored, before
    // a far one is dropped: a directory size running past the end then
    // reads the bytes that are there (and reserves no more).
    Bytes hugeWithPreview = good;
    // The stored preview offset of 2^62 lies far beyond the claimed end of the directory, so the
    // check against it passes although 2^30 bytes do not exist.
    put64(hugeWithPreview, 24, int64_t(1) << 30);
    put64(hugeWithPreview, 32, int64_t(1) << 62);
    BinaryContainer farDirectory(inputOver(hugeWithPreview));
    EXPECT_EQ(farDirectory.getPreviewImage().size(), 0);
    EXPECT_EQ(readAll(*farDirectory.getDataStreamList().getStream(Io::Path(String(u"s")))->openForReading()), "0123456789");

    // a content block pointing into the header
    BinaryContainer container(inputOver(good));
    auto stream = container.getDataStreamList().getStream(1);
    auto* block = static_cast<BinaryContainer::ContentBlockRecord*>(
        stream->header().getRecord(BinaryContainer::ContentBlockRecord::kId));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(readAll(*stream->openForReading()), "0123456789");
    // Offset 100 would hand out bytes of the file header as stream content. The block is checked
    // at each opening, so the change takes effect although the same stream was read a moment ago.
    block->offset = 100;
    EXPECT_EQ(errorOf([&] { stream->openForReading(); }), "The container appears to be corrupted.");
    // Without a content block there is no place to read from, and the stream is simply empty.
    stream->header().removeRecord(BinaryContainer::ContentBlockRecord::kId);
    EXPECT_EQ(readAll(*stream->openForReading()), "");
}

TEST(BinaryContainer, FilesByPath) {
    NorixTest::TempFolder dir;
    const Io::Path path(String::fromUtf8((dir / "c.bin").c_str(), '?'));
    {
        BinaryContainer container(path, BinaryContainer::Open::Write);
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"x")))->openForWriting(), "on disk");
        container.finalize();
    }
    {
        // Updated in place: the old stream stays and a new one is added.
        BinaryContainer update(path, BinaryContainer::Open::ReadWrite);
        auto& list = update.getDataStreamList();
        EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"x")))->openForReading()), "on disk");
        writeAll(*list.addStream(Io::Path(String(u"y")))->openForWriting(), "added");
        // Read back in the same session: what was written reaches the file first.
        EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"y")))->openForReading()), "added");
        EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"x")))->openForReading()), "on disk");
        // Writes a directory that covers both streams; the reopened file below finds them through
        // it.
        update.finalize();
    }
    BinaryContainer back(path, BinaryContainer::Open::Read);
    EXPECT_EQ(readAll(*back.getDataStreamList().getStream(Io::Path(String(u"x")))->openForReading()), "on disk");
    EXPECT_EQ(readAll(*back.getDataStreamList().getStream(Io::Path(String(u"y")))->openForReading()), "added");
}

TEST(BinaryContainer, AFileCutShortWhileReadEndsTheStream) {
    NorixTest::TempFolder dir;
    // Kept as a plain string beside the Path, because the file is cut with std::filesystem further
    // down, behind the container's back.
    const std::string file = dir / "cut.bin";
    const Io::Path path(String::fromUtf8(file.c_str(), '?'));
    {
        BinaryContainer container(path, BinaryContainer::Open::Write);
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"x")))->openForWriting(),
                 std::string(1 << 20, 'x'));
        container.finalize();
    }
    BinaryContainer back(path, BinaryContainer::Open::Read);
    auto stream = back.getDataStreamList().getStream(Io::Path(String(u"x")));
    // Another program cuts the file after the directory was read: the stream
    // gives what is left and then ends, however its reader asks.
    std::filesystem::resize_file(file, 1000);
    auto in = stream->openForReading();
    // The content starts right after the 256 bytes of header, so of the megabyte recorded in the
    // directory 1000 - 256 = 744 bytes can still be read.
    EXPECT_EQ(readAll(*in).size(), 1000u - 256u);
    EXPECT_TRUE(in->eof());
    auto again = stream->openForReading();
    BinaryDeserializer reader(*again, 1 << 20);
    std::vector<char> bytes(1 << 20);
    // A plain read may return less than was asked, but deserializeData must fill the whole buffer,
    // so the same short stream is an error here.
    EXPECT_EQ(errorOf([&] { reader.deserializeData(bytes.data(), int64_t(bytes.size())); }),
              "The binary stream is corrupted.");
}

namespace {
/// Where the directory's content starts: the content block of the directory header.
size_t directoryContentAt(const Bytes& bytes) {
    int64_t header = 0, content = 0;
    for (int i = 7; i >= 0; --i) header = header << 8 | bytes[16 + size_t(i)];
    for (int i = 7; i >= 0; --i) content = content << 8 | bytes[size_t(header) + 4 + size_t(i)];
    return size_t(content);
}
} // namespace

TEST(BinaryContainer, DirectoriesThatCannotBeTrustedAreRefused) {
    const Bytes two = finalized([](BinaryContainer& container) {
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"a")))->openForWriting(), "A");
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"b")))->openForWriting(), "B");
    });
    const size_t content = directoryContentAt(two);
    ASSERT_EQ(two[content], 1) << "first number";
    // Numbers that would wrap onto the directory's own 0.
    Bytes wrapping = two;
    // With -1, which is 2^64 - 1 as an unsigned number, stream "a" would get the last number and
    // "b" would wrap to 0.
    put64(wrapping, content, -1);
    EXPECT_EQ(errorOf([&] {
                  BinaryContainer container(inputOver(wrapping));
                  container.getDataStreamList();
              }),
              "The container appears to be corrupted.");
    // Two streams of one name: the name finds the first in directory order.
    Bytes duplicate = two;
    const uint8_t nameB[] = {0x01, 0x40, 0x01, 'b'};
    // The search starts at the directory content, so that stream data in front of it cannot match
    // the name record of "b".
    auto at = std::search(duplicate.begin() + long(content), duplicate.end(), std::begin(nameB), std::end(nameB));
    ASSERT_NE(at, duplicate.end());
    // One letter replaces another of the same length, so every offset and size in the file stays
    // right.
    at[3] = 'a';
    {
        BinaryContainer container(inputOver(duplicate));
        auto& list = container.getDataStreamList();
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list.getStream(Io::Path(String(u"a")))->getNumber(), 1u);
        EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"a")))->openForReading()), "A");
        EXPECT_EQ(readAll(*list.getStream(2)->openForReading()), "B");
        // The second stream can still be reached by its number, but neither name leads to it.
        EXPECT_EQ(list.getStream(Io::Path(String(u"b"))).get(), nullptr);
    }
    // The last number there is, alone, is fine.
    Bytes last = finalized([](BinaryContainer& container) {
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"a")))->openForWriting(), "A");
    });
    // With one stream the largest number is used without a step beyond it. A further stream would
    // need number 0, which is why adding one fails.
    put64(last, directoryContentAt(last), -1);
    BinaryContainer container(inputOver(last));
    EXPECT_EQ(container.getDataStreamList().getStream(UINT64_MAX)->getDescription().toStdString(), "a");
    EXPECT_EQ(errorOf([&] { container.getDataStreamList().addStream(); }), "The container has no stream number left.");
}

TEST(BinaryContainer, TheDeclaredSizeBoundsWhatIsRead) {
    const Bytes bytes = finalized([](BinaryContainer& container) {
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"z")))->openForWriting(Compression::Deflate),
                 std::string(1000, 'z'));
    });
    // Shorter: the stream ends at its declared size; longer: where the content ends.
    for (const auto& [declared, expected] : {std::pair<int64_t, size_t>{999, 999}, {1001, 1000}, {0, 0}, {5000, 1000}}) {
        SCOPED_TRACE(declared);
        // A new container for each case, since the declared size is changed in the record that the
        // container holds.
        BinaryContainer container(inputOver(bytes));
        auto stream = container.getDataStreamList().getStream(Io::Path(String(u"z")));
        static_cast<BinaryContainer::CompressionRecord*>(stream->header().getRecord(BinaryContainer::CompressionRecord::kId))
            ->uncompressedSize = declared;
        AutoPtr<Io::BinaryInputStream> in = stream->openForReading();
        EXPECT_EQ(readAll(*in), std::string(expected, 'z'));
        EXPECT_TRUE(in->eof());
    }
    // A negative size is no count of bytes to read.
    BinaryContainer container(inputOver(bytes));
    auto stream = container.getDataStreamList().getStream(Io::Path(String(u"z")));
    static_cast<BinaryContainer::CompressionRecord*>(stream->header().getRecord(BinaryContainer::CompressionRecord::kId))
        ->uncompressedSize = -1;
    EXPECT_EQ(errorOf([&] { stream->openForReading(); }), "The container appears to be corrupted.");
}

// Writers may outlive the container's output: finalize running while they are
// open, or the container destroyed first as locals unwind. Their streams are
// not held by the caller, so only the writers keep them.
TEST(BinaryContainer, WritersOutlivingTheContainer) {
    Io::ArrayOutputStream target;
    {
        // Locals are destroyed in reverse order, so writers declared before the container are
        // closed after it. Moving them below it would take the point out of the test.
        AutoPtr<Io::BinaryOutputStream> direct, buffered;
        BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target)));
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"kept")))->openForWriting(), "kept");
        direct = container.getDataStreamList().addStream(Io::Path(String(u"direct")))->openForWriting();
        buffered = container.getDataStreamList().addStream(Io::Path(String(u"buffered")))->openForWriting(Compression::Deflate);
        writeAll(*direct, std::string(5000, 'd'));
        writeAll(*buffered, "b");
        container.finalize();
        // 5000 bytes are more than the writer's buffer holds, so the write has to reach the
        // output, which finalize has already given up.
        EXPECT_EQ(errorOf([&] { writeAll(*direct, std::string(5000, 'd')); }), "The container is not open for writing.");
        // The buffered writer needs no output to accept a byte, so it raises no error. What it
        // holds is not in the file.
        writeAll(*buffered, "b");
    } // the writers close after the container is gone
    const Bytes bytes = bytesOf(target.data());
    BinaryContainer back(inputOver(bytes));
    auto& list = back.getDataStreamList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"kept")))->openForReading()), "kept");
    // Streams whose writers were still open at finalize are listed, but with no content, even
    // though 5000 bytes of "direct" had been written.
    EXPECT_EQ(list.getStream(Io::Path(String(u"direct")))->getCompressedSize(), 0);
    EXPECT_EQ(list.getStream(Io::Path(String(u"buffered")))->getCompressedSize(), 0);

    // Destroyed without finalize, before writers declared ahead of it.
    Io::ArrayOutputStream unfinished;
    {
        AutoPtr<Io::BinaryOutputStream> direct, buffered;
        BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(unfinished)));
        direct = container.getDataStreamList().addStream(Io::Path(String(u"d")))->openForWriting();
        buffered = container.getDataStreamList().addStream()->openForWriting(Compression::Deflate);
        writeAll(*direct, std::string(5000, 'd')); // passes the front buffer
        writeAll(*direct, "tail");                 // stays in it
        writeAll(*buffered, std::string(5000, 'b'));
    }
    // The header and the 5000 bytes that went through are all that was written. The "tail", the
    // content of the buffered stream and a directory are missing, and the late closing of the
    // writers adds nothing.
    EXPECT_EQ(unfinished.data().size(), 256 + 5000);
}

TEST(BinaryContainer, WritersBufferFourKilobytes) {
    Io::ArrayOutputStream target;
    BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target)));
    auto stream = container.getDataStreamList().addStream(Io::Path(String(u"a")));
    AutoPtr<Io::BinaryOutputStream> out = stream->openForWriting();
    writeAll(*out, std::string(4095, 'a'));
    // The container's header is out already; the 4095 bytes are still one short of a full buffer.
    EXPECT_EQ(target.data().size(), 256);
    writeAll(*out, std::string(2, 'a'));
    // The first of the two new bytes fills the buffer to 4096 and sends it on, and the second
    // waits until the writer is closed.
    EXPECT_EQ(target.data().size(), 256 + 4096);
    out.reset();
    EXPECT_EQ(target.data().size(), 256 + 4097);
    EXPECT_EQ(stream->getCompressedSize(), 4097);
    container.finalize();
}

TEST(BinaryContainer, ABufferedWriterRefusesMoreThanItsArrayHolds) {
    Io::ArrayOutputStream target;
    BinaryContainer container(AutoPtr<Io::SeekableBinaryOutputStream>(new OwnedBuffer(target)));
    auto& list = container.getDataStreamList();
    // This writer holds the output, which forces the one for "b" to buffer. Without it the limit
    // of the in-memory array would not apply.
    AutoPtr<Io::BinaryOutputStream> direct = list.addStream(Io::Path(String(u"a")))->openForWriting();
    auto b = list.addStream(Io::Path(String(u"b")));
    AutoPtr<Io::BinaryOutputStream> buffered = b->openForWriting();
    // The one byte matters: the limit is for the total, and 1 + 2147483647 is just beyond it,
    // while the second count alone would fit.
    writeAll(*buffered, "x");
    // Never read: the count is refused first.
    const char small[16] = {};
    EXPECT_EQ(errorOf([&] { buffered->write(small, std::numeric_limits<int32_t>::max()); }),
              "Stream \"b\" is too large to be buffered: more than 2147483647 bytes.");
    buffered.reset();
    direct.reset();
    list.addStream()->openForWriting().reset(); // opening a writer flushes b
    // The refused write left the buffer as it was, so the single byte from before is what reaches
    // the file.
    EXPECT_EQ(b->getCompressedSize(), 1);
    container.finalize();
}

TEST(BinaryContainer, UpdatingAFileWithAPreviewReadsNewStreamsBack) {
    NorixTest::TempFolder dir;
    const Io::Path path(String::fromUtf8((dir / "p.bin").c_str(), '?'));
    {
        BinaryContainer container(path, BinaryContainer::Open::Write);
        writeAll(*container.getDataStreamList().addStream(Io::Path(String(u"x")))->openForWriting(), "old");
        Stack<std::byte> preview;
        preview.add(std::byte{7});
        container.setPreviewImage(std::move(preview));
        container.finalize();
    }
    {
        BinaryContainer update(path, BinaryContainer::Open::ReadWrite);
        auto& list = update.getDataStreamList();
        // The new content comes after the old file's preview in the file, so reading it back in
        // this session requires that the stored preview offset is not taken as the end of stream
        // data.
        writeAll(*list.addStream(Io::Path(String(u"y")))->openForWriting(), "new");
        EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"y")))->openForReading()), "new");
        EXPECT_EQ(readAll(*list.getStream(Io::Path(String(u"x")))->openForReading()), "old");
        // The old preview region is still no data.
        auto z = list.addStream(Io::Path(String(u"z")));
        auto* block = static_cast<BinaryContainer::ContentBlockRecord*>(z->header().addRecord(
            BinaryContainer::ContentBlockRecord::kId,
            AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::ContentBlockRecord())));
        // Points a stream of one byte at the old preview's own byte. The block lies within the
        // file, so it is the overlap with the preview and not the length that gets it refused.
        block->offset = update.getHeader().previewOffset;
        block->size = 1;
        EXPECT_EQ(errorOf([&] { z->openForReading(); }), "The container appears to be corrupted.");
        // Clears the faulty block so that it does not end up in the directory finalize writes.
        block->offset = block->size = 0;
        update.finalize();
    }
    BinaryContainer back(path, BinaryContainer::Open::Read);
    // No preview was set during the update, and the old one was carried over.
    EXPECT_EQ(bytesOf(back.getPreviewImage()), (Bytes{7}));
    EXPECT_EQ(readAll(*back.getDataStreamList().getStream(Io::Path(String(u"y")))->openForReading()), "new");
}

namespace {

// Nine bytes is the room given to the encoder, which returns how many it used; just those are
// appended.
void putVarint(Bytes& out, int64_t value) {
    uint8_t bytes[9];
    const int32_t n = Detail::encodeVarint(value, bytes);
    out.insert(out.end(), bytes, bytes + n);
}

// Unlike put64 this grows the vector, so it builds content from the front without a size known in
// advance.
void append64(Bytes& out, int64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

Bytes deflate(const Bytes& bytes) {
    Io::ArrayOutputStream target;
    Io::DeflateOutputStream out(AutoPtr<Io::BinaryOutputStream>(new OwnedBuffer(target)));
    out.write(bytes.data(), int64_t(bytes.size()));
    // The end of the compressed data comes out on close, so the target may not be read before it.
    out.close();
    return bytesOf(target.data());
}

/// A container of `padding` data bytes and a directory whose content is
/// `content`, deflated and declaring `inflated` bytes when `inflated` > 0.
Bytes craftedContainer(const Bytes& content, int64_t inflated, size_t padding = 0) {
    Bytes file = {'t', 'a', 'm', 's', 'o', 0x00, 0xFF, 0x00, 1, 0, 0, 0, 0, 0, 0, 0};
    file.resize(256 + padding, 0xFF);
    const Bytes stored = inflated > 0 ? deflate(content) : content;
    Bytes header = {inflated > 0 ? uint8_t(2) : uint8_t(1), 0x01, 0x00, 16};
    append64(header, int64_t(file.size()));
    append64(header, int64_t(stored.size()));
    if (inflated > 0) {
        // The second record: id 0x0002 and 9 bytes, one for the kind of compression and eight for
        // the declared size.
        header.insert(header.end(), {0x02, 0x00, 9, 1});
        append64(header, inflated);
    }
    put64(file, 16, int64_t(file.size() + stored.size()));
    put64(file, 24, int64_t(header.size()));
    // The filling above has put 0xFF into the preview fields too, so they are cleared here to say
    // that there is no preview.
    put64(file, 32, 0);
    put64(file, 40, 0);
    file.insert(file.end(), stored.begin(), stored.end());
    file.insert(file.end(), header.begin(), header.end());
    return file;
}

/// Directory content: first number 1, then `streams` headers without records.
Bytes emptyHeaders(int64_t streams, int64_t stored) {
    Bytes content;
    append64(content, 1);
    putVarint(content, streams);
    content.resize(content.size() + size_t(stored), 0);
    return content;
}

} // namespace

// A directory may take memory in proportion to its container: its content
// inflates to at most 16 times the container's size (1 MiB to 256 MiB), and
// the streams and records made for it take at most 8 times the container's
// size (at least 16 MiB; a stream counts 160 bytes, a record 96 and its text
// or bytes beside). Both are checked against what the directory claims,
// before anything is made for it.
TEST(BinaryContainer, ADirectoryTakesMemoryInProportionToItsContainer) {
    const auto streamsOf = [](const Bytes& file) {
        BinaryContainer container(inputOver(file));
        return container.getDataStreamList().size();
    };
    const auto errorReading = [](const Bytes& file) {
        return errorOf([&] {
            BinaryContainer container(inputOver(file));
            container.getDataStreamList();
        });
    };
    // Within the limits: 60,000 empty headers deflated to a few hundred
    // bytes, and 100,000 stored plainly.
    EXPECT_EQ(streamsOf(craftedContainer(emptyHeaders(60000, 60000), 8 + 3 + 60000)), 60000);
    // 100,000 * 160 = 16,000,000 bytes, together with the directory's own records still below 16
    // MiB = 16,777,216.
    EXPECT_EQ(streamsOf(craftedContainer(emptyHeaders(100000, 100000), 0)), 100000);

    // 10,000,000 one-byte headers from 10 KB, and a step past: 2e9 declared.
    for (const int64_t streams : {int64_t(10000000), int64_t(100000000), int64_t(2000000000)}) {
        SCOPED_TRACE(streams);
        const Bytes file = craftedContainer(emptyHeaders(streams, 4096), 8 + 5 + streams);
        // Sixteen times 8192 is 131,072, so for such small files the floor of 1 MiB is the limit
        // that the message quotes.
        ASSERT_LT(file.size(), 8192u);
        EXPECT_EQ(errorReading(file), "The container's directory inflates to " + std::to_string(8 + 5 + streams) +
                                          " bytes, more than the 1048576 its size allows (16 times the container's "
                                          "size, at least 1 MiB, at most 256 MiB).");
    }
    // A container padded to 3 MiB may inflate to 48 MiB, but its streams may
    // take only 8 times its size: as many as fit are read, one more is
    // refused (one per byte of the container took 145 times its size).
    const size_t padding = size_t(3) << 20;
    const auto limitMessage = [](size_t fileSize) {
        return "The container's directory would take more than " + std::to_string(8 * fileSize) +
               " bytes of memory, the limit its size allows (8 times the container's size, at least 16 MiB).";
    };
    const auto padded = [&](int64_t streams) {
        return craftedContainer(emptyHeaders(streams, streams), int64_t(emptyHeaders(streams, streams).size()), padding);
    };
    // The directory's own header holds two records (content block and
    // compression).
    const auto fits = [](size_t fileSize) { return (int64_t(8 * fileSize) - 2 * 96) / 160; };
    int64_t fitting = fits(256 + padding);
    // The deflated directory makes the file a little larger and so raises the limit, which is why
    // the count is worked out again from a built file. The assertion in the loop confirms that the
    // final file gives the same count.
    fitting = fits(padded(fitting).size());
    for (const int64_t streams : {fitting, fitting + 1, int64_t(1000000), int64_t(3000000)}) {
        SCOPED_TRACE(streams);
        const Bytes file = padded(streams);
        if (streams == fitting) {
            ASSERT_EQ(fits(file.size()), fitting);
            EXPECT_EQ(streamsOf(file), fitting);
        } else {
            EXPECT_EQ(errorReading(file), limitMessage(file.size()));
        }
    }
    // Nor hold that many records in one stream's header, nor in the
    // directory's own header.
    Bytes records;
    append64(records, 1);
    putVarint(records, 1);
    // One stream claims 3,000,000 records while 4096 zero bytes follow, so the records cannot be
    // counted by reading them.
    putVarint(records, 3000000);
    records.resize(records.size() + 4096, 0);
    // Three bytes are the least a record takes, two for the id and one for a length of zero. The
    // declared 9,000,013 bytes therefore suit the claim and stay below 48 MiB, which leaves the
    // memory limit to refuse it.
    const Bytes oneHeader = craftedContainer(records, 8 + 1 + 4 + 3000000 * 3, padding);
    EXPECT_EQ(errorReading(oneHeader), limitMessage(oneHeader.size()));
    // An unknown record's bytes count too: 25 MiB of them in a 3 MiB container.
    Bytes payload;
    append64(payload, 1);
    putVarint(payload, 1);
    putVarint(payload, 1);
    payload.insert(payload.end(), {0x02, 0x40});
    // 25 MiB is 26,214,400 bytes, somewhat above 8 times the container's size but well below the
    // 48 MiB it may inflate to. The single record counts just 96, so its bytes have to be what
    // breaks the limit.
    putVarint(payload, int64_t(25) << 20);
    payload.resize(payload.size() + (size_t(25) << 20), 0xAB);
    const Bytes bigRecord = craftedContainer(payload, int64_t(payload.size()), padding);
    EXPECT_EQ(errorReading(bigRecord), limitMessage(bigRecord.size()));
    // A count beyond the bytes there are is corruption, found before reading on.
    EXPECT_EQ(errorReading(craftedContainer(emptyHeaders(50000, 10), 0)), "The binary stream is corrupted.");
}

// Records stored out of id order are read into order; of two with one id the
// first read stays.
TEST(BinaryContainer, AStreamHeaderStoredOutOfOrderIsReadSorted) {
    Bytes content;
    append64(content, 1);
    putVarint(content, 1);
    putVarint(content, 5);
    // Writes the id with its low byte first, a length of 1 and the one payload byte.
    const auto unknown = [&](uint16_t id, uint8_t payload) {
        content.insert(content.end(), {uint8_t(id), uint8_t(id >> 8), 1, payload});
    };
    unknown(0x7002, 'c');
    content.insert(content.end(), {0x01, 0x40, 0x01, 'n'}); // name "n"
    unknown(0x7001, 'a');
    // The same id again with another payload, so that the test can tell which of the two was kept.
    unknown(0x7002, 'x');
    unknown(0x4005, 'b');
    BinaryContainer container(inputOver(craftedContainer(content, 0)));
    const BinaryContainer::StreamHeader& header = container.getDataStreamList().getStream(1)->header();
    // Five records were stored and one repeats an id.
    ASSERT_EQ(header.recordCount(), 4);
    const uint16_t ids[] = {0x4001, 0x4005, 0x7001, 0x7002};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(header.recordAt(i).getId(), ids[i]) << i;
    }
    // The name is found although its record was not the first in the stored header.
    EXPECT_EQ(container.getDataStreamList().getStream(Io::Path(String(u"n")))->getNumber(), 1u);
    auto* kept = static_cast<BinaryContainer::UnknownRecord*>(header.getRecord(0x7002));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->payload.size(), 1);
    EXPECT_EQ(char(kept->payload[0]), 'c');
}

namespace {
/// Seekable bytes that are not a memory stream: the container reads them
/// through its buffered streams.
class NotMemory final : public Io::SeekableBinaryInputStream {
public:
    explicit NotMemory(const Bytes& bytes) : m_bytes(bytes) {}
    int64_t readImpl(void* dst, int64_t n) override {
        // A position beyond the end would make the remainder negative, so it is raised to 0 and
        // the read reports the end.
        const int64_t k = std::max<int64_t>(0, std::min<int64_t>(n, int64_t(m_bytes.size()) - m_position));
        if (k > 0) std::memcpy(dst, m_bytes.data() + m_position, size_t(k));
        m_position += k;
        return k;
    }
    bool eofImpl() const override { return m_position >= int64_t(m_bytes.size()); }
    int64_t tellg() const override { return m_position; }
    void seekgImpl(int64_t offset, Io::SeekOrigin origin) override {
        m_position = Io::seekTarget(offset, origin, m_position, int64_t(m_bytes.size()));
    }

private:
    Bytes m_bytes;
    int64_t m_position = 0;
};
} // namespace

// A container over memory hands out its uncompressed streams where they lie:
// the same bytes, ends and errors as the buffered streams over any other
// input, for streams of their stored size and of another declared one.
TEST(BinaryContainer, StreamsOverMemoryReadAsOverAnyInput) {
    const std::string text(10000, 't');
    const Bytes whole = finalized([&](BinaryContainer& container) {
        auto& list = container.getDataStreamList();
        writeAll(*list.addStream(Io::Path(String(u"short")))->openForWriting(), "hello");
        writeAll(*list.addStream(Io::Path(String(u"long")))->openForWriting(), text);
        writeAll(*list.addStream(Io::Path(String(u"packed")))->openForWriting(Compression::Deflate), text);
    });
    struct Read {
        std::string bytes;
        bool endAtSize = false;
        std::string error;
        bool operator==(const Read&) const = default;
    };
    // Reads the stream whole, and again exactly its size (the end is then reached), and
    // once more through a binary reader asking for one byte more than the size.
    const auto readStream = [](AutoPtr<Io::SeekableBinaryInputStream> input, const char16_t* name,
                               Optional<int64_t> declared) {
        Read read;
        read.error = errorOf([&] {
            BinaryContainer container(std::move(input));
            auto stream = container.getDataStreamList().getStream(Io::Path(String(name)));
            if (declared) {
                auto* record = static_cast<BinaryContainer::CompressionRecord*>(
                    stream->header().getRecord(BinaryContainer::CompressionRecord::kId));
                // A plainly written stream has no compression record, so one is added to carry a
                // declared size that differs from the stored one.
                if (record == nullptr) {
                    record = static_cast<BinaryContainer::CompressionRecord*>(stream->header().addRecord(
                        BinaryContainer::CompressionRecord::kId,
                        AutoPtr<BinaryContainer::StreamRecord>(new BinaryContainer::CompressionRecord())));
                }
                record->uncompressedSize = *declared;
            }
            read.bytes = readAll(*stream->openForReading());
            auto exact = stream->openForReading();
            std::string first(size_t(stream->getSize()), '\0');
            if (!first.empty()) {
                // With 10001 declared the request is for 10001 bytes and the answer is 10000, so
                // the result is compared with the bytes really read and not with the size.
                EXPECT_EQ(exact->read(first.data(), int64_t(first.size())), int64_t(read.bytes.size()));
            }
            // The end must be known once the last byte is out, without another read that returns
            // nothing.
            read.endAtSize = exact->eof();
            auto again = stream->openForReading();
            // One byte more than the size cannot be delivered, which makes the error of reading
            // past the end part of the comparison.
            BinaryDeserializer reader(*again, stream->getSize() + 1);
            std::vector<char> bytes(size_t(stream->getSize()) + 1);
            reader.deserializeData(bytes.data(), int64_t(bytes.size()));
        });
        return read;
    };
    const struct {
        const char* what;
        const char16_t* stream;
        Optional<int64_t> declared;
        size_t size;
    } cases[] = {
        {"short", u"short", NONE, 5},
        {"long", u"long", NONE, 10000},
        {"deflated", u"packed", NONE, 10000},
        {"declared shorter", u"long", 9999, 9999},
        {"declared longer", u"long", 10001, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file is read through both kinds of input. Comparing the two with each other
        // finds a difference in behaviour, and the fixed expectations find a mistake that both
        // share.
        const Read overMemory = readStream(inputOver(whole), c.stream, c.declared);
        const Read overStream =
            readStream(AutoPtr<Io::SeekableBinaryInputStream>(new NotMemory(whole)), c.stream, c.declared);
        EXPECT_EQ(overMemory.bytes.size(), c.size);
        EXPECT_TRUE(overMemory.endAtSize);
        EXPECT_EQ(overMemory.bytes, overStream.bytes);
        EXPECT_EQ(overMemory.endAtSize, overStream.endAtSize);
        EXPECT_EQ(overMemory.error, overStream.error);
        EXPECT_EQ(overMemory.error, "The binary stream is corrupted.");
    }
}
