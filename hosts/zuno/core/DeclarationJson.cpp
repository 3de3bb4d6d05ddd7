/*
 * Renders a recorded declaration in two forms: a JSON object with a fixed set of keys, and a
 * call-like line that leaves out absent arguments. Both share one value writer, so a default looks
 * alike in each.
 */
#include "zuno/DeclarationJson.h"

namespace ZnUtils {

namespace {

void writeValue(JsonWriter &w, const DeclaredValue &v) {
  switch (v.kind) {
  case DeclaredValue::Kind::None:
    w.null();
    break;
  case DeclaredValue::Kind::Bool:
    w.value(v.b);
    break;
  case DeclaredValue::Kind::Int:
    w.value(v.i);
    break;
  case DeclaredValue::Kind::Float:
    w.value(v.f);
    break;
  case DeclaredValue::Kind::Double:
    w.value(v.d);
    break;
  case DeclaredValue::Kind::Floats:
    w.beginArray();
    for (float f : v.floats)
      w.value(f);
    w.endArray();
    break;
  // An absent text becomes null and an empty one "", so the two stay distinct.
  case DeclaredValue::Kind::Text:
    w.value(v.text);
    break;
  case DeclaredValue::Kind::InterfaceId:
    w.value(v.id);
    break;
  }
}

void writeOptionalInt(JsonWriter &w, const std::optional<int32_t> &value) {
  if (value)
    w.value(*value);
  else
    w.null();
}

} // namespace

void writeDeclaration(JsonWriter &w, const DeclarationRecord &r) {
  w.beginObject().member("call", r.call).member("name", r.name);
  // key() leaves the writer waiting for a value, so the helper must write exactly one, null
  // included.
  writeOptionalInt(w.key("count"), r.count);
  writeOptionalInt(w.key("flag"), r.flag);
  writeValue(w.key("default"), r.def);
  w.member("desc", r.desc).member("guides", r.guides).endObject();
}

std::string declarationToJson(const DeclarationRecord &r) {
  JsonWriter w;
  writeDeclaration(w, r);
  return w.str();
}

// Arguments come in the order flag, default, count. An int parameter depth with default 5, count 1
// and no texts gives addParamInt("depth", 5, 1, null, null).
std::string declarationToCallText(const DeclarationRecord &r) {
  std::string out = r.call + "(";
  appendJsonText(out, r.name);
  if (r.flag)
    out += ", " + std::to_string(*r.flag);
  if (r.def.kind != DeclaredValue::Kind::None) {
    JsonWriter value;
    writeValue(value, r.def);
    out += ", " + value.str();
  }
  if (r.count)
    out += ", " + std::to_string(*r.count);
  // setParamAliases takes no desc or guides, so its text ends after the alias.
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
