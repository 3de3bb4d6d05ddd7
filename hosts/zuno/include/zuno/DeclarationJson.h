#ifndef ZUNO_DECLARATION_JSON_H
#define ZUNO_DECLARATION_JSON_H

#include <cstdint>
#include <optional>
#include <string>

#include "zuno/DeclarationRecord.h"
#include "zuno/Export.h"

namespace ZnUtils {

/// Appends `text` as a JSON string, or `null` when absent.
ZUNO_API void appendJsonText(std::string &out, const std::optional<std::string> &text);

/// Appends a float as the shortest decimal that reads back to the same bits.
ZUNO_API void appendShortestFloat(std::string &out, float value);
ZUNO_API void appendShortestDouble(std::string &out, double value);

/// One declaration as a JSON object: call, name, count, flag, default, desc,
/// guides. Absent values are `null`; floats read back to the same bits.
ZUNO_API std::string declarationToJson(const DeclarationRecord &record);

/// One declaration written like the call that made it:
/// `addParamFloat("size", 1.5, -1, "Filter width in pixels", null)`.
ZUNO_API std::string declarationToCallText(const DeclarationRecord &record);

} // namespace ZnUtils

#endif // ZUNO_DECLARATION_JSON_H
