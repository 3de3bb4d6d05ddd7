/*
 * Exercises the file streams on real files in a temporary folder: positions and the end flag, the
 * exact error texts, and the open modes of the output stream. File contents are read back after
 * the stream's block has ended, because only then are the written bytes sure to be in the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using NorixTest::TempFolder;

namespace {
Path pathOf(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

// The fixed text for "nothing thrown" lets one comparison check both that an error came and what
// it said.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}
} // namespace

TEST(FileInput, ReadsSeeksAndReportsTheEndAfterRunningIntoIt) {
    TempFolder dir;
    FileInputStream in(pathOf(dir.write("ten", "0123456789")));
    char buffer[16];
    EXPECT_EQ(in.read(buffer, 10), 10);
    EXPECT_FALSE(in.eof());
    // The end shows only after a read finds nothing: taking all 10 bytes leaves eof false, and
    // asking for one more sets it.
    EXPECT_EQ(in.read(buffer, 1), 0);
    EXPECT_TRUE(in.eof());
    in.seekgImpl(0, SeekOrigin::End);
    EXPECT_EQ(in.tellg(), 10);
    EXPECT_THROW(in.seekgImpl(1, SeekOrigin::End), Exception);
    EXPECT_THROW(in.seekgImpl(-1, SeekOrigin::Begin), Exception);
    in.seekgImpl(4, SeekOrigin::Begin);
    in.read(buffer, 3);
    in.putBack(buffer, 3);
    EXPECT_EQ(in.tellg(), 4);
}

TEST(FileInput, ErrorsNameTheFiles) {
    TempFolder dir;
    std::string missing = dir / "missing.bin";
    EXPECT_EQ(messageOf([&] { FileInputStream in(pathOf(missing)); }),
              "Cannot open/read/write file \"" + missing + "\"");
    // On Linux a folder can be opened for reading and fails only at the read, so the stream has to
    // refuse it itself.
    EXPECT_NE(messageOf([&] { FileInputStream in(pathOf(dir.path())); }), "(no exception)") << "a folder is no file";

    std::string a = dir.write("a", "x"), b = dir.write("b", "y");
    FileInputStream in(pathOf(a));
    EXPECT_EQ(messageOf([&] { in.open(pathOf(b)); }),
              "Opening an instance of FileStream that has already been opened. Current file name: " + a +
                  " Requested file name: " + b);
    // The refused second open left the first file open, so this close succeeds and the next one
    // throws.
    in.close();
    EXPECT_EQ(messageOf([&] { in.close(); }), "FileStream has not been opened.");
    char c;
    EXPECT_EQ(messageOf([&] { in.read(&c, 1); }), "FileInputStream has not been opened.");
    in.open(pathOf(b));
    EXPECT_EQ(in.read(&c, 1), 1);
    EXPECT_EQ(c, 'y');
}

TEST(FileOutput, WriteEmptiesAppendKeeps) {
    TempFolder dir;
    std::string file = dir.write("ten", "0123456789");
    {
        FileOutputStream out(pathOf(file), FileOutputStream::Open::Append);
        // Append reports the end of the existing content as its position before anything is
        // written.
        EXPECT_EQ(out.tellp(), 10);
        out.write("ab", 2);
    }
    EXPECT_EQ(NorixTest::readAll(file), "0123456789ab");
    {
        FileOutputStream out(pathOf(file));
        EXPECT_EQ(out.tellp(), 0);
        out.write("xyz", 3);
        // Seeking past the 3 bytes written leaves a gap, which the system fills with zeros at
        // offsets 3 and 4. The expected string needs its explicit length of 6 to include them.
        out.seekpImpl(5, SeekOrigin::Begin);
        out.write("!", 1);
    }
    EXPECT_EQ(NorixTest::readAll(file), std::string("xyz\0\0!", 6));
    FileOutputStream fresh(pathOf(dir / "new"), FileOutputStream::Open::Append);
    EXPECT_TRUE(fresh.isOpen());

    FileOutputStream moved(std::move(fresh));
    EXPECT_FALSE(fresh.isOpen());
    EXPECT_TRUE(moved.isOpen());
}
