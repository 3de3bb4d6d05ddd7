// Trace output, stack capture, the spin-wait back-off, MiscUtils, Perf and
// NThreadRWLock.
#include "pellam_debug.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <string>
#include <vector>

#include <evhtp/evhtp.h>

#include "pellam_utils.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/pellam_networking";

// Works in three phases. With pauseCount 20, attempts 0 to 19 give 0, attempts 20 to 25 give 1,
// and from there each attempt adds one millisecond until attempt 64 reaches the ceiling of 40.
unsigned busyWaitSleepMs(int attempt, unsigned pauseCount) {
  // Signed values keep a negative attempt below pauseCount; comparing int with unsigned directly
  // would turn it into a huge number.
  const long a = attempt;
  const long p = static_cast<long>(pauseCount);
  if (a < p) return 0;
  if (a <= p + 4) return 1;
  const long ms = a - p - 4;
  return static_cast<unsigned>(ms < 40 ? ms : 40);
}

// The caller keeps the attempt counter and raises it between calls. A result of 0 means a CPU
// pause without giving up the time slice, so short waits stay cheap.
void busyWaitInternal(int attempt, unsigned pauseCount) {
  const unsigned ms = busyWaitSleepMs(attempt, pauseCount);
  if (ms == 0) {
    Platform::cpuPause();
  } else {
    Platform::sleepMs(ms);
  }
}

DebugCapturedStack::~DebugCapturedStack() { delete[] lines; }

// Storage grows by a fixed 100 slots when full. Existing lines are moved across before the old
// array is deleted, so pointers into lines do not survive a call that grows it.
void DebugCapturedStack::add(const char *line) {
  if (count == capacity) {
    const int grown = capacity + 100;
    auto *bigger = new ZnUtils::CharString[grown];
    for (int i = 0; i < count; ++i) bigger[i] = std::move(lines[i]);
    delete[] lines;
    lines = bigger;
    capacity = grown;
  }
  lines[count++] = line;
}

namespace {

std::atomic<unsigned> gTraceFlags{3};
// While this is kNoThread, writeTrace ignores both thread filters.
std::atomic<DWORD> gMainThread{kNoThread};
// Null stands for stdout; traceOutput makes that choice at each write.
std::atomic<std::FILE *> gTraceOutput{nullptr};

// Built on first use, which the language makes thread-safe. It guards the two line-state flags
// below and keeps the pieces of one trace call together.
std::mutex &traceLock() {
  static std::mutex lock;
  return lock;
}

// Remembers across calls whether the last text ended in a line feed, so a line built from several
// writes gets its prefix once.
bool gAtLineStart = true;
bool gUnbuffered = false;

std::FILE *traceOutput() {
  std::FILE *f = gTraceOutput.load();
  return f ? f : stdout;
}

// Text beyond 16382 characters is cut, as vsnprintf keeps one place for the terminator. The caller
// still owns args and must call va_end.
void formatAndWrite(unsigned marks, const char *format, va_list args) {
  std::vector<char> text(16383);
  std::vsnprintf(text.data(), text.size(), format, args);
  Debug::writeTrace(marks, text.data());
}

} // namespace

// Lock-free update: a failed exchange reloads old and the new value is worked out again, so
// concurrent changes are not lost. Clear wins over set: old 3 with set 4 and clear 1 gives 6.
void Debug::changeFlags(unsigned set, unsigned clear) {
  unsigned old = gTraceFlags.load();
  while (!gTraceFlags.compare_exchange_weak(old, (old | set) & ~clear)) {
  }
}

pmbool Debug::wantTrace(unsigned mask) { return (gTraceFlags.load() & mask) != 0; }

void Debug::setMainThread(DWORD threadId) { gMainThread.store(threadId); }

// Passing null goes back to stdout. The file is not closed here, and the line state is reset so
// the first marked text on the new output gets its prefix.
void Debug::setOutputForTesting(std::FILE *file) {
  std::lock_guard<std::mutex> guard(traceLock());
  gTraceOutput.store(file);
  gAtLineStart = true;
}

// The print functions of Debug and the libevhtp callback all end here. Thread filters are checked
// before the lock is taken; if both are set and a main thread is known, nothing is written.
void Debug::writeTrace(unsigned marks, const char *text) {
  if (!text) return;
  const DWORD main = gMainThread.load();
  const unsigned flags = gTraceFlags.load();
  if (main != kNoThread) {
    const bool isMain = Platform::currentThreadId() == main;
    if ((flags & kOnlyMainThread) && !isMain) return;
    if ((flags & kOnlyOtherThreads) && isMain) return;
  }
  std::lock_guard<std::mutex> guard(traceLock());
  std::FILE *out = traceOutput();
  if (!gUnbuffered && out == stdout) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    gUnbuffered = true;
  }
  // At most 16383 characters are looked at. The copy also gives the code below a known last
  // character.
  std::string cut(text, strnlen(text, 16383));
  const char *p = cut.c_str();
  // Unmarked text is written without a prefix, but it still updates the line state at the end.
  if (marks == kMarkNone) {
    std::fputs(p, out);
  } else {
    // A leading line feed goes out ahead of the prefix, so the prefix lands on the new line:
    // "\nready" with kMarkServer gives a line feed and then "#S# ready".
    if (*p == '\n') {
      std::fputc('\n', out);
      ++p;
      gAtLineStart = true;
    }
    if (gAtLineStart) {
      if (marks & kMarkClient) std::fputs("#C# ", out);
      if (marks & kMarkServer) std::fputs("#S# ", out);
      if (marks & kMarkThread)
        std::fprintf(out, "{%llx} ", static_cast<unsigned long long>(Platform::currentThreadId()));
    }
    // This mark does not depend on the line state, so it also appears in the middle of a line.
    if (marks & kMarkLibevhtp) std::fputs("(libevhtp) ", out);
    std::fputs(p, out);
  }
  // Empty text leaves the state as it was; back() on an empty string would be undefined.
  if (!cut.empty()) gAtLineStart = cut.back() == '\n';
  // An output set through setOutputForTesting keeps its own buffering, so the text is pushed out
  // after each call.
  std::fflush(out);
}

// The flag is tested before formatting, so a switched-off client trace costs no buffer.
void Debug::printClient(const char *format, ...) {
  if (!(gTraceFlags.load() & kClient) || !format) return;
  va_list args;
  va_start(args, format);
  formatAndWrite(kMarkClient | kMarkThread, format, args);
  va_end(args);
}

void Debug::printServer(const char *format, ...) {
  if (!(gTraceFlags.load() & kServer) || !format) return;
  va_list args;
  va_start(args, format);
  formatAndWrite(kMarkServer | kMarkThread, format, args);
  va_end(args);
}

// Has no flag of its own; only the thread filters in writeTrace can silence it.
void Debug::traceIt(const char *format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  formatAndWrite(kMarkThread, format, args);
  va_end(args);
}

void Debug::traceString(const char *text) {
  if (text && *text) writeTrace(kMarkNone, text);
}

// The header and the dump are two writeTrace calls. The dump has 8 bytes on its first line and 32
// on each later one; at 105 characters for 32 bytes, about 5000 bytes fit under the cut in
// writeTrace.
void Debug::traceMemDump(const void *data, unsigned bytes, const char *format, ...) {
  std::vector<char> header(16383);
  header[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(header.data(), header.size(), format, args);
    va_end(args);
  }
  writeTrace(kMarkThread, header.data());
  std::string out;
  char piece[64];
  if (!data) {
    std::snprintf(piece, sizeof piece, "addr=!NULL! bytes=%d", static_cast<int>(bytes));
    writeTrace(kMarkNone, piece);
    return;
  }
  std::snprintf(piece, sizeof piece, "addr=%p bytes=%d: ", data, static_cast<int>(bytes));
  out += piece;
  const unsigned char *b = static_cast<const unsigned char *>(data);
  bool endedWithLineFeed = false;
  for (unsigned i = 0; i < bytes; ++i) {
    std::snprintf(piece, sizeof piece, "%02x ", b[i]);
    out += piece;
    endedWithLineFeed = false;
    // Groups of four are counted from the end, so the last byte closes a group: 10 bytes are split
    // as 2, 4 and 4.
    if ((bytes - i - 1) % 4 == 0) out += ' ';
    // Breaks come after index 7, 39, 71 and so on.
    if (i == 7 || (i > 7 && (i - 7) % 32 == 0)) {
      out += '\n';
      endedWithLineFeed = true;
    }
  }
  // With exactly 8 bytes the loop has already ended the line, and a second line feed would leave a
  // blank one.
  if (!endedWithLineFeed) out += '\n';
  writeTrace(kMarkNone, out.c_str());
}

void Debug::printTimestamp(const char *label) {
  const ZnUtils::PreciseTime t = ZnUtils::getSystemTimePrecise();
  char text[512];
  // Dividing by 10000000 turns nanoseconds into hundredths of a second: 250000000 prints as 25.
  std::snprintf(text, sizeof text, "%s timestamp %d.%02d\n", label ? label : "", static_cast<int>(t.seconds),
                static_cast<int>(t.nanoseconds / 10000000));
  writeTrace(kMarkNone, text);
}

// Lines are appended to what the caller's object already holds. The mutex lets one capture run at
// a time, and the large frame table is kept off the stack.
void Debug::captureStackTrace(DebugCapturedStack &lines) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  std::vector<void *> frames(32767);
  const int n = backtrace(frames.data(), static_cast<int>(frames.size()));
  for (int i = 1; i < n; ++i) { // frame 0 is this function
    Dl_info info{};
    char line[700];
    if (dladdr(frames[static_cast<size_t>(i)], &info) && info.dli_fname) {
      const char *name = info.dli_sname && *info.dli_sname ? info.dli_sname : "(unknown)";
      // Numbers start at 0 for the first frame listed. The limit of 511 characters on the name
      // keeps the whole entry within the 700-byte buffer.
      std::snprintf(line, sizeof line, "[%d] (0x%" PRIXPTR ") : %.511s", i - 1,
                    reinterpret_cast<uintptr_t>(frames[static_cast<size_t>(i)]), name);
      lines.add(line);
    } else {
      // An unresolved frame still gets an entry, so the depth of the stack stays readable.
      lines.add("(unresolved)");
    }
  }
}

// Null means the current stack. The local object is declared outside the if because lines points
// to it until the loop ends.
void Debug::printStackTrace(const DebugCapturedStack *lines) {
  DebugCapturedStack own;
  if (!lines) {
    captureStackTrace(own);
    lines = &own;
  }
  for (int i = 0; i < lines->count; ++i) traceIt("  [%s]\n", lines->lines[i].c_str());
}

uint32_t Debug::libeventDebugMask() { return (gTraceFlags.load() & kLibeventDebug) ? 0xffffffffu : 0u; }

// The level is ignored; debug messages are recognised by their formatted text starting with
// "DEBUG" and dropped. The client and server flags have no say here.
void libevhtpLogCallback(int level, const char *format, ...) {
  (void)level;
  if (!format) return;
  std::vector<char> text(16383);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  if (std::strncmp(text.data(), "DEBUG", 5) == 0) return;
  Debug::writeTrace(Debug::kMarkLibevhtp, text.data());
}

namespace {

// Removes everything below folder; links are removed, never followed.
void eraseBelow(const std::string &folder, std::vector<std::string> &failed) {
  // The listing is read in full before anything is removed, so deleting does not disturb the walk.
  std::vector<Platform::DirEntry> entries;
  if (!Platform::listDirectory(folder.c_str(), entries)) {
    // A failure is noted and the walk goes on with the other entries.
    failed.push_back(folder);
    return;
  }
  for (const Platform::DirEntry &e : entries) {
    const std::string path = folder + "/" + e.name;
    if (e.isDir) {
      // Contents go first, since a directory has to be empty to be removed.
      eraseBelow(path, failed);
      if (Platform::removeDirectory(path.c_str()) != 0) failed.push_back(path);
    } else if (Platform::removeFile(path.c_str()) != 0) {
      failed.push_back(path);
    }
  }
}

} // namespace

// Does nothing if err already holds an error. The folder itself stays; only what is below it goes,
// and failures are counted and reported together at the end.
pmbool MiscUtils::eraseSubdirectoryContents(Err &err, const char *path) {
  if (err.code) return false;
  if (!path || !*path) return PN_SET_ERROR(err, kErrInvalidArgument, "path cannot be empty");
  // Trailing slashes are then cut before names are joined on; the size test keeps a lone "/" from
  // becoming an empty path.
  std::string folder = pathToNativeForm(path).c_str();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::vector<std::string> failed;
  eraseBelow(folder, failed);
  if (failed.empty()) return true;
  return PN_SET_ERROR(err, kErrFileIO, "Could not erase %d items under %s", static_cast<int>(failed.size()), path);
}

// Accepts decimal digits only. The test of the first character refuses the spaces and signs
// strtoll would take, and the end test refuses "12x". On failure value is left untouched.
pmbool MiscUtils::int64FromString(int64_t &value, const char *text) {
  if (!text || text[0] < '0' || text[0] > '9') return false;
  // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would look
  // like a new one.
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno == ERANGE || *end != 0) return false;
  value = v;
  return true;
}

// Same rules as int64FromString. The first-digit test matters more here, because strtoull accepts
// "-1" and returns 18446744073709551615.
pmbool MiscUtils::uint64FromString(uint64_t &value, const char *text) {
  if (!text || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char *end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno == ERANGE || *end != 0) return false;
  value = v;
  return true;
}

// Accepts both a leading slash and a drive letter path, whatever the platform, after skipping an
// extended-length prefix. "C:/data" is absolute, "C:data" and "C:" are not.
pmbool MiscUtils::pathIsAbsolute(const char *path) {
  if (!path || !*path) return false;
  if (std::strncmp(path, "\\\\?\\", 4) == 0) path += 4;
  if (path[0] == '/') return true;
  const char c = path[0];
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // The tests run left to right and stop at the first mismatch, so a short string is not read past
  // its terminator.
  return letter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

ZnUtils::CharString MiscUtils::pathToNativeForm(const char *path) {
  if (!path || !*path) return ZnUtils::CharString();
  ZnUtils::CharString copy(path);
  for (char *p = copy.data(); p && *p; ++p)
    if (*p == '\\') *p = '/';
  return copy;
}

// Decoding does not lengthen text, so n + 1 zeroed bytes leave room for the terminator: "a%20b"
// shrinks from 5 bytes to 3. A decoded zero byte ends the result early, because it is built from a
// C string.
ZnUtils::CharString unescapeString(const char *text) {
  if (!text || !*text) return ZnUtils::CharString();
  const size_t n = std::strlen(text);
  std::vector<unsigned char> work(text, text + n);
  std::vector<unsigned char> out(n + 1, 0);
  unsigned char *o = out.data();
  evhtp_unescape_string(&o, work.data(), n);
  return ZnUtils::CharString(reinterpret_cast<const char *>(out.data()));
}

namespace Perf {

void EventCount::printToConsole(const char *label, pmbool newline) const {
  std::printf("%s [occurred %u times]", label ? label : "eventcount", count);
  if (newline) std::printf("\n");
}

// Prints -1 for both limits until a first sample has been taken.
void MinMaxInt::printToConsole(const char *label, pmbool newline) const {
  std::printf("%s [min %d max %d]", label ? label : "minmaxint", noSample ? -1 : min, noSample ? -1 : max);
  if (newline) std::printf("\n");
}

// The average is an integer division, so 10 ms over 4 samples prints 002; without samples it is 0.
void TimeElapsed::printToConsole(const char *label, pmbool newline) const {
  const unsigned avg = samples ? static_cast<unsigned>(total / samples) : 0;
  std::printf("%s [max %03u min %03u avg %03u ms (%d samples)]", label ? label : "timer", max, min, avg,
              static_cast<int>(samples));
  if (newline) std::printf("\n");
}

// Returns an array the caller must free with delete[], or null for a count of zero or less. The
// counter has to outlive the array, since stop() writes to it.
TimeElapsed::Measurement *TimeElapsed::Measurement::newArray(TimeElapsed &counter, bool start, int count) {
  if (count <= 0) return nullptr;
  auto *array = new Measurement[static_cast<size_t>(count)];
  for (int i = 0; i < count; ++i) {
    array[i].counter = &counter;
    if (start) array[i].start();
  }
  return array;
}

void TimeElapsed::Measurement::start() {
  startTick = Platform::tickCountMs();
  running = true;
}

// A second stop() without a new start() is ignored, so one run is counted once.
void TimeElapsed::Measurement::stop() {
  if (!running) return;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32.
  const uint32_t elapsed = Platform::tickCountMs() - startTick;
  if (counter) {
    // The first sample sets both limits, whatever values they held before.
    if (counter->samples == 0 || elapsed > counter->max) counter->max = elapsed;
    if (counter->samples == 0 || elapsed < counter->min) counter->min = elapsed;
    counter->total += elapsed;
    ++counter->samples;
  }
  running = false;
}

void TimeElapsed::Measurement::printToConsole(const char *label, bool newline) {
  std::printf("%s [elapsed %03u ms]", label ? label : "timer", Platform::tickCountMs() - startTick);
  if (newline) std::printf("\n");
}

} // namespace Perf

NThreadRWLock::NThreadRWLock() : cs_(new Platform::CriticalSection) {}
NThreadRWLock::~NThreadRWLock() { delete cs_; }

// Never waits. Bits 0 to 30 of mask_ stand for holders and bit 31 for exclusive use: shared
// holders 0 and 2 give 5, exclusive holder 3 gives 0x80000008. A holder taking a shared lock twice
// sets the same bit, so one release ends it.
pmbool NThreadRWLock::tryGetLock(pmbool exclusive, int holder) {
  // Holder 31 would collide with the exclusive bit.
  if (holder < 0 || holder > 30) return false;
  Platform::CsLock guard(*cs_);
  if (mask_ == 0) {
    mask_ = (1u << holder) | (exclusive ? 0x80000000u : 0u);
    return true;
  }
  // Exclusive use needs an empty mask, so a shared holder cannot upgrade without releasing first.
  if (exclusive || (mask_ & 0x80000000u)) return false;
  mask_ |= 1u << holder;
  return true;
}

void NThreadRWLock::release(int holder) {
  if (holder < 0 || holder > 30) return;
  Platform::CsLock guard(*cs_);
  // An exclusive lock has a single holder, so bit 31 goes together with the holder's bit; for a
  // shared lock it is already clear.
  mask_ &= ~((1u << holder) | 0x80000000u);
}

} // namespace Pellam::Networking
