#pragma once
// Test support of the controller tests: the bytes that a function writes
// through a binary serializer, as hand-made stored data.

#include <cstddef>

#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"

namespace NorixTest {

template <class Write>
Norix::Stack<std::byte> binaryBytes(Write&& write) {
    Norix::Io::ArrayOutputStream bytes;
    {
        Norix::BinarySerializer serializer(bytes);
        write(serializer);
    }
    Norix::Stack<std::byte> data;
    for (const std::byte b : bytes.data()) {
        data.add(b);
    }
    return data;
}

} // namespace NorixTest
