#pragma once
// Entity classes for tests, fuzz targets, benchmarks and the probe, whose
// data object is a value of an object type built at run time (or none).
//   class Dog : public NorixTest::SimpleEntity<Dog, Animal> {};
//   Dog::registerAs(u"Dog");                 // once; again is harmless
//   Dog::dataType = makeObjectType(...);     // null: entities without data
//   EntityHolder<Dog> dog = Dog::create();

#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"

namespace NorixTest {

/// A data object of the given type (type-bound, as declared data is), or
/// none for a null type.
inline Norix::Entity::DataObjectPtr makeDataObject(const Norix::SharedPtr<Norix::DataObjects::ObjectDefinition>& type) {
    if (!type) {
        return {};
    }
    Norix::Entity::DataObjectPtr data(new Norix::GenericObject(Norix::GenericObject::construct(type)));
    data->getValueObject().makeTypeBound();
    return data;
}

template <class Self, class Base = Norix::Entity>
class SimpleEntity : public Base {
public:
    static inline Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> dataType;
    static inline Norix::StringView className;

    static Norix::EntityHolder<Self> create() {
        const Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> type = dataType;
        return Norix::Entity::create<Self>([type] { return makeDataObject(type); });
    }
    /// Registers the class under its own name (kind 0) with its creator.
    static Norix::StringView registerAs(const char16_t* name) {
        className = Norix::EntityDatabase::registerClass(
            Norix::StringView(name), Norix::EntityDatabase::ClassKind::OwnName, Norix::EntityClassInfo::of<Self>(),
            [] { return Norix::EntityHolder<Norix::Entity>(create()); });
        return className;
    }
    Norix::StringView getClassName() const override { return className; }
    Norix::EntityHolder<Norix::Entity> makeNewInstance() const override {
        return Norix::EntityHolder<Norix::Entity>(create());
    }
    using Norix::Entity::copyStateFrom;
    using Norix::Entity::isUndoReplaying;
    using Norix::Entity::setupData;
};

} // namespace NorixTest
