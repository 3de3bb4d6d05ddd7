#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"

#include <algorithm>

#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace Norix {

UnaryColorMappingOperator::UnaryColorMappingOperator(ColorEncoding input, ColorEncoding output,
                                                     OperatorCategory category, bool takeId)
    : m_inputEncoding(input), m_outputEncoding(output), m_category(category) {
    if (takeId) {
        m_id = UniqueIdGenerator::getInstance().getNext();
    }
}

UnaryColorMappingOperator::~UnaryColorMappingOperator() {
    // Release a long chain iteratively: take over the predecessor's links
    // while this is their last holder, so destruction never recurses deeply.
    Holder next = std::move(m_predecessorLink);
    m_predecessor.reset();
    while (next && next.useCount() == 1) {
        Holder after = std::move(next->m_predecessorLink);
        next->m_predecessor.reset();
        next = std::move(after);
    }
}

void UnaryColorMappingOperator::map(const Bucket& bucket, Pixel step, BitmapView<Rgb> view) const {
    if (m_predecessor) {
        m_predecessor->map(bucket, step, view);
    }
    if (step.x <= 0 || step.y <= 0) {
        return;
    }
    int32_t r = 0;
    for (int32_t y = bucket.from.y; y < bucket.to.y; y += step.y, ++r) {
        Rgb* row = view.row(r);
        int32_t c = 0;
        for (int32_t x = bucket.from.x; x < bucket.to.x; x += step.x, ++c) {
            Rgb& element = row[c];
            const Rgb clamped{std::max(element.r, 0.0f), std::max(element.g, 0.0f), std::max(element.b, 0.0f),
                              std::max(element.w, 0.0f)};
            element = mapImpl(clamped, Pixel{x, y});
        }
    }
}

Rgb UnaryColorMappingOperator::map(const Rgb& colour, Pixel pixel) const {
    return mapImpl(m_predecessor ? m_predecessor->map(colour, pixel) : colour, pixel);
}

Rgb UnaryColorMappingOperator::unmap(const Rgb& colour, Flags<ColorMappingExclude> exclude) const {
    // Iterative, last operator first, along the current links.
    Rgb c = colour;
    for (const UnaryColorMappingOperator* op = this; op != nullptr; op = op->m_predecessorLink.get()) {
        c = op->unmapImpl(c, exclude);
    }
    return c;
}

void UnaryColorMappingOperator::prepareForApplication(const ColorMappingContext& context) {
    m_predecessor = m_predecessorLink;
    if (m_predecessor) {
        m_predecessor->prepareForApplication(context);
    }
    prepareForApplicationImpl(context);
}

void UnaryColorMappingOperator::applyOverrides(Stack<ToneMappingPropertyOverride>& overrides,
                                               ToneMappingOverrideErrorInfo& errors) {
    if (m_predecessorLink) {
        m_predecessorLink->applyOverrides(overrides, errors);
    }
    applyOverridesImpl(overrides, errors);
}

} // namespace Norix
