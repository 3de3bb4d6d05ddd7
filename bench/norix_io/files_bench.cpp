// copyFile against `cp`, zip entry reads through ZipVfs against `unzip -p`,
// and reading 100 MB of text through TextInputStream (whole and by lines)
// against std::ifstream. Each pair runs in one process; compare the rows.

#include <fstream>
#include <string>

#include "BenchFiles.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/io/ZipVfs.h"

namespace {

using Norix::Io::Path;

// Compares the library's file copying, zip reading and text reading with a command-line tool or
// the standard streams. Inputs are made in a scratch folder before the timed loops and shared by
// the rows of a group, so both sides read the same bytes. The in-process rows loop directly, while
// the outside commands go through timeCommand. Names are built as std::string for the shell and
// std::ifstream, and pathOf converts them for the library.
Path pathOf(const std::string& text) { return Path(Norix::String::fromUtf8(text.c_str(), '?')); }

constexpr size_t kCopySize = 64 << 20;
constexpr size_t kEntrySize = 16 << 20;
// Binary megabytes: 100 << 20 is 104857600 bytes.
constexpr size_t kTextSize = 100 << 20;

void CopyFileOurs(benchmark::State& state) {
    // fileWith returns a reference to one static string that its next call overwrites, so the name
    // is copied here.
    const std::string from = NorixBench::fileWith("copy.in", kCopySize), to = NorixBench::scratch("copy.out");
    for (auto _ : state) {
        // From the second iteration on the target already exists, which is why overwriting is
        // requested.
        if (!Norix::Io::copyFile(pathOf(from), pathOf(to), Norix::Io::CopyFile::Overwrite)) return state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kCopySize));
}

void CopyFileCp(benchmark::State& state) {
    const std::string from = NorixBench::fileWith("copy.in", kCopySize), to = NorixBench::scratch("copy.cp");
    NorixBench::timeCommand(state, "cp '" + from + "' '" + to + "'", int64_t(kCopySize));
}

const std::string& archive() {
    // The lambda runs on the first call only, so both zip benchmarks read one archive.
    static const std::string path = [] {
        const std::string zip = NorixBench::scratch("entries.zip");
        const std::string& entry = NorixBench::fileWith("entry.bin", kEntrySize);
        Norix::ZipArchiveBuilder builder(pathOf(zip));
        // The name inside the archive must match the one that both zip benchmarks ask for.
        builder.addFile(Path(Norix::String(u"entry.bin")), pathOf(entry));
        // Finishes the archive before its path is handed to a reader.
        builder.finalize();
        return zip;
    }();
    return path;
}

void ZipEntryOurs(benchmark::State& state) {
    // Opened once outside the loop, so the timed part is opening and reading the entry; the unzip
    // row starts a process and opens the archive each time.
    Norix::ZipVfs vfs(pathOf(archive()));
    std::string buffer(1 << 20, '\0');
    for (auto _ : state) {
        auto in = vfs.openForReading(Path(Norix::String(u"entry.bin")));
        // Reads until nothing more comes; 16 MB through a 1 MB buffer takes at least 16 reads.
        while (in->read(buffer.data(), int64_t(buffer.size())) > 0) {
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kEntrySize));
}

void ZipEntryUnzip(benchmark::State& state) {
    if (!NorixBench::haveTool("unzip")) return state.SkipWithError("unzip is not installed");
    NorixBench::timeCommand(state, "unzip -p '" + archive() + "' entry.bin > /dev/null", int64_t(kEntrySize));
}

void TextReadAllOurs(benchmark::State& state) {
    const std::string& file = NorixBench::fileWith("text.txt", kTextSize);
    for (auto _ : state) {
        // A new stream per iteration starts again at the top of the file, so opening it is timed
        // too.
        Norix::Io::TextInputStream in(pathOf(file), Norix::Io::TextEncoding::Utf8);
        benchmark::DoNotOptimize(in.readAll().length());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextSize));
}

void TextReadLinesOurs(benchmark::State& state) {
    const std::string& file = NorixBench::fileWith("text.txt", kTextSize);
    for (auto _ : state) {
        Norix::Io::TextInputStream in(pathOf(file), Norix::Io::TextEncoding::Utf8);
        // Counting the lines gives the loop a result to keep. In the sample text only the word
        // "face" ends a line, so line lengths vary.
        int64_t lines = 0;
        while (in.readLine()) ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextSize));
}

void TextReadLinesIfstream(benchmark::State& state) {
    const std::string& file = NorixBench::fileWith("text.txt", kTextSize);
    for (auto _ : state) {
        // This side hands over the bytes as they are, whereas the library's stream is told to read
        // them as UTF-8.
        std::ifstream in(file);
        std::string line;
        int64_t lines = 0;
        while (std::getline(in, line)) ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextSize));
}

void TextReadAllIfstream(benchmark::State& state) {
    const std::string& file = NorixBench::fileWith("text.txt", kTextSize);
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. The empty
        // braces are the end iterator.
        std::string all((std::istreambuf_iterator<char>(in)), {});
        benchmark::DoNotOptimize(all.size());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kTextSize));
}

} // namespace

BENCHMARK(CopyFileOurs)->Unit(benchmark::kMillisecond);
// Commands run in a child process, so these rows report the wall time that timeCommand sets.
BENCHMARK(CopyFileCp)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ZipEntryOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ZipEntryUnzip)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(TextReadAllOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(TextReadAllIfstream)->Unit(benchmark::kMillisecond);
BENCHMARK(TextReadLinesOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(TextReadLinesIfstream)->Unit(benchmark::kMillisecond);
