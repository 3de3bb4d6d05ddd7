// Verbs of the files layer: deflate, inflate, zip-ls, zip-cat, zip-make, path, watch.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/DirectoryChangeWatcher.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/ZipVfs.h"
#include "NorixLib/io/Path.h"
#include "ProbeOptions.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::AutoPtr;
using Norix::String;
using Norix::Io::Path;

Path pathOf(const char* text) { return Path(String::fromUtf8(text, '?')); }

// Gives status 1 for a failed operation, as opposed to the 2 the verbs return for bad options, and
// lets a handler report and return in one statement.
int failure(const char* verb, const std::exception& e) {
    std::fprintf(stderr, "norix_probe %s: %s\n", verb, e.what());
    return 1;
}

class StdinStream : public Norix::Io::BinaryInputStream {
public:
    int64_t readImpl(void* dst, int64_t n) override { return int64_t(std::fread(dst, 1, size_t(n), stdin)); }
    // feof turns true only after a read has run into the end: with 10 bytes of input, a read of
    // exactly 10 leaves it false, and the next read returns 0 and sets it.
    bool eofImpl() const override { return std::feof(stdin) != 0 || std::ferror(stdin) != 0; }
};

class StdoutStream : public Norix::Io::BinaryOutputStream {
public:
    void flush() override {
        // stdio buffers the output, so a write error, a full disk for instance, may show only
        // here. The verbs that write to a StdoutStream directly therefore flush before they return
        // 0.
        if (std::fflush(stdout) != 0) throw Norix::Exception(u"Cannot write to standard output");
    }
    void writeImpl(const void* data, int64_t n) override {
        // fwrite returns fewer items than asked only on an error, so a short count is not retried.
        if (std::fwrite(data, 1, size_t(n), stdout) != size_t(n)) throw Norix::Exception(u"Cannot write to standard output");
    }
};

int deflateVerb(std::span<char* const> args) {
    if (!args.empty()) return usageError("deflate < IN > OUT");
    try {
        StdinStream in;
        Norix::Io::DeflateOutputStream out(AutoPtr<Norix::Io::BinaryOutputStream>(new StdoutStream));
        Norix::Io::forwardStreamTo(in, out);
        // Closed explicitly inside the try block, so an error while the last data is written
        // becomes a message and status 1 instead of arising in a destructor.
        out.close();
        return 0;
    } catch (const std::exception& e) {
        return failure("deflate", e);
    }
}

int inflateVerb(std::span<char* const> args) {
    if (!args.empty()) return usageError("inflate < IN > OUT");
    try {
        Norix::Io::DeflateInputStream in(AutoPtr<Norix::Io::BinaryInputStream>(new StdinStream));
        StdoutStream out;
        Norix::Io::forwardStreamTo(in, out);
        // Must come before the return: until the flush succeeds, output that fits in the buffer
        // has not been proved written.
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        return failure("inflate", e);
    }
}

/// The value of --password, or an empty text.
String passwordOf(const VerbOptions& options) {
    const char* password = options.value("password");
    return password ? String::fromUtf8(password, '?') : String();
}

int zipLsVerb(std::span<char* const> raw) {
    const char* usage = "zip-ls ARCHIVE FOLDER [--recursive] [--ext EXT]... [--password PW]";
    // The flag in each pair says whether the option takes a value: --recursive stands alone, while
    // --ext and --password consume the next argument.
    VerbOptions options(raw, {{"recursive", false}, {"ext", true}, {"password", true}});
    if (!options.ok()) return 2;
    const String password = passwordOf(options);
    Norix::Flags<Norix::Io::GetFiles> flags;
    if (options.has("recursive")) flags.set(Norix::Io::GetFiles::Recursive);
    // Owns the texts that the view passed to getFiles points at, so it must not change or go away
    // before that call is done. It stays empty without --ext.
    std::vector<String> extensions;
    for (const char* extension : options.values("ext")) extensions.push_back(String::fromUtf8(extension, '?'));
    const std::vector<const char*>& positional = options.arguments();
    if (positional.size() != 2) return usageError(usage);
    try {
        Norix::ZipVfs vfs(pathOf(positional[0]));
        // An empty password counts as none, so giving --password with an empty text is the same as
        // leaving it out.
        if (!password.isEmpty()) vfs.setPassword(password);
        const Norix::ArrayView<const String> wanted(extensions.data(), int64_t(extensions.size()));
        for (const Path& path : vfs.getFiles(pathOf(positional[1]), flags, wanted)) printLine(path.genericStr());
        return 0;
    } catch (const std::exception& e) {
        return failure("zip-ls", e);
    }
}

int zipCatVerb(std::span<char* const> raw) {
    VerbOptions options(raw, {{"password", true}});
    if (!options.ok()) return 2;
    const String password = passwordOf(options);
    const std::vector<const char*>& args = options.arguments();
    if (args.size() != 2) return usageError("zip-cat ARCHIVE ENTRY [--password PW]");
    try {
        Norix::ZipVfs vfs(pathOf(args[0]));
        if (!password.isEmpty()) vfs.setPassword(password);
        // The entry's stream is declared after the archive object, so it is destroyed first.
        auto in = vfs.openForReading(pathOf(args[1]));
        StdoutStream out;
        Norix::Io::forwardStreamTo(*in, out);
        out.flush();
        return 0;
    } catch (const std::exception& e) {
        return failure("zip-cat", e);
    }
}

int zipMakeVerb(std::span<char* const> args) {
    if (args.size() < 2) return usageError("zip-make ARCHIVE FILE...");
    try {
        Norix::ZipArchiveBuilder builder(pathOf(args[0]));
        for (size_t i = 1; i < args.size(); ++i) {
            // Entries are named as given, relative; names leading outside are refused.
            builder.addFile(pathOf(args[i]), pathOf(args[i]));
        }
        // Kept inside the try block, so the verb returns 0 only if completing the archive
        // succeeded too.
        builder.finalize();
        return 0;
    } catch (const std::exception& e) {
        return failure("zip-make", e);
    }
}

int pathVerb(std::span<char* const> args) {
    const char* usage = "path parent|ext|resolve|isabs PATH | path rel PATH BASE";
    // Both args[0] and args[1] are read right below, so fewer than two arguments must be turned
    // away first.
    if (args.size() < 2) return usageError(usage);
    const std::string op = args[0];
    const Path path = pathOf(args[1]);
    // "rel" is handled ahead of the others because it alone takes a third argument, the base; the
    // count check after it would refuse that.
    if (op == "rel") {
        if (args.size() != 3) return usageError(usage);
        printLine(path.getRelativeTo(pathOf(args[2])).genericStr());
        return 0;
    }
    if (args.size() != 2) return usageError(usage);
    if (op == "parent") {
        printLine(path.parentDirectory().genericStr());
    } else if (op == "ext") {
        printLine(String(path.extension()));
    } else if (op == "resolve") {
        printLine(path.resolveRelativeComponents().genericStr());
    } else if (op == "isabs") {
        std::puts(path.isAbsolute() ? "true" : "false");
    } else {
        return usageError(usage);
    }
    return 0;
}

int watchVerb(std::span<char* const> args) {
    if (args.size() != 2) return usageError("watch FOLDER SECONDS");
    // The upper limit is one day: 24 * 60 * 60 = 86400. With 0 the watcher is created and the loop
    // ends on its first pass.
    const std::optional<double> given = decimalNumber("SECONDS", args[1], 0, 86400);
    if (!given) return 2;
    const double seconds = *given;
    try {
        Norix::Io::DirectoryChangeWatcher watcher(pathOf(args[0]));
        // The end is fixed once on the steady clock, so neither the number of changes nor a change
        // of the system time moves it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Line buffering makes each change visible to a reader at once even when the output is a
        // pipe, which would otherwise be fully buffered. It has to be set before anything is
        // written to the stream.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        for (;;) {
            // The cast cuts off fractions, so with 0.9 ms left the count is 0 and the loop ends
            // instead of waiting for 0 ms again and again.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // When nothing came, the loop goes round, and the remaining time is worked out anew.
            if (!Norix::Io::waitForChange(watcher, left.count())) continue;
            const bool open = watcher.processChanges([&](Norix::Io::FileChange change, const String& name) {
                // Every kind other than Added and Removed is printed as "Modified".
                const char* kind = change == Norix::Io::FileChange::Added     ? "Added"
                                   : change == Norix::Io::FileChange::Removed ? "Removed"
                                                                              : "Modified";
                std::printf("%s %s\n", kind, (watcher.directory() / Path(name)).genericStr().toStdString().c_str());
            });
            // Tested after the callback has run, so changes delivered by the same call are still
            // printed before the verb gives up.
            if (!open) {
                std::fprintf(stderr, "norix_probe watch: the folder is gone\n");
                return 1;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        return failure("watch", e);
    }
}

} // namespace

const Verb kIoVerbs[] = {
    {"deflate", "< IN > OUT", deflateVerb},
    {"inflate", "< IN > OUT", inflateVerb},
    {"zip-ls", "ARCHIVE FOLDER [--recursive] [--ext EXT] [--password PW]", zipLsVerb},
    {"zip-cat", "ARCHIVE ENTRY [--password PW]", zipCatVerb},
    {"zip-make", "ARCHIVE FILE...", zipMakeVerb},
    {"path", "parent|ext|resolve|isabs PATH | rel PATH BASE", pathVerb},
    {"watch", "FOLDER SECONDS (0-86400)", watchVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
