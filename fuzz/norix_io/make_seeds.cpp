// Writes seed inputs of the files-layer fuzzers into the folder given:
// zip archives (plain, with directories), pack files and texts.

#include <cstdio>
#include <fstream>
#include <string>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/testing/PackWriter.h"

namespace {
// The temporary stream is flushed and closed at the end of the statement; binary mode keeps the
// line ends as given.
void save(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norix_io_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Mixes CRLF and LF line ends and holds an integer and a fraction, so line and number reading
    // both find something.
    const std::string text = "one\r\ntwo\nthree 42 2.5\n";
    {
        Norix::ZipArchiveBuilder builder(Norix::Io::Path(Norix::String::fromUtf8((folder + "/zip_seed.zip").c_str(), '?')));
        builder.addDirectory(Norix::Io::Path(Norix::String(u"a")));
        builder.addFile(Norix::Io::Path(Norix::String(u"a/x.txt")),
                        Norix::ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(text.data()), int64_t(text.size())));
        builder.finalize();
    }
    save(folder + "/pack_seed.pack", NorixTest::makePack({{"a/b.png", "0123456789"}, {"a/c.txt", text, true}}));
    // The text target takes the encoding from the first byte modulo 4 and line end translation
    // from bit 0x10: 0x10 gives encoding 0 with translation.
    save(folder + "/text_utf8.txt", std::string("\x10") + text);
    // 0x03 gives encoding 3 without translation. The length 13 is explicit because the zero bytes
    // would otherwise end the string after "o".
    save(folder + "/text_utf16.txt", std::string("\x03\xFF\xFEo\0n\0e\0\r\0\n\0", 13));
    (void)load;
    return 0;
}
