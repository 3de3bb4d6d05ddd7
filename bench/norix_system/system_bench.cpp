// The MD5 of a 1 GB file against md5sum (both in one run; the
// ratio is reported), CSV rows per second, and run("/bin/true") against a
// plain posix_spawn loop. The file goes to /tmp and is removed afterwards.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "NorixLib/crypto/Hashes.h"
#include "NorixLib/io/FileHashes.h"
#include "NorixLib/io/CsvReader.h"
#include "NorixLib/platform/Process.h"

// Times library operations next to an outside yardstick. The hash and process benchmarks run both
// sides in turn within each iteration, add up their seconds through secondsOf() and report the
// ratio, where a value below 1 means the library took less time. The CSV benchmark has no
// counterpart and reports a rate only. bigFile() writes the shared input on first use, and the
// static object at the end deletes it when the program exits. posix_spawn needs the environment
// declared here.
extern char** environ;

namespace {

// The static local runs the lambda once, so later calls return the path without writing again. The
// file is 1000 blocks of 1 MiB, 1048576000 bytes.
const std::string& bigFile() {
    static const std::string path = [] {
        // RemoveFile repeats this path as a literal; change both together or the file stays
        // behind.
        const std::string name = "/tmp/norix_system_bench_1g.bin";
        std::ofstream out(name, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = char(i * 131 + 7);
        }
        for (int i = 0; i < 1000; ++i) {
            // Changes the first byte so that neighbouring blocks differ; the value repeats after
            // 256 blocks.
            block[0] = char(i);
            out.write(block.data(), std::streamsize(block.size()));
        }
        // Returning destroys the stream, which flushes and closes the file before a caller sees
        // the path.
        return name;
    }();
    return path;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// std::system goes through a shell, so the measured time includes starting the shell and the tool.
// A failure is only printed; the caller still adds the elapsed time.
void runTool(const char* tool, const std::string& file) {
    const std::string command = std::string(tool) + " '" + file + "' > /dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "%s failed\n", tool);
    }
}

void BM_FileHashVersusTool(benchmark::State& state, const char* tool) {
    // Called before the loop so that writing the file is not timed.
    const std::string& file = bigFile();
    const Norix::Io::Path path(Norix::String::fromUtf8(file.c_str(), '?'));
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        ours += secondsOf([&] { benchmark::DoNotOptimize(Norix::getMd5AsString(path)); });
        theirs += secondsOf([&] { runTool(tool, file); });
    }
    // 1000 is the file's block count, so a MB here is 2^20 bytes. Two iterations taking 4 seconds
    // together report 500.
    state.counters["MB/s"] = 1000.0 * double(state.iterations()) / ours;
    state.counters["tool_MB/s"] = 1000.0 * double(state.iterations()) / theirs;
    state.counters["time_ratio_vs_tool"] = ours / theirs;
}
BENCHMARK_CAPTURE(BM_FileHashVersusTool, md5, "md5sum")->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_CsvRows(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        // Four cells per row. The third holds a comma and doubled quotes inside quotes, so the
        // reader has to handle quoting and cannot merely split at commas.
        text += "plain," + std::to_string(i) + ",\"quoted, with \"\"quotes\"\"\",last cell\r\n";
    }
    int64_t rows = 0;
    for (auto _ : state) {
        // Reading uses up the rows, so each iteration needs a new reader over the same bytes,
        // while the row count runs on across iterations.
        Norix::Io::CsvReader reader = Norix::Io::CsvReader::fromBytes(text.data(), int64_t(text.size()));
        while (reader.readRow()) {
            ++rows;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CsvRows)->Unit(benchmark::kMillisecond);

void BM_RunTrueVersusSpawn(benchmark::State& state) {
    double ours = 0, plain = 0;
    const Norix::String program(u"/bin/true");
    for (auto _ : state) {
        ours += secondsOf([&] {
            // A batch of 1000 starts per iteration, matched by the loop below and by the factor
            // 1000.0 in the two rates.
            for (int i = 0; i < 1000; ++i) {
                Norix::ChildProcess::run(program, {}, Norix::NONE, {}, Norix::NONE);
            }
        });
        plain += secondsOf([&] {
            for (int i = 0; i < 1000; ++i) {
                // posix_spawn requires the argument array to end with a null pointer.
                char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
                pid_t pid = 0;
                if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) == 0) {
                    int status = 0;
                    // Waiting puts the child's whole life into the measured time and reaps it, so
                    // finished children do not pile up as zombies.
                    waitpid(pid, &status, 0);
                }
            }
        });
    }
    state.counters["runs/s"] = 1000.0 * double(state.iterations()) / ours;
    state.counters["spawns/s"] = 1000.0 * double(state.iterations()) / plain;
    state.counters["time_ratio_vs_spawn"] = ours / plain;
}
BENCHMARK(BM_RunTrueVersusSpawn)->Iterations(2)->Unit(benchmark::kMillisecond);

// Destroyed at normal program exit, after the benchmarks have run. If the hash benchmark was not
// selected there is no file, and the failed removal is ignored.
struct RemoveFile {
    ~RemoveFile() { std::remove("/tmp/norix_system_bench_1g.bin"); }
} removeAtExit;

} // namespace

