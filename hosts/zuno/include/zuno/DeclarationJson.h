#ifndef ZUNO_DECLARATION_JSON_H
#define ZUNO_DECLARATION_JSON_H

#include <cstdint>
#include <optional>
#include <string>

#include "zuno/DeclarationRecord.h"
#include "zuno/Export.h"
#include "zuno/JsonWriter.h"

namespace ZnUtils {

/// One declaration as a JSON object: call, name, count, flag, default, desc,
/// guides. Absent values are `null`; floats read back to the same bits.
ZUNO_API std::string declarationToJson(const DeclarationRecord &record);
/// The same object as the next value of `writer`.
ZUNO_API void writeDeclaration(JsonWriter &writer, const DeclarationRecord &record);

/// One declaration written like the call that made it:
/// `addParamFloat("size", 1.5, -1, "Filter width in pixels", null)`.
ZUNO_API std::string declarationToCallText(const DeclarationRecord &record);

} // namespace ZnUtils

#endif // ZUNO_DECLARATION_JSON_H
