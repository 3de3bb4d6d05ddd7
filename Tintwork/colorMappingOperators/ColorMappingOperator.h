#pragma once
// The colour-mapping operator model. Operators are entities: each holds its
// settings in a data object whose base part is "predecessor" (a strong
// reference to the operator applied before it, empty for the first) and
// "id". Mapping through the last operator maps through the whole chain,
// first operator first; unmapping undoes it, last operator first, leaving
// out the kinds the exclude flags name. `prepareForApplication` on the last
// operator refreshes every cached link and reads every operator's settings
// from its data, first operator first, and must precede mapping.

#include <cstdint>

#include "NorixLib/base/Flags.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/geometry/BitmapView.h"
#include "NorixLib/geometry/Bucket.h"
#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/string/StringView.h"
#include "Tintwork/ColorMappingExclude.h"
#include "Tintwork/DeclaredData.h"
#include "Tintwork/Export.h"
#include "Tintwork/PropertyMetadata.h"
#include "Tintwork/colorMappingOperators/ColorMappingContext.h"
#include "Tintwork/colorMappingOperators/PropertyOverrides.h"

namespace Norix {

/// The pipeline-level operations of an operator; a pipeline is held as a
/// reference to its last operator.
class TINTWORK_API IColorMappingOperator : public Entity {
public:
    virtual void map(const Bucket& bucket, Pixel step, BitmapView<Rgb> view) const = 0;
    virtual Rgb map(const Rgb& colour, Pixel pixel) const = 0;
    virtual Rgb unmap(const Rgb& colour, Flags<ColorMappingExclude> exclude) const = 0;
    /// Replaces the settings by a copy of `data` (an object of the operator's
    /// Data type); the chain link stays.
    virtual void update(const GenericObject& data) = 0;
    virtual void prepareForApplication(const ColorMappingContext& context) = 0;
    virtual void applyOverrides(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) = 0;
    virtual ColorEncoding getOutputEncoding() const = 0;

    /// The data's "predecessor" (empty for the first operator).
    EntityHolder<IColorMappingOperator> getPredecessor() const;
    void setPredecessor(EntityHolder<IColorMappingOperator> predecessor);
    /// The data's "id".
    int32_t getId() const;
    void setId(int32_t id);
    /// The type name of the operator's data object ("Pellam.TintOperator.Data").
    StringView getDataTypeName() const;

protected:
    IColorMappingOperator() = default;
};

using ColorMappingPipeline = EntityHolder<IColorMappingOperator>;

class TINTWORK_API UnaryColorMappingOperator : public IColorMappingOperator {
public:
    /// The base part of every operator's data.
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<EntityHolder<IColorMappingOperator>> predecessor{"predecessor"};
        DataObjects::PropertyDeclaration<int32_t> id{"id", 0};
    };

    /// The enable condition of an overridable setting: editable while the
    /// operator's "enabled" is true and the setting is not overridden (a key
    /// the object lacks throws the data-object error).
    template <class T>
    struct UiEnableOverridable : UiEnabledIf {
        explicit UiEnableOverridable(String key)
            : UiEnabledIf{[key = std::move(key)](const GenericObject& data) {
                  return DeclaredData::read<bool>(data, u"enabled") &&
                         !DeclaredData::read<Overridable<T>>(data, key.text()).isOverridden;
              }} {}
    };

    ~UnaryColorMappingOperator() override;

    /// Maps the bucket in place through the chain ending here. The view is
    /// dense in the step: element (c, r) is pixel (x0 + c step.x, y0 + r
    /// step.y). Lanes are clamped at 0 before every operator.
    void map(const Bucket& bucket, Pixel step, BitmapView<Rgb> view) const override;
    Rgb map(const Rgb& colour, Pixel pixel) const override;
    /// Undoes the chain on one colour along the current links.
    Rgb unmap(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;
    void update(const GenericObject& data) override;
    void prepareForApplication(const ColorMappingContext& context) override;
    /// Offers the overrides along the chain, first operator first.
    void applyOverrides(Stack<ToneMappingPropertyOverride>& overrides, ToneMappingOverrideErrorInfo& errors) override;
    ColorEncoding getOutputEncoding() const override { return m_outputEncoding; }
    bool shouldTrackChildren() const override { return true; }

    // The operator's own operations follow the pipeline-level ones in the
    // virtual table, in this order: mapImpl, unmapImpl,
    // prepareForApplicationImpl, applyOverridesImpl.
    virtual Rgb mapImpl(const Rgb& colour, Pixel pixel) const = 0;
    virtual Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const = 0;

protected:
    virtual void prepareForApplicationImpl(const ColorMappingContext& context) = 0;
    /// The operator's own overridable settings; none by default.
    virtual void applyOverridesImpl(Stack<ToneMappingPropertyOverride>&, ToneMappingOverrideErrorInfo&) {}

public:
    /// The encoding the operator expects of its input, fixed by its class.
    ColorEncoding getInputEncoding() const noexcept { return m_inputEncoding; }
    /// The group it is offered under, fixed by its class.
    OperatorCategory getCategory() const noexcept { return m_category; }
    /// The operator's own "enabled" switch as the last preparation read it
    /// (true for the classes without one).
    bool isEnabled() const noexcept { return m_enabled; }

protected:
    static Rgb clampLanes(const Rgb& c) noexcept {
        return Rgb{c.r > 0.0f ? c.r : 0.0f, c.g > 0.0f ? c.g : 0.0f, c.b > 0.0f ? c.b : 0.0f, c.w > 0.0f ? c.w : 0.0f};
    }

    /// Takes a fresh id from the process-wide generator into "id" unless told
    /// not to. `switchable`: the data declares "enabled".
    UnaryColorMappingOperator(ColorEncoding input, ColorEncoding output, OperatorCategory category,
                              bool switchable = true, bool takeId = true);
    /// The context's and the operator's switches together.
    bool isActive(const ColorMappingContext& context) const noexcept { return context.enabled && m_enabled; }

    /// A setting of the operator's data.
    template <class T>
    T setting(const char16_t* key) const {
        return DeclaredData::read<T>(*getData(), key);
    }
    /// The per-setting override step on the overridable setting `key`.
    template <class T>
    void applyOverride(const char16_t* key, Stack<ToneMappingPropertyOverride>& overrides,
                       ToneMappingOverrideErrorInfo& errors) {
        Overridable<T> value = setting<Overridable<T>>(key);
        if (applyPropertyOverride(getDataTypeName(), key, value, overrides, errors)) {
            DeclaredData::write(*getData(), key, value);
        }
    }

private:
    ColorEncoding m_inputEncoding;
    ColorEncoding m_outputEncoding;
    OperatorCategory m_category;
    /// The link as the last preparation saw it; what mapping follows.
    ColorMappingPipeline m_predecessor;
    bool m_switchable;
    bool m_enabled = true;
};

namespace Detail {
/// A new data object of the registered type D with its defaults, found
/// through the type database on every call: operators are made on several
/// threads at once, and the declaration's own definition cache is not
/// guarded for that.
TINTWORK_API Entity::DataObjectPtr makeEntityData(TypeIndex type);
template <class D>
Entity::DataObjectPtr makeEntityDataOf() {
    return makeEntityData(TypeIndex::of<D>());
}
} // namespace Detail

/// A new default operator of a class (its data with the declared defaults).
template <class Op>
EntityHolder<Op> makeOperatorOf() {
    return Entity::create<Op>(&Detail::makeEntityDataOf<typename Op::Data>);
}
template <class Op>
ColorMappingPipeline makeOperator() {
    return ColorMappingPipeline(makeOperatorOf<Op>());
}

/// The operator a pipeline holder refers to as the common base; null for an
/// empty holder or another kind of operator.
TINTWORK_API UnaryColorMappingOperator* asUnary(const ColorMappingPipeline& op) noexcept;

} // namespace Norix
