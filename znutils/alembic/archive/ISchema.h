#pragma once
// Schemas: a compound property (".geom", ".xform", ".faceset") whose
// metadata names the schema, inside an object whose metadata names it too.
// ISchemaObject<SCHEMA> is an object opened as a schema object; its valid()
// requires both the object and the schema to be valid.

#include <string>

#include "znutils/alembic/archive/ICompoundProperty.h"
#include "znutils/alembic/archive/IObject.h"
#include "znutils/alembic/archive/TypedProperties.h"

namespace ZnAbc {

class ISchemaBase : public ICompoundProperty {
public:
  ISchemaBase() = default;

protected:
  /// Opens parent's compound `name` and, unless matching is kNoMatching,
  /// checks that its "schema" metadata is `title`.
  void openSchema(const ICompoundProperty &parent, const std::string &name, const char *title,
                  ErrorHandler::Policy policy, SchemaInterpMatching matching);
  /// Largest sample count over the scalar and array properties directly inside.
  size_t maxNumSamplesOfChildren() const;
  /// The archive's default time sampling (index 0).
  TimeSamplingPtr defaultTimeSampling() const;
  /// True when a property of that name exists here.
  bool has(const std::string &name) const { return valid() && getPropertyHeader(name) != nullptr; }
  /// Runs f, turning a failure into an invalid schema per the policy.
  template <class F> void guarded(F &&f) {
    try {
      f();
    } catch (const Exception &e) {
      reset(e.what());
    }
  }
  /// What every schema constructor does: opens parent's compound `name` as
  /// the schema `title` with the policy and matching of the arguments, then
  /// opens its properties with open(policy), guarded.
  template <class F>
  void openSchemaWith(const ICompoundProperty &parent, const std::string &name, const char *title, const Argument &a0,
                      const Argument &a1, F &&open) {
    const ErrorHandler::Policy policy = GetPolicy(a0, a1, parent.getPolicy());
    openSchema(parent, name, title, policy, GetMatching(a0, a1));
    if (!valid()) return;
    guarded([&] { open(policy); });
  }
  /// Starts reading a sample into out: resets it, and fails (false) on an
  /// invalid schema of the kind named.
  template <class SAMPLE> bool startSample(SAMPLE &out, const char *kind) const {
    out.reset();
    if (valid()) return true;
    fail(std::string("sample requested from an invalid ") + kind + " schema");
    return false;
  }
  /// The property's time sampling, the archive's default when it is invalid.
  template <class PROPERTY> TimeSamplingPtr timeSamplingOf(const PROPERTY &p) const {
    return p.valid() ? p.getTimeSampling() : defaultTimeSampling();
  }
};

/// out = the property's value at the selector, when it exists and has samples.
template <class PROPERTY, class T> void readIfSampled(const PROPERTY &p, const ISampleSelector &ss, T &out) {
  if (p.valid() && p.getNumSamples() > 0) out = p.getValue(ss);
}

/// The sample of a schema at the selector (what each schema's getValue gives).
template <class SCHEMA, class SAMPLE = typename SCHEMA::Sample>
SAMPLE sampleOf(const SCHEMA &schema, const ISampleSelector &ss) {
  SAMPLE s;
  schema.get(s, ss);
  return s;
}

/// Bounds, arbitrary parameters and user properties shared by geometry schemas.
class IGeomBaseSchema : public ISchemaBase {
public:
  const IBox3dProperty &getSelfBoundsProperty() const { return selfBounds_; }
  const IBox3dProperty &getChildBoundsProperty() const { return childBounds_; }
  /// ".arbGeomParams"; invalid when absent.
  const ICompoundProperty &getArbGeomParams() const { return arbGeomParams_; }
  const ICompoundProperty &getUserProperties() const { return userProperties_; }

protected:
  /// Opens ".selfBnds" (required) and the optional pieces.
  void initGeomBase(ErrorHandler::Policy policy);

  IBox3dProperty selfBounds_;
  IBox3dProperty childBounds_;
  ICompoundProperty arbGeomParams_;
  ICompoundProperty userProperties_;
};

template <class SCHEMA> class ISchemaObject : public IObject {
public:
  using schema_type = SCHEMA;

  ISchemaObject() = default;
  ISchemaObject(const IObject &parent, const std::string &name, const Argument &a0 = Argument(),
                const Argument &a1 = Argument())
      : ISchemaObject(IObject(parent, name, GetPolicy(a0, a1, parent.getPolicy())), a0, a1) {}
  explicit ISchemaObject(const IObject &object, const Argument &a0 = Argument(), const Argument &a1 = Argument())
      : IObject(object) {
    if (!IObject::valid()) return;
    ErrorHandler::Policy policy = GetPolicy(a0, a1, getPolicy());
    SchemaInterpMatching matching = GetMatching(a0, a1);
    if (!matches(getMetaData(), matching)) {
      (void)policy;
      fail("object \"" + getFullName() + "\" is not a " + SCHEMA::title() + " object");
      return;
    }
    schema_ = SCHEMA(getProperties(), SCHEMA::defaultName(), policy, matching);
  }

  /// Title and compound name joined by ':' ("AbcGeom_PolyMesh_v1:.geom").
  static std::string getSchemaObjTitle() { return std::string(SCHEMA::title()) + ":" + SCHEMA::defaultName(); }
  static bool matches(const MetaData &md, SchemaInterpMatching matching = kStrictMatching) {
    if (matching == kNoMatching) return true;
    if (matching == kSchemaTitleMatching) return md.get("schema") == SCHEMA::title();
    std::string objTitle = getSchemaObjTitle();
    return md.get("schemaObjTitle") == objTitle || md.get("schema") == objTitle;
  }
  static bool matches(const ObjectHeader &header, SchemaInterpMatching matching = kStrictMatching) {
    return matches(header.getMetaData(), matching);
  }

  SCHEMA &getSchema() { return schema_; }
  const SCHEMA &getSchema() const { return schema_; }
  bool valid() const { return IObject::valid() && schema_.valid(); }
  explicit operator bool() const { return valid(); }

private:
  SCHEMA schema_;
};

}  // namespace ZnAbc
