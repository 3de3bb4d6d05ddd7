#pragma once
// A container file of numbered and named binary data streams. A 256-byte
// header points to the stream directory; each stream has a header of typed
// records (name, content type, content version, where its bytes lie, how
// they are compressed). Streams are read and written as byte streams; one
// writer writes straight to the end of the file, writers opened meanwhile
// collect their bytes in memory until the file is free.

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/ContentType.h"

namespace Norix {

class NORIX_API BinaryContainer {
public:
    enum class Open : int32_t { Read = 0, Write = 1, ReadWrite = 2 };
    enum class Compression : uint8_t { None = 0, Deflate = 1 };

    static constexpr uint64_t kMagic = 0x00FF006F736D6174ull; // "tamso" 00 FF 00
    static constexpr int64_t kHeaderSize = 256;

    struct Header {
        uint64_t magic = kMagic;
        uint16_t version = 1;
        uint16_t reserved1 = 0;
        uint32_t reserved2 = 0;
        int64_t directoryOffset = 0;
        int64_t directorySize = 0;
        int64_t previewOffset = 0;
        int64_t xmpOffset = 0;
    };

    class NORIX_API StreamRecord : public Polymorphic {
    public:
        StreamRecord() = default;
        StreamRecord(const StreamRecord&) = delete;
        StreamRecord& operator=(const StreamRecord&) = delete;
        virtual bool isKnown() const { return true; }
        virtual uint16_t getId() const = 0;
        virtual void serialize(ISerializer& out) = 0;
        virtual void deserialize(IDeserializer& in) = 0;
    };
    struct NORIX_API ContentBlockRecord final : StreamRecord {
        static constexpr uint16_t kId = 0x0001;
        int64_t offset = 0;
        int64_t size = 0;
        uint16_t getId() const override { return kId; }
        void serialize(ISerializer& out) override;
        void deserialize(IDeserializer& in) override;
    };
    struct NORIX_API CompressionRecord final : StreamRecord {
        static constexpr uint16_t kId = 0x0002;
        Compression compression = Compression::None;
        int64_t uncompressedSize = 0;
        uint16_t getId() const override { return kId; }
        void serialize(ISerializer& out) override;
        void deserialize(IDeserializer& in) override;
    };
    struct NORIX_API NameRecord final : StreamRecord {
        static constexpr uint16_t kId = 0x4001;
        Io::Path name;
        uint16_t getId() const override { return kId; }
        void serialize(ISerializer& out) override;
        void deserialize(IDeserializer& in) override;
    };
    struct NORIX_API ContentTypeRecord final : StreamRecord {
        static constexpr uint16_t kId = 0x8001;
        Io::ContentType contentType;
        uint16_t getId() const override { return kId; }
        void serialize(ISerializer& out) override;
        void deserialize(IDeserializer& in) override;
    };
    struct NORIX_API ContentVersionRecord final : StreamRecord {
        static constexpr uint16_t kId = 0x8002;
        int32_t version = 0;
        uint16_t getId() const override { return kId; }
        void serialize(ISerializer& out) override;
        void deserialize(IDeserializer& in) override;
    };
    /// A record of a kind this program does not know, kept as read.
    struct NORIX_API UnknownRecord final : StreamRecord {
        explicit UnknownRecord(uint16_t recordId) noexcept : id(recordId) {}
        uint16_t id;
        Stack<std::byte> payload;
        bool isKnown() const override { return false; }
        uint16_t getId() const override { return id; }
        void serialize(ISerializer& out) override;
        void deserialize(IDeserializer& in) override;
    };

    /// The records of one stream, sorted by id, at most one per id.
    class NORIX_API StreamHeader {
    public:
        StreamRecord* getRecord(uint16_t id) const noexcept;
        /// An id already present keeps its record and returns it.
        StreamRecord* addRecord(uint16_t id, AutoPtr<StreamRecord> record);
        bool removeRecord(uint16_t id);
        int32_t recordCount() const noexcept { return m_records.size(); }
        StreamRecord& recordAt(int32_t index) const noexcept { return *m_records[index].record; }
        void serialize(ISerializer& out) const;
        void deserialize(IDeserializer& in);
        /// How many more bytes of memory the streams and records of a
        /// directory being read may take.
        struct Allowance {
            int64_t left;
            int64_t limit;
        };
        /// As deserialize, each record's memory taken from the allowance: a
        /// list that claims more than remains is refused before it is read.
        void deserialize(IDeserializer& in, Allowance& allowance);

    private:
        struct Entry {
            uint16_t id;
            AutoPtr<StreamRecord> record;
        };
        int32_t lowerBound(uint16_t id) const noexcept;
        Stack<Entry> m_records;
    };

    struct Impl;
    class DataStreamList;

    class NORIX_API DataStream : public EnableSharedFromThis<DataStream> {
    public:
        DataStream(const SharedPtr<Impl>& container, uint64_t number);
        DataStream(const DataStream&) = delete;
        DataStream& operator=(const DataStream&) = delete;

        uint64_t getNumber() const noexcept { return m_number; }
        Optional<Io::Path> getName() const;
        Optional<Io::ContentType> getContentType() const;
        void setContentType(const Io::ContentType& contentType);
        Optional<int32_t> getContentVersion() const;
        void setContentVersion(int32_t version);
        Compression getCompression() const;
        /// The bytes the stream gives when read.
        int64_t getSize() const;
        /// The bytes it occupies in the file.
        int64_t getCompressedSize() const;
        /// The name, or "#" and the number.
        String getDescription() const;
        StreamHeader& header() noexcept { return m_header; }
        const StreamHeader& header() const noexcept { return m_header; }

        /// Exactly getSize() bytes of the stream's content.
        AutoPtr<Io::BinaryInputStream> openForReading() const;
        /// Replaces the content with what is written; it takes effect when the
        /// returned stream is destroyed. An empty compression keeps the current one.
        AutoPtr<Io::BinaryOutputStream> openForWriting(Optional<Compression> compression = {});

    private:
        friend class BinaryContainer;
        SharedPtr<Impl> m_container;
        uint64_t m_number;
        StreamHeader m_header;
    };

    class NORIX_API DataStreamList {
    public:
        explicit DataStreamList(const SharedPtr<Impl>& container) : m_container(container) {}
        SharedPtr<DataStream> addStream();
        /// The existing stream of that name, else a new one named so.
        SharedPtr<DataStream> addStream(const Io::Path& name);
        SharedPtr<DataStream> getStream(const Io::Path& name) const;
        SharedPtr<DataStream> getStream(uint64_t number) const;
        uint64_t firstNumber() const noexcept { return m_firstNumber; }
        int32_t size() const noexcept { return m_streams.size(); }
        const SharedPtr<DataStream>* begin() const noexcept { return m_streams.begin(); }
        const SharedPtr<DataStream>* end() const noexcept { return m_streams.end(); }

    private:
        friend class BinaryContainer;
        SharedPtr<DataStream> append();
        SharedPtr<Impl> m_container;
        uint64_t m_firstNumber = 1;
        Stack<SharedPtr<DataStream>> m_streams;
    };

    /// ReadWrite reads the file and appends to it in place.
    BinaryContainer(const Io::Path& path, Open open);
    /// Reads a container from the stream's current position.
    explicit BinaryContainer(AutoPtr<Io::SeekableBinaryInputStream> input);
    /// Writes a new container from the stream's current position.
    explicit BinaryContainer(AutoPtr<Io::SeekableBinaryOutputStream> output);
    /// Updates a container: reads `input` and appends through `output`, which
    /// must address the same bytes.
    BinaryContainer(AutoPtr<Io::SeekableBinaryInputStream> input, AutoPtr<Io::SeekableBinaryOutputStream> output);
    /// Writes nothing; a written container that was not finalized reports the loss.
    ~BinaryContainer();
    BinaryContainer(const BinaryContainer&) = delete;
    BinaryContainer& operator=(const BinaryContainer&) = delete;

    bool isOpenForReading() const noexcept;
    bool isOpenForWriting() const noexcept;
    const Header& getHeader() const;
    DataStreamList& getDataStreamList() const;
    ArrayView<const std::byte> getPreviewImage() const;
    ArrayView<const std::byte> getXmpMetadata() const;
    void setPreviewImage(Stack<std::byte> bytes);
    void setXmpMetadata(Stack<std::byte> bytes);
    /// Writes the directory, preview, XMP metadata and header, and closes.
    void finalize();

private:
    void open(AutoPtr<Io::SeekableBinaryInputStream> input, AutoPtr<Io::SeekableBinaryOutputStream> output);
    SharedPtr<Impl> m_impl;
};


} // namespace Norix
