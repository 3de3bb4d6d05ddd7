/*
 * Writes log messages and events as one JSON object per line, each with the role and the
 * milliseconds since the log was created. Every path ends in writeLine(), whose lock keeps lines
 * from different threads whole.
 */
#include "zuno/dr/JsonLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace Zuno {

namespace {
long long nowMs() {
  // The steady clock does not jump when the system time is changed.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
const char *levelName(int level) {
  // Each bound belongs to the next level: 9999 is an error, 10000 a warning.
  return level < 10000 ? "error" : level < 20000 ? "warning" : level < 30000 ? "info" : "debug";
}
} // namespace

JsonLog::JsonLog(FILE *out, const char *role) : out_(out), role_(role), start_(nowMs()) {}

void JsonLog::writeLine(const ZnUtils::JsonWriter &body) {
  std::lock_guard<std::mutex> guard(lock_);
  ZnUtils::JsonWriter line;
  line.beginObject().member("t", nowMs() - start_).member("role", role_).members(body).endObject();
  std::fprintf(out_, "%s\n", line.str().c_str());
  std::fflush(out_);
}

void JsonLog::vprint(int level, const char *format, va_list args) {
  char text[2048];
  // Longer messages are cut to 2047 bytes.
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  writeLine(ZnUtils::JsonWriter::fields().member("level", levelName(level)).member("msg", text));
}

void JsonLog::event(const char *name, const ZnUtils::JsonWriter &fields) {
  writeLine(ZnUtils::JsonWriter::fields().member("event", name).members(fields));
}

void JsonLog::debugLine(const char *text) {
  std::string t = text ? text : "";
  // writeLine() adds the line end itself.
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
    t.pop_back();
  writeLine(ZnUtils::JsonWriter::fields().member("level", "trace").member("msg", t));
}

} // namespace Zuno
