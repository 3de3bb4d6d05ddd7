/*
 * Checks the digest functions against published vectors, then against each other: the file form
 * must give the same text as the in-memory form over equal bytes. Temporary files are deleted by
 * their owner at scope end. The last test slows a digest down with a named pipe and collects log
 * lines through a handler of its own, so it has to put back both the log handler and the SIGPIPE
 * disposition it replaces.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NorixLib/crypto/Hashes.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/io/FileHashes.h"
#include "NorixLib/testing/DevelopmentEnvironment.h"

using namespace Norix;

namespace {

// The development environment, so that slow digests write their profiling line.
const bool g_development = Norix::Testing::useDevelopmentEnvironment();

std::string str(const String& text) { return text.toStdString(); }

ArrayView<const std::byte> bytes(const std::string& text) {
    return ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), int64_t(text.size()));
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::string& content) {
        char name[] = "/tmp/norix_hash_XXXXXX";
        // mkstemp creates the file and fills in the X characters in place, so name must be a
        // writable array. Only the path is used afterwards, so the descriptor is closed at once.
        const int fd = ::mkstemp(name);
        ::close(fd);
        path = name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the constructor returns.
        std::ofstream(path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

} // namespace

TEST(Hashes, PublishedVectors) {
    // FIPS 180-4 and RFC 1321 test suites.
    EXPECT_EQ(str(getIrrinHash256AsString("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(str(getIrrinHash256AsString("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(getIrrinHash256AsBinary("abc").size(), 32);
    EXPECT_EQ(uint8_t(getIrrinHash256AsBinary("abc")[0]), 0xba);
    EXPECT_EQ(str(getMd5AsString("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(str(getMd5AsString("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(str(getMd5AsString("message digest")), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(Hashes, HmacMd5) {
    // RFC 2104 / RFC 2202 vectors.
    EXPECT_EQ(str(getHmacMd5AsString("Jefe", "what do ya want for nothing?")), "750c783e6ab0b503eaa86e310a5db738");
    const std::string key16(16, '\x0b');
    EXPECT_EQ(str(getHmacMd5AsString(bytes(key16), bytes("Hi There"))), "9294727a3638bb1c13f48ef8158bfc9d");
    // A key longer than the block is replaced by its digest.
    const std::string longKey(80, '\xaa');
    unsigned char digest[16];
    const std::string hex = str(getMd5AsString(bytes(longKey)));
    for (int i = 0; i < 16; ++i) {
        // Byte i comes from hex digits 2i and 2i + 1, so the text 6b becomes 0x6b. The 16 raw
        // bytes, not their text, form the equivalent key.
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(size_t(2 * i), 2), nullptr, 16));
    }
    const std::string shortKey(reinterpret_cast<const char*>(digest), 16);
    EXPECT_EQ(str(getHmacMd5AsString(bytes(longKey), bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
    EXPECT_EQ(getHmacMd5AsString(bytes(longKey), bytes("m")), getHmacMd5AsString(bytes(shortKey), bytes("m")));
}

TEST(Hashes, Files) {
    TempFile empty("");
    EXPECT_EQ(str(getMd5AsString(Io::Path(String::fromUtf8(empty.path.c_str(), '?')))),
              "d41d8cd98f00b204e9800998ecf8427e");
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        // The factor 7 is odd, so the bytes (3, 10, 17 and so on) run through all 256 values
        // before they repeat.
        big[i] = char(i * 7 + 3);
    }
    TempFile large(big);
    EXPECT_EQ(getMd5AsString(Io::Path(String::fromUtf8(large.path.c_str(), '?'))), getMd5AsString(bytes(big)));
    // A path that does not exist and a directory both give the empty String, which differs from
    // the digest text of an empty file.
    EXPECT_TRUE(getMd5AsString(Io::Path(String(u"/nonexistent/norix/file"))).isEmpty());
    EXPECT_TRUE(getMd5AsString(Io::Path(String(u"/tmp"))).isEmpty());
}

TEST(Hashes, FileDigestTakingASecondOrMoreWritesItsProfilingLine) {
    ASSERT_TRUE(g_development && isDevelopmentEnviro());
    // A named pipe whose writer comes late: reading it takes over a second.
    char folder[] = "/tmp/norix_md5_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/slow";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> lines;
    // The handler refers to the local lines, so it must be reset before this function returns.
    DebugLogger::setHandler([&](const DebugLogger::Message& message) {
        if (message.category.view() == StringView(u"functionProfiling")) {
            lines.push_back(message.text.toStdString());
        }
    });
    // The reader may close the pipe before the late writer writes: the write
    // then fails with EPIPE, which must not end the test process.
    struct sigaction ignorePipe{}, previousPipe{};
    ignorePipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignorePipe, &previousPipe);
    std::thread writer([&] {
        // Opening a pipe for reading normally blocks until a writer opens it, so this sleep counts
        // towards the digest's time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        std::ofstream(fifo) << "abc";
    });
    getMd5AsString(Io::Path(String::fromUtf8(fifo.c_str(), '?')));
    // Joined before SIGPIPE is restored, so that the late write happens while the signal is still
    // ignored.
    writer.join();
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    TempFile quick("abc");
    getMd5AsString(Io::Path(String::fromUtf8(quick.path.c_str(), '?'))); // below the threshold: no line
    DebugLogger::resetHandler();
    std::remove(fifo.c_str());
    ::rmdir(folder);
    ASSERT_EQ(lines.size(), 1u);
    // The digits may be grouped by commas, as in 1,100 ms.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("getMd5AsString took [0-9][0-9,]* ms\\."))) << lines[0];
}
