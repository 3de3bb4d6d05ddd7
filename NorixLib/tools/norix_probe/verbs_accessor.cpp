// The generic accessor verb: accessor-set NAME numeric|text VALUE writes a
// fresh property of the type NAME through the generic property accessor
// (setNumericValue with VALUE read as any double, "inf" and "nan" too, or setTextValue) and prints
// "ok" or "error: <text>", then "value: <simple text of what is stored>".
// The write's answer is the verb's output: it exits 0 whatever it is; an
// unknown type is a refusal (exit 1), a wrong call a usage error (exit 2).

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "ProbeOutput.h"
#include "ProbeValues.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::GenericObject;
using Norix::GenericPropertyAccessor;
using Norix::SharedPtr;
using Norix::String;
using Norix::DataObjects::TypeDefinition;

constexpr const char* kUsage = "accessor-set NAME numeric|text VALUE";

int accessorSetVerb(std::span<char* const> args) {
    if (args.size() != 3) {
        return usageError(kUsage);
    }
    const bool numeric = std::strcmp(args[1], "numeric") == 0;
    if (!numeric && std::strcmp(args[1], "text") != 0) {
        return usageError(kUsage);
    }
    // Any double the text names, "inf" and "nan" included: the accessor's
    // answer to them is what is probed.
    double number = 0;
    if (numeric) {
        const char* end = args[2] + std::strlen(args[2]);
        const auto [stop, error] = std::from_chars(args[2], end, number);
        if (!*args[2] || error != std::errc() || stop != end) {
            return optionError("argument VALUE: malformed number '%s' (expected a number)", args[2]);
        }
    }
    Library library;
    try {
        String error;
        const SharedPtr<TypeDefinition> type = findType(args[0], error);
        if (!type) {
            return refuse(error);
        }
        GenericObject object = GenericObject::construct(
            NorixTest::makeObjectType(String(u"NorixProbe.Accessed"), {{String(u"value"), type}}));
        GenericPropertyAccessor accessor(object, Norix::StringView(u"value"));
        String answer;
        try {
            const GenericPropertyAccessor::Done done =
                numeric ? accessor.setNumericValue(number)
                        : accessor.setTextValue(fromUtf8(args[2]));
            answer = done ? String(u"ok") : String(u"error: ") << done.error();
        } catch (const std::exception& e) {
            // A reading error of the text form answers like a refused write.
            answer = String(u"error: ") << Norix::exceptionToString(e);
        }
        const String value = String(u"value: ") << accessor.getTextValue();
        printLine(answer);
        printLine(value);
    } catch (const std::exception& e) {
        return refuse(Norix::exceptionToString(e));
    }
    return 0;
}

} // namespace

const Verb kAccessorVerbs[] = {
    {"accessor-set", "NAME numeric|text VALUE (writes through the generic accessor; ok or error:, then value:)",
     accessorSetVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
