#pragma once
// Lowest layer of a parse: a stack of sources whose characters are handed out
// one at a time, with the "#include" and "#time" directives run on the fly,
// lines counted and the definition time kept. Sources are kept until reset,
// because syntax nodes read long literals back from them at evaluation time;
// a file is closed once it has been read and opened again for such a read,
// so the number of files a scene includes is not bounded by the process's
// open files.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/ParseInfo.h"
#include "znutils/znscene/parser/TextSource.h"

namespace ZnUtils {

class ProgressCallback;
class Preprocessor;

/// Where a character lies: the preprocessor whose lock guards the stream, the
/// stream and the byte offset. A null owner means no text.
struct SourcePosition {
  Preprocessor *owner = nullptr;
  TextSource *stream = nullptr;
  int64_t offset = 0;

  /// Reads length bytes at the position under the owner's lock, restoring the
  /// stream position afterwards (a closed file is opened again). False for a
  /// null owner, a file that cannot be opened again or a short read.
  bool readText(char *destination, int64_t length) const;
};

class Preprocessor {
public:
  static constexpr int64_t kBufferSize = 0x500000;
  /// Deepest include nesting accepted; deeper chains (and cycles) are errors.
  static constexpr int kMaxIncludeDepth = 64;
  /// What the included files of one parse may hold together, so that a few
  /// small files including each other many times over cannot make a parse
  /// read without end: each include costs its bytes plus kIncludeCost for
  /// being opened and parsed apart, which also bounds how many includes one
  /// parse may take (16384 with the default budget, however small the
  /// files). A positive number of MiB in kIncludeBudgetVariable replaces it.
  static constexpr int64_t kIncludeBudget = int64_t{1} << 30;
  static constexpr int64_t kIncludeCost = 64 << 10;
  static constexpr const char *kIncludeBudgetVariable = "ZNSCENE_INCLUDE_BUDGET_MB";

  Preprocessor();
  ~Preprocessor();
  Preprocessor(const Preprocessor &) = delete;
  Preprocessor &operator=(const Preprocessor &) = delete;

  /// Resolves and pushes a root file. 1, or 0 with parseInfo set; never throws.
  int pushFile(const char *name, ProgressCallback *progress);
  /// Pushes a memory source that keeps a reference to the text. Returns 1.
  int pushBuffer(const CharString &text, ProgressCallback *progress);
  /// Pushes a caller's source as a memory source, which it then owns.
  int pushSource(std::unique_ptr<TextSource> source, ProgressCallback *progress);

  /// Next character 0..255, -1 at the end of the root source. Throws
  /// InvalidSourceFile on read errors, bad directives and missing includes.
  int getChar();
  /// Passes over n characters without reading them.
  void skip(int64_t n);

  CharString currentFileName() const;
  CharString currentDirectory() const;
  int32_t currentLine() const;
  /// The position of the character read last.
  SourcePosition currentPosition();

  /// ';'-separated directories; see the include search of pushFile.
  void setIncludePaths(const char *text, int clearFirst);
  /// Pops every source and closes every kept stream.
  void reset();

  const ParseInfo &getParseInfo() const { return parseInfo_; }
  /// File and line of the directive whose failure was thrown last (line 0
  /// when the last failure was no directive's).
  const CharString &directiveErrorFile() const { return directiveErrorFile_; }
  int32_t directiveErrorLine() const { return directiveErrorLine_; }
  std::mutex &lock() { return lock_; }
  /// Under the lock: length bytes of a kept stream at the offset (see
  /// SourcePosition::readText). At most one closed file is open again at a
  /// time: opening another closes it.
  bool readKept(TextSource *stream, int64_t offset, char *destination, int64_t length);

  double previousTime = 0.0;
  double currentTime = 0.0;
  int32_t relativeTime = 0;

private:
  struct Source;

  CharString resolveAndPush(const char *name, bool included);
  /// Before a root is pushed: the sources of earlier parses are finished.
  void startParse();
  void checkRecursion(const Source &pushed) const;
  void chargeInclude(const Source &source, int64_t bytes);
  void closeFile(Source &source);
  void openSource(Source &source);
  bool refill(Source &source);
  void runDirective(const char *line);
  void includeDirective(const char *line, const char *directiveText);
  void timeDirective(const char *line, const char *directiveText);
  void popSource();
  void reportProgressStart(Source &source);

  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::unique_ptr<TextSource>> finishedStreams_;
  std::vector<CharString> includePaths_;
  ProgressCallback *progress_ = nullptr;
  int32_t atLineStart_ = 1;
  ParseInfo parseInfo_;
  std::mutex lock_;
  /// Stands for the working directory when includes "change" it: root names
  /// resolve against the folder of the file pushed last, without chdir.
  CharString virtualDirectory_;
  CharString directiveErrorFile_;
  int32_t directiveErrorLine_ = 0;
  int64_t includeBudget_ = kIncludeBudget;
  int64_t includedBytes_ = 0;
  /// The kept file that readKept opened again, if any.
  TextSource *reopened_ = nullptr;
};

} // namespace ZnUtils
