// The animation verb: animate NAME [TIME=VALUE]... [--at TIME...] builds a
// generic object of a run-time object type with one property "value" of
// the type NAME, makes the property animated (at the first key's time, or
// at 0 without keys), sets each key from the type's simple text form and
// prints the value at each time of --at in the simple text form, one a
// line; without --at it reads once without a time.

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/controllers/AnimationContext.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"
#include "ProbeOutput.h"
#include "ProbeValues.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using namespace Norix::DataObjects;
using Norix::GenericObject;
using Norix::SharedPtr;
using Norix::String;

constexpr const char* kUsage = "animate NAME [TIME=VALUE]... [--at TIME...]";

struct Key {
    int64_t time;
    const char* value;
};

struct Request {
    const char* type;
    std::vector<Key> keys;
    std::vector<int64_t> times;
    bool readAtTimes = false;
};

std::optional<int64_t> time(const char* text) {
    return wholeNumber("TIME", text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

// Nothing on a usage error (already reported).
std::optional<Request> parse(std::span<char* const> args) {
    if (args.empty()) {
        usageError(kUsage);
        return std::nullopt;
    }
    Request request{args[0], {}, {}};
    size_t i = 1;
    for (; i < args.size() && std::strcmp(args[i], "--at") != 0; ++i) {
        char* equals = std::strchr(args[i], '=');
        if (equals == nullptr) {
            usageError(kUsage);
            return std::nullopt;
        }
        const std::string timeText(args[i], equals);
        const std::optional<int64_t> at = time(timeText.c_str());
        if (!at) {
            return std::nullopt;
        }
        request.keys.push_back({*at, equals + 1});
    }
    if (i < args.size()) {
        request.readAtTimes = true;
        if (++i == args.size()) {
            usageError(kUsage);
            return std::nullopt;
        }
        for (; i < args.size(); ++i) {
            const std::optional<int64_t> at = time(args[i]);
            if (!at) {
                return std::nullopt;
            }
            request.times.push_back(*at);
        }
    }
    return request;
}

// An object type made for the verb: one property "value" of the type.
SharedPtr<ObjectDefinition> holderType(const SharedPtr<TypeDefinition>& type) {
    ObjectLayout layout;
    layout.beginLayout(nullptr);
    layout.addProperty(Norix::makeSharedPtr<PropertyDefinition>(String(u"value"), type));
    layout.endLayout();
    return Norix::makeSharedPtr<ObjectDefinition>(String(u"NorixProbe.Animated"), 1, std::move(layout));
}

String valueAt(const GenericObject& object, const PropertyPath& path, const ControllerContext* context) {
    Norix::SimpleTextSerializer serializer;
    object.getValueObject().serializeValue(serializer, path, context);
    return serializer.getResult();
}

int animateVerb(std::span<char* const> args) {
    const std::optional<Request> request = parse(args);
    if (!request) {
        return 2;
    }
    Library library;
    try {
        String error;
        const SharedPtr<TypeDefinition> type = findType(request->type, error);
        if (!type) {
            return refuse(error);
        }
        GenericObject object = GenericObject::construct(holderType(type));
        const PropertyPath path = object.parseUnsafe(u"value");
        const int64_t start = request->keys.empty() ? 0 : request->keys.front().time;
        object.makeAnimated(path, start);
        for (const Key& key : request->keys) {
            const Value value(type);
            readSimpleText(*type, value.get(), key.value);
            const ControllerContext at = Norix::makeTimeContext(key.time);
            object.getValueObject().setValue(ValueObject(SourceVariableReference{type.get(), value.get()}), path, &at);
        }
        // Every value first: a failing read prints nothing on standard output.
        std::vector<String> lines;
        if (!request->readAtTimes) {
            lines.push_back(valueAt(object, path, nullptr));
        }
        for (const int64_t time : request->times) {
            const ControllerContext at = Norix::makeTimeContext(time);
            lines.push_back(valueAt(object, path, &at));
        }
        for (const String& line : lines) {
            printLine(line);
        }
    } catch (const std::exception& e) {
        return refuse(Norix::exceptionToString(e));
    }
    return 0;
}

} // namespace

const Verb kAnimationVerbs[] = {
    {"animate", "NAME [TIME=VALUE]... [--at TIME...] (values in simple text; one line per time)", animateVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
