/*
 * Limits what a colour configuration can make OpenColorIO load, in two stages. readConfigText
 * works on plain text: it checks the file, reads it and counts tags and aliases without parsing,
 * so an oversized configuration is turned away before any library object exists.
 * fileTransformRefusal needs the parsed configuration and its context; it walks the transforms and
 * checks the files they name. Refusals travel as message strings, and an empty one means that
 * nothing was refused. No state is kept between calls.
 */
#include "Tintwork/colorManagement/OcioConfigChecks.h"

#include <memory>
#include <utility>

#include "NorixLib/platform/FileAccess.h"
#include "Tintwork/colorManagement/RegularFile.h"

namespace OCIO = OCIO_NAMESPACE;

namespace Norix::OcioConfigChecks {
namespace {

/// A group's members are visited depth first; the depth is bounded by the
/// text's size, so the walk's recursion is too. The casts are not checked by
/// the undefined-behaviour sanitizer: its check would bind the library's type
/// information of these classes just as a dynamic cast does.
__attribute__((no_sanitize("vptr"))) std::string transformRefusal(const OCIO::ConstTransformRcPtr& transform,
                                                                   const OCIO::Context& context) {
    // A null transform is normal here: a space or look may define only one direction, or none.
    // There is then no file to check.
    if (!transform) {
        return {};
    }
    // By the transform's own type: a dynamic cast would bind the library's
    // type information, which keeps this library loaded after it is closed.
    const OCIO::TransformType type = transform->getTransformType();
    if (type == OCIO::TRANSFORM_TYPE_GROUP) {
        // The static cast is valid only because the type was compared just above; keep the test
        // and the cast together.
        const auto* group = static_cast<const OCIO::GroupTransform*>(transform.get());
        for (int i = 0; i < group->getNumTransforms(); ++i) {
            // The first refusal found ends the walk through every enclosing group, so later
            // members are not looked at.
            if (std::string refusal = transformRefusal(group->getTransform(i), context); !refusal.empty()) {
                return refusal;
            }
        }
        return {};
    }
    if (type != OCIO::TRANSFORM_TYPE_FILE) {
        return {};
    }
    const auto* file = static_cast<const OCIO::FileTransform*>(transform.get());
    // Without a source name there is nothing to resolve, and the context must not be handed a null
    // pointer.
    if (file->getSrc() == nullptr) {
        return {};
    }
    std::string resolved;
    try {
        // The name in the configuration may be relative or hold context variables. The check has
        // to look at the location the context finds, not at the name as written.
        resolved = context.resolveFileLocation(file->getSrc());
    } catch (const std::exception&) {
        return {}; // not found: the library's conversion fails and answers identity
    }
    return ColorFiles::regularFileRefusal(resolved, kMaxTransformFileBytes);
}

/// The refusal of either transform, prefixed with what holds it.
std::string pairRefusal(const char* kind, const char* name, const OCIO::ConstTransformRcPtr& first,
                        const OCIO::ConstTransformRcPtr& second, const OCIO::Context& context) {
    // Only one refusal is reported: the second transform is examined only when the first gives
    // none.
    std::string refusal = transformRefusal(first, context);
    if (refusal.empty()) {
        refusal = transformRefusal(second, context);
    }
    if (refusal.empty()) {
        return {};
    }
    // The name may be null, and appending a null pointer to a std::string is undefined, hence the
    // fallback. For a look named Warm the result reads: the file transform of look Warm:
    // "/luts/a.cube" is not a regular file.
    return std::string("the file transform of ") + kind + " " + (name ? name : "") + ": " + refusal;
}

} // namespace

// One pass over the bytes with no knowledge of YAML structure, so a tag inside a comment or a
// quoted string counts as well. For example "- !<Look>" gives 1 space and 1 object, and "[*a, *b]"
// gives 2 of each. Every space is also counted as an object, so spaces never exceeds objects.
ConfigObjectCount countConfigObjects(std::string_view text) {
    // The closing bracket is part of each entry so that longer names do not match:
    // "!<ColorSpaceTransform>" adds to objects but not to spaces.
    static constexpr std::string_view kSpaceTags[] = {"ColorSpace>", "Look>", "ViewTransform>", "NamedTransform>"};
    ConfigObjectCount count;
    // Written as i + 1 < size because size() - 1 would wrap around on an empty text. It also keeps
    // text[i + 1] in range.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '!' && text[i + 1] == '<') {
            ++count.objects;
            // The loop condition gives i + 2 <= size, so substr cannot throw; at the very end the
            // tag is just empty.
            const std::string_view tag = text.substr(i + 2);
            for (std::string_view space : kSpaceTags) {
                if (tag.starts_with(space)) {
                    ++count.spaces;
                    break;
                }
            }
        } else if (text[i] == '*' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == ':' ||
                                      text[i - 1] == '[' || text[i - 1] == ',')) {
            // The text alone does not tell what an alias refers to, so it counts towards the
            // stricter limit too.
            ++count.objects;
            ++count.spaces;
        }
    }
    return count;
}

Expected<std::string, std::string> readConfigText(const std::string& path) {
    // The entry is checked before it is opened, since opening or reading something other than a
    // regular file may never return.
    if (std::string refusal = ColorFiles::regularFileRefusal(path, kMaxConfigBytes); !refusal.empty()) {
        return Unexpected(std::move(refusal));
    }
    Platform::FileBytes read = Platform::readWholeFile(path);
    if (!read.bytes) {
        return Unexpected("\"" + path + "\" cannot be read: " + read.error);
    }
    // The size is tested again on the bytes actually read, because the file can grow between the
    // first check and the read.
    if (int64_t(read.bytes->size()) > kMaxConfigBytes) {
        return Unexpected("\"" + path + "\" holds more than the limit of " + std::to_string(kMaxConfigBytes) +
                          " bytes");
    }
    const ConfigObjectCount count = countConfigObjects(*read.bytes);
    // Tested before the object limit, so a text that exceeds both is refused for its spaces.
    // Exactly 2048 spaces still pass.
    if (count.spaces > kMaxConfigSpaces) {
        return Unexpected("the configuration holds more than " + std::to_string(kMaxConfigSpaces) +
                          " colour spaces, looks and transforms");
    }
    if (count.objects > kMaxConfigObjects) {
        return Unexpected("the configuration holds more than " + std::to_string(kMaxConfigObjects) + " objects");
    }
    // Moved out of the read result, so that up to 16 MiB of text is not copied.
    return std::move(*read.bytes);
}

// Visits colour spaces, looks, view transforms and named transforms in that order and returns the
// first refusal. A new kind of transform holder in the configuration needs its own loop here, or
// its files go unchecked.
std::string fileTransformRefusal(const OCIO::Config& config, const OCIO::Context& context) {
    // The ALL selectors take in scene- and display-referred spaces, and inactive ones too, which
    // can still be used by name. The count and the index lookup must use the same selectors, or
    // the indices would not match.
    for (int i = 0; i < config.getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL); ++i) {
        const char* name = config.getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL, i);
        const OCIO::ConstColorSpaceRcPtr space = config.getColorSpace(name);
        if (!space) {
            continue;
        }
        // Both directions are checked because each may name a file of its own.
        if (std::string refusal = pairRefusal("colour space", name,
                                              space->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE),
                                              space->getTransform(OCIO::COLORSPACE_DIR_FROM_REFERENCE), context);
            !refusal.empty()) {
            return refusal;
        }
    }
    for (int i = 0; i < config.getNumLooks(); ++i) {
        const char* name = config.getLookNameByIndex(i);
        const OCIO::ConstLookRcPtr look = config.getLook(name);
        if (!look) {
            continue;
        }
        // A look's inverse is a separate transform and may name a different file from the forward
        // one.
        if (std::string refusal =
                pairRefusal("look", name, look->getTransform(), look->getInverseTransform(), context);
            !refusal.empty()) {
            return refusal;
        }
    }
    for (int i = 0; i < config.getNumViewTransforms(); ++i) {
        const char* name = config.getViewTransformNameByIndex(i);
        const OCIO::ConstViewTransformRcPtr view = config.getViewTransform(name);
        if (!view) {
            continue;
        }
        if (std::string refusal = pairRefusal("view transform", name,
                                              view->getTransform(OCIO::VIEWTRANSFORM_DIR_TO_REFERENCE),
                                              view->getTransform(OCIO::VIEWTRANSFORM_DIR_FROM_REFERENCE), context);
            !refusal.empty()) {
            return refusal;
        }
    }
    // As with colour spaces, inactive named transforms are included.
    for (int i = 0; i < config.getNumNamedTransforms(OCIO::NAMEDTRANSFORM_ALL); ++i) {
        const char* name = config.getNamedTransformNameByIndex(OCIO::NAMEDTRANSFORM_ALL, i);
        const OCIO::ConstNamedTransformRcPtr named = config.getNamedTransform(name);
        if (!named) {
            continue;
        }
        if (std::string refusal = pairRefusal("named transform", name,
                                              named->getTransform(OCIO::TRANSFORM_DIR_FORWARD),
                                              named->getTransform(OCIO::TRANSFORM_DIR_INVERSE), context);
            !refusal.empty()) {
            return refusal;
        }
    }
    return {};
}

} // namespace Norix::OcioConfigChecks
