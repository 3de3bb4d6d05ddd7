#pragma once
// Test support of the entity tests: the library started for each test, the
// graph node class ready, and the usual shortcuts.

#include <gtest/gtest.h>

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/testing/EntityGraph.h"

namespace NorixTest {

class EntityTest : public ::testing::Test {
protected:
    using Node = GraphNode;
    using Holder = Norix::EntityHolder<Norix::Entity>;

    void SetUp() override {
        Norix::Lib::startup();
        GraphNode::setUp();
    }
    void TearDown() override { Norix::Lib::shutdown(); }

    static Holder node(Norix::StringView name, float value = 0) { return Holder(Node::make(name, value)); }
    static Node& as(const Holder& entity) { return static_cast<Node&>(*entity); }
    /// from -> to, appended to from's children.
    static void ref(const Holder& from, const Holder& to) { as(from).appendChild(to); }
};

inline std::string utf8(const Norix::String& text) { return text.toStdString(); }
inline std::string utf8(Norix::StringView text) { return Norix::String(text).toStdString(); }

/// The message of the Exception `action` throws ("" when it throws none).
template <class Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const Norix::Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace NorixTest
