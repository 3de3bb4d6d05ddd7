/*
 * Turns a stack of text sources into one run of characters. A push puts a root on the stack, and
 * getChar then reads from the top source, carries out the directives it meets at line starts,
 * pushes included files and drops them at their end, so the tokenizer sees a single text. The end
 * of a root gives -1, even with older roots below it. Streams of finished sources are kept until
 * reset, because positions handed out earlier point to them and may be read again later. Errors in
 * a source leave as exceptions, which pushFile alone turns into a result.
 */
#include "znutils/znscene/parser/Preprocessor.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "znutils/core/CLocale.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/znscene/parser/BudgetSetting.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/SourcePaths.h"
#include "znutils/znscene/parser/platform/SceneFileSystem.h"

namespace ZnUtils {

namespace {

// Stands in for a file name in messages and in currentFileName when the source is memory or a
// caller's stream.
constexpr const char *kMemoryName = "RAM Buffer";
// Reaches callers through currentDirectory; an include inside such a source is resolved from the
// directory of its name instead.
constexpr const char *kMemoryDirectory = "/unused/dir/path";
// Longest include path entry kept; longer ones are cut.
constexpr int kDirectoryMax = 511;

CharString concat(std::initializer_list<const char *> parts) {
  CharString s;
  for (const char *p : parts)
    s += p;
  return s;
}

} // namespace

// One entry of the stack, with its own buffer and counters, so an including file goes on exactly
// where its directive ended.
struct Preprocessor::Source {
  CharString name;
  CharString directory;
  std::unique_ptr<TextSource> stream;
  // Stays 0 for memory sources and until the file is opened.
  int64_t fileSize = 0;
  int32_t included = 0;
  // The time in force when the source was pushed; an include starts with it.
  double timeAtPush = 0.0;
  int64_t line = 1;
  // Offset of the next character in the source, a skipped byte order mark included; position is
  // the index in the buffer.
  int64_t bytesConsumed = 0;
  std::vector<char> buffer;
  int64_t bufferSize = 0;
  int64_t position = 0;
  // Says that openSource has run, which is not the same as the stream being open: files are opened
  // on lookup, before their first read.
  int32_t opened = 0;
  bool memory = false;
  /// A root whose end was read (its file is closed; it only yields -1).
  bool ended = false;
};

// Fails for a position taken while there was no source.
bool SourcePosition::readText(char *destination, int64_t length) const {
  if (!owner || !stream)
    return false;
  return owner->readKept(stream, offset, destination, length);
}

// Reads text again at a known offset, perhaps long after its source ended. A closed file is opened
// again and left open for further reads, one such file at a time. The stream must still be kept,
// so positions from before a reset must not be used. Exactly length bytes are written, without a
// terminating zero, and fewer count as failure.
bool Preprocessor::readKept(TextSource *stream, int64_t offset, char *destination, int64_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  CharString error;
  if (!stream->isOpen()) {
    // Only files of finished sources are closed, so the one opened here
    // before is no source being read.
    if (reopened_ && reopened_ != stream)
      reopened_->close();
    // Cleared before the attempt, so a failed open leaves no closed stream recorded as the open
    // one.
    reopened_ = nullptr;
    if (!stream->open(error))
      return false;
    reopened_ = stream;
  }
  // The source may still be in the middle of its parse, so its place is restored afterwards;
  // otherwise the next refill would continue from the wrong offset.
  int64_t saved = stream->position();
  bool ok = stream->seek(offset);
  ok = ok && stream->read(destination, length, error) == length;
  if (saved >= 0)
    stream->seek(saved);
  return ok;
}

namespace {

// Both switches are read once per process, when first needed.
bool followIncludeDirectory() {
  static const bool on = SceneFileSystem::environmentFlag("ZUNO_CHDIR_ON_INCLUDE");
  return on;
}

bool noErrorOnMissingInclude() {
  static const bool on = SceneFileSystem::environmentFlag("ZUNO_NO_ERROR_ON_MISSING_INCLUDE");
  return on;
}

} // namespace

Preprocessor::Preprocessor() = default;

Preprocessor::~Preprocessor() { reset(); }

int Preprocessor::pushFile(const char *name, ProgressCallback *progress) {
  progress_ = progress;
  directiveErrorLine_ = 0;
  startParse();
  try {
    resolveAndPush(name, false);
    return 1;
  } catch (const Exception &e) {
    parseInfo_.fileName = name;
    parseInfo_.line = 0;
    parseInfo_.text = e.getMessage();
    return 0;
  }
}

int Preprocessor::pushBuffer(const CharString &text, ProgressCallback *progress) {
  return pushSource(makeMemorySource(text), progress);
}

// The stream is not opened here but at the first getChar, so a failure to open shows up there as
// an exception.
int Preprocessor::pushSource(std::unique_ptr<TextSource> stream, ProgressCallback *progress) {
  progress_ = progress;
  directiveErrorLine_ = 0;
  startParse();
  auto source = std::make_unique<Source>();
  source->name = kMemoryName;
  source->directory = kMemoryDirectory;
  source->stream = std::move(stream);
  source->timeAtPush = currentTime;
  source->memory = true;
  sources_.push_back(std::move(source));
  atLineStart_ = 1;
  return 1;
}

// Finds a file, opens it and puts it on top of the stack. An include is first tried beside the
// including file, then in each include path in order, and last in the base directory again; a root
// gets the first try only. For sub/b included from a file in /p these are /p/sub/b, then sub/b
// under each path. Anything thrown here comes before the push, so the stack is unchanged.
CharString Preprocessor::resolveAndPush(const char *requested, bool included) {
  CharString name(requested);
  CharString base;
  if (included && !sources_.empty())
    base = SourcePaths::directoryOf(sources_.back()->name);
  else
    base = followIncludeDirectory() && !virtualDirectory_.empty() ? virtualDirectory_
                                                                 : SceneFileSystem::currentDirectory();
  bool relative = SourcePaths::isRelative(name.ptr());
  CharString first = relative ? SourcePaths::join(base, name) : name;
  CharString resolved = first;
  // A name that exists but cannot be opened (no right to, too many open
  // files) is reported as what it is, not as a missing file, when no other
  // candidate opens.
  CharString openError;
  // Null means that the candidate did not open and the search may go on. Something that exists but
  // is not a regular file ends the search at once.
  auto open = [&](const CharString &candidate) {
    SceneFileSystem::OpenFailure failure = SceneFileSystem::OpenFailure::None;
    CharString why;
    std::unique_ptr<TextSource> opened = SceneFileSystem::openFile(candidate, failure, why);
    if (failure == SceneFileSystem::OpenFailure::NotRegular)
      throw InvalidSourceFile(concat({"Cannot open file \"", candidate.c_str(), "\": ", why.c_str()}));
    if (failure == SceneFileSystem::OpenFailure::Other && openError.empty())
      openError = concat({"Cannot open file \"", candidate.c_str(), "\": ", why.c_str()});
    return opened;
  };
  std::unique_ptr<TextSource> stream = open(first);
  if (!stream && included) {
    // An absolute name that was not found is looked up by its file name alone: /x/b is tried as b
    // in each directory.
    CharString tail = relative ? name : SourcePaths::fileNameOf(name);
    // A copy, so that the base directory joins the list for this lookup only.
    std::vector<CharString> candidates = includePaths_;
    candidates.push_back(base);
    for (const CharString &dir : candidates) {
      CharString directory = dir;
      if (followIncludeDirectory() && SourcePaths::isRelative(dir.ptr()) && !virtualDirectory_.empty())
        directory = SourcePaths::join(virtualDirectory_, dir);
      CharString candidate = directory;
      candidate += "/";
      candidate += tail;
      stream = open(candidate);
      if (stream) {
        resolved = candidate;
        break;
      }
    }
  }
  if (!stream && !openError.empty())
    throw InvalidSourceFile(openError);
  // includeDirective recognises a missing file by the words "No file" at the start of this text,
  // so the two must change together.
  if (!stream)
    throw InvalidSourceFile(concat({"No file \"", first.c_str(), "\" exists"}));
  auto source = std::make_unique<Source>();
  source->name = resolved;
  source->directory = SourcePaths::directoryOf(resolved);
  source->stream = std::move(stream);
  source->included = included ? 1 : 0;
  source->timeAtPush = currentTime;
  if (included) {
    // Both checks run before the push, so a refused file never gets onto the stack. The fixed cost
    // limits the number of includes even when the files are empty.
    checkRecursion(*source);
    chargeInclude(*source, kIncludeCost);
  }
  sources_.push_back(std::move(source));
  // Lets a directive in the very first line of the new source be recognised.
  atLineStart_ = 1;
  // The directory is just remembered as the base for later lookups; nothing here changes the
  // working directory of the process.
  if (followIncludeDirectory()) {
    virtualDirectory_ = sources_.back()->directory;
    if (progress_)
      progress_->info("Current directory changed to \"%s\"", virtualDirectory_.c_str());
  }
  return resolved;
}

void Preprocessor::checkRecursion(const Source &pushed) const {
  // Bounded recursion: a file that includes itself, directly or through
  // others, would otherwise nest until the stack or the memory runs out.
  // Files are compared as files, so "./a", "inc/../a" and links to it are
  // the same one. Only the chain of the current root counts: roots of
  // earlier parses stay on the stack below it.
  uint64_t device = 0, inode = 0;
  // Where either stream cannot identify its file, the resolved names are compared instead.
  const bool known = pushed.stream->identity(device, inode);
  int depth = 0;
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
    // The new file is not on the stack yet. With a limit of 64, a chain of 63 sources accepts one
    // more and a chain of 64 is refused.
    if (++depth >= kMaxIncludeDepth)
      throw InvalidSourceFile(concat({"Include nesting deeper than 64 levels at \"", pushed.name.c_str(), "\""}));
    uint64_t d = 0, i = 0;
    const bool same = known && (*it)->stream && (*it)->stream->identity(d, i) ? d == device && i == inode
                                                                              : (*it)->name == pushed.name;
    if (same)
      throw InvalidSourceFile(concat({"Recursive include of \"", pushed.name.c_str(), "\""}));
    // Tested after the comparison, so the root itself is compared as well before the walk ends.
    if (!(*it)->included)
      break;
  }
}

// The total runs over the whole parse, not per file, and may reach the budget exactly; one byte
// more throws.
void Preprocessor::chargeInclude(const Source &source, int64_t bytes) {
  includedBytes_ += bytes;
  if (includedBytes_ <= includeBudget_)
    return;
  char text[160];
  std::snprintf(text, sizeof text, "Included files of this parse pass their budget of %" PRId64 " bytes (%s)",
                includeBudget_, kIncludeBudgetVariable);
  throw InvalidSourceFile(concat({text, " at \"", source.name.c_str(), "\""}));
}

// Memory sources stay open until reset. The mutex is not recursive, so a caller must not hold the
// lock.
void Preprocessor::closeFile(Source &source) {
  // Under the lock: a deferred reader may be using the stream.
  std::lock_guard<std::mutex> guard(lock_);
  if (!source.memory && source.stream && source.stream->isOpen())
    source.stream->close();
}

void Preprocessor::startParse() {
  // Includes left on the stack by a parse that failed inside them, and the
  // roots of earlier parses, are read no further: their files are closed.
  while (!sources_.empty() && sources_.back()->included) {
    closeFile(*sources_.back());
    // Moving the pointer keeps the stream at its address, so positions that refer to it stay
    // valid.
    finishedStreams_.push_back(std::move(sources_.back()->stream));
    sources_.pop_back();
  }
  for (auto &source : sources_) {
    closeFile(*source);
    // Marks old roots so that nothing is read from them although they stay on the stack.
    source->ended = true;
  }
  // Read anew for each parse, with the built-in budget when the variable gives no value.
  includeBudget_ = budgetFromEnvironment(kIncludeBudgetVariable).value_or(kIncludeBudget);
  includedBytes_ = 0;
}

void Preprocessor::reportProgressStart(Source &source) {
  if (!progress_)
    return;
  progress_->setProgressText(source.name.c_str());
  progress_->progressStart();
  // Progress is counted in KiB to fit an int: a file of 5000 bytes gives a total of 4.
  progress_->setTotal(static_cast<int>(std::min<int64_t>(source.fileSize / 1024, INT32_MAX)));
}

// Runs once per source, at its first getChar. Memory sources are done after opening: they report
// no progress, and a byte order mark is not looked for.
void Preprocessor::openSource(Source &source) {
  CharString error;
  if (!source.stream->isOpen() && !source.stream->open(error))
    throw InvalidSourceFile(concat({"Cannot open file \"", source.name.c_str(), "\": ", error.c_str()}));
  source.opened = 1;
  if (source.memory)
    return;
  if (source.included) {
    previousTime = currentTime;
    currentTime = source.timeAtPush;
  }
  source.fileSize = std::max<int64_t>(0, source.stream->size());
  reportProgressStart(source);
  // A UTF-8 byte order mark is dropped but counted as consumed, so offsets still match the file;
  // otherwise the three bytes are given back by seeking to the start. A shorter file cannot hold
  // one.
  if (source.fileSize >= 3) {
    unsigned char head[3];
    if (source.stream->read(reinterpret_cast<char *>(head), 3, error) != 3)
      throw InvalidSourceFile(concat({"Cannot read from file \"", source.name.c_str(), "\": ", error.c_str()}));
    if (head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
      source.bytesConsumed = 3;
    else
      source.stream->seek(0);
  }
}

// Replaces the buffer's content with the next piece and returns false at the end of the source. A
// file of 10000 bytes gets 10001 bytes of buffer, one of 100 bytes gets 4096. What was in the
// buffer is lost, so it must be used up first.
bool Preprocessor::refill(Source &source) {
  // A file's buffer is no larger than the file needs: a parse may open many
  // small includes.
  int64_t capacity = source.memory ? std::min<int64_t>(kBufferSize, 1 << 16)
                                   : std::min<int64_t>(kBufferSize, std::max<int64_t>(source.fileSize + 1, 4096));
  if (static_cast<int64_t>(source.buffer.size()) < capacity)
    source.buffer.resize(static_cast<size_t>(capacity));
  CharString error;
  int64_t got = source.stream->read(source.buffer.data(), capacity, error);
  if (got < 0)
    throw InvalidSourceFile(concat({"Cannot read from file \"", source.name.c_str(), "\": ", error.c_str()}));
  source.bufferSize = got;
  source.position = 0;
  // Charges what was really read, not the size the file reported.
  if (source.included)
    chargeInclude(source, got);
  return got > 0;
}

// Drops the finished include but keeps its stream for later reading. Progress is then set back to
// the including file, whose own count goes on.
void Preprocessor::popSource() {
  Source &top = *sources_.back();
  closeFile(top);
  finishedStreams_.push_back(std::move(top.stream));
  sources_.pop_back();
  atLineStart_ = 1;
  if (progress_ && !sources_.empty()) {
    Source &now = *sources_.back();
    reportProgressStart(now);
    progress_->setProgress(static_cast<int>(std::min<int64_t>(now.bytesConsumed / 1024, INT32_MAX)));
  }
}

// Returns the next byte as 0 to 255, or -1 at the end of the root and at each call after that. The
// loop goes round again when an include has ended or a directive was carried out, so neither shows
// in the result.
int Preprocessor::getChar() {
  for (;;) {
    if (sources_.empty())
      return -1;
    Source &source = *sources_.back();
    if (source.ended)
      return -1;
    if (!source.opened)
      openSource(source);
    if (source.position >= source.bufferSize && !refill(source)) {
      if (progress_)
        progress_->progressEnd();
      if (source.included) {
        popSource();
        continue;
      }
      source.ended = true;
      closeFile(source);
      return -1;
    }
    // The cast keeps bytes from 0x80 up positive, so none can be taken for the -1 of the end.
    int c = static_cast<unsigned char>(source.buffer[static_cast<size_t>(source.position++)]);
    int64_t before = source.bytesConsumed / 1024;
    ++source.bytesConsumed;
    // Reports once per KiB instead of once per character, for example on going from 1023 to 1024
    // bytes.
    if (progress_ && source.bytesConsumed / 1024 != before)
      progress_->setProgress(static_cast<int>(std::min<int64_t>(source.bytesConsumed / 1024, INT32_MAX)));
    if (c == '\n') {
      ++source.line;
      atLineStart_ = 1;
      return c;
    }
    // Blanks leave atLineStart_ alone, so an indented # still begins a directive.
    if (c == ' ' || c == '\t')
      return c;
    if (c == '#' && atLineStart_) {
      // Kept now, because reading the line moves the counter on and an include puts another source
      // on top.
      int64_t directiveLine = source.line;
      CharString directiveFile = source.name;
      char line[512];
      int n = 0;
      line[n++] = '#';
      for (;;) {
        if (source.position >= source.bufferSize && !refill(source))
          break;
        int d = static_cast<unsigned char>(source.buffer[static_cast<size_t>(source.position++)]);
        ++source.bytesConsumed;
        if (d == '\n') {
          ++source.line;
          break;
        }
        // With CR LF line ends the directive stops at the CR. The LF stays in this source, where a
        // later getChar returns it and counts the line, for an include after the included text.
        if (d == '\r')
          break;
        // Leaves room for the closing zero: at most 511 characters, the # among them.
        if (n < 511)
          line[n++] = static_cast<char>(d); // the rest of an over-long line is dropped
      }
      line[n] = 0;
      try {
        runDirective(line);
      } catch (const InvalidSourceFile &) {
        // The place of the directive is recorded for the error report; the exception itself goes
        // on unchanged.
        directiveErrorFile_ = directiveFile;
        directiveErrorLine_ = static_cast<int32_t>(std::min<int64_t>(directiveLine, INT32_MAX));
        throw;
      }
      continue; // atLineStart stays 1
    }
    atLineStart_ = 0;
    return c;
  }
}

// The keyword must follow the # directly and is compared by its first letters. Any other line that
// starts with # is an error, so # cannot introduce a comment.
void Preprocessor::runDirective(const char *line) {
  if (std::strncmp(line + 1, "include", 7) == 0)
    includeDirective(line + 8, line);
  else if (std::strncmp(line + 1, "time", 4) == 0)
    timeDirective(line + 5, line);
  else
    throw InvalidSourceFile(concat({"Syntax error in preprocessor directive \"", line, "\""}));
}

// Accepts a name in double quotes only and ignores what follows the closing quote. On success the
// file is on top of the stack, and the next character comes from it.
void Preprocessor::includeDirective(const char *rest, const char *line) {
  while (*rest == ' ' || *rest == '\t')
    ++rest;
  const char *close = *rest == '"' ? std::strchr(rest + 1, '"') : nullptr;
  if (!close)
    throw InvalidSourceFile(concat({"Syntax error in preprocessor directive \"", line, "\""}));
  CharString name;
  name.assign(rest + 1, close - rest - 1);
  try {
    resolveAndPush(name.c_str(), true);
  } catch (const InvalidSourceFile &e) {
    CharString message = e.getMessage();
    parseInfo_.fileName = name;
    parseInfo_.line = 0;
    parseInfo_.text = message;
    // Only a missing file can be forgiven, with a warning, and reading then goes on after the
    // directive. Recursion, depth, budget and files that cannot be opened still throw.
    bool missing = std::strncmp(message.c_str(), "No file", 7) == 0;
    if (!missing || !noErrorOnMissingInclude())
      throw;
    if (progress_)
      progress_->warning("%s", message.c_str());
  }
}

// In absolute mode the number becomes the current time and the old one the previous time. In
// relative mode just its fraction is added: 12.25 moves the time on by 0.25, and 3 changes
// nothing.
void Preprocessor::timeDirective(const char *rest, const char *line) {
  while (*rest == ' ' || *rest == '\t')
    ++rest;
  float value = 0.0f;
  // sscanf follows the locale, and under one with a decimal comma 1.5 would be read as 1.
  const CLocaleScope c;
  if (std::sscanf(rest, "%f", &value) != 1 || !std::isfinite(value)) // a time must be a number
    throw InvalidSourceFile(concat({"Syntax error in preprocessor directive \"", line, "\""}));
  if (!relativeTime) {
    previousTime = currentTime;
    currentTime = value;
    return;
  }
  double whole = 0.0;
  double fraction = std::modf(static_cast<double>(value), &whole);
  if (std::fabs(fraction) >= 1e-6)
    currentTime += fraction;
}

// Passes over n bytes unseen: line ends among them are not counted and directives are not run. At
// position 90 of a buffer of 100, skipping 30 moves the stream 20 further, as it already stands at
// the buffer's end.
void Preprocessor::skip(int64_t n) {
  if (sources_.empty() || n <= 0)
    return;
  Source &source = *sources_.back();
  source.position += n;
  source.bytesConsumed += n;
  if (source.position > source.bufferSize) {
    int64_t excess = source.position - source.bufferSize;
    int64_t at = source.stream->position();
    if (at >= 0)
      source.stream->seek(at + excess);
  }
  // Marks the buffer as empty, so the next getChar refills it from the new place.
  if (source.position >= source.bufferSize) {
    source.position = 0;
    source.bufferSize = 0;
  }
}

CharString Preprocessor::currentFileName() const {
  return sources_.empty() ? CharString("<nofile>") : sources_.back()->name;
}

CharString Preprocessor::currentDirectory() const {
  return sources_.empty() ? CharString("<nofile>") : sources_.back()->directory;
}

// Once a line end has been read, this is already the number of the following line.
int32_t Preprocessor::currentLine() const {
  return sources_.empty() ? 0 : static_cast<int32_t>(std::min<int64_t>(sources_.back()->line, INT32_MAX));
}

// The offset is that of the character getChar returned last, hence the minus one. The stream
// pointer stays good after the source ends, until reset.
SourcePosition Preprocessor::currentPosition() {
  if (sources_.empty())
    return SourcePosition{this, nullptr, 0};
  Source &source = *sources_.back();
  return SourcePosition{this, source.stream.get(), source.bytesConsumed - 1};
}

// Splits the text at semicolons and appends to the paths already there unless told to clear. An
// empty part before a semicolon is kept, one at the end is not: "a;;b" gives three entries, "a;"
// gives one. A null text can still clear the list.
void Preprocessor::setIncludePaths(const char *text, int clearFirst) {
  if (clearFirst && !includePaths_.empty())
    includePaths_.clear();
  if (!text)
    return;
  CharString part;
  const char *start = text;
  for (const char *p = text;; ++p) {
    if (*p == ';' || *p == 0) {
      int64_t n = std::min<int64_t>(p - start, kDirectoryMax);
      part.assign(start, n);
      if (*p == ';' || n > 0)
        includePaths_.push_back(part);
      if (*p == 0)
        break;
      start = p + 1;
    }
  }
}

// Gathers the streams in one list and closes them, memory sources included, after which positions
// handed out before are invalid. It closes them directly because closeFile would take the held
// lock again. Include paths and times are kept.
void Preprocessor::reset() {
  std::lock_guard<std::mutex> guard(lock_);
  reopened_ = nullptr;
  while (!sources_.empty()) {
    finishedStreams_.push_back(std::move(sources_.back()->stream));
    sources_.pop_back();
  }
  for (auto &stream : finishedStreams_)
    if (stream && stream->isOpen())
      stream->close();
  finishedStreams_.clear();
  atLineStart_ = 1;
}

} // namespace ZnUtils
