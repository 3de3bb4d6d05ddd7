/*
 * Checks how PackFileVfs opens packs, finds and lists their files, and reads stored and deflated
 * content. makePack builds each pack as a byte string from entries of name, data, a deflate switch
 * and a recorded size that may be false. The bytes reach PackFileVfs through view or as a file in
 * a temporary folder, and readAll, names and messageOf turn streams, listings and exceptions into
 * values to compare. Damage is made by changing the finished bytes or by recording a false size.
 * The last test checks the keystream by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/PackFileVfs.h"
#include "NorixLib/testing/PackWriter.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::makePack;

namespace {
Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }
ArrayView<const std::byte> view(const std::string& bytes) {
    return ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), int64_t(bytes.size()));
}
// Reads in pieces until read returns 0. An exception from the stream passes through, which the
// test of a short entry relies on.
std::string readAll(SeekableBinaryInputStream& in) {
    std::string out;
    char buffer[4096];
    while (int64_t n = in.read(buffer, sizeof buffer)) out.append(buffer, size_t(n));
    return out;
}
std::vector<std::string> names(const Stack<Path>& paths) {
    std::vector<std::string> out;
    for (const Path& path : paths) out.push_back(path.genericStr().toStdString());
    return out;
}
// The fixed text for no exception lets callers test for any Norix failure with EXPECT_NE when the
// wording does not matter.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}
} // namespace

TEST(PackFile, RoundTripOfStoredAndDeflatedFiles) {
    std::string big(300000, '\0');
    // 4096 is not a multiple of 251, so successive chunks begin with different bytes (0, then 80)
    // and a lost or repeated chunk shows.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 251);
    const std::string pack = makePack({{"a/b.png", "0123456789"},
                                       {"a/c.PNG", big, true},
                                       {"a/deep/d.txt", "deep", true},
                                       {"top.txt", "first"},
                                       {"top.txt", "second"}});
    PackFileVfs vfs(view(pack));
    EXPECT_EQ(readAll(*vfs.openForReading(p("a/c.PNG"))), big);
    EXPECT_EQ(readAll(*vfs.openForReading(p("a/deep/d.txt"))), "deep");
    EXPECT_EQ(readAll(*vfs.openForReading(p("top.txt"))), "second") << "the later record wins";
    EXPECT_EQ(vfs.fileSize(p("a/c.PNG")).valueOr(0), 300000);
    // File names are matched with case, while the extension filter below takes png and PNG alike.
    EXPECT_FALSE(vfs.fileExists(p("A/B.PNG")));
    EXPECT_THROW(vfs.openForReading(p("missing")), Exception);
    const String png[] = {String(u"PNG")};
    EXPECT_EQ(names(vfs.getFiles(p("a"), {}, png)), (std::vector<std::string>{"a/b.png", "a/c.PNG"}));
    EXPECT_EQ(names(vfs.getFiles(p("a"), GetFiles::Recursive, {})),
              (std::vector<std::string>{"a/b.png", "a/c.PNG", "a/deep/d.txt"}));
    // The name has two records but is listed once, and without Recursive nothing from subfolders
    // appears.
    EXPECT_EQ(names(vfs.getFiles(p(""), {}, {})), std::vector<std::string>{"top.txt"});
    // A pack in memory has no file to take a time from; the same query on the pack on disk
    // succeeds below.
    EXPECT_FALSE(vfs.getFileTimeStamp(p("top.txt"), TimeStampType::LastWrite));
    EXPECT_EQ(vfs.getVfsId(), PackFileVfs(view(pack)).getVfsId());

    // A stored file reads in place and seeks anywhere inside its section.
    auto in = vfs.openForReading(p("a/b.png"));
    char buffer[20];
    // Asking for 20 bytes of a 10-byte file gives a short read and sets eof. Position 10, the end
    // itself, may be sought, 11 may not, and a successful seek back clears eof.
    EXPECT_EQ(in->read(buffer, 20), 10);
    EXPECT_TRUE(in->eof());
    in->seekgImpl(10, SeekOrigin::Begin);
    EXPECT_EQ(messageOf([&] { in->seekgImpl(11, SeekOrigin::Begin); }), "Error seeking packed file stream");
    in->seekgImpl(4, SeekOrigin::Begin);
    EXPECT_FALSE(in->eof());
    EXPECT_EQ(in->read(buffer, 20), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");

    NorixTest::TempFolder dir;
    const std::string file = dir.write("x.pack", pack);
    PackFileVfs onDisk(p(file));
    EXPECT_EQ(readAll(*onDisk.openForReading(p("a/c.PNG"))), big);
    EXPECT_TRUE(onDisk.getFileTimeStamp(p("top.txt"), TimeStampType::LastWrite));
    EXPECT_FALSE(onDisk.getFileTimeStamp(p("missing"), TimeStampType::LastWrite));
    // Records count from 0, and the second top.txt is the fifth entry, so its number is 4.
    EXPECT_EQ(onDisk.fileId(p("top.txt"))->getHash(), FileId::createPseudoId(4, onDisk.getVfsId()).getHash())
        << "the identity of the later record of the name";
    EXPECT_FALSE(onDisk.fileId(p("missing")));
    EXPECT_TRUE(PackFileVfs::isPackFile(p(file)));
}

TEST(PackFile, EmptyAndDamagedPacks) {
    PackFileVfs empty(view(makePack({})));
    EXPECT_EQ(empty.getFiles(p(""), GetFiles::Recursive, {}).size(), 0);
    EXPECT_FALSE(empty.fileExists(p("a")));

    std::string wrongGuard = makePack({{"a", "x"}});
    wrongGuard[0] ^= 1;
    EXPECT_EQ(messageOf([&] { PackFileVfs vfs(view(wrongGuard)); }),
              "checkGuard() failed. Guard: " + std::to_string(kPackFileGuard));
    NorixTest::TempFolder dir;
    EXPECT_FALSE(PackFileVfs::isPackFile(p(dir.write("bad", wrongGuard))));
    EXPECT_FALSE(PackFileVfs::isPackFile(p(dir / "missing")));

    EXPECT_EQ(messageOf([] { PackFileVfs vfs(view(std::string("NXPK", 4))); }), "Could not load object from the stream.");

    // A directory size beyond the file, and an entry whose section runs past the data area.
    std::string huge = makePack({{"a", "x"}});
    huge[huge.size() - 1] = 0x40;
    EXPECT_NE(messageOf([&] { PackFileVfs vfs(view(huge)); }), "(no exception)");
    std::string good = makePack({{"a", "0123456789"}});
    std::string cut = good.substr(0, 8) + good.substr(13); // five data bytes missing
    EXPECT_NE(messageOf([&] { PackFileVfs vfs(view(cut)); }), "(no exception)");

    // A deflated entry whose recorded size is larger than its data.
    std::string lying = makePack({{"a", std::string(1000, 'z'), true, int64_t(1) << 40}, {"b", "ok", true, 1}});
    PackFileVfs liar(view(lying));
    EXPECT_THROW(liar.openForReading(p("a")), Exception);
    auto shortened = liar.openForReading(p("b"));
    EXPECT_EQ(readAll(*shortened), "o") << "at most the recorded size";
    // A stored entry whose recorded size differs from its stored bytes loads
    // with the pack: its size is the record's, its stream the stored section.
    std::string uneven = makePack({{"s", "0123456789", false, 4}, {"t", "tail"}});
    PackFileVfs unevenVfs(view(uneven));
    EXPECT_EQ(unevenVfs.fileSize(p("s")).valueOr(-1), 4);
    EXPECT_EQ(readAll(*unevenVfs.openForReading(p("s"))), "0123456789");
    EXPECT_EQ(readAll(*unevenVfs.openForReading(p("t"))), "tail");
    // A plausible claim that the data does not meet fails the read, not the open.
    std::string shortData = makePack({{"c", std::string(1000, 'z'), true, 2000}});
    PackFileVfs cutShort(view(shortData));
    auto in = cutShort.openForReading(p("c"));
    EXPECT_THROW(readAll(*in), Exception);
}

TEST(PackFile, DirectoryBombsAreRefusedWhileInflating) {
    // One record name of 20 MiB deflates to some kilobytes: far past what a
    // pack of that size can list.
    const std::string pack = makePack({{std::string(20 << 20, 'a'), "x"}});
    // Makes sure the pack really is small: 20,971,520 bytes of name shrink to under 100,000, so
    // the refusal cannot come from the pack's own size.
    ASSERT_LT(pack.size(), 100000u);
    EXPECT_EQ(messageOf([&] { PackFileVfs vfs(view(pack)); }), "Pack file directory is larger than allowed.");
    // A directory of many honest records still loads.
    std::vector<NorixTest::PackEntry> many;
    for (int i = 0; i < 20000; ++i) many.push_back({"folder/file" + std::to_string(i) + ".txt", "", false});
    PackFileVfs vfs(view(makePack(many)));
    EXPECT_EQ(vfs.getFiles(p("folder"), {}, {}).size(), 20000);
}

TEST(PackFile, DeflatedFilesSeekBackAndForth) {
    std::string big(200000, '\0');
    // The pattern repeats every 253 bytes, and offsets 150000 and 10 fall on different places in
    // it (bytes 50 and 70), so reading from the wrong position shows.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 253);
    const std::string pack = makePack({{"big", big, true}});
    PackFileVfs vfs(view(pack));
    auto in = vfs.openForReading(p("big"));
    char buffer[16];
    in->seekgImpl(150000, SeekOrigin::Begin);
    ASSERT_EQ(in->read(buffer, 16), 16);
    EXPECT_EQ(std::string(buffer, 16), big.substr(150000, 16));
    in->seekgImpl(-100, SeekOrigin::End);
    EXPECT_EQ(in->tellg(), 199900);
    in->seekgImpl(10, SeekOrigin::Begin);
    ASSERT_EQ(in->read(buffer, 16), 16);
    EXPECT_EQ(std::string(buffer, 16), big.substr(10, 16));
    EXPECT_THROW(in->seekgImpl(200001, SeekOrigin::Begin), Exception);
}

TEST(PackFile, KeystreamIsTheSameFromAnyStart) {
    std::string whole(100, '\0');
    applyPackKeystream(7, 0, reinterpret_cast<unsigned char*>(whole.data()), 100);
    std::string part(37, '\0');
    // Both buffers begin as zeros, so the two calls work on equal input. Starting at 51 must give
    // bytes 51 to 87 of the run that started at 0.
    applyPackKeystream(7, 51, reinterpret_cast<unsigned char*>(part.data()), 37);
    EXPECT_EQ(part, whole.substr(51, 37));
}
