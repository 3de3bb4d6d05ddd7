#pragma once
// Placeholders for the two operator classes of older pipelines: they keep
// only the chain link and the id of the operator they stand for, are never
// applied, and are taken out of a pipeline right after it is read.

#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

namespace Norix {

class TINTWORK_API ObsoleteUnaryColorMappingOperator : public UnaryColorMappingOperator {
public:
    /// Takes no id: the legacy data brings one.
    explicit ObsoleteUnaryColorMappingOperator(String className);
    using Data = UnaryColorMappingOperator::Data;
    /// The legacy class name the placeholder was made for.
    StringView getClassName() const override { return m_className; }
    /// Making, saving, mapping, unmapping and preparing a placeholder stop:
    /// it never stays in a pipeline that is applied or written.
    EntityHolder<Entity> makeNewInstance() const override;
    Rgb mapImpl(const Rgb& colour, Pixel pixel) const override;
    Rgb unmapImpl(const Rgb& colour, Flags<ColorMappingExclude> exclude) const override;

protected:
    void saveInternalData(ISerializer& serializer) const override;
    /// Keeps "predecessor" and "id" of the legacy data; the rest is dropped.
    void loadInternalData(IDeserializer& deserializer) override;
    void prepareForApplicationImpl(const ColorMappingContext& context) override;

private:
    String m_className;
};

/// The legacy class names, in the order they are registered.
TINTWORK_API Stack<String> getObsoleteOperatorClassNames();
/// Registers each legacy name not registered yet as a further name of the
/// placeholder class (the start of "Register obsolete operators").
TINTWORK_API void registerObsoleteOperators();

/// Takes every placeholder out of the chain (rewriting `pipeline` when they
/// stand at its end) and returns the legacy class names met, each once:
/// first those at the end, last operator first, then those inside.
TINTWORK_API Stack<String> removeObsoleteOperatorsFromPipeline(ColorMappingPipeline& pipeline);

/// The message that replaces a read's log when legacy operators were removed.
TINTWORK_API String describeRemovedObsoleteOperators(const Stack<String>& names);

} // namespace Norix
