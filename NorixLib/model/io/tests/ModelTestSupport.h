/*
 * Gives container tests a common route from entities to a stored model and back. save opens a
 * container for writing, puts the root entity into one stream and finalizes; load opens it with a
 * matching content type and version and returns the root it read. Graph supplies the entities, and
 * describe flattens what hangs below a root into one line of text, so that a test can compare the
 * state before and after. kGraph is the text that an unchanged Graph gives.
 */
#pragma once
// Test support of the model container tests: the entity test fixture with
// the graph node's data type registered (stored definitions resolve to it),
// a small graph, and helpers that write and read the typed stream "root".

#include <functional>
#include <string>

#include "NorixLib/io/tests/TempFolder.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/entities/tests/EntityTestSupport.h"
#include "NorixLib/model/io/ModelBinaryContainer.h"
#include "NorixLib/model/io/ModelContainerFeatures.h"
#include "NorixLib/model/io/ModelXmlContainer.h"

namespace NorixTest {

class ModelTest : public EntityTest {
protected:
    void SetUp() override {
        EntityTest::SetUp();
        Norix::DataObjects::TypeDatabase::registerForeignType(GraphNode::dataType);
    }

    static Norix::Io::ContentType type(const char16_t* text = u"application/x-test") {
        return Norix::Io::ContentType(Norix::String(text));
    }
    static Norix::Io::Path path(const std::string& text) { return Norix::Io::Path(Norix::String::fromUtf8(text.c_str(), '?')); }
    static Norix::Io::Path name(const char16_t* text) { return Norix::Io::Path(Norix::String(text)); }

    // root -> a -> c, root -> b -> c, c ~> root.
    struct Graph {
        Holder root = node(u"root", 1), a = node(u"a", 2), b = node(u"b", 3), c = node(u"c", 4);
        Graph() {
            ref(root, a);
            ref(root, b);
            ref(a, c);
            ref(b, c);
            as(c).setLink(root);
        }
    };
    static constexpr const char* kGraph = "root=1 a=2 c=4~root b=3 c=4~root ";

    // Walks depth first and prints an entity once per path that leads to it, so c appears under a
    // and again under b. Children are pushed last to first, which makes the first one pop next:
    // root, a, c, b, c. The link is printed by name and not followed; otherwise the way from c
    // back to root would never end.
    static std::string describe(const Holder& root) {
        std::string out;
        Norix::Stack<Holder> todo{root};
        while (!todo.isEmpty()) {
            const Holder entity = todo.popValue();
            const Norix::Stack<Holder> children = as(entity).getChildren();
            const Holder link = as(entity).getLink();
            out += utf8(as(entity).getName()) + "=" + std::to_string(int(as(entity).getValue())) +
                   (link ? "~" + utf8(as(link).getName()) : "") + " ";
            for (int32_t i = children.size(); i-- > 0;) todo.push(children[i]);
        }
        return out;
    }

    // The version has to agree with the one given to load, so a test that picks its own passes it
    // to both.
    static void save(Norix::ModelContainer& container, const Holder& root, int32_t version = 1) {
        Norix::ModelWriter writer = container.openForWriting(type(), version);
        writer.serializeToStream<Norix::Entity>(name(u"root"), Norix::EntityHolder<const Norix::Entity>(root));
        writer.finalize();
    }

    static Holder load(Norix::ModelContainer& container, int32_t version = 1) {
        Norix::ModelReader reader = container.openForReading(type(), version);
        Holder root;
        reader.deserializeFromStream(name(u"root"), root);
        reader.finalize();
        return root;
    }

    TempFolder folder;
};

} // namespace NorixTest
