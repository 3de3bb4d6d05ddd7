#include "NorixLib/io/ZipVfs.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <zip.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

using namespace Io;

namespace {

std::string entryName(const Path& path) { return path.genericStr().toStdString(); }
Path fromEntryName(const char* name) { return Path(String::fromUtf8(name, '?')); }

constexpr int64_t kMaxEntryBytes = 2147483647;

} // namespace

bool isSafeEntryName(StringView name) {
    if (name.isEmpty() || name[0] == u'/' || name[0] == u'\\') return false;
    if (name.length() >= 2 && name[1] == u':') return false;
    int depth = 0;
    for (StringView piece : name.explode(u"/")) {
        if (piece == StringView(u"..")) {
            if (--depth < 0) return false;
        } else if (!piece.isEmpty() && piece != StringView(u".")) {
            ++depth;
        }
    }
    return true;
}

ZipVfs::ZipVfs(const Path& archive) : m_file(archive) {
    int error = 0;
    m_archive = zip_open(getPathAs8BitCharacters(archive).text(), ZIP_RDONLY, &error);
    if (m_archive == nullptr) throw Exception::fileAccess(archive);
}

ZipVfs::ZipVfs(ArrayView<const std::byte> bytes) : m_bytes(bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw Exception(u"ZipVfs::ZipVfs() - error while creating zip source buffer from data in memory.");
    }
    m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (m_archive == nullptr) {
        zip_source_free(source);
        throw Exception(u"ZipVfs::ZipVfs() - error while opening zip archive from data in memory.");
    }
}

ZipVfs::~ZipVfs() {
    if (m_archive != nullptr) zip_discard(m_archive);
}

bool ZipVfs::isZipFile(const Path& archive) {
    int error = 0;
    zip_t* opened = zip_open(getPathAs8BitCharacters(archive).text(), ZIP_RDONLY, &error);
    if (opened == nullptr) return false;
    zip_discard(opened);
    return true;
}

void ZipVfs::setPassword(const String& password) const {
    zip_set_default_password(m_archive, password.isEmpty() ? nullptr : password.toStdString().c_str());
}

bool ZipVfs::fileExists(const Path& path) const {
    Mutex::Guard guard(m_mutex);
    return zip_name_locate(m_archive, entryName(path).c_str(), 0) >= 0;
}

Optional<FileId> ZipVfs::fileId(const Path& path) const {
    Mutex::Guard guard(m_mutex);
    const zip_int64_t index = zip_name_locate(m_archive, entryName(path).c_str(), 0);
    if (index < 0) return NONE;
    return FileId::createPseudoId(uint64_t(index), getVfsId());
}

Optional<int64_t> ZipVfs::fileSize(const Path& path) const {
    Mutex::Guard guard(m_mutex);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive, entryName(path).c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return NONE;
    return int64_t(stat.size);
}

Optional<TimeStamp> ZipVfs::getFileTimeStamp(const Path& path, TimeStampType type) const {
    if (!m_file || !fileExists(path)) return NONE;
    return Io::getFileTimeStamp(*m_file, type);
}

Stack<Path> ZipVfs::getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const {
    Stack<String> wanted;
    for (const String& e : extensions) wanted.push(e.view().getLowerCase());
    const String d = directory.genericStr();
    const String prefix = String(d) << u"/";
    Stack<Path> result;
    Mutex::Guard guard(m_mutex);
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive, zip_uint64_t(i), 0, &stat) != 0 || stat.name == nullptr) continue;
        Path entry = fromEntryName(stat.name);
        if (!isSafeEntryName(entry.genericStr())) continue;
        if (entry.genericStr().view().endsWith(u"/")) entry = entry.parentDirectory();
        const bool candidate = flags.has(GetFiles::Recursive)
                                   ? (d.isEmpty() || entry.genericStr().view().startsWith(prefix))
                                   : entry.parentDirectory().genericStr() == d;
        if (!candidate) continue;
        bool take = wanted.size() == 0;
        if (!take) {
            const String extension = entry.extension().getLowerCase();
            for (const String& w : wanted) take = take || w == extension;
        }
        if (take) result.push(std::move(entry));
    }
    return result;
}

FileId ZipVfs::getVfsId() const {
    Mutex::Guard guard(m_mutex);
    if (!m_identity) {
        if (m_file) {
            m_identity = Io::fileId(*m_file);
        } else {
            m_identity = FileId::createPseudoId(Norix::Detail::hashBytes(m_bytes.data(), uint64_t(m_bytes.size())));
        }
    }
    return typeVfsId(*this, m_identity);
}

AutoPtr<SeekableBinaryInputStream> ZipVfs::openForReading(const Path& path) const {
    const Optional<int64_t> declared = fileSize(path);
    if (!declared) throw Exception::fileAccess(path);
    Mutex::Guard guard(m_mutex);
    // Methods the library cannot decode are refused before it opens the
    // entry: on that path it leaks the reader it has begun to build.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(m_archive, entryName(path).c_str(), 0, &stat) != 0 ||
        ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && !zip_encryption_method_supported(stat.encryption_method, 0)) ||
        ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.size > 0 && !zip_compression_method_supported(stat.comp_method, 0))) {
        throw Exception::fileAccess(path);
    }
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> opened(zip_fopen(m_archive, entryName(path).c_str(), 0),
                                                                   &zip_fclose);
    zip_file_t* file = opened.get();
    if (file == nullptr) throw Exception::fileAccess(path);
    // The declared size is the archive's claim: it sizes nothing up front, and
    // the bytes really delivered must match it.
    Stack<std::byte> bytes;
    const int64_t limit = std::min<int64_t>(*declared, kMaxEntryBytes);
    int64_t filled = 0;
    bool failed = *declared > kMaxEntryBytes;
    while (!failed) {
        if (filled == bytes.size()) {
            const int64_t grown = std::min<int64_t>(limit + 1, std::max<int64_t>(65536, filled * 2));
            if (grown <= filled) break;
            bytes.resize(int32_t(std::min<int64_t>(grown, kMaxEntryBytes)));
        }
        const zip_int64_t got = zip_fread(file, bytes.data() + filled, zip_uint64_t(bytes.size() - filled));
        if (got < 0) failed = true;
        if (got <= 0) break;
        filled += got;
        if (filled > *declared) failed = true;
    }
    if (failed || filled != *declared) throw Exception::fileAccess(path);
    bytes.resize(int32_t(filled));
    return AutoPtr<SeekableBinaryInputStream>(new ArrayInputStream(std::move(bytes)));
}

ZipArchiveBuilder::ZipArchiveBuilder(const Path& archive) {
    int error = 0;
    m_archive = zip_open(archive.platformStr().text(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (m_archive == nullptr) throw Exception(String(u"Failed to create zip archive: ") << archive.genericStr());
}

ZipArchiveBuilder::~ZipArchiveBuilder() {
    if (m_archive != nullptr) zip_discard(m_archive);
}

void ZipArchiveBuilder::addDirectory(const Path& name) {
    const String message = String(u"Failed to create directory: ") << name.genericStr();
    if (m_archive == nullptr || !isSafeEntryName(name.genericStr())) throw Exception(message);
    if (zip_dir_add(m_archive, entryName(name).c_str(), ZIP_FL_ENC_UTF_8) < 0) throw Exception(message);
}

void ZipArchiveBuilder::addFile(const Path& name, const Path& file) {
    const String message = String(u"Failed to add file to zip: ") << name.genericStr();
    if (m_archive == nullptr || !isSafeEntryName(name.genericStr())) throw Exception(message);
    zip_source_t* source = zip_source_file(m_archive, file.platformStr().text(), 0, -1);
    if (source == nullptr) throw Exception(message);
    if (zip_file_add(m_archive, entryName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        throw Exception(message);
    }
}

void ZipArchiveBuilder::addFile(const Path& name, ArrayView<const std::byte> bytes) {
    const String message = String(u"Failed to add file to zip: ") << name.genericStr();
    if (m_archive == nullptr || !isSafeEntryName(name.genericStr())) throw Exception(message);
    zip_source_t* source = zip_source_buffer(m_archive, bytes.data(), zip_uint64_t(bytes.size()), 0);
    if (source == nullptr) throw Exception(message);
    if (zip_file_add(m_archive, entryName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        throw Exception(message);
    }
}

void ZipArchiveBuilder::finalize() {
    if (m_archive == nullptr) throw Exception(u"Failed to create zip archive: already finalized");
    if (zip_close(m_archive) != 0) throw Exception(String::fromUtf8(zip_strerror(m_archive), '?'));
    m_archive = nullptr;
}

} // namespace Norix
