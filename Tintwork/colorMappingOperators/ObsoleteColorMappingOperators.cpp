/*
 * Lets pipelines that name retired operator classes still load. Registration ties each legacy name
 * to one placeholder class, so a read can create an object for it, and loadInternalData keeps just
 * enough of the stored data to hold the chain together. removeObsoleteOperatorsFromPipeline then
 * joins the neighbours of each placeholder and collects the names for the message. Registration
 * has to come before the read, and removal before the pipeline is applied or saved, because the
 * placeholder's own mapping, preparing and saving methods stop.
 */
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"

#include "NorixLib/base/StopException.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/entities/SerializationScopes.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "Tintwork/StartupTable.h"

namespace Norix {

namespace {

constexpr const char* kSource = "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators";

TINTWORK_STARTUP_PROVISION(RegisterObsoleteOperators, &registerObsoleteOperators, nullptr);

// A null holder gives false, since dynamic_cast of a null pointer is null.
bool isPlaceholder(const ColorMappingPipeline& op) {
    return dynamic_cast<const ObsoleteUnaryColorMappingOperator*>(op.get()) != nullptr;
}

/// The first operator at or before `op` that is no placeholder (or null);
/// the names of the placeholders passed are added to `names` once each.
ColorMappingPipeline skipPlaceholders(ColorMappingPipeline op, Stack<String>& names) {
    while (op && isPlaceholder(op)) {
        const StringView name = op->getClassName();
        bool known = false;
        for (const String& seen : names) {
            known = known || StringView(seen) == name;
        }
        if (!known) {
            // The name is copied because the view points into the placeholder, which may be
            // released once op moves on to its predecessor.
            names.push(String(name));
        }
        op = op->getPredecessor();
    }
    return op;
}

} // namespace

ObsoleteUnaryColorMappingOperator::ObsoleteUnaryColorMappingOperator(String className)
    : UnaryColorMappingOperator(ColorEncoding::Any, ColorEncoding::Any, OperatorCategory::Hidden, false, false),
      m_className(std::move(className)) {}

EntityHolder<Entity> ObsoleteUnaryColorMappingOperator::makeNewInstance() const {
    Detail::throwStopException(kSource, __LINE__);
}

void ObsoleteUnaryColorMappingOperator::saveInternalData(ISerializer&) const {
    Detail::throwStopException(kSource, __LINE__);
}

void ObsoleteUnaryColorMappingOperator::loadInternalData(IDeserializer& deserializer) {
    // Read as any data object, then keep what the base part has of it.
    GenericObject legacy;
    Detail::filteredGroup(deserializer, TypeIndex::of<GenericObject>(), nullptr, &legacy,
                          [&] { legacy.getValueObject().deserialize(deserializer); });
    // Without a readable object the placeholder keeps the state it was constructed with, so the
    // chain gains no link here.
    if (!legacy.isValid()) {
        return;
    }
    // This link is what skipPlaceholders follows later; if it were dropped, the operators before
    // the placeholder would be lost along with it.
    if (legacy.hasProperty<EntityHolder<IColorMappingOperator>>(u"predecessor")) {
        setPredecessor(DeclaredData::read<EntityHolder<IColorMappingOperator>>(legacy, u"predecessor"));
    }
    if (legacy.hasProperty<int32_t>(u"id")) {
        setId(DeclaredData::read<int32_t>(legacy, u"id"));
    }
}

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

void registerObsoleteOperators() {
    for (const String& name : getObsoleteOperatorClassNames()) {
        // A name that already has a class keeps it, which also makes a second call harmless.
        if (EntityDatabase::getEntityClassInfo(name)) {
            continue;
        }
        // Both names share one C++ class, so the creator hands the name to the constructor for
        // getClassName to return. It captures a copy because it runs after the temporary list of
        // this loop is gone.
        EntityDatabase::registerClass(name, EntityDatabase::ClassKind::FurtherName,
                                      EntityClassInfo::of<ObsoleteUnaryColorMappingOperator>(),
                                      EntityDatabase::Creator([name] {
                                          return EntityHolder<Entity>(Entity::create<ObsoleteUnaryColorMappingOperator>(
                                              &Detail::makeEntityDataOf<UnaryColorMappingOperator::Data>, name));
                                      }));
    }
}

Stack<String> removeObsoleteOperatorsFromPipeline(ColorMappingPipeline& pipeline) {
    Stack<String> names;
    // The end is handled first because no operator links to it; only the caller's holder can be
    // changed. For a chain read from its end as A2, Tint, Rrt, Exposure, with A2 and Rrt as
    // placeholders, this step leaves Tint at the end, and the walk below links Tint to Exposure.
    pipeline = skipPlaceholders(std::move(pipeline), names);
    // Each operator reached once: its link is made to skip placeholders
    // before the walk goes on into it (a loaded chain may close a cycle).
    visitEntityGraphNodes(EntityHolder<Entity>(pipeline), [&names](const EntityHolder<Entity>& node) {
        auto* op = dynamic_cast<IColorMappingOperator*>(node.get());
        if (op == nullptr) {
            // Entities that are not operators hold no chain link to rewrite, so the walk does not
            // go into them.
            return VisitEntityGraphAction::SkipChildren;
        }
        const ColorMappingPipeline predecessor = op->getPredecessor();
        if (predecessor && isPlaceholder(predecessor)) {
            op->setPredecessor(skipPlaceholders(predecessor, names));
        }
        return VisitEntityGraphAction::Continue;
    });
    return names;
}

// Names are listed in the order given, one per line. An empty list would still produce the
// surrounding sentences, so the caller checks for that first.
String describeRemovedObsoleteOperators(const Stack<String>& names) {
    String text(u"The loaded tone mapping settings contained the following legacy operators:\n");
    for (const String& name : names) {
        text << name << u"\n";
    }
    text << u"They were removed and the tone mapping settings are now correct.";
    return text;
}

} // namespace Norix
