#pragma once
// The operator that applies a LUT file: loads "path" into a Lut whenever its
// settings or the context's gamma change, reports load errors once through
// the context's message callback, and maps and unmaps through the Lut.

#include "NorixLib/io/Path.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/Lut.h"
#include "Tintwork/colorMappingOperators/OperatorRegistration.h"

namespace Norix {

class TINTWORK_API LutOperator : public OperatorEntity<LutOperator, UnaryColorMappingOperator> {
public:
    struct Data : DataObjects::ObjectDeclaration<Data, UnaryColorMappingOperator::Data> {
        DataObjects::PropertyDeclaration<bool> enabled{"enabled", false};
        DataObjects::PropertyDeclaration<Io::Path> path{"path", Io::Path()};
        DataObjects::PropertyDeclaration<float> opacity{"opacity", 1.0f, 0.0f, 1.0f};
        DataObjects::PropertyDeclaration<bool> logarithmic{"logarithmic", false};
    };
    /// Disabled, with the default LUT as its path.
    LutOperator();
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

    const Lut& getLut() const noexcept { return m_lut; }
    /// How often the LUT was (re)initialised.
    int32_t getLoadCount() const noexcept { return m_loads; }

protected:
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    struct Loaded {
        Io::Path path;
        float opacity;
        Flags<Lut::Params> flags;
        float gamma;
    };
    Lut m_lut;
    Optional<Loaded> m_loaded;
    int32_t m_loads = 0;
};

/// The text of a failed load's result.
TINTWORK_API String lutResultMessage(Lut::Result result);

/// The first ".cube" or ".3dl" file of the folder, or a file named
/// "Error-Missing-Default-LUTs.cube" there when it has none.
TINTWORK_API Io::Path findDefaultLut(const Io::Path& folder);
/// findDefaultLut of the LUT bundle folder, found once per process.
TINTWORK_API Io::Path getDefaultLut();

} // namespace Norix
