#pragma once
// Reading one fuzzed model: any content type and version, the typed stream
// "root", the listed streams, then finalizing; what was read is walked and
// released. A clear Exception is the expected answer to bad data.

#include "ModelFuzzSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/io/ModelContainer.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"

namespace NorixFuzz {

inline void readModel(Norix::ModelContainer& container, bool controllers) {
    using namespace Norix;
    const auto recorder = makeSharedPtr<RecordMadeEntities>();
    container.features.addFeature(recorder);
    if (controllers) {
        container.features.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
    }
    try {
        ModelReader reader = container.openForReading();
        (void)reader.getStreams();
        EntityHolder<Entity> root;
        reader.deserializeFromStream(Io::Path(String(u"root")), root);
        reader.finalize();
        if (root) {
            const EntityHolder<Entity> roots[] = {root};
            getAllEntityReferences(roots);
            try {
                detectEntityGraphCycles(root);
            } catch (const Exception&) {
            }
        }
    } catch (const Exception&) {
    }
    recorder->release();
}

} // namespace NorixFuzz
