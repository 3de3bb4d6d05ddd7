#include "znutils/readers/ObjLines.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "znutils/core/CLocale.h"

namespace ZnUtils {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// A face line after its 'f' of positive indices and blanks only, as the
/// line-by-line reading takes it; false for anything else.
bool plainFace(std::string_view s, int64_t positionsBefore, bool swapWinding, ObjPlainLines &out) {
  uint32_t corners[64];
  size_t count = 0, i = 0;
  while (true) {
    while (i < s.size() && isBlank(s[i]))
      ++i;
    if (i == s.size())
      break;
    if (!isDigit(s[i]) || count == 64)
      return false;
    int64_t v = 0;
    int digits = 0;
    while (i < s.size() && isDigit(s[i])) {
      v = v * 10 + (s[i++] - '0');
      ++digits;
    }
    // Zero is no index; long numbers (clamped by the other reading) and
    // anything but a blank after the number are left to it.
    if (v == 0 || digits > 9 || (i < s.size() && !isBlank(s[i])))
      return false;
    out.need = std::max(out.need, v - 1 - positionsBefore);
    corners[count++] = static_cast<uint32_t>(v - 1);
  }
  if (count < 3)
    return false;
  for (size_t k = 1; k + 1 < count; ++k) {
    const uint32_t b = swapWinding ? corners[k + 1] : corners[k];
    const uint32_t c = swapWinding ? corners[k] : corners[k + 1];
    out.faces.push_back(FaceIndices{{int32_t(corners[0]), int32_t(b), int32_t(c)}});
  }
  return true;
}

} // namespace

/// Scans up to n reals ("%f" each, blanks between) from s; returns how many.
/// Plain decimals are converted in place (correctly rounded, as strtof
/// does); any other form (hex, inf, nan, out of range) goes to strtof.
int scanObjReals(std::string_view s, float *out, int n) {
  const char *p = s.data(), *const end = p + s.size();
  int got = 0;
  while (got < n) {
    const char *q = p;
    while (q < end && (*q == ' ' || (*q >= '\t' && *q <= '\r')))
      ++q;
    const char *t = q;
    if (t < end && (*t == '+' || *t == '-'))
      ++t;
    const char *const digits = t;
    while (t < end && isDigit(*t))
      ++t;
    bool any = t > digits;
    if (t < end && *t == '.') {
      const char *const fraction = ++t;
      while (t < end && isDigit(*t))
        ++t;
      any = any || t > fraction;
    }
    if (any && t < end && (*t == 'e' || *t == 'E')) {
      const char *u = t + 1;
      if (u < end && (*u == '+' || *u == '-'))
        ++u;
      const char *const exponent = u;
      while (u < end && isDigit(*u))
        ++u;
      if (u > exponent)
        t = u;
    }
    if (!any || (t < end && (*t == 'x' || *t == 'X')))
      break;
    float v = 0.0f;
    const auto r = std::from_chars(*q == '+' ? q + 1 : q, t, v);
    if (r.ec != std::errc() || r.ptr != t)
      break;
    out[got++] = v;
    p = t;
  }
  if (got == n)
    return got;
  std::string text(p, end);
  const char *c = text.c_str();
  const CLocaleScope cLocale;
  while (got < n) {
    char *stop = nullptr;
    const float v = std::strtof(c, &stop);
    if (stop == c)
      break;
    out[got++] = v;
    c = stop;
  }
  return got;
}

void parseObjPlainLines(const char *text, size_t size, float scale, int axisFlip, bool swapWinding,
                        ObjPlainLines &out) {
  size_t pos = 0;
  while (pos < size) {
    // The line ends as in the line-by-line reading: at the first CR or LF,
    // a CR taking the LF after it as well.
    const char *lf = static_cast<const char *>(std::memchr(text + pos, '\n', size - pos));
    size_t end = lf ? size_t(lf - text) : size;
    if (const void *cr = std::memchr(text + pos, '\r', end - pos))
      end = size_t(static_cast<const char *>(cr) - text);
    std::string_view line(text + pos, end - pos);
    pos = end + (end + 1 < size && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    ++out.lines;
    size_t b = 0;
    while (b < line.size() && isBlank(line[b]))
      ++b;
    line.remove_prefix(b);
    if (line.empty())
      continue;
    // A line continued by a backslash is joined by the line-by-line reading.
    size_t last = line.size();
    while (isBlank(line[last - 1]))
      --last;
    if (line[last - 1] == '\\' && line[0] != '#') {
      out.declined = true;
      return;
    }
    const char c = line[0];
    if (c == '#') {
      if (line.substr(0, 6) == "#MRGB ") {
        out.declined = true;
        return;
      }
      continue;
    }
    if (c == 'v') {
      float v[3];
      if ((line.size() > 1 && (line[1] == 't' || line[1] == 'n')) || scanObjReals(line.substr(1), v, 3) < 3) {
        out.declined = true;
        return;
      }
      const Vector p = objAxisFlipped(v, axisFlip);
      const Vector scaled{p.x * scale, p.y * scale, p.z * scale};
      // A position that is not a finite number is reported with its line.
      if (!objFinite(scaled)) {
        out.declined = true;
        return;
      }
      out.positions.push_back(scaled);
      continue;
    }
    if (c == 'f') {
      if (!plainFace(line.substr(1), static_cast<int64_t>(out.positions.size()), swapWinding, out)) {
        out.declined = true;
        return;
      }
      continue;
    }
    // Smoothing groups and materials change the reader's state; other
    // lines are passed over by both readings.
    if (c == 's' || line.substr(0, 6) == "usemtl") {
      out.declined = true;
      return;
    }
  }
}

} // namespace ZnUtils
