#include "zuno/DeclarationJson.h"

#include <charconv>
#include <cstdio>

namespace ZnUtils {

namespace {

void appendInt(std::string &out, long long value) { out += std::to_string(value); }

void appendFloats(std::string &out, const std::vector<float> &values) {
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      out += ',';
    appendShortestFloat(out, values[i]);
  }
  out += ']';
}

void appendValue(std::string &out, const DeclaredValue &v) {
  switch (v.kind) {
  case DeclaredValue::Kind::None:
    out += "null";
    break;
  case DeclaredValue::Kind::Bool:
    out += v.b ? "true" : "false";
    break;
  case DeclaredValue::Kind::Int:
    appendInt(out, v.i);
    break;
  case DeclaredValue::Kind::Float:
    appendShortestFloat(out, v.f);
    break;
  case DeclaredValue::Kind::Double:
    appendShortestDouble(out, v.d);
    break;
  case DeclaredValue::Kind::Floats:
    appendFloats(out, v.floats);
    break;
  case DeclaredValue::Kind::Text:
    appendJsonText(out, v.text);
    break;
  case DeclaredValue::Kind::InterfaceId:
    out += std::to_string(v.id);
    break;
  }
}

void appendOptionalInt(std::string &out, const std::optional<int32_t> &value) {
  if (value)
    appendInt(out, *value);
  else
    out += "null";
}

} // namespace

void appendJsonText(std::string &out, const std::optional<std::string> &text) {
  if (!text) {
    out += "null";
    return;
  }
  out += '"';
  for (unsigned char c : *text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  out += '"';
}

void appendShortestFloat(std::string &out, float value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void appendShortestDouble(std::string &out, double value) {
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

std::string declarationToJson(const DeclarationRecord &r) {
  std::string out = "{\"call\":";
  appendJsonText(out, r.call);
  out += ",\"name\":";
  appendJsonText(out, r.name);
  out += ",\"count\":";
  appendOptionalInt(out, r.count);
  out += ",\"flag\":";
  appendOptionalInt(out, r.flag);
  out += ",\"default\":";
  appendValue(out, r.def);
  out += ",\"desc\":";
  appendJsonText(out, r.desc);
  out += ",\"guides\":";
  appendJsonText(out, r.guides);
  out += '}';
  return out;
}

std::string declarationToCallText(const DeclarationRecord &r) {
  std::string out = r.call + "(";
  appendJsonText(out, r.name);
  if (r.flag) {
    out += ", ";
    appendInt(out, *r.flag);
  }
  if (r.def.kind != DeclaredValue::Kind::None) {
    out += ", ";
    appendValue(out, r.def);
  }
  if (r.count) {
    out += ", ";
    appendInt(out, *r.count);
  }
  if (r.call != "setParamAliases") {
    out += ", ";
    appendJsonText(out, r.desc);
    out += ", ";
    appendJsonText(out, r.guides);
  }
  out += ')';
  return out;
}

} // namespace ZnUtils
