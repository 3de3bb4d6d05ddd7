#pragma once
// Lowest layer of a parse: a stack of sources whose characters are handed out
// one at a time, with the "#include" and "#time" directives run on the fly,
// lines counted and the definition time kept. Streams stay open until reset,
// because syntax nodes read long literals back from them at evaluation time.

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
  /// stream position afterwards. False for a null owner or a short read.
  bool readText(char *destination, int64_t length) const;
};

class Preprocessor {
public:
  static constexpr int64_t kBufferSize = 0x500000;
  /// Deepest include nesting accepted; deeper chains (and cycles) are errors.
  static constexpr int kMaxIncludeDepth = 64;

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

  double previousTime = 0.0;
  double currentTime = 0.0;
  int32_t relativeTime = 0;

private:
  struct Source;

  CharString resolveAndPush(const char *name, bool included);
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
  bool noErrorOnMissingInclude_;
  bool followIncludeDirectory_;
  /// Stands for the working directory when includes "change" it: root names
  /// resolve against the folder of the file pushed last, without chdir.
  CharString virtualDirectory_;
  CharString directiveErrorFile_;
  int32_t directiveErrorLine_ = 0;
};

} // namespace ZnUtils
