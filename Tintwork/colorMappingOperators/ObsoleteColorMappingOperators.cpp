#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace {

constexpr const char* kSource = "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators";

bool isPlaceholder(const ColorMappingPipeline& op) {
    return dynamic_cast<const ObsoleteUnaryColorMappingOperator*>(op.get()) != nullptr;
}

/// The first operator at or before `op` that is no placeholder (or null);
/// the names of the placeholders passed are added to `names` once each.
ColorMappingPipeline skipPlaceholders(ColorMappingPipeline op, Stack<String>& names) {
    while (op && isPlaceholder(op)) {
        const StringView name = op->getTypeName();
        bool known = false;
        for (const String& seen : names) {
            known = known || StringView(seen) == name;
        }
        if (!known) {
            names.push(String(name));
        }
        op = op->getPredecessor();
    }
    return op;
}

} // namespace

ObsoleteUnaryColorMappingOperator::ObsoleteUnaryColorMappingOperator(String className)
    : UnaryColorMappingOperator(ColorEncoding::Any, ColorEncoding::Any, OperatorCategory::Hidden, false),
      m_className(std::move(className)) {}

Rgb ObsoleteUnaryColorMappingOperator::mapImpl(const Rgb&, Pixel) const { Detail::throwStopException(kSource, __LINE__); }

Rgb ObsoleteUnaryColorMappingOperator::unmapImpl(const Rgb&, Flags<ColorMappingExclude>) const {
    Detail::throwStopException(kSource, __LINE__);
}

void ObsoleteUnaryColorMappingOperator::prepareForApplicationImpl(const ColorMappingContext&) {
    Detail::throwStopException(kSource, __LINE__);
}

Stack<String> getObsoleteOperatorClassNames() {
    return Stack<String>{String(u"Pellam.AcesRrtOperator"), String(u"Pellam.AcesOtOperator2")};
}

Stack<String> removeObsoleteOperatorsFromPipeline(ColorMappingPipeline& pipeline) {
    Stack<String> names;
    pipeline = skipPlaceholders(std::move(pipeline), names);
    for (UnaryColorMappingOperator* op = pipeline.get(); op != nullptr; op = op->getPredecessor().get()) {
        if (op->getPredecessor() && isPlaceholder(op->getPredecessor())) {
            op->setPredecessor(skipPlaceholders(op->getPredecessor(), names));
        }
    }
    return names;
}

String describeRemovedObsoleteOperators(const Stack<String>& names) {
    String text(u"The loaded tone mapping settings contained the following legacy operators:\n");
    for (const String& name : names) {
        text << name << u"\n";
    }
    text << u"They were removed and the tone mapping settings are now correct.";
    return text;
}

} // namespace Norix
