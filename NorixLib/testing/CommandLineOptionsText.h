/*
 * Turns the values of an options object into lines that a test can compare as plain text.
 * optionLines() walks the top-level properties and chooses the form by shape: lists go element by
 * element through optionValueText(), while enumerations and single values are read through the
 * accessor and the object. Both functions recognise native types by comparing definitions with
 * those in the type database, so the options type must have been built from the same database.
 */
#pragma once
// The values of a command-line options object as "property=value" lines:
// numbers in decimal, bools true/false, enumeration item names, paths in
// generic form, strings as they are, lists as [a,b].

#include <string>
#include <vector>

#include "NorixLib/io/Path.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/dataObjects/types/EnumTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"

namespace NorixTest {

// The address is cast without a check, so it must be non-null and point at a value of exactly the
// given type.
inline std::string optionValueText(const Norix::SharedPtr<Norix::DataObjects::TypeDefinition>& type, const void* value) {
    using namespace Norix;
    using namespace Norix::DataObjects;
    if (type->getKind() == TypeKind::Enumeration) {
        // Reads four bytes, which fits enumerations stored as int32, such as the mode of the
        // command-line options type.
        const int32_t index = *static_cast<const int32_t*>(value);
        for (const GenericEnumItem& item : static_cast<const EnumTypeDefinition&>(*type).getItems()) {
            if (item.value == index) return String(item.name).toStdString();
        }
        // A value that matches no item is shown as its number, so it stays visible in a failed
        // comparison.
        return std::to_string(index);
    }
    if (type == TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<Io::Path>())) {
        return static_cast<const Io::Path*>(value)->genericStr().toStdString();
    }
    if (type == TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<String>())) {
        return static_cast<const String*>(value)->toStdString();
    }
    if (type == TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<bool>())) {
        return *static_cast<const bool*>(value) ? "true" : "false";
    }
    if (type == TypeDatabase::lookupNativeTypeDefinition(TypeIndex::of<int32_t>())) {
        return std::to_string(*static_cast<const int32_t*>(value));
    }
    // An element type that is not handled above shows up as "?" instead of being read as something
    // else.
    return "?";
}

/// One "property=value" line per top-level property, in type order.
inline std::vector<std::string> optionLines(Norix::GenericObject& options) {
    using namespace Norix;
    std::vector<std::string> lines;
    GenericPropertyAccessor(options).enumerateChildren([&](GenericPropertyAccessor property) {
        std::string line = String(*property.getPropertyName()).toStdString() + "=";
        if (property.isList()) {
            // Held in a variable because items is a reference obtained from it and is used
            // throughout the loop.
            const GenericList list = property.getListValue().value();
            const DataObjects::ListObject& items = list.getListObject();
            line += "[";
            // Commas go before the second and later elements, so an empty list gives "inputs=[]"
            // and two entries give "inputs=[a,b]". Commas inside an element are not escaped.
            for (int64_t i = 0; i < items.getCount(); ++i) {
                if (i > 0) line += ",";
                line += optionValueText(items.getElementType(), items.getElement(i));
            }
            line += "]";
        } else if (property.isEnum()) {
            // This is a position in the item list and is used as a subscript, unlike
            // optionValueText(), which searches for the item with the stored value.
            const int64_t index = property.getEnumValueIndex().value();
            line += String((*property.getEnumItems())[index].name).toStdString();
        } else {
            const auto type = property.getTypeDefinition();
            const auto& path = property.getPath();
            const auto is = [&type](TypeIndex native) {
                return type == DataObjects::TypeDatabase::lookupNativeTypeDefinition(native);
            };
            if (is(TypeIndex::of<Io::Path>())) {
                line += options.getValue<Io::Path>(path).genericStr().toStdString();
            } else if (is(TypeIndex::of<String>())) {
                line += options.getValue<String>(path).toStdString();
            } else if (is(TypeIndex::of<bool>())) {
                line += options.getValue<bool>(path) ? "true" : "false";
            } else {
                // Whatever is left is read as int32. A property of a further type needs its own
                // branch before this one, since there is no "?" fallback here.
                line += std::to_string(options.getValue<int32_t>(path));
            }
        }
        lines.push_back(line);
        // Returning true keeps the enumeration going to the next property.
        return true;
    });
    return lines;
}

} // namespace NorixTest
