#pragma once
// A log that writes every line and every event as one JSON object per line:
// {"t":ms,"role":...,"level":...,"msg":...} and {"t":ms,"role":...,"event":...,...}.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "zuno/JsonWriter.h"
#include "zuno/dr/RendererObjects.h"

namespace Zuno {

class JsonLog final : public ProgressCallback {
public:
  JsonLog(FILE *out, const char *role);

  void reset() override {}
  int getAbortState() override { return abort_.load(); }
  void setAbort(int value) override { abort_.store(value); }
  void vprint(int level, const char *format, va_list args) override;

  /// One event: its name, then the members of `fields` (a
  /// ZnUtils::JsonWriter::fields() writer).
  void event(const char *name, const ZnUtils::JsonWriter &fields = ZnUtils::JsonWriter::fields());
  /// A line of the plug-in's debug output.
  void debugLine(const char *text);

private:
  void writeLine(const ZnUtils::JsonWriter &body);

  FILE *out_;
  std::string role_;
  std::mutex lock_;
  std::atomic<int> abort_{0};
  long long start_;
};

} // namespace Zuno
