/*
 * Builds JSON text by appending to one string and places the commas itself. first_ holds one flag
 * per open container, true until that container gets its first entry, and afterKey_ marks that a
 * key awaits its value. Values, keys and opening brackets pass through beforeValue(), which reads
 * and updates both. Callers must pair brackets and follow each key with one value.
 */
#include "zuno/JsonWriter.h"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace ZnUtils {

namespace {

// Length of the valid UTF-8 sequence at p (n bytes left), or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t utf8Length(const unsigned char *p, size_t n) {
  const unsigned char c = p[0];
  size_t length;
  uint32_t code;
  // C0 and C1 could only start overlong forms, and F5 upwards would exceed U+10FFFF, so none of
  // them is accepted as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (n < length)
    return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    // Each continuation byte adds six bits: E2 82 AC runs through 0x2, 0x82 and 0x20AC.
    code = (code << 6) | (p[i] & 0x3F);
  }
  if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
      (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
    return 0;
  return length;
}

} // namespace

void appendJsonString(std::string &out, std::string_view text) {
  out += '"';
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const size_t length = utf8Length(p + i, n - i);
      if (length == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.data() + i, length);
        i += length;
      }
      continue;
    }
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
    ++i;
  }
  out += '"';
}

void appendJsonText(std::string &out, const std::optional<std::string> &text) {
  if (text)
    appendJsonString(out, *text);
  else
    out += "null";
}

void appendShortestFloat(std::string &out, float value) {
  char buf[32];
  // The float overload gives the fewest digits that read back as the same float, so 0.1f prints
  // 0.1 rather than 0.10000000149011612. to_chars adds no terminator, hence the append up to
  // res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void appendShortestDouble(std::string &out, double value) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

// Starts as if inside an open object, so entries get commas between them but no braces; members()
// later pastes the text into a real object.
JsonWriter JsonWriter::fields() {
  JsonWriter w;
  w.first_.push_back(true);
  return w;
}

void JsonWriter::beforeValue() {
  // key() has already placed the comma.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back())
      out_ += ',';
    first_.back() = false;
  }
}

JsonWriter &JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  // Pushed after beforeValue() has marked the parent as non-empty.
  first_.push_back(true);
  return *this;
}

JsonWriter &JsonWriter::close(char bracket) {
  out_ += bracket;
  if (!first_.empty())
    first_.pop_back();
  return *this;
}

JsonWriter &JsonWriter::beginObject() { return open('{'); }
JsonWriter &JsonWriter::endObject() { return close('}'); }
JsonWriter &JsonWriter::beginArray() { return open('['); }
JsonWriter &JsonWriter::endArray() { return close(']'); }

JsonWriter &JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(out_, name);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter &JsonWriter::value(std::string_view text) {
  beforeValue();
  appendJsonString(out_, text);
  return *this;
}

// Without this overload a C string would convert to bool in preference to string_view.
JsonWriter &JsonWriter::value(const char *text) {
  return text ? value(std::string_view(text)) : null();
}

JsonWriter &JsonWriter::value(const std::optional<std::string> &text) {
  return text ? value(std::string_view(*text)) : null();
}

JsonWriter &JsonWriter::value(bool b) { return json(b ? "true" : "false"); }

JsonWriter &JsonWriter::value(float f) {
  beforeValue();
  appendShortestFloat(out_, f);
  return *this;
}

JsonWriter &JsonWriter::value(double d) {
  beforeValue();
  appendShortestDouble(out_, d);
  return *this;
}

JsonWriter &JsonWriter::value(long long i) { return json(std::to_string(i)); }
JsonWriter &JsonWriter::value(unsigned long long u) { return json(std::to_string(u)); }
JsonWriter &JsonWriter::null() { return json("null"); }

JsonWriter &JsonWriter::json(std::string_view text) {
  beforeValue();
  out_ += text;
  return *this;
}

JsonWriter &JsonWriter::members(const JsonWriter &fields) {
  // Returning early keeps an empty set from leaving a stray comma.
  if (fields.empty())
    return *this;
  beforeValue();
  out_ += fields.str();
  return *this;
}

} // namespace ZnUtils
