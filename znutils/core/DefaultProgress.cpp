/*
 * Filters messages by level, builds one line of text for each, and sends it piece by piece to the
 * console, the debugger and the log file. vprint does the filtering and composes prefixes, label,
 * text and newline; writePiece passes each of these to the sinks selected in flags. The progress
 * methods keep a caption and step counters, and print through the inherited info call only when
 * kConsole is set. createWindow should run before the first message with an elapsed prefix,
 * because it records the start tick which that prefix subtracts.
 */
#include "znutils/core/DefaultProgress.h"

#include <cmath>
#include <cstring>

#include "znutils/core/Console.h"
#include "znutils/core/FileQueries.h"
#include "znutils/core/Format.h"
#include "znutils/core/Paths.h"
#include "znutils/core/TextBuffer.h"
#include "znutils/core/platform/ConsoleOutput.h"

namespace ZnUtils {

namespace {

constexpr const char *kBoldBlue = "\x1b[1;34m";
constexpr const char *kRed = "\x1b[0;31m";
constexpr const char *kYellow = "\x1b[0;33m";
constexpr const char *kMagenta = "\x1b[0;35m";
constexpr int kTempDirectorySize = 260;
constexpr int64_t kMemorySampleInterval = 300;

} // namespace

// Inside a constructor the virtual reset() resolves to this class's version, even when a derived
// object is being built.
DefaultProgress::DefaultProgress(int flagBits) {
  reset();
  flags = static_cast<uint32_t>(flagBits);
  if (flags & kLogFile)
    openLogFile();
}

DefaultProgress::~DefaultProgress() {
  if (logFile)
    std::fclose(logFile);
  logFile = nullptr;
}

void DefaultProgress::openLogFile() {
  // The extra 64 bytes leave room for a separator and the file name after a folder path that fills
  // its whole 260-byte share.
  char path[kTempDirectorySize + 64] = {};
  getTempDirectory(path, kTempDirectorySize);
  appendPathComponent(path, kLogFileName, sizeof path);
  // The result may be null when the file cannot be opened, so each use of logFile tests it first.
  logFile = Platform::openPrivateLogFile(path);
}

int DefaultProgress::createWindow(void *moduleInstance, int withCancel, void *parent) {
  (void)withCancel;
  progressText[0] = '\0';
  outputEnabled = 1;
  indentLevel = 0;
  current = 0;
  instance = moduleInstance;
  // An existing window is kept, so a repeated call resets the display state without creating a
  // second one.
  if (!window && instance && (flags & kWindow))
    window = Platform::createProgressWindow(instance, parent, "Progress");
  startTick = Platform::tickCount32();
  return 1;
}

// Each threshold is the inclusive upper end of a level band, and vprint drops anything above it.
// Verbosity 2 gives 19999, so a warning at 10000 passes while information at 20000 is dropped. The
// value -1 for verbosity 0 rejects every level from 0 up.
void DefaultProgress::setVerbosity(int verbosity) {
  switch (verbosity) {
  case 0: threshold = -1; break;
  case 1: threshold = 9999; break;
  case 2: threshold = 19999; break;
  case 4: threshold = 39999; break;
  default: threshold = 29999; break;
  }
}

int DefaultProgress::reset() {
  ProgressCallback::reset();
  return 0;
}

int DefaultProgress::hideWindow() { return 1; }

void DefaultProgress::setTotal(int n) { ProgressCallback::setTotal(n); }

void DefaultProgress::setTitle(const char *) {}

void DefaultProgress::setAbort(int flag) {
  ProgressCallback::setAbort(flag);
  abortFlag = flag;
}

void DefaultProgress::setProgress(int step) {
  current = step;
  const int t = getTotal();
  if (t == 0)
    return;
  // Percentage points gained since the last accepted step, not since the last call. With a total
  // of 200 and progressStep 10, step 19 gives 9.5 and is ignored; step 20 gives 10.0 and is
  // printed. A step below lastPrinted gives a negative value, so nothing is printed until progress
  // passes that mark again or progressStart zeroes it.
  const float advance =
      (static_cast<float>(current) * 100.0f - static_cast<float>(lastPrinted) * 100.0f) /
      static_cast<float>(t);
  if (advance < static_cast<float>(progressStep))
    return;
  lastPrinted = current;
  if (step == 0 || !(flags & kConsole))
    return;
  const double percent = current * 100.0 / t;
  char memory[128];
  if ((flags & kMemoryPrefix) && getWorkingSetText(memory, sizeof memory) && memory[0])
    info("%s... %04.1f %% (Memory usage %s)\n", progressText, percent, memory);
  else
    info("%s... %04.1f %%\n", progressText, percent);
  Platform::consoleFlush();
}

void DefaultProgress::setProgressText(const char *text) {
  // strncpy writes no terminator when the text fills the whole count, hence the explicit one
  // below. The text must not be null.
  std::strncpy(progressText, text, sizeof progressText - 1);
  progressText[sizeof progressText - 1] = '\0';
  if (flags & kConsole)
    info("%s\n", progressText);
}

void DefaultProgress::progressStart() {
  running = 1;
  current = 0;
  lastPrinted = 0;
}

void DefaultProgress::progressEnd() {
  if (flags & kConsole)
    info("%s... done%60s\n", progressText, " ");
  current = 0;
  running = 0;
}

void DefaultProgress::flush() {
  if (logFile)
    std::fflush(logFile);
  if (flags & kConsole)
    Platform::consoleFlush();
}

// Colour escapes go to the console only; the debugger and the log file receive the plain piece.
// The reset sequence after each coloured piece keeps its colour from running into the next one.
void DefaultProgress::writePiece(const char *piece, const char *colour) {
  if (!outputEnabled)
    return;
  if (flags & kConsole) {
    if (colour && (flags & kColours))
      cprintf(1, "%s%s\x1b[0m", colour, piece);
    else
      Platform::consoleWrite(piece, std::strlen(piece));
  }
  if (flags & kDebugger)
    Platform::debugOutput(piece);
  if (logFile)
    std::fputs(piece, logFile);
}

void DefaultProgress::vprint(int level, const char *format, va_list args) {
  if (!outputEnabled || level > threshold)
    return;
  char storage[512];
  TextBuffer text(storage, sizeof storage, 0);
  if (indentLevel > 0)
    text.appendChar(' ', 2 * static_cast<int64_t>(indentLevel));
  const int64_t indentLength = text.getLength();
  text.appendFormatV(format, args);
  if (text.getLength() > indentLength) {
    const char *data = text.c_str();
    // Keeps only the first line of the message, since the line end is written separately at the
    // bottom. With indentLevel 1, "done\nmore" becomes "  done": the scan stops at offset 6 of 11
    // characters. Text after the first line break is dropped, not printed on a new line.
    const size_t lineLength = std::strcspn(data, "\n\r");
    if (static_cast<int64_t>(lineLength) < text.getLength())
      text.setLength(static_cast<int64_t>(lineLength));
  }
  if (level > 39999)
    return;

  const bool colours = (flags & kColours) != 0;
  if (flags & kDatePrefix) {
    const int64_t now = Platform::currentTime();
    char date[32], time[32], prefix[50];
    formatDate(date, sizeof date, now);
    formatTime(time, sizeof time, now);
    snprintfChecked(prefix, sizeof prefix, "[%s|%s] ", date, time);
    writePiece(prefix, colours ? kBoldBlue : nullptr);
  }
  if (flags & kElapsedPrefix) {
    // Unsigned subtraction stays correct when the 32-bit tick counter wraps: a start of 0xFFFFFF00
    // and a current tick of 0x100 give 0x200, which is 512.
    const uint32_t elapsed = Platform::tickCount32() - startTick;
    const float s = static_cast<float>(elapsed) * 0.001f;
    // For 3725.5 seconds this gives 1 hour, 62.09 modulo 60 = 2 minutes and 5.5 seconds, printed
    // as "[1h 2m 5.5s] ".
    const int hours = static_cast<int>(std::floor(s * (1.0f / 3600.0f)));
    const int minutes = static_cast<int>(std::floor(std::fmod(s * (1.0f / 60.0f), 60.0f)));
    const double seconds = std::fmod(s, 60.0f);
    char prefix[64];
    snprintfChecked(prefix, sizeof prefix, "[%ih %im %.1fs] ", hours, minutes, seconds);
    writePiece(prefix, nullptr);
  }
  if (flags & kMemoryPrefix) {
    const int64_t now = static_cast<int64_t>(Platform::tickCount64());
    // The memory figure is reused until more than 300 ticks have passed, so a burst of messages
    // does not query it for every line. A memoryTick of 0 means that no sample has been taken yet.
    if (memoryTick == 0 || now - memoryTick > kMemorySampleInterval) {
      memoryMB = getWorkingSetMB();
      memoryTick = now;
    }
    // A negative figure means no value is available, and the prefix is left out.
    if (memoryMB >= 0) {
      char prefix[48];
      snprintfChecked(prefix, sizeof prefix, "[%ld MB] ", static_cast<long>(memoryMB));
      writePiece(prefix, colours ? kBoldBlue : nullptr);
    }
  }
  // Levels 20000 to 29999 get neither label nor colour. Debug lines colour the label alone,
  // because textColour stays null for them.
  const char *textColour = nullptr;
  if (level >= 10000 && level <= 19999) {
    writePiece("warning: ", colours ? kYellow : nullptr);
    textColour = kYellow;
  } else if (level >= 0 && level <= 9999) {
    writePiece("error: ", colours ? kRed : nullptr);
    textColour = kRed;
  } else if (level >= 30000 && level <= 39999) {
    writePiece("debug: ", colours ? kMagenta : nullptr);
  }
  writePiece(text.c_str(), colours ? textColour : nullptr);
  writePiece("\n", nullptr);
  flush();
}

} // namespace ZnUtils
