/*
 * The output starts with the header that JsonValueTree::parse checks, followed by a single root
 * value. encodeValue appends a token and its payload to the string passed down, calling itself for
 * array elements and map members. Map keys are written out in full as strings, without the
 * numbered key table that the parser also understands.
 */
#pragma once
// Encodes a jsoncpp value as a binary JSON document for the tests; numeric
// lists become uniform arrays of 32-bit reals when `uniform` is set.

#include <cstring>
#include <string>

#include <json/value.h>

namespace ZnUtils::GeoTest {

// Uses two of the forms readLength knows: 240 is the single byte F0, while 300 becomes F4 2C 01 00
// 00. Only the low 32 bits of n are written.
inline void putLength(std::string &out, uint64_t n) {
  if (n <= 240) {
    out.push_back(static_cast<char>(n));
  } else {
    out.push_back(static_cast<char>(0xF4));
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
}

inline void putFloat(std::string &out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

inline void encodeValue(std::string &out, const Json::Value &v, bool uniform) {
  if (v.isBool()) {
    out.push_back(v.asBool() ? 0x31 : 0x30);
  } else if (v.isInt()) {
    // isInt also accepts a real with a whole value in int range, so 2.0 is written as an integer.
    out.push_back(0x13);
    const uint32_t u = static_cast<uint32_t>(v.asInt());
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  } else if (v.isNumeric()) {
    out.push_back(0x19);
    putFloat(out, v.asFloat());
  } else if (v.isString()) {
    out.push_back(0x27);
    putLength(out, v.asString().size());
    out += v.asString();
  } else if (v.isArray()) {
    // An empty list or a single non-numeric element keeps the bracketed form, as a uniform array
    // has one element code for the whole list.
    bool numeric = uniform && v.size() > 0;
    for (const Json::Value &e : v)
      numeric = numeric && e.isNumeric() && !e.isBool();
    if (numeric) {
      out.push_back(0x40);
      out.push_back(0x19);
      putLength(out, v.size());
      for (const Json::Value &e : v)
        putFloat(out, e.asFloat());
      return;
    }
    out.push_back(0x5B);
    for (const Json::Value &e : v)
      encodeValue(out, e, uniform);
    out.push_back(0x5D);
  } else if (v.isObject()) {
    out.push_back(0x7B);
    for (const std::string &k : v.getMemberNames()) {
      out.push_back(0x27);
      putLength(out, k.size());
      out += k;
      encodeValue(out, v[k], uniform);
    }
    out.push_back(0x7D);
  }
}

inline std::string encodeDocument(const Json::Value &v, bool uniform) {
  std::string out("\x7FNSJb", 5);
  encodeValue(out, v, uniform);
  return out;
}

} // namespace ZnUtils::GeoTest
