#pragma once
// The value types the controller fuzz target and its seeds share: a flt32
// value, and "Animated" {f: flt32, s: string, in: Inner, l: list<flt64>},
// read and written with property controllers. The first input byte picks
// the back end (bit 0: XML) and the type (bit 1: "Animated").

#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "fuzz/norix_values/ValuesFuzzSupport.h"

namespace NorixFuzz {

inline Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> makeAnimatedType() {
    using Norix::String;
    using Norix::DataObjects::ListTypeDefinition;
    return NorixTest::makeObjectType(String(u"Animated"),
                                     {{String(u"f"), named(u"flt32")},
                                      {String(u"s"), named(u"string")},
                                      {String(u"in"), makeInnerType()},
                                      {String(u"l"), ListTypeDefinition::makeListType(named(u"flt64"))}});
}

inline constexpr uint8_t kXml = 1;
inline constexpr uint8_t kObject = 2;

} // namespace NorixFuzz
