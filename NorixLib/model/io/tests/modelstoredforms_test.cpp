// A model read back as it was written, for every container form (binary,
// binary deflated, XML) and feature set a caller may add: the implicit
// features alone, with type metadata, with inline entity references and
// with property controllers (an animated member); an empty model (a null
// root) among them.

#include <filesystem>
#include <functional>
#include <string>

#include "ModelTestSupport.h"
#include "NorixLib/model/controllers/AnimationContext.h"

using namespace Norix;
using namespace NorixTest;

namespace {

// Runs each pairing of three container forms and four feature sets through one save and one load,
// with a full and with an empty model: 3 * 4 * 2 = 24 rounds. A round makes its own graph and
// container, adds the features before the save and loads through the same container object, so
// reading has the same features as writing. An exception is turned into text and compared with an
// empty string, so that a failure names its combination by the label. Full models are compared
// through describe(), animated ones member by member.
class ModelStoredForms : public ModelTest {};

TEST_F(ModelStoredForms, EveryContainerAndFeatureSetReadsBack) {
    using Make = std::function<AutoPtr<ModelContainer>(const std::string& stem)>;
    const struct {
        const char* label;
        // Takes a stem and not a finished path, since each form adds its own ending and the XML
        // form a folder as well.
        Make make;
    } containers[] = {
        {"binary", [&](const std::string& stem) -> AutoPtr<ModelContainer> {
             return makeAutoPtr<ModelBinaryContainer>(path(folder / (stem + ".bin")));
         }},
        {"binary deflated", [&](const std::string& stem) -> AutoPtr<ModelContainer> {
             auto container = makeAutoPtr<ModelBinaryContainer>(path(folder / (stem + ".zbin")));
             container->setCompression(BinaryContainer::Compression::Deflate);
             // The local pointer is typed for the derived class, because setCompression() is
             // called through it; it has to be moved into a pointer to the base class for the
             // return.
             return AutoPtr<ModelContainer>(std::move(container));
         }},
        {"XML", [&](const std::string& stem) -> AutoPtr<ModelContainer> {
             // Models of one folder share its stream folder: one folder each.
             std::filesystem::create_directories(folder / stem);
             return makeAutoPtr<ModelXmlContainer>(path(folder / (stem + "/model.xml")));
         }},
    };
    using Add = std::function<void(Detail::ModelContainerFeatureList&)>;
    const struct {
        const char* label;
        Add add;
        // Tells the loop to give the graph two keys before the save and to read the member back
        // with a time.
        bool animated;
    } featureSets[] = {
        {"implicit features", [](Detail::ModelContainerFeatureList&) {}, false},
        {"type metadata",
         [](Detail::ModelContainerFeatureList& list) { list.addFeature(makeSharedPtr<ModelContainerFeature::TypeMetadata>()); },
         false},
        {"inline references",
         [](Detail::ModelContainerFeatureList& list) {
             list.addFeature(makeSharedPtr<ModelContainerFeature::InlineEntityReferences>());
         },
         false},
        {"controllers",
         [](Detail::ModelContainerFeatureList& list) {
             list.addFeature(makeSharedPtr<ModelContainerFeature::PropertyControllers>());
         },
         true},
    };
    // Counts across all three loops, so each round gets a stem of its own, model0 to model23, and
    // does not meet the files of an earlier round.
    int stem = 0;
    for (const auto& form : containers) {
        for (const auto& features : featureSets) {
            for (const bool empty : {false, true}) {
                const std::string label = std::string(form.label) + ", " + features.label + (empty ? ", empty" : "");
                Graph graph;
                if (features.animated) {
                    for (const auto& [time, number] : {std::pair{int64_t(0), 1.0f}, std::pair{int64_t(10), 5.0f}}) {
                        // Each key takes both steps at the same time value: makeAnimated()
                        // prepares the member for that time, then loadValue() under a context of
                        // that time gives it the number.
                        as(graph.a).getData()->makeAnimated(GraphNode::types.value, time);
                        const DataObjects::ControllerContext at = makeTimeContext(time);
                        as(graph.a).data().loadValue({GraphNode::types.flt32.get(), &number}, GraphNode::types.value,
                                                      &at);
                    }
                }
                const AutoPtr<ModelContainer> container = form.make("model" + std::to_string(stem++));
                features.add(container->features);
                std::string failure;
                // Starts as the saved graph and not as null, so the empty case can pass only if
                // load() really returned a null root.
                Holder root = graph.root;
                try {
                    save(*container, empty ? Holder() : graph.root);
                    root = load(*container);
                } catch (const std::exception& e) {
                    failure = exceptionToString(e).toStdString();
                }
                ASSERT_EQ(failure, "") << label;
                if (empty) {
                    EXPECT_FALSE(root) << label;
                    continue;
                }
                ASSERT_TRUE(root) << label;
                // Another address shows that load() built new objects and did not hand back the
                // saved ones.
                EXPECT_NE(root.get(), graph.root.get()) << label;
                if (!features.animated) {
                    EXPECT_EQ(describe(root), kGraph) << label;
                } else {
                    // The animated member needs a time to be read: the rest by hand.
                    EXPECT_EQ(as(root).getValue(), 1.0f) << label;
                    EXPECT_EQ(as(root).getChildren().size(), 2) << label;
                    const Holder a = as(root).getChildren()[0];
                    const Stack<int64_t> times = as(a).getData()->getAnimationKeyTimes(GraphNode::types.value);
                    EXPECT_EQ(times.size(), 2) << label;
                    float value = 0;
                    const DataObjects::ControllerContext at = makeTimeContext(5);
                    // Time 5 lies halfway between the keys (0, 1.0) and (10, 5.0), so linear
                    // interpolation gives 1 + 0.5 * 4 = 3. This checks the stored numbers, where
                    // the count above checks only that there are two keys.
                    as(a).data().storeValue({GraphNode::types.flt32.get(), &value}, GraphNode::types.value, &at);
                    EXPECT_FLOAT_EQ(value, 3.0f) << label;
                    EXPECT_EQ(as(a).getChildren().size(), 1) << label;
                    EXPECT_EQ(utf8(as(as(a).getChildren()[0]).getName()), "c") << label;
                }
            }
        }
    }
}

} // namespace
