/*
 * Converts property paths through nested object types to and from dotted text and a single number,
 * checks them and enumerates them. Each walk keeps a current type, which starts at the given root
 * and moves to the type of the property just passed, so a step is possible only while that type is
 * an object type. Parsing and decoding stop at the first bad step and return a message that begins
 * with the part of the path already resolved.
 */
#include "NorixLib/model/dataObjects/types/PropertyPath.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"

namespace Norix::DataObjects {

namespace {

const ObjectDefinition* asObject(const TypeDefinition& type) {
    return type.getKind() == TypeKind::Object ? static_cast<const ObjectDefinition*>(&type) : nullptr;
}

// With a.b collected, the message reads like: a.b: Unknown property "x". At the root there is no
// prefix.
Unexpected<String> failure(const PropertyPath& collected, String message) {
    if (collected.isEmpty()) {
        return Unexpected<String>(std::move(message));
    }
    return Unexpected<String>(PropertyPath::toString(collected) + u": " + message);
}

String notAnObject(const TypeDefinition& type) {
    return String(u"Type ") + type.getName().view().quoted() + u" is not an object type.";
}

// One more than the property count, because digit 0 is kept for the end of a path.
uint64_t radixOf(const ObjectDefinition& object) {
    return uint64_t(object.getLayout().getAllProperties().size()) + 1;
}

// Returns false when the callback asked to stop.
bool visit(const TypeDefinition& type, PropertyPath& working, const Function<bool(const PropertyPath&)>& callback,
           PropertyPath::Enumerate mode) {
    const ObjectDefinition* object = asObject(type);
    if (object == nullptr) {
        return true;
    }
    // For a root with a (an object holding b) and c, Children gives a and c, Leaves gives a.b and
    // c, and All gives a, a.b and c. Under Leaves an object type without properties gives no path.
    for (const SharedPtr<PropertyDefinition>& property : object->getLayout().getAllProperties()) {
        // One path object serves the whole walk, so a callback that wants to keep a path has to
        // copy it.
        working.add(property.get());
        bool go = true;
        switch (mode) {
        case PropertyPath::Enumerate::Children:
            go = callback(working);
            break;
        case PropertyPath::Enumerate::Leaves:
            go = property->getType()->getKind() == TypeKind::Object ? visit(*property->getType(), working, callback, mode)
                                                                   : callback(working);
            break;
        case PropertyPath::Enumerate::All:
            go = callback(working) && visit(*property->getType(), working, callback, mode);
            break;
        default:
            NORIX_STOP();
        }
        // Popped before the stop is passed up, so the path is back to its former length on either
        // way out.
        working.pop();
        if (!go) {
            return false;
        }
    }
    return true;
}

} // namespace

PropertyPath::PropertyPath(Elements elements) {
    m_elements.reserve(int32_t(elements.size()));
    for (const PropertyDefinition* element : elements) {
        m_elements.add(element);
    }
}

String PropertyPath::toString(Elements path) {
    String text;
    for (int64_t i = 0; i < path.size(); ++i) {
        if (i != 0) {
            text << u'.';
        }
        text << path[i]->getName();
    }
    return text;
}

Expected<PropertyPath, String> PropertyPath::fromString(const TypeDefinition& type, StringView text) {
    PropertyPath path;
    // Empty text is the empty path for any type, even one that is not an object type.
    if (text.isEmpty()) {
        return path;
    }
    const TypeDefinition* current = &type;
    for (const StringView part : text.explode(u".")) {
        const ObjectDefinition* object = asObject(*current);
        if (object == nullptr) {
            return failure(path, notAnObject(*current));
        }
        const SharedPtr<PropertyDefinition> property = object->getLayout().lookupProperty(part);
        if (!property) {
            return failure(path, String(u"Unknown property ") + part.quoted() + u".");
        }
        path.add(property.get());
        // Stays valid after the local SharedPtr is gone, since the layout holds the property and
        // the property its type.
        current = property->getType().get();
    }
    return path;
}

// Writes the path as a mixed-radix number, first element lowest, with value index + 1 as the
// digit. Index 1 among 3 properties, then index 0 among 2, gives 2 + 1 * 4 = 6 with radix 4 * 3 =
// 12. The empty path gives 0 with radix 1. Elements are not checked against the type here;
// checkValidity does that. After an overflow the sum has wrapped, which a returned radix of 0
// signals.
uint64_t PropertyPath::encode(const TypeDefinition& type, Elements path, Optional<uint64_t&> radix) {
    uint64_t sum = 0;
    uint64_t base = 1;
    bool overflow = false;
    const TypeDefinition* current = &type;
    for (const PropertyDefinition* element : path) {
        const ObjectDefinition* object = asObject(*current);
        const uint64_t levelRadix = object != nullptr ? radixOf(*object) : 1;
        uint64_t digit = 0;
        overflow |= __builtin_mul_overflow(base, uint64_t(element->getValueIndex()) + 1, &digit);
        overflow |= __builtin_add_overflow(sum, digit, &sum);
        overflow |= __builtin_mul_overflow(base, levelRadix, &base);
        current = element->getType().get();
    }
    if (radix) {
        *radix = overflow ? 0 : base;
    }
    return sum;
}

Expected<PropertyPath, String> PropertyPath::decode(const TypeDefinition& type, uint64_t code) {
    PropertyPath path;
    const TypeDefinition* current = &type;
    uint64_t rest = code;
    // Undoes encode: 6 % 4 = 2 picks index 1 and leaves 1, then 1 % 3 = 1 picks index 0 and leaves
    // 0, the end.
    while (rest != 0) {
        const ObjectDefinition* object = asObject(*current);
        if (object == nullptr) {
            return failure(path, notAnObject(*current));
        }
        const auto properties = object->getLayout().getAllProperties();
        const uint64_t radix = uint64_t(properties.size()) + 1;
        const uint64_t digit = rest % radix;
        // A zero digit with a rest above it names no property, as code 4 at radix 4 does. This
        // also ends the loop for an object type without properties, where the radix is 1 and the
        // division would never shrink the rest.
        if (digit == 0) {
            return failure(path, String(u"Invalid sub-property index."));
        }
        const PropertyDefinition* property = properties[int64_t(digit - 1)].get();
        path.add(property);
        rest /= radix;
        current = property->getType().get();
    }
    return path;
}

bool PropertyPath::checkValidity(const TypeDefinition& type, Elements path) {
    const TypeDefinition* current = &type;
    for (const PropertyDefinition* element : path) {
        const ObjectDefinition* object = asObject(*current);
        // Tests identity, not names: a property of the same name from another type is refused.
        if (object == nullptr || !object->getLayout().containsProperty(element)) {
            return false;
        }
        current = element->getType().get();
    }
    return true;
}

void PropertyPath::enumeratePaths(const TypeDefinition& type, Function<bool(const PropertyPath&)> callback,
                                  Enumerate mode, PropertyPath prefix) {
    // Checked up front because visit looks at the mode only once it has a property, so a type
    // without any would let a bad mode pass.
    if (mode != Enumerate::Children && mode != Enumerate::Leaves && mode != Enumerate::All) {
        NORIX_STOP();
    }
    // The prefix is this function's own copy, extended in place; the paths reported begin with it,
    // and it is not checked against the type.
    visit(type, prefix, callback, mode);
}

} // namespace Norix::DataObjects
