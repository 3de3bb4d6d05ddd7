/*
 * Pairs the child properties of two object types and reports each pairing through a callback.
 * Source paths go into a table keyed by their text; target paths are matched against it first by
 * equal text, then by alias. A match removes its source from the table, so no source is paired
 * twice. Whatever is left on either side is reported last, with null for the missing partner.
 */
#include <map>
#include <string>
#include <vector>

#include "NorixLib/base/FlatSet.h"
#include "NorixLib/model/dataObjects/types/Alias.h"
#include "NorixLib/model/dataObjects/types/IValueObjectConverter.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"

namespace Norix::DataObjects {

namespace {

std::u16string keyOf(const PropertyPath& path) {
    const String text = PropertyPath::toString(path);
    return std::u16string(text.text(), size_t(text.length()));
}

Stack<PropertyPath> childPaths(const TypeDefinition& type) {
    Stack<PropertyPath> paths;
    PropertyPath::enumeratePaths(
        type,
        [&](const PropertyPath& path) {
            paths.add(path);
            return true;
        },
        PropertyPath::Enumerate::Children);
    return paths;
}

// The aliases of the path's last property ("Pellam.Alias" in its user data).
FlatSet<String> aliasesOf(const PropertyPath& path) {
    // The empty path has no last property to ask.
    if (path.isEmpty()) {
        return {};
    }
    const FlatSet<String>* aliases = Alias::getAliases(path[path.size() - 1]->getUserData());
    return aliases != nullptr ? *aliases : FlatSet<String>();
}

} // namespace

void IValueObjectConverter::enumerateValueMappings(const TypeDefinition& source, const TypeDefinition& target,
                                                   MappingCallback callback) {
    const MappingCallback report = std::move(callback);
    // Unless both sides are object types there are no properties to pair, so one pair of empty
    // paths stands for the two whole values.
    if (source.getKind() != TypeKind::Object || target.getKind() != TypeKind::Object) {
        const PropertyPath whole{};
        report(&whole, &whole);
        return;
    }
    std::map<std::u16string, PropertyPath> table;
    for (PropertyPath& path : childPaths(source)) {
        // The key is complete before emplace moves the path, as std::move by itself moves nothing.
        table.emplace(keyOf(path), std::move(path));
    }
    std::vector<PropertyPath> list;
    for (PropertyPath& path : childPaths(target)) {
        list.push_back(std::move(path));
    }
    auto pair = [&](std::map<std::u16string, PropertyPath>::iterator found, const PropertyPath& to) {
        // The callback gets a pointer into the table's node, so the report must come before the
        // erase, and the pointer must not be kept after the call.
        report(&found->second, &to);
        table.erase(found);
    };
    // Equal names are settled for all targets before any alias is tried. With source A and targets
    // X (alias A) and A, in that order, A pairs with A and X stays unmatched.
    std::vector<PropertyPath> unmatched;
    for (const PropertyPath& path : list) {
        const auto found = table.find(keyOf(path));
        if (found != table.end()) {
            pair(found, path);
        } else {
            unmatched.push_back(path);
        }
    }
    list.clear();
    for (const PropertyPath& path : unmatched) {
        bool matched = false;
        // The first alias, in set order, that names a source still in the table wins.
        for (const String& alias : aliasesOf(path)) {
            const auto found = table.find(std::u16string(alias.text(), size_t(alias.length())));
            if (found != table.end()) {
                pair(found, path);
                matched = true;
                break;
            }
        }
        if (!matched) {
            list.push_back(path);
        }
    }
    for (const auto& [text, path] : table) {
        report(&path, nullptr);
    }
    for (const PropertyPath& path : list) {
        report(nullptr, &path);
    }
}

} // namespace Norix::DataObjects
