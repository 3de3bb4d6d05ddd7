#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

#include <mutex>
#include <set>

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/ToneMappingOperators.h"
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace Norix {

namespace {

// One id per default operator type, shared by every default pipeline.
class DefaultIds {
public:
    int32_t get(StringView typeName) {
        const std::lock_guard lock(m_mutex);
        if (const auto* entry = m_ids.find(typeName)) {
            return entry->second;
        }
        const int32_t id = UniqueIdGenerator::getInstance().getNext();
        m_ids.insert(String(typeName), id);
        return id;
    }

private:
    std::mutex m_mutex;
    FlatMap<String, int32_t> m_ids;
};

DefaultIds& defaultIds() {
    static DefaultIds ids;
    return ids;
}

template <class Op>
ColorMappingPipeline createPipelineOperator(ColorMappingPipeline predecessor) {
    ColorMappingPipeline op = makeOperator<Op>();
    op->setPredecessor(std::move(predecessor));
    op->setId(defaultIds().get(op->getTypeName()));
    return op;
}

} // namespace

String pipelineCorruptedMessage() { return String(u"The color-mapping pipeline data is corrupted."); }

ColorMappingPipeline createDefaultPipeline() {
    ColorMappingPipeline pipeline = createPipelineOperator<SimpleExposureOperator>({});
    pipeline = createPipelineOperator<WhiteBalanceOperator>(std::move(pipeline));
    pipeline = createPipelineOperator<GreenMagentaTintOperator>(std::move(pipeline));
    pipeline = createPipelineOperator<ContrastOperator>(std::move(pipeline));
    pipeline = createPipelineOperator<SaturationOperator>(std::move(pipeline));
    return createPipelineOperator<AcesOtOperator>(std::move(pipeline));
}

ColorMappingPipeline linkPipeline(ArrayView<const ColorMappingPipeline> operators) {
    ColorMappingPipeline previous;
    for (const ColorMappingPipeline& op : operators) {
        const ColorEncoding input = op->getInputEncoding();
        ColorMappingPipeline converter;
        if (!previous) {
            if (input == ColorEncoding::Srgb) {
                converter = makeOperator<LinearToSrgbOperator>();
            }
        } else {
            const ColorEncoding output = previous->getOutputEncoding();
            if (output == ColorEncoding::Linear && input == ColorEncoding::Srgb) {
                converter = makeOperator<LinearToSrgbOperator>();
            } else if (output == ColorEncoding::Srgb && input == ColorEncoding::Linear) {
                converter = makeOperator<SrgbToLinearOperator>();
            }
        }
        if (converter) {
            converter->setPredecessor(std::move(previous));
            previous = std::move(converter);
        }
        op->setPredecessor(std::move(previous));
        previous = op;
    }
    return previous;
}

ColorMappingPipeline createPipeline(ArrayView<const String> typeNames) {
    Stack<ColorMappingPipeline> operators;
    const ColorMappingOperatorFactory& factory = ColorMappingOperatorFactory::getInstance();
    for (const String& name : typeNames) {
        ColorMappingPipeline op = factory.createOperator(name);
        if (!op) {
            throw Exception(pipelineCorruptedMessage());
        }
        operators.push(std::move(op));
    }
    return linkPipeline(ArrayView<const ColorMappingPipeline>(operators.data(), operators.size()));
}

Stack<ColorMappingPipeline> getPipelineOperators(const ColorMappingPipeline& pipeline) {
    Stack<ColorMappingPipeline> reversed;
    for (ColorMappingPipeline op = pipeline; op; op = op->getPredecessor()) {
        reversed.push(op);
    }
    Stack<ColorMappingPipeline> operators;
    for (int32_t i = reversed.size() - 1; i >= 0; --i) {
        operators.push(reversed[i]);
    }
    return operators;
}

bool hasUniqueIds(const ColorMappingPipeline& pipeline) {
    std::set<int32_t> seen;
    for (const UnaryColorMappingOperator* op = pipeline.get(); op != nullptr; op = op->getPredecessor().get()) {
        if (!seen.insert(op->getId()).second) {
            return false;
        }
    }
    return true;
}

void SortedStringSet::insert(const String& text) {
    int32_t lo = 0;
    int32_t hi = m_items.size();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const std::strong_ordering order = StringView(m_items[mid]) <=> StringView(text);
        if (order == 0) {
            return;
        }
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    m_items.insert(lo, text);
}

ToneMappingOverrideErrorInfo applyOverrides(const ColorMappingPipeline& pipeline,
                                            Stack<ToneMappingPropertyOverride>& overrides) {
    ToneMappingOverrideErrorInfo errors;
    if (!pipeline) {
        return errors;
    }
    pipeline->applyOverrides(overrides, errors);
    for (const ToneMappingPropertyOverride& entry : overrides) {
        if (!entry.applied) {
            errors.unmatchedOperators.insert(entry.operatorType);
        }
    }
    return errors;
}

} // namespace Norix
