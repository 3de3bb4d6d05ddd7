#ifndef ZUNO_JSON_WRITER_H
#define ZUNO_JSON_WRITER_H
// The one JSON writer of the core and its host tools: the declaration dump,
// the JSON-lines log and the tools' events. It writes compactly (no blanks),
// members in the order they are added, floats in the shortest form that
// reads back to the same bits, and texts as valid JSON strings.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zuno/Export.h"

namespace ZnUtils {

/// Appends `text` as a JSON string: '"', '\\' and control characters are
/// escaped (\n, \r, \t by name, the rest as \u00XX); bytes that are no
/// valid UTF-8 each become \ufffd, so the line stays valid JSON.
ZUNO_API void appendJsonString(std::string &out, std::string_view text);
/// Appends `text` as a JSON string, or `null` when absent.
ZUNO_API void appendJsonText(std::string &out, const std::optional<std::string> &text);
/// Appends a float as the shortest decimal that reads back to the same bits.
ZUNO_API void appendShortestFloat(std::string &out, float value);
ZUNO_API void appendShortestDouble(std::string &out, double value);

/// Builds one JSON value into a string. Commas come by themselves: inside
/// an object call key() before each value (or member() for both).
///
///   JsonWriter w;
///   w.beginObject().member("port", 20204).member("host", "a").endObject();
///
/// A writer made by fields() holds members without braces, for another
/// writer to splice into an object it is writing (members()).
class ZUNO_API JsonWriter {
public:
  JsonWriter() = default;
  /// A writer of members only, as if inside an object already open.
  static JsonWriter fields();

  JsonWriter &beginObject();
  JsonWriter &endObject();
  JsonWriter &beginArray();
  JsonWriter &endArray();
  JsonWriter &key(std::string_view name);

  JsonWriter &value(std::string_view text);
  JsonWriter &value(const std::string &text) { return value(std::string_view(text)); }
  /// A text, or null for a null pointer.
  JsonWriter &value(const char *text);
  JsonWriter &value(const std::optional<std::string> &text);
  JsonWriter &value(bool b);
  JsonWriter &value(float f);
  JsonWriter &value(double d);
  JsonWriter &value(long long i);
  JsonWriter &value(unsigned long long u);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonWriter &value(T i) {
    if constexpr (std::is_signed_v<T>)
      return value(static_cast<long long>(i));
    else
      return value(static_cast<unsigned long long>(i));
  }
  JsonWriter &null();
  /// A value some other writer made whole (declarationToJson, say).
  JsonWriter &json(std::string_view text);

  template <class T> JsonWriter &member(std::string_view name, const T &v) { return key(name).value(v); }
  /// The members of a fields() writer, into the object open here.
  JsonWriter &members(const JsonWriter &fields);

  const std::string &str() const noexcept { return out_; }
  bool empty() const noexcept { return out_.empty(); }

private:
  void beforeValue();
  JsonWriter &open(char bracket);
  JsonWriter &close(char bracket);

  std::string out_;
  std::vector<bool> first_;  ///< per open object or array: nothing in it yet
  bool afterKey_ = false;
};

} // namespace ZnUtils

#endif // ZUNO_JSON_WRITER_H
