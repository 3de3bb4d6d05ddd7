#pragma once
// The colour-mapping operator model. Operators chain through their
// predecessor link: mapping through the last operator maps through the whole
// chain, first operator first; unmapping undoes it, last operator first,
// leaving out the kinds the exclude flags name. `prepareForApplication` on
// the last operator refreshes every cached link and prepared value, first
// operator first, and must precede mapping.
//
// The operators' settings are plain members for now; the entity form with
// declared data objects takes them over once operators are model entities.

#include <cstdint>

#include "NorixLib/base/Flags.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/BitmapView.h"
#include "NorixLib/geometry/Bucket.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/string/StringView.h"
#include "Tintwork/ColorMappingExclude.h"
#include "Tintwork/Export.h"
#include "Tintwork/colorMappingOperators/ColorMappingContext.h"
#include "Tintwork/colorMappingOperators/PropertyOverrides.h"

namespace Norix {

class TINTWORK_API UnaryColorMappingOperator {
public:
    using Holder = SharedPtr<UnaryColorMappingOperator>;

    virtual ~UnaryColorMappingOperator();
    UnaryColorMappingOperator(const UnaryColorMappingOperator&) = delete;
    UnaryColorMappingOperator& operator=(const UnaryColorMappingOperator&) = delete;

    /// The class name without the "Pellam." prefix.
    virtual StringView getTypeName() const = 0;

    /// Maps the bucket in place through the chain ending here. The view is
    /// dense in the step: element (c, r) is pixel (x0 + c step.x, y0 + r
    /// step.y). Lanes are clamped at 0 before every operator.
    void map(const Bucket& bucket, Pixel step, BitmapView<Rgb> view) const;
    Rgb map(const Rgb& colour, Pixel pixel) const;
    /// Undoes the chain on one colour along the current links.
    Rgb unmap(const Rgb& colour, Flags<ColorMappingExclude> exclude) const;
    void prepareForApplication(const ColorMappingContext& context);
    /// Offers the overrides along the chain, first operator first.
    void applyOverrides(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors);
    virtual ColorEncoding getOutputEncoding() const { return m_outputEncoding; }

    ColorEncoding getInputEncoding() const noexcept { return m_inputEncoding; }
    OperatorCategory getCategory() const noexcept { return m_category; }

    /// The operator applied before this one ("predecessor"); null for the first.
    const Holder& getPredecessor() const noexcept { return m_predecessorLink; }
    void setPredecessor(Holder predecessor) noexcept { m_predecessorLink = std::move(predecessor); }
    int32_t getId() const noexcept { return m_id; }
    void setId(int32_t id) noexcept { m_id = id; }
    /// The operator's own "enabled" switch (where it has one).
    bool enabled = true;

    virtual Rgb mapImpl(const Rgb& colour, Pixel pixel) const = 0;
    virtual Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const = 0;

protected:
    /// Takes a fresh id from the process-wide generator unless told not to.
    UnaryColorMappingOperator(ColorEncoding input, ColorEncoding output, OperatorCategory category,
                              bool takeId = true);
    virtual void prepareForApplicationImpl(const ColorMappingContext& context) = 0;
    /// The operator's own overridable settings; none by default.
    virtual void applyOverridesImpl(Stack<ToneMappingPropertyOverride>&, ToneMappingOverrideErrorInfo&) {}
    /// The context's and the operator's switches together.
    bool isActive(const ColorMappingContext& context) const noexcept { return context.enabled && enabled; }

private:
    ColorEncoding m_inputEncoding;
    ColorEncoding m_outputEncoding;
    OperatorCategory m_category;
    int32_t m_id = 0;
    Holder m_predecessorLink;
    /// The link as the last preparation saw it; what mapping follows.
    Holder m_predecessor;
};

/// A new default operator of a class.
template <class Op>
SharedPtr<UnaryColorMappingOperator> makeOperator() {
    return SharedPtr<UnaryColorMappingOperator>(makeSharedPtr<Op>());
}

} // namespace Norix
