/*
 * Passes two small setting records through a serialization visitor, with one body for both saving
 * and loading. The work is done on a local copy, so an exception midway leaves the caller's value
 * unchanged.
 */
#include "Tintwork/ShadingRecords.h"

#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"

namespace Norix {

void defineSerialization(SerializationVisitor& visitor, BsdfCompSelector& value) {
    BsdfCompSelector read = value; // assigned whole once every item was read
    for (bool& item : read.items) {
        visitor.namedValue("item", item);
    }
    value = read;
}

void defineSerialization(SerializationVisitor& visitor, HairStrandColor& value) {
    HairStrandColor read = value;
    visitor.namedValue("root", read.root);
    visitor.namedValue("tip", read.tip);
    value = read;
}

} // namespace Norix
