// Verbs of the built-in value types: types (the registered names),
// value-type (supported operations, default value and its binary form) and
// type-op (one operation of a type's operator table on values given in the
// type's simple text form).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "ProbeOutput.h"
#include "ProbeValues.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using namespace Norix::DataObjects;
using Norix::SharedPtr;
using Norix::String;

// Copies the names out and sorts them bytewise, so the output does not depend on the order in
// which the database hands out its types.
int typesVerb(std::span<char* const> args) {
    if (!args.empty()) {
        return usageError("types");
    }
    Library library;
    std::vector<std::string> names;
    for (const SharedPtr<TypeDefinition>& type : TypeDatabase::getTypeDefinitions()) {
        names.push_back(type->getName().toStdString());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::printf("%s\n", name.c_str());
    }
    return 0;
}

int valueTypeVerb(std::span<char* const> args) {
    if (args.size() != 1) {
        return usageError("value-type NAME");
    }
    // Declared outside the try block so that it is destroyed last: the type, the values and a
    // caught exception are all done with before the library stops. It also comes after the
    // argument check, so a usage error never starts the library.
    Library library;
    try {
        String error;
        const SharedPtr<TypeDefinition> type = findType(args[0], error);
        if (!type) {
            return refuse(error);
        }
        const Value value(type);
        // Some types (objects, lists) have no text or binary form of a bare
        // value: their line says why instead of the verb failing without a
        // word.
        std::string text;
        // The text and binary forms are tried separately, so a type that lacks one still gets its
        // other lines printed and the verb still returns 0.
        try {
            text = simpleText(*type, value.get()).toStdString();
        } catch (const std::exception& e) {
            text = "none (" + Norix::exceptionToString(e).toStdString() + ")";
        }
        std::string binary;
        try {
            Norix::Io::ArrayOutputStream bytes;
            {
                // The extra block ends the serializer's life before the bytes are read, so nothing
                // it may still write on destruction can be missed.
                Norix::BinarySerializer serializer(bytes);
                type->serializeValue(value.get(), serializer);
            }
            for (const std::byte b : bytes.data()) {
                const auto byte = static_cast<uint8_t>(b);
                static const char digits[] = "0123456789abcdef";
                // High half first, two digits per byte: 0x3f gives 63 >> 4 = 3 and 63 & 15 = 15,
                // appended as "3f". Bytes below 16 keep their leading zero.
                binary += digits[byte >> 4];
                binary += digits[byte & 15];
            }
        } catch (const std::exception& e) {
            binary = "none (" + Norix::exceptionToString(e).toStdString() + ")";
        }
        // The supported operations are printed as the raw number in decimal, not as names.
        std::printf("supported=%d\ndefault=%s\nbinary=%s\n", int(type->getSupportedOperations().raw()), text.c_str(),
                    binary.c_str());
    } catch (const std::exception& e) {
        return refuse(Norix::exceptionToString(e));
    }
    return 0;
}

// Checks the operation name, the argument count and T before the library starts; NAME, A and B can
// only be checked afterwards, since reading them needs the registered type.
int typeOpVerb(std::span<char* const> args) {
    constexpr const char* usage = "type-op NAME min|max|less|lerp|equal A B [T]";
    if (args.size() < 4 || args.size() > 5) {
        return usageError(usage);
    }
    const std::string op = args[1];
    const bool lerp = op == "lerp";
    if (op != "min" && op != "max" && op != "less" && op != "lerp" && op != "equal") {
        return usageError(usage);
    }
    // Both sides must agree: "lerp A B" without T gives true != false, and "min A B 0.5" gives
    // false != true, so both are usage errors.
    if (lerp != (args.size() == 5)) {
        return usageError(usage); // T is lerp's, and lerp needs it
    }
    float t = 0.0f;
    if (lerp) {
        char* end = nullptr;
        t = std::strtof(args[4], &end);
        // The first test catches text with no number at all, the empty string included; the second
        // catches leftovers, as in "0.5x". The range is not limited, so 2 or -1 reaches the type's
        // lerp unchanged.
        if (end == args[4] || *end != '\0') {
            return optionError("argument T: malformed number '%s' (expected a number)", args[4]);
        }
    }
    Library library;
    try {
        String error;
        const SharedPtr<TypeDefinition> type = findType(args[0], error);
        if (!type) {
            return refuse(error);
        }
        // The result is default-constructed too, so min, max and lerp write into an existing value
        // of the type, freed with its block on every path out.
        const Value a(type), b(type), result(type);
        readSimpleText(*type, a.get(), args[2]);
        readSimpleText(*type, b.get(), args[3]);
        // Equality goes through areValuesEqual, not through an operation code like the other four.
        if (op == "equal") {
            std::printf("%s\n", type->areValuesEqual(a.get(), b.get()) ? "true" : "false");
        } else if (op == "less") {
            // Less answers with a bool, not with a value of the type, so it gets the address of
            // this bool where min and max get the result block.
            bool less = false;
            type->performBinaryOperation(TypeDefinition::Operation::Less, &less, a.get(), b.get());
            std::printf("%s\n", less ? "true" : "false");
        } else if (lerp) {
            // The operands are untyped pointers, so T goes in by address and has to stay a float.
            type->performTernaryOperation(TypeDefinition::Operation::Lerp, result.get(), a.get(), b.get(), &t);
            printLine(simpleText(*type, result.get()));
        } else {
            type->performBinaryOperation(op == "min" ? TypeDefinition::Operation::Min : TypeDefinition::Operation::Max,
                                         result.get(), a.get(), b.get());
            printLine(simpleText(*type, result.get()));
        }
    } catch (const std::exception& e) {
        // Text of A or B that the type cannot read ends up here as a refusal, unlike a malformed
        // T, which is reported as an argument error before the library starts.
        return refuse(Norix::exceptionToString(e));
    }
    return 0;
}

} // namespace

const Verb kBuiltInVerbs[] = {
    {"types", "(every registered type name)", typesVerb},
    {"value-type", "NAME (supported operations, default value, binary form)", valueTypeVerb},
    {"type-op", "NAME min|max|less|lerp|equal A B [T] (values in simple text or default)", typeOpVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
