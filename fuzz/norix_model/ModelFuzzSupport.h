#pragma once
// What the model fuzz targets and their seed program share: the library
// with the graph node class ready (its data type registered, so that stored
// type definitions resolve to it), a feature that records every entity a
// reading makes (their strong cycles are broken afterwards, also after a
// failed read), and the packing of the XML model's files into one input:
// records of a file index (kFiles), a 16-bit little-endian size and the bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/io/ModelContainerFeature.h"
#include "NorixLib/testing/EntityGraph.h"

namespace NorixFuzz {

inline void startLibrary() {
    Norix::Lib::startup();
    NorixTest::GraphNode::setUp();
    Norix::DataObjects::TypeDatabase::registerForeignType(NorixTest::GraphNode::dataType);
}

inline const char* const kFiles[] = {"model.xml", "streams/root.xml", "streams/.entity-data.xml",
                                     "streams/.type-definitions.xml"};
inline constexpr int kFileCount = 4;

class RecordMadeEntities final : public Norix::Detail::IModelContainerFeature {
public:
    Norix::StringView getName() const override { return u"RecordMadeEntities"; }
    bool isRequired() const override { return false; }
    bool initializeReading(Norix::Detail::IModelReaderBackend&, const Norix::Detail::ModelContainerFeatureList&,
                           Norix::Detail::ModelContainerFeatureContextData&) override {
        return true;
    }
    bool initializeWriting(Norix::Detail::IModelWriterBackend&, const Norix::Detail::ModelContainerFeatureList&,
                           Norix::Detail::ModelContainerFeatureContextData&) override {
        return false;
    }
    Norix::Detail::ModelEntityCreator getEntityCreator() const override {
        return [this](Norix::StringView className) -> Norix::Optional<Norix::EntityHolder<Norix::Entity>> {
            made.push_back(Norix::Entity::makeEntityByClassNameImpl(className, Norix::EntityClassInfo::root()));
            return made.back();
        };
    }
    /// Breaks the strong references of every entity made so far.
    void release() {
        for (const Norix::EntityHolder<Norix::Entity>& entity : made) {
            if (auto* node = dynamic_cast<NorixTest::GraphNode*>(entity.get())) node->data().resetValue();
        }
        made.clear();
    }

    mutable std::vector<Norix::EntityHolder<Norix::Entity>> made;
};

} // namespace NorixFuzz
