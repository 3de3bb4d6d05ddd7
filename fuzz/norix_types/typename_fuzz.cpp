// Arbitrary UTF-8 text through the type-name parser and the name pipeline in
// both forms, and through sanitizing. None of them may throw; a crash, a
// hang, deep recursion or a sanitizer report is a finding.

#include <cstddef>
#include <cstdint>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeNames.h"

using namespace Norix;
using namespace Norix::DataObjects;
namespace Names = Norix::DataObjects::Detail;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Lib::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    const String text = String::fromUtf8(reinterpret_cast<const char*>(data), int(size), 0);
    Names::processTypeName(text, Names::TypeNameFormat::Native);
    getCanonicalTypeNameFromNativeTypeName(text);
    sanitizeCanonicalTypeName(text);
    const Expected<TypeNameNode, String> parsed = Names::parseWholeTypeName(text);
    if (parsed.hasValue()) {
        const TypeNameNode copy = *parsed;
        Names::printTypeName(copy);
    }
    return 0;
}
