#pragma once
// Gives the heap's free pages back to the system. The C library keeps
// memory that was freed in its arenas (one per thread that allocated)
// for later use; after a large block went, that can be hundreds of
// megabytes that no longer hold anything.

namespace Farmlink::Platform {

/// Returns the whole free pages of every heap arena to the system. Costs a
/// walk over the arenas: call it after a large release, not per message.
void returnFreedMemory() noexcept;

} // namespace Farmlink::Platform
