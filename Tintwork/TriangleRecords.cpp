/*
 * Reads and writes the mesh element records through one visitor, working on copies where a record
 * has several items.
 */
#include "Tintwork/TriangleRecords.h"

#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"

namespace Norix {

void defineSerialization(SerializationVisitor& visitor, IntTriple& value) {
    IntTriple read = value; // assigned whole once every item was read
    for (int32_t& item : read) {
        visitor.namedValue("item", item);
    }
    value = read;
}

} // namespace Norix

namespace Norix::Irrin {

void defineSerialization(SerializationVisitor& visitor, MeshTriangle& value) {
    MeshTriangle read = value;
    // These groups carry no name, so their order is what tells vertices from normals; swapping the
    // calls would change the stored format.
    visitor.namedValue(nullptr, read.vertices);
    visitor.namedValue(nullptr, read.normals);
    value = read;
}

void defineSerialization(SerializationVisitor& visitor, MeshEdgeVisibility& value) {
    visitor.namedValue(nullptr, value.bits);
}

} // namespace Norix::Irrin
