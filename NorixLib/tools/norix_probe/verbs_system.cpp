// Verbs of the system services: hashes, CSV, processes, UUIDs, system information.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/crypto/Hashes.h"
#include "NorixLib/io/CsvReader.h"
#include "NorixLib/io/CsvWriter.h"
#include "NorixLib/io/FileHashes.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/platform/Process.h"
#include "NorixLib/platform/SystemInformation.h"
#include "NorixLib/platform/Uuid.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::String;

// Prints the message as it stands, with no verb name in front, and returns 1 as the verb's exit
// code. A caller that wants a prefix, such as csvDumpVerb, adds it to the message.
int fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// The view points into text and owns nothing, so it must not outlive it; program arguments last
// long enough. The terminator is not counted: "abc" gives 3 bytes.
Norix::ArrayView<const std::byte> bytesOf(const char* text) {
    return Norix::ArrayView<const std::byte>(reinterpret_cast<const std::byte*>(text), int64_t(std::strlen(text)));
}

// The match is exact and case-sensitive, so "MD5" is refused. The hash verbs check the name here
// first and can then treat whatever is not "md5" as "sha256".
bool isAlgorithm(const char* name, std::initializer_list<const char*> allowed) {
    for (const char* known : allowed) {
        if (std::strcmp(name, known) == 0) {
            return true;
        }
    }
    return false;
}

// Hashes the argument's bytes as they came from the command line, without a detour through String
// that could change them.
int hashVerb(std::span<char* const> args) {
    if (args.size() != 2 || !isAlgorithm(args[0], {"md5", "sha256"})) {
        return usageError("hash md5|sha256 TEXT");
    }
    const Norix::ArrayView<const std::byte> bytes = bytesOf(args[1]);
    printText(std::strcmp(args[0], "md5") == 0 ? Norix::getMd5AsString(bytes)
                                                : Norix::getIrrinHash256AsString(bytes.data(), int(bytes.size())));
    std::fputc('\n', stdout);
    return 0;
}

int hashFileVerb(std::span<char* const> args) {
    if (args.size() != 2 || !isAlgorithm(args[0], {"md5", "sha256"})) {
        return usageError("hash-file md5|sha256 FILE");
    }
    const Norix::Io::Path file(fromUtf8(args[1]));
    // Stays empty unless a hash is obtained, and the check below takes an empty digest as the sign
    // of failure for both algorithms. The sha256 branch reads the file itself and skips the
    // assignment if that fails.
    String digest;
    if (std::strcmp(args[0], "md5") == 0) {
        digest = Norix::getMd5AsString(file);
    } else if (const auto bytes = Norix::Io::readBinaryFile(file)) {
        digest = Norix::getIrrinHash256AsString(bytes->data(), int(bytes->size()));
    }
    if (digest.isEmpty()) {
        return fail(std::string("cannot read ") + args[1]);
    }
    printText(digest);
    std::fputc('\n', stdout);
    return 0;
}

int hmacVerb(std::span<char* const> args) {
    if (args.size() != 2) {
        return usageError("hmac-md5 KEY TEXT");
    }
    // The key comes first, the text second; swapping them would still print a digest, but a
    // different one.
    printText(Norix::getHmacMd5AsString(args[0], args[1]));
    std::fputc('\n', stdout);
    return 0;
}

// Prints each row as one line holding a JSON array of strings. The quoting keeps fields apart even
// when they contain commas or line breaks, which raw output would not.
int csvDumpVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("csv-dump FILE");
    }
    // Through the reader's own file path: it refuses a FIFO, socket or
    // device before opening it, where reading the file here would block.
    try {
        Norix::Io::CsvReader reader{Norix::Io::Path(fromUtf8(args[0]))};
        while (Norix::Optional<Norix::Stack<String>> row = reader.readRow()) {
            // Made an array from the start, so a row without fields prints as [] and not as null.
            Json::Value fields(Json::arrayValue);
            for (int32_t i = 0; i < row->size(); ++i) {
                fields.append((*row)[i].toStdString());
            }
            printJsonLine(fields);
        }
    } catch (const std::exception& e) {
        // Rows are printed as they are read, so those before the failing one are already on
        // stdout.
        return fail("norix_probe csv-dump: " + Norix::exceptionToString(e).toStdString());
    }
    return 0;
}

// Takes each argument as one field and has no usage error: no arguments means a row without
// fields. It adds no newline of its own, unlike the hash verbs, so the output ends as formatRow
// made it.
int csvWriteVerb(std::span<char* const> args) {
    std::vector<String> fields;
    for (char* arg : args) {
        fields.push_back(fromUtf8(arg));
    }
    printText(Norix::Io::CsvWriter::formatRow(fields));
    return 0;
}

// Runs a program and reports its exit code, the error text and the captured standard output. The
// output comes last because it can run over many lines.
int runVerb(std::span<char* const> args) {
    if (args.empty()) {
        return usageError("run PROGRAM ARG...");
    }
    std::vector<String> arguments;
    // Starts at 1 because args[0] is the program itself and is passed separately.
    for (size_t i = 1; i < args.size(); ++i) {
        arguments.push_back(fromUtf8(args[i]));
    }
    const Norix::ChildProcessResult result = Norix::ChildProcess::run(
        fromUtf8(args[0]), arguments, Norix::NONE, Norix::ExecutionFlag::CaptureStdOut, Norix::NONE);
    if (result.exitCode.hasValue()) {
        std::printf("exit code: %d\n", *result.exitCode);
    } else {
        std::printf("exit code: none\n");
    }
    std::printf("error: %s\n", result.error.toStdString().c_str());
    std::printf("output:\n");
    if (result.stdOut.hasValue()) {
        printText(*result.stdOut);
    }
    // The verb fails only when there is no exit code to report. A program that ends with 3 gives
    // "exit code: 3", and the verb itself still returns 0.
    if (!result.exitCode.hasValue()) {
        return fail(result.error.toStdString());
    }
    return 0;
}

int uuidVerb(std::span<char* const> args) {
    if (!args.empty()) {
        return usageError("uuid");
    }
    const String uuid = Norix::generateUuidAsString();
    // An empty text is how the generator's failure shows here, so it must be caught before
    // printing.
    if (uuid.isEmpty()) {
        return fail("no random bytes from the system");
    }
    printText(uuid);
    std::fputc('\n', stdout);
    return 0;
}

// Prints one "label: value" line per item. The parent process may not be found, and its line then
// says "none" so that the number of lines stays the same.
int sysinfoVerb(std::span<char* const> args) {
    if (!args.empty()) {
        return usageError("sysinfo");
    }
    const Norix::SystemInformation info = Norix::getSystemInformation();
    std::printf("operating system: %s\n", info.operatingSystem.toStdString().c_str());
    std::printf("kernel: %s\n", info.kernelRelease.toStdString().c_str());
    std::printf("host: %s\n", info.hostName.toStdString().c_str());
    std::printf("processor: %s\n", info.processorName.toStdString().c_str());
    std::printf("logical processors: %d\n", info.logicalProcessors);
    // The cast makes the argument match %llu whatever 64-bit type the field has on a platform.
    std::printf("memory: %llu\n", static_cast<unsigned long long>(info.totalMemoryBytes));
    std::printf("available memory: %llu\n", static_cast<unsigned long long>(info.availableMemoryBytes));
    std::printf("process id: %u\n", Norix::getThisProcessPid());
    const Norix::Optional<uint32_t> parent = Norix::findParentProcessId();
    if (parent) {
        std::printf("parent process id: %u\n", *parent);
    } else {
        std::printf("parent process id: none\n");
    }
    return 0;
}

} // namespace

// A const array at namespace scope is local to its file by default; extern gives it external
// linkage. The row of nulls ends the table.
extern const Verb kSystemVerbs[] = {
    {"hash", "md5|sha256 TEXT", hashVerb},
    {"hash-file", "md5|sha256 FILE", hashFileVerb},
    {"hmac-md5", "KEY TEXT", hmacVerb},
    {"csv-dump", "FILE", csvDumpVerb},
    {"csv-write", "FIELD...", csvWriteVerb},
    {"run", "PROGRAM ARG...", runVerb},
    {"uuid", "", uuidVerb},
    {"sysinfo", "", sysinfoVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
