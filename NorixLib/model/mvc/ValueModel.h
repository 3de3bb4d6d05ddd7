#pragma once
// Value models: access to one value for editing in a user interface,
// typically the data object of an entity. A model answers its name, the user
// data that describes it (which a controller reads for names, descriptions
// and options) and whether it has a default; the typed base gives the value
// itself. DataObjectValueModel shows a GenericObject it does not own;
// EntityDataValueModel shows an entity's data object and keeps the entity.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/model/EntityHolder.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API IValueModel : public Polymorphic {
public:
    ~IValueModel() override;
    virtual String getName() const = 0;
    /// One process-wide empty user data unless a model has its own.
    virtual const DataObjects::UserData& getUserData() const;
    virtual bool hasDefault() const = 0;
    virtual void resetToDefault() = 0;
};

template <class T>
class ValueModel;

template <>
class NORIX_API ValueModel<GenericObject> : public IValueModel {
public:
    virtual Optional<GenericObject> get() const = 0;
    virtual void set(GenericObject value) = 0;
    virtual Optional<GenericObject> getDefault() const = 0;
    virtual Optional<GenericObject> getMinimum() const = 0;
    virtual Optional<GenericObject> getMaximum() const = 0;
};

class NORIX_API DataObjectValueModel : public ValueModel<GenericObject> {
public:
    /// The object is not owned and must outlive the model.
    explicit DataObjectValueModel(GenericObject& object) noexcept : m_object(object) {}

    /// The name of the object's type.
    String getName() const override;
    /// The user data of the object's type.
    const DataObjects::UserData& getUserData() const override;
    bool hasDefault() const override { return true; }
    /// Assigns getDefault() to the object; throws "The object is not valid."
    /// when there is no default.
    void resetToDefault() override;
    /// A copy sharing the object's value holder.
    Optional<GenericObject> get() const override;
    /// Assigns the value (no slicing).
    void set(GenericObject value) override;
    /// A new object of the object's type, as constructed; empty for an
    /// object without type.
    Optional<GenericObject> getDefault() const override;
    Optional<GenericObject> getMinimum() const override { return NONE; }
    Optional<GenericObject> getMaximum() const override { return NONE; }

protected:
    GenericObject& m_object;
};

class NORIX_API EntityDataValueModel : public DataObjectValueModel {
public:
    /// The entity must have a data object ("The entity has no data object."
    /// otherwise).
    explicit EntityDataValueModel(EntityHolder<Entity> entity);

    /// The entity's class name.
    String getName() const override;
    /// The class's user data when it is not empty, else the data object
    /// type's.
    const DataObjects::UserData& getUserData() const override;
    const EntityHolder<Entity>& getEntity() const noexcept { return m_entity; }

private:
    EntityHolder<Entity> m_entity;
    Optional<EntityClassInfo> m_classInfo;
};

} // namespace Norix
