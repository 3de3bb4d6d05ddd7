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
__attribute__((no_sanitize("vptr"))) bool transformIsSound(const OCIO::ConstTransformRcPtr& transform, const OCIO::Context& context) {
    if (!transform) {
        return true;
    }
    // By the transform's own type: a dynamic cast would bind the library's
    // type information, which keeps this library loaded after it is closed.
    const OCIO::TransformType type = transform->getTransformType();
    if (type == OCIO::TRANSFORM_TYPE_GROUP) {
        const auto* group = static_cast<const OCIO::GroupTransform*>(transform.get());
        for (int i = 0; i < group->getNumTransforms(); ++i) {
            if (!transformIsSound(group->getTransform(i), context)) {
                return false;
            }
        }
        return true;
    }
    if (type != OCIO::TRANSFORM_TYPE_FILE) {
        return true;
    }
    const auto* file = static_cast<const OCIO::FileTransform*>(transform.get());
    if (file->getSrc() == nullptr) {
        return true;
    }
    std::string resolved;
    try {
        resolved = context.resolveFileLocation(file->getSrc());
    } catch (const std::exception&) {
        return true; // not found: the library's conversion fails and answers identity
    }
    const Optional<int64_t> size = ColorFiles::regularFileSize(resolved);
    return size && *size <= kMaxTransformFileBytes;
}

} // namespace

ConfigObjectCount countConfigObjects(std::string_view text) {
    static constexpr std::string_view kSpaceTags[] = {"ColorSpace>", "Look>", "ViewTransform>", "NamedTransform>"};
    ConfigObjectCount count;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '!' && text[i + 1] == '<') {
            ++count.objects;
            const std::string_view tag = text.substr(i + 2);
            for (std::string_view space : kSpaceTags) {
                if (tag.starts_with(space)) {
                    ++count.spaces;
                    break;
                }
            }
        } else if (text[i] == '*' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == ':' ||
                                      text[i - 1] == '[' || text[i - 1] == ',')) {
            ++count.objects;
            ++count.spaces;
        }
    }
    return count;
}

Optional<std::string> readConfigText(const std::string& path) {
    const Optional<int64_t> size = ColorFiles::regularFileSize(path);
    if (!size || *size > kMaxConfigBytes) {
        return NONE;
    }
    Platform::FileBytes read = Platform::readWholeFile(path);
    if (!read.bytes || int64_t(read.bytes->size()) > kMaxConfigBytes) {
        return NONE;
    }
    const ConfigObjectCount count = countConfigObjects(*read.bytes);
    if (count.spaces > kMaxConfigSpaces || count.objects > kMaxConfigObjects) {
        return NONE;
    }
    return std::move(*read.bytes);
}

bool fileTransformsAreSound(const OCIO::Config& config, const OCIO::Context& context) {
    for (int i = 0; i < config.getNumColorSpaces(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL); ++i) {
        const OCIO::ConstColorSpaceRcPtr space = config.getColorSpace(
            config.getColorSpaceNameByIndex(OCIO::SEARCH_REFERENCE_SPACE_ALL, OCIO::COLORSPACE_ALL, i));
        if (space && (!transformIsSound(space->getTransform(OCIO::COLORSPACE_DIR_TO_REFERENCE), context) ||
                      !transformIsSound(space->getTransform(OCIO::COLORSPACE_DIR_FROM_REFERENCE), context))) {
            return false;
        }
    }
    for (int i = 0; i < config.getNumLooks(); ++i) {
        const OCIO::ConstLookRcPtr look = config.getLook(config.getLookNameByIndex(i));
        if (look && (!transformIsSound(look->getTransform(), context) ||
                     !transformIsSound(look->getInverseTransform(), context))) {
            return false;
        }
    }
    for (int i = 0; i < config.getNumViewTransforms(); ++i) {
        const OCIO::ConstViewTransformRcPtr view = config.getViewTransform(config.getViewTransformNameByIndex(i));
        if (view && (!transformIsSound(view->getTransform(OCIO::VIEWTRANSFORM_DIR_TO_REFERENCE), context) ||
                     !transformIsSound(view->getTransform(OCIO::VIEWTRANSFORM_DIR_FROM_REFERENCE), context))) {
            return false;
        }
    }
    for (int i = 0; i < config.getNumNamedTransforms(OCIO::NAMEDTRANSFORM_ALL); ++i) {
        const OCIO::ConstNamedTransformRcPtr named =
            config.getNamedTransform(config.getNamedTransformNameByIndex(OCIO::NAMEDTRANSFORM_ALL, i));
        if (named && (!transformIsSound(named->getTransform(OCIO::TRANSFORM_DIR_FORWARD), context) ||
                      !transformIsSound(named->getTransform(OCIO::TRANSFORM_DIR_INVERSE), context))) {
            return false;
        }
    }
    return true;
}

} // namespace Norix::OcioConfigChecks
