#include "Tintwork/ToneMappingPresets.h"

#include <limits>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "NorixLib/utility/Base64.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

namespace Norix {

FlatMap<String, Io::Path> listToneMappingPresets(const Io::Path& folder) {
    FlatMap<String, Io::Path> presets;
    if (folder.genericStr().isEmpty() || !Io::dirExists(folder)) {
        return presets;
    }
    const String extensions[] = {String(u"ctm")};
    for (const Io::Path& file : Io::getFiles(folder, {}, ArrayView<const String>(extensions))) {
        presets.insert(String(file.fileName(Io::Path::SplitFlag::RemoveExtension)), file);
    }
    return presets;
}

Io::Path toneMappingPresetsFolder() {
    const Io::StandardPaths::Result bundle =
        Io::StandardPaths::toneMappingPresetsBundle(Io::StandardPaths::Type::MultiLoader);
    if (bundle && Io::dirExists(bundle.value())) {
        return bundle.value();
    }
    return Io::StandardPaths::norixWorkspaceDir() / Io::Path(String(u"resources")) /
           Io::Path(String(u"IrrinCommonInstallerResources")) / Io::Path(String(u"toneMapping"));
}

FlatMap<String, Io::Path> findToneMappingPresets() { return listToneMappingPresets(toneMappingPresetsFolder()); }

FlatMap<String, Io::Path> getToneMappingPresets() {
    static const FlatMap<String, Io::Path> presets = findToneMappingPresets();
    return presets;
}

Optional<String> decodePresetText(const std::byte* bytes, int64_t size) {
    const auto byteAt = [bytes](int64_t i) { return uint8_t(bytes[i]); };
    if (size >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        bytes += 3;
        size -= 3;
    } else if (size >= 2 && ((byteAt(0) == 0xFF && byteAt(1) == 0xFE) || (byteAt(0) == 0xFE && byteAt(1) == 0xFF))) {
        const bool little = byteAt(0) == 0xFF;
        if (size % 2 != 0 || size / 2 > std::numeric_limits<int32_t>::max()) {
            return {};
        }
        const int64_t units = size / 2 - 1;
        Array<char16_t> text(int32_t(units + 1));
        for (int64_t i = 0; i < units; ++i) {
            const uint8_t a = byteAt(2 + 2 * i), b = byteAt(3 + 2 * i);
            text.data()[i] = char16_t(little ? (a | (b << 8)) : ((a << 8) | b));
        }
        text.data()[units] = 0;
        return String::fromUtf16(text.data(), int32_t(units), '?');
    }
    if (size > std::numeric_limits<int32_t>::max()) {
        return {};
    }
    return String::fromUtf8(reinterpret_cast<const char*>(bytes), int32_t(size), '?');
}

Array<std::byte> decodePresetPipelineBytes(StringView text) {
    Array<std::byte> bytes;
    if (!Base64::decode(text, bytes)) {
        throw Exception(pipelineCorruptedMessage());
    }
    return bytes;
}

} // namespace Norix
