/*
 * Turns the operator's settings and the display gamma into a loaded Lut and passes colours through
 * it. Preparation compares path, opacity, flags and gamma with the last set it tried and loads
 * again only when one of them differs. mapImpl and unmapImpl work on whatever the latest load left
 * behind, so preparation must run before them for new settings to count. A failed load becomes a
 * message for the context's callback.
 */
#include "Tintwork/colorMappingOperators/LutOperator.h"

#include <cmath>

#include "NorixLib/base/StopException.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/StandardPaths.h"
#include "Tintwork/colorMappingOperators/OperatorPropertyNotes.h"

namespace Norix {

namespace {

const OperatorRegistration<LutOperator> g_lut;

constexpr char16_t kOpacityHelp[] =
    u"Sets the opacity of the LUT transform. Value 0.0 does not change the result at all, while the default value 1.0 "
    u"applies the full color transform according to the selected LUT file.";

void notePath(DataObjects::PropertyDefinition& definition) {
    definition.getMutableUserData().setEntry(String(u"Pellam.Ui.Name"), String());
    UiNotes::pathFlags<1, 2>(definition);
}

constexpr Tintwork::PropertyNote kLutNotes[] = {{u"enabled", &UiNotes::visibleIfEmpty},
                                                {u"path", &notePath},
                                                {u"opacity", &OperatorNotes::described<1, kOpacityHelp>}};
const Tintwork::PropertyNotes<LutOperator::Data> g_lutNotes(kLutNotes);

} // namespace

LutOperator::LutOperator() : OperatorEntity(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::FinalLook) {
    DeclaredData::write(*getData(), u"path", getDefaultLut());
}

// Only failures have a text: Success, like a value outside the cases, leaves the switch and
// throws, so callers test for Success first.
String lutResultMessage(Lut::Result result) {
    switch (result) {
    case Lut::Result::FileNotFound: return String(u"File not found or cannot be opened.");
    case Lut::Result::UnsupportedFormat: return String(u"Unsupported file format (must be either .cube or .3dl).");
    case Lut::Result::NonStandardFormat: return String(u"LUT file does not have standard format.");
    case Lut::Result::ReadError: return String(u"Error occurred while reading the file.");
    case Lut::Result::TooLarge: return String(u"LUT file is too large, try simplifying it.");
    case Lut::Result::Success: break;
    }
    Detail::throwStopException("Tintwork/colorMappingOperators/LutOperator", 60);
}

Io::Path findDefaultLut(const Io::Path& folder) {
    const String extensions[] = {String(u"cube"), String(u"3dl")};
    const Stack<Io::Path> files = Io::getFiles(folder, {}, ArrayView<const String>(extensions, 2));
    return files.isEmpty() ? folder / String(u"Error-Missing-Default-LUTs.cube") : files[0];
}

Io::Path getDefaultLut() {
    // Being a function-local static, it is searched for on the first call only, and a file added
    // later is not picked up by this process. Without a bundle folder the search runs on an empty
    // path.
    static const Io::Path defaultLut = [] {
        const Io::StandardPaths::Result folder = Io::StandardPaths::lutBundle(Io::StandardPaths::Type::MultiLoader);
        return findDefaultLut(folder ? folder.value() : Io::Path());
    }();
    return defaultLut;
}

void LutOperator::prepareForApplicationImpl(const ColorMappingContext& context) {
    const Io::Path path = setting<Io::Path>(u"path");
    const float opacity = setting<float>(u"opacity");
    // 28 is 4 + 8 + 16: ApplyGamma, BuildInverse and ParallelizeParsing are on for each load,
    // while Enabled and ConvertToLog are set below.
    Flags<Lut::Params> flags = Flags<Lut::Params>::fromRaw(28);
    flags.set(Lut::Params::Enabled, isActive(context));
    flags.set(Lut::Params::ConvertToLog, setting<bool>(u"logarithmic"));
    const float gamma = context.displayGamma;
    // The tolerance is measured from the last loaded values, not the last seen ones, so small
    // drifts add up: a gamma going 2.2, 2.20006, 2.20012 reloads at the third step.
    if (m_loaded && m_loaded->path == path && std::fabs(opacity - m_loaded->opacity) <= 0.0001f &&
        m_loaded->flags == flags && std::fabs(gamma - m_loaded->gamma) <= 0.0001f) {
        return;
    }
    // Stored first: a failing file is neither loaded nor reported again
    // until something changes.
    m_loaded = Loaded{path, opacity, flags, gamma};
    ++m_loads;
    const Lut::Result result = m_lut.initialize(path, opacity, flags, gamma, Io::getSystemVfs());
    if (result != Lut::Result::Success && context.messageCallback) {
        context.messageCallback(0, String(u"Error loading LUT file '") + StringView(path.nativeStr()) +
                                       StringView(u"': \n") + StringView(lutResultMessage(result)));
    }
}

Rgb LutOperator::mapImpl(const Rgb& colour, Pixel) const { return m_lut.map(colour); }

Rgb LutOperator::unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    return exclude.has(ColorMappingExclude::Lut) ? colour : m_lut.unmap(colour);
}

} // namespace Norix
