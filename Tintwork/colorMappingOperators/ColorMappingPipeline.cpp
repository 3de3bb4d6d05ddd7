/*
 * Builds operator chains, turns them into lists of data objects and back, and compares them. A
 * chain can only be walked from its last operator through `getPredecessor`, while the lists run
 * first to last, so the functions here either collect and reverse or pair from the end. Creation
 * goes through the factory and then `linkPipeline`; comparison works on detached copies of the
 * data, not on the operators.
 */
#include "Tintwork/colorMappingOperators/ColorMappingPipeline.h"

#include <set>

#include "NorixLib/base/FlatMap.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/ToneMappingOperators.h"
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace Norix {

namespace {

// One id per default operator type, shared by every default pipeline. Not
// locked: default pipelines are made from one thread at a time.
class DefaultIds {
public:
    // The first request for a type name draws a new id and later ones return the stored one. Two
    // default pipelines therefore agree id by id, and `hasPipelineTopologyChanged` finds no
    // difference between them.
    int32_t get(StringView typeName) {
        if (const auto* entry = m_ids.find(typeName)) {
            return entry->second;
        }
        const int32_t id = UniqueIdGenerator::getInstance().getNext();
        m_ids.insert(String(typeName), id);
        return id;
    }

private:
    FlatMap<String, int32_t> m_ids;
};

DefaultIds& defaultIds() {
    static DefaultIds ids;
    return ids;
}

// Appends a new operator to `predecessor` and replaces its id with the shared one for its class
// name.
template <class Op>
ColorMappingPipeline createPipelineOperator(ColorMappingPipeline predecessor) {
    ColorMappingPipeline op = makeOperator<Op>();
    op->setPredecessor(std::move(predecessor));
    op->setId(defaultIds().get(op->getClassName()));
    return op;
}

/// The copy of an operator's data that the data-object form holds.
GenericObject detachedData(const IColorMappingOperator& op) {
    // Work on a copy: the operator's own data must keep its predecessor, or the chain would be
    // cut.
    GenericObject copy(*op.getData());
    copy.setValue(ColorMappingPipeline(), copy.parseUnsafe(u"predecessor"));
    return copy;
}

} // namespace

String pipelineCorruptedMessage() { return String(u"The color-mapping pipeline data is corrupted."); }

// Each step moves the chain so far into the next operator, so the order of these lines is the
// order of application. `linkPipeline` is not involved, so no converter is inserted here.
ColorMappingPipeline createDefaultPipeline() {
    ColorMappingPipeline pipeline = createPipelineOperator<SimpleExposureOperator>({});
    pipeline = createPipelineOperator<WhiteBalanceOperator>(std::move(pipeline));
    pipeline = createPipelineOperator<GreenMagentaTintOperator>(std::move(pipeline));
    pipeline = createPipelineOperator<ContrastOperator>(std::move(pipeline));
    pipeline = createPipelineOperator<SaturationOperator>(std::move(pipeline));
    return createPipelineOperator<AcesOtOperator>(std::move(pipeline));
}

// The operators themselves are relinked, not copied, so one that belonged to another chain is
// changed there too. For example, an operator with sRGB input and output between two purely linear
// ones gives a chain of five, with a converter on each side of it. An empty list gives an empty
// pipeline.
ColorMappingPipeline linkPipeline(ArrayView<const ColorMappingPipeline> operators) {
    ColorMappingPipeline previous;
    for (const ColorMappingPipeline& op : operators) {
        // An operator that is not unary counts as taking any encoding, so no converter goes in
        // front of it.
        const UnaryColorMappingOperator* unary = asUnary(op);
        const ColorEncoding input = unary != nullptr ? unary->getInputEncoding() : ColorEncoding::Any;
        ColorMappingPipeline converter;
        // Nothing precedes the first operator, and the incoming colour counts as linear, so only
        // an sRGB input needs a converter.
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
        // The converter takes over the chain so far and becomes `previous`, so that the operator
        // below links to it. At the start `previous` is empty and the converter becomes the first
        // operator.
        if (converter) {
            converter->setPredecessor(std::move(previous));
            previous = std::move(converter);
        }
        op->setPredecessor(std::move(previous));
        previous = op;
    }
    return previous;
}

ColorMappingPipeline createPipeline(ArrayView<const GenericObject> data) {
    // All operators are made before any is linked, so an unknown type throws without leaving a
    // partly linked chain.
    Stack<ColorMappingPipeline> operators;
    const ColorMappingOperatorFactory& factory = ColorMappingOperatorFactory::getInstance();
    for (const GenericObject& object : data) {
        ColorMappingPipeline op(factory.createOperator(object));
        if (!op) {
            throw Exception(pipelineCorruptedMessage());
        }
        operators.push(std::move(op));
    }
    return linkPipeline(ArrayView<const ColorMappingPipeline>(operators.data(), operators.size()));
}

Stack<GenericObject> convertPipelineToDataObjects(EntityHolder<const IColorMappingOperator> pipeline,
                                                  HiddenItemsTreatment treatment) {
    // Last operator first; the chain holds every predecessor alive.
    Stack<const IColorMappingOperator*> reversed;
    ColorMappingPipeline link;
    for (const IColorMappingOperator* op = pipeline.get(); op != nullptr; op = link.get()) {
        reversed.push(op);
        // `link` holds the operator that the raw pointer `op` refers to in the next round.
        link = op->getPredecessor();
    }
    Stack<GenericObject> objects;
    for (int32_t i = reversed.size() - 1; i >= 0; --i) {
        const auto* unary = dynamic_cast<const UnaryColorMappingOperator*>(reversed[i]);
        // Operators that are not unary have no category to test here and are kept under either
        // treatment.
        if (treatment == HiddenItemsTreatment::Exclude && unary != nullptr &&
            unary->getCategory() == OperatorCategory::Hidden) {
            continue;
        }
        objects.push(detachedData(*reversed[i]));
    }
    return objects;
}

// A shorter list is allowed: with six operators and four objects, the last four operators are
// updated and the first two stay as they are. Converters count as operators in the pairing, so a
// list made with `Exclude` fails when a converter stands among the paired operators.
void updatePipelineWithData(ColorMappingPipeline pipeline, const Stack<GenericObject>& data) {
    // Pair from the end and check every pair before changing anything.
    Stack<ColorMappingPipeline> targets;
    ColorMappingPipeline op = pipeline;
    for (int32_t i = data.size() - 1; i >= 0; --i, op = op->getPredecessor()) {
        // The null test comes first: it catches a list longer than the chain, and it keeps the
        // loop's `op->getPredecessor()` from running on an empty holder.
        if (!op || StringView(data[i].getValueObject().getTypeName()) != op->getDataTypeName()) {
            throw Exception(pipelineCorruptedMessage());
        }
        targets.push(op);
    }
    for (int32_t i = 0; i < targets.size(); ++i) {
        // `targets` runs last to first and `data` first to last, so the index is mirrored: with
        // four objects, `targets[0]` takes `data[3]` and `targets[3]` takes `data[0]`.
        targets[i]->update(data[data.size() - 1 - i]);
    }
}

bool areOperatorsDataSame(ArrayView<const GenericObject> a, ArrayView<const GenericObject> b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int64_t i = 0; i < int64_t(a.size()); ++i) {
        const GenericObject& first = a[i];
        const GenericObject& second = b[i];
        // Equal types are needed before the loop below, which reads the second object through
        // paths taken from the first.
        if (first.getValueObject().getType() != second.getValueObject().getType()) {
            return false;
        }
        const DataObjects::PropertyPath predecessor = first.parseUnsafe(u"predecessor");
        const DataObjects::PropertyPath id = first.parseUnsafe(u"id");
        bool same = true;
        first.enumerateLeafProperties([&](const DataObjects::PropertyPath& path) {
            if (path == predecessor || path == id) {
                return true;
            }
            same = first.getValueObject().getValue(path).areValuesEqual(second.getValueObject().getValue(path));
            // Returning false ends the walk at the first difference; if it went on, a later equal
            // leaf would overwrite `same`.
            return same;
        });
        if (!same) {
            return false;
        }
    }
    return true;
}

// Since hidden operators are dropped, an empty pipeline equals one made up of hidden operators
// alone.
bool arePipelinesSame(EntityHolder<const IColorMappingOperator> a, EntityHolder<const IColorMappingOperator> b) {
    const Stack<GenericObject> first = convertPipelineToDataObjects(std::move(a), HiddenItemsTreatment::Exclude);
    const Stack<GenericObject> second = convertPipelineToDataObjects(std::move(b), HiddenItemsTreatment::Exclude);
    return areOperatorsDataSame(ArrayView<const GenericObject>(first.data(), first.size()),
                                ArrayView<const GenericObject>(second.data(), second.size()));
}

// Looks at ids only: changed settings go unnoticed, while ids 1, 2, 3 against 1, 3, 2 differ at
// the second position.
bool hasPipelineTopologyChanged(ArrayView<const GenericObject> a, ArrayView<const GenericObject> b) {
    if (a.size() != b.size()) {
        return true;
    }
    for (int64_t i = 0; i < int64_t(a.size()); ++i) {
        if (DeclaredData::read<int32_t>(a[i], u"id") != DeclaredData::read<int32_t>(b[i], u"id")) {
            return true;
        }
    }
    return false;
}

// Returns holders of the pipeline's own operators, so a change made through the list changes the
// pipeline.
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

bool hasUniqueIds(EntityHolder<const IColorMappingOperator> pipeline) {
    std::set<int32_t> seen;
    ColorMappingPipeline link;
    for (const IColorMappingOperator* op = pipeline.get(); op != nullptr; op = link.get()) {
        // `insert` reports false in `second` when the id is already in the set.
        if (!seen.insert(op->getId()).second) {
            return false;
        }
        link = op->getPredecessor();
    }
    return true;
}

// A binary search that keeps `m_items` sorted and free of duplicates. Inserting "LUT" into
// "Contrast", "Curves", "Tint" first compares with "Curves" (`lo` becomes 2), then with "Tint"
// (`hi` becomes 2), and puts it at index 2.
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
    // Here `lo` equals `hi`, the index of the first greater item, or the end if there is none.
    m_items.insert(lo, text);
}

ToneMappingOverrideErrorInfo applyOverrides(ColorMappingPipeline pipeline,
                                            Stack<ToneMappingPropertyOverride>& overrides) {
    ToneMappingOverrideErrorInfo errors;
    // Without a pipeline the overrides are not reported as unmatched; the result is empty.
    if (!pipeline) {
        return errors;
    }
    pipeline->applyOverrides(overrides, errors);
    // Must follow the call above, which offers the overrides to the operators; only then does
    // `applied` tell which ones found no taker.
    for (const ToneMappingPropertyOverride& entry : overrides) {
        if (!entry.applied) {
            errors.unmatchedOperators.insert(entry.operatorType);
        }
    }
    return errors;
}

} // namespace Norix
