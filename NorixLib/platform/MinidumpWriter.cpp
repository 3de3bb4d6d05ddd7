// The minidump: header "MDMP", a stream directory and four streams (system
// information, exception, thread list with the crashing thread's context
// and stack memory, module list from /proc/self/maps), little-endian as the
// format defines. Built in the reserved buffer and written with write(2).
// The stack memory never reaches the process's argument and environment
// strings (see argumentArea).
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "NorixLib/platform/CrashState.h"

namespace Norix::Detail {
namespace {

constexpr uint32_t kSignature = 0x504D444Du; // "MDMP"
constexpr uint32_t kVersion = 0xA793u;
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint32_t kContextSize = 1232; // x86-64 processor context
constexpr uint32_t kContextFlags = 0x0010000Fu; // control, integer, segments, floating point
constexpr uint64_t kMaxStackBytes = 128 * 1024;

// Appends to a fixed buffer and hands out offsets from its start, which serve directly as the file
// positions the format calls RVAs. Space is reserved first and filled in later, in any order. Once
// a reservation does not fit, the overflow flag stays set and put() writes nothing more, so
// callers need to check full() only at the end.
class DumpBuffer {
public:
    DumpBuffer(char* data, size_t capacity) : m_data(data), m_capacity(capacity) {}
    uint32_t size() const { return uint32_t(m_size); }
    bool full() const { return m_overflow; }
    uint32_t reserve(size_t n) {
        uint32_t at = uint32_t(m_size);
        if (m_size + n > m_capacity) {
            m_overflow = true;
            return at;
        }
        // Zeroing here lets the writers below skip unused fields, padding and string terminators.
        std::memset(m_data + m_size, 0, n);
        m_size += n;
        return at;
    }
    // The outer modulo turns a distance of 4 into 0: size 5 adds 3 bytes, size 8 adds none.
    void align4() { reserve((4 - m_size % 4) % 4); }
    void put(uint32_t at, const void* bytes, size_t n) {
        if (!m_overflow && at + n <= m_size) {
            std::memcpy(m_data + at, bytes, n);
        }
    }
    // Bytes are split by shifts, so the output is little-endian whatever the host's order.
    void put16(uint32_t at, uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; put(at, b, 2); }
    void put32(uint32_t at, uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        put(at, b, 4);
    }
    void put64(uint32_t at, uint64_t v) { put32(at, uint32_t(v)); put32(at + 4, uint32_t(v >> 32)); }
    const char* data() const { return m_data; }

private:
    char* m_data;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_overflow = false;
};

/// A length-prefixed UTF-16 string; bytes above 127 are kept as code units.
uint32_t addString(DumpBuffer& out, const char* text, size_t length) {
    out.align4();
    // Four bytes of length, the text and a two-byte terminator. "ab" takes 10 bytes, and its
    // length field says 4, as it counts bytes without the terminator.
    uint32_t at = out.reserve(4 + 2 * length + 2);
    out.put32(at, uint32_t(2 * length));
    for (size_t i = 0; i < length; ++i) {
        // The cast to uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        out.put16(at + 4 + uint32_t(2 * i), uint8_t(text[i]));
    }
    return at;
}

struct MapLine {
    uint64_t start = 0, end = 0, offset = 0;
    // Points into the maps text and is not terminated; use it with pathLength and only while that
    // buffer is unchanged.
    const char* path = nullptr;
    size_t pathLength = 0;
    bool readable = false;
};

// Leaves `p` at the first character that is not a lower-case hex digit. "7f-" yields 127 with `p`
// on the dash; no digits yield 0.
uint64_t parseHex(const char*& p, const char* end) {
    uint64_t v = 0;
    while (p < end) {
        char c = *p;
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) {
            break;
        }
        v = v * 16 + uint64_t(d);
        ++p;
    }
    return v;
}

/// One line of /proc/self/maps: "start-end perms offset dev inode   path".
bool parseMapLine(const char* line, const char* end, MapLine& out) {
    const char* p = line;
    out.start = parseHex(p, end);
    if (p >= end || *p != '-') {
        return false;
    }
    ++p;
    out.end = parseHex(p, end);
    while (p < end && *p == ' ') ++p;
    out.readable = p < end && *p == 'r';
    while (p < end && *p != ' ') ++p;
    while (p < end && *p == ' ') ++p;
    out.offset = parseHex(p, end);
    // Skips device and inode. The path is then taken up to the line's end, so spaces in it
    // survive.
    for (int field = 0; field < 2 && p < end; ++field) {
        while (p < end && *p == ' ') ++p;
        while (p < end && *p != ' ') ++p;
    }
    while (p < end && *p == ' ') ++p;
    out.path = p;
    out.pathLength = size_t(end - p);
    return true;
}

size_t readMaps(CrashScratch& scratch) {
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t total = 0;
    // The kernel hands the text out in pieces, so one read is not enough. Text beyond the capacity
    // is dropped, and the last line may then be cut short.
    while (total < scratch.mapsCapacity) {
        ssize_t n = ::read(fd, scratch.maps + total, scratch.mapsCapacity - total);
        if (n <= 0) {
            break;
        }
        total += size_t(n);
    }
    ::close(fd);
    return total;
}

template <class Visitor>
void forEachMapLine(const char* maps, size_t size, Visitor&& visit) {
    const char* p = maps;
    const char* end = maps + size;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        MapLine line;
        if (parseMapLine(p, lineEnd, line)) {
            visit(line);
        }
        p = lineEnd + 1;
    }
}

void writeContext(DumpBuffer& out, uint32_t at, const CrashSnapshot& s) {
    const CrashRegisters& r = s.registers;
    out.put32(at + 0x30, kContextFlags);
    // Bytes 24 to 27 of the floating-point state appear twice in the context: here as one value,
    // and inside the whole block copied to 0x100.
    out.put32(at + 0x34, uint32_t(s.floatingState[24]) | uint32_t(s.floatingState[25]) << 8 |
                             uint32_t(s.floatingState[26]) << 16 | uint32_t(s.floatingState[27]) << 24);
    out.put16(at + 0x38, r.cs);
    out.put16(at + 0x40, r.gs);
    out.put16(at + 0x3E, r.fs);
    out.put16(at + 0x42, r.ss);
    out.put32(at + 0x44, uint32_t(r.eflags));
    // The order is that of the format, not of the snapshot. Seventeen values of 8 bytes from 0x78
    // put rip at 0xF8 and end exactly at 0x100.
    const uint64_t integer[] = {r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi,
                                r.r8,  r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip};
    for (size_t i = 0; i < sizeof integer / sizeof integer[0]; ++i) {
        out.put64(at + 0x78 + uint32_t(8 * i), integer[i]);
    }
    out.put(at + 0x100, s.floatingState, sizeof s.floatingState);
}

void writeSystemInfo(DumpBuffer& out, uint32_t at) {
    out.put16(at + 0, 9); // AMD64
    long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Clamped to the one-byte field: 256 would otherwise turn into 0, and a failed sysconf() of -1
    // into 255.
    uint8_t count = uint8_t(processors > 255 ? 255 : processors < 0 ? 0 : processors);
    out.put(at + 6, &count, 1);
    out.put(at + 7, "\x01", 1);
    struct utsname name{};
    if (::uname(&name) == 0) {
        const char* p = name.release;
        uint32_t parts[3] = {};
        // "1.2.3-x" gives 1, 2 and 3. Parsing ends at the first character that is neither digit
        // nor dot, and parts not present stay 0.
        for (int i = 0; i < 3 && *p; ++i) {
            while (*p >= '0' && *p <= '9') {
                parts[i] = parts[i] * 10 + uint32_t(*p++ - '0');
            }
            if (*p == '.') ++p; else break;
        }
        out.put32(at + 8, parts[0]);
        out.put32(at + 12, parts[1]);
        out.put32(at + 16, parts[2]);
    }
    out.put32(at + 20, 0x8201); // Linux
}

/// The process's argument and environment strings, [arg_start, env_end) of
/// /proc/self/stat (fields 48 and 51, counted after the parenthesised
/// command name, which may itself hold spaces and parentheses). They sit at
/// the top of the main thread's stack and hold whatever secrets the
/// environment carries, so no dump may hold them. False when unknown.
bool argumentArea(uint64_t& start, uint64_t& end) {
    char line[4096];
    int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t size = 0;
    while (size < ssize_t(sizeof line)) {
        ssize_t n = ::read(fd, line + size, sizeof line - size_t(size));
        if (n <= 0) {
            break;
        }
        size += n;
    }
    ::close(fd);
    const char* p = nullptr;
    // Searched from the back: the command name may contain ')', but the fields after it do not.
    for (ssize_t i = size - 1; i >= 0; --i) {
        if (line[i] == ')') {
            p = line + i + 1;
            break;
        }
    }
    if (p == nullptr) {
        return false;
    }
    const char* stop = line + size;
    uint64_t fields[52] = {};
    // The first field after the name is number 3. Fields that do not start with a digit, such as
    // the state letter or negative numbers, count as 0. If the line ends early, the wanted fields
    // stay 0 and the result is false.
    for (int field = 3; field <= 51 && p < stop; ++field) {
        while (p < stop && *p == ' ') ++p;
        uint64_t v = 0;
        while (p < stop && *p >= '0' && *p <= '9') v = v * 10 + uint64_t(*p++ - '0');
        while (p < stop && *p != ' ') ++p;
        fields[field] = v;
    }
    start = fields[48];
    end = fields[51];
    return start != 0 && end > start;
}

/// Raw copy of live stack memory: sanitizers' guard zones on it are expected.
__attribute__((no_sanitize("address", "thread"))) void copyStack(char* out, uint64_t start, size_t size) {
    // The volatile reads keep the compiler from replacing the loop with a memcpy call, which a
    // sanitizer would check against its guard zones.
    const volatile char* in = reinterpret_cast<const volatile char*>(start);
    for (size_t i = 0; i < size; ++i) out[i] = in[i];
}

} // namespace

// Lays the whole dump out in the scratch buffer first and opens the file only when everything
// fitted, so an overflow leaves an existing file at that path untouched. On false, no partly
// written dump is left under the name unless removing it fails.
bool writeMinidump(const char* path, const CrashSnapshot& snapshot) {
    CrashScratch& scratch = crashScratch();
    if (scratch.dump == nullptr) {
        return false;
    }
    size_t mapsSize = readMaps(scratch);
    DumpBuffer out(scratch.dump, scratch.dumpCapacity);

    uint32_t header = out.reserve(32);
    // Four entries of 12 bytes right after the header, filled by entry() as each stream's place
    // becomes known.
    uint32_t directory = out.reserve(4 * 12);
    out.put32(header + 0, kSignature);
    out.put32(header + 4, kVersion);
    out.put32(header + 8, 4);
    out.put32(header + 12, directory);
    out.put32(header + 20, uint32_t(::time(nullptr)));
    // The file holds type, size, position in that order, while the arguments give the position
    // before the size.
    auto entry = [&](int index, uint32_t type, uint32_t rva, uint32_t size) {
        out.put32(directory + uint32_t(12 * index), type);
        out.put32(directory + uint32_t(12 * index) + 4, size);
        out.put32(directory + uint32_t(12 * index) + 8, rva);
    };

    uint32_t system = out.reserve(56);
    writeSystemInfo(out, system);
    out.put32(system + 24, addString(out, "", 0));
    entry(0, kSystemInfoStream, system, 56);

    out.align4();
    uint32_t context = out.reserve(kContextSize);
    writeContext(out, context, snapshot);

    uint32_t exception = out.reserve(168);
    const CrashRecord& record = snapshot.record;
    out.put32(exception + 0, snapshot.threadId);
    out.put32(exception + 8, record.code);
    out.put32(exception + 12, record.flags);
    out.put64(exception + 24, record.address);
    out.put32(exception + 32, record.parameterCount);
    // The space from offset 40 to 160 holds 15 parameters of 8 bytes; a 16th would run into the
    // context fields.
    for (uint32_t i = 0; i < record.parameterCount && i < 15; ++i) {
        out.put64(exception + 40 + 8 * i, record.parameters[i]);
    }
    out.put32(exception + 160, kContextSize);
    // The thread entry below refers to this same context, so it is stored once.
    out.put32(exception + 164, context);
    entry(1, kExceptionStream, exception, 168);

    // The crashing thread's stack, from just below its stack pointer (the
    // red zone) to the end of its mapping, at most kMaxStackBytes, and never
    // into the argument and environment strings: the copy stops below them,
    // and what of them could still lie inside is blanked. When their place
    // is unknown no stack memory is written at all.
    uint64_t sp = snapshot.registers.rsp;
    uint64_t stackStart = 0, stackEnd = 0;
    // With the stack pointer 0x40 above the mapping's start, the 128 bytes below it would leave
    // the mapping, so the copy starts at the mapping instead. If no readable mapping holds the
    // pointer, both bounds stay 0 and no stack is copied.
    forEachMapLine(scratch.maps, mapsSize, [&](const MapLine& line) {
        if (sp >= line.start && sp < line.end && line.readable) {
            stackStart = sp - 128 >= line.start ? sp - 128 : line.start;
            stackEnd = line.end - stackStart > kMaxStackBytes ? stackStart + kMaxStackBytes : line.end;
        }
    });
    uint64_t secretStart = 0, secretEnd = 0;
    if (!argumentArea(secretStart, secretEnd)) {
        stackEnd = stackStart;
    } else if (secretStart > stackStart && secretStart < stackEnd) {
        stackEnd = secretStart;
    }
    uint32_t stack = out.reserve(size_t(stackEnd - stackStart));
    // copyStack() writes straight into the scratch buffer without put()'s bounds check, so a
    // reservation that did not fit must be caught here.
    if (stackEnd > stackStart && !out.full()) {
        copyStack(scratch.dump + stack, stackStart, size_t(stackEnd - stackStart));
        uint64_t blankFrom = secretStart > stackStart ? secretStart : stackStart;
        uint64_t blankTo = secretEnd < stackEnd ? secretEnd : stackEnd;
        if (blankTo > blankFrom) {
            std::memset(scratch.dump + stack + (blankFrom - stackStart), 0, size_t(blankTo - blankFrom));
        }
    }

    // A count of 1 and one 48-byte entry: the crashing thread is the only one recorded.
    uint32_t threads = out.reserve(4 + 48);
    out.put32(threads, 1);
    out.put32(threads + 4, snapshot.threadId);
    out.put64(threads + 4 + 24, stackStart);
    out.put32(threads + 4 + 32, uint32_t(stackEnd - stackStart));
    out.put32(threads + 4 + 36, stack);
    out.put32(threads + 4 + 40, kContextSize);
    out.put32(threads + 4 + 44, context);
    entry(2, kThreadListStream, threads, 52);

    // Modules: consecutive mappings of one file from offset 0 onward.
    uint32_t count = 0;
    // Counted in a pass of its own because the module array must be contiguous, while addString()
    // appends the names behind it.
    forEachMapLine(scratch.maps, mapsSize, [&](const MapLine& line) {
        if (line.pathLength > 0 && line.path[0] == '/' && line.offset == 0) {
            ++count;
        }
    });
    uint32_t modules = out.reserve(4 + 108 * size_t(count));
    out.put32(modules, count);
    uint32_t index = 0;
    MapLine current;
    bool open = false;
    // Writes the module collected so far, if there is one. The bound on `index` keeps entries
    // inside the reserved array.
    auto flush = [&]() {
        if (!open || index >= count) {
            return;
        }
        uint32_t at = modules + 4 + 108 * index++;
        out.put64(at, current.start);
        out.put32(at + 8, uint32_t(current.end - current.start));
        out.put32(at + 20, addString(out, current.path, current.pathLength));
        open = false;
    };
    // Mappings of a file at 0x1000-0x2000 with offset 0 and 0x2000-0x5000 with offset 0x1000
    // become one module with base 0x1000 and size 0x4000. A line for another file or without a
    // path closes the module.
    forEachMapLine(scratch.maps, mapsSize, [&](const MapLine& line) {
        bool file = line.pathLength > 0 && line.path[0] == '/';
        if (file && line.offset == 0) {
            flush();
            current = line;
            open = true;
        } else if (open && file && line.pathLength == current.pathLength &&
                   std::memcmp(line.path, current.path, line.pathLength) == 0) {
            current.end = line.end;
        } else {
            flush();
        }
    });
    // The last module has no following line to close it.
    flush();
    // The size covers the count and the entries; the names lie outside the stream and are reached
    // by their positions.
    entry(3, kModuleListStream, modules, 4 + 108 * count);

    if (out.full()) {
        return false;
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    // write() may accept only part of the data, so the rest is offered again until it is all out
    // or a call makes no progress.
    while (written < out.size()) {
        ssize_t n = ::write(fd, out.data() + written, out.size() - written);
        if (n <= 0) {
            break;
        }
        written += size_t(n);
    }
    // close() comes first in the test, so the descriptor is released even after a short write, and
    // an error it reports also counts as failure.
    bool ok = ::close(fd) == 0 && written == out.size();
    if (!ok) {
        ::unlink(path);
    }
    return ok;
}

} // namespace Norix::Detail
