#include "zuno/dr/JsonLog.h"

#include <chrono>
#include <cstdarg>

namespace Zuno {

namespace {
long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
const char *levelName(int level) {
  return level < 10000 ? "error" : level < 20000 ? "warning" : level < 30000 ? "info" : "debug";
}
} // namespace

JsonLog::JsonLog(FILE *out, const char *role) : out_(out), role_(role), start_(nowMs()) {}

std::string JsonLog::quote(const std::string &text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20) {
        char u[8];
        std::snprintf(u, sizeof u, "\\u%04x", c);
        out += u;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

void JsonLog::writeLine(const std::string &body) {
  std::lock_guard<std::mutex> guard(lock_);
  std::fprintf(out_, "{\"t\":%lld,\"role\":%s,%s}\n", nowMs() - start_, quote(role_).c_str(),
               body.c_str());
  std::fflush(out_);
}

void JsonLog::vprint(int level, const char *format, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  writeLine(std::string("\"level\":") + quote(levelName(level)) + ",\"msg\":" + quote(text));
}

void JsonLog::event(const char *name, const std::string &fields) {
  writeLine(std::string("\"event\":") + quote(name) + (fields.empty() ? "" : "," + fields));
}

void JsonLog::debugLine(const char *text) {
  std::string t = text ? text : "";
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
    t.pop_back();
  writeLine(std::string("\"level\":\"trace\",\"msg\":") + quote(t));
}

} // namespace Zuno
