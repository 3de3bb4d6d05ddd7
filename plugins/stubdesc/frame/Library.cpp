/*
 * Builds the descriptors in registration order and takes them down in reverse.
 */
#include "frame/Library.h"

namespace StubDesc {

Library::Library(std::span<const TypeDesc *const> order) {
  descs_.reserve(order.size());
  for (const TypeDesc *type : order)
    registerType(*type);
  libDesc_.emplace(registry_);
}

Library::~Library() {
  libDesc_.reset();
  // Popped one by one because the vector's own destructor promises no last-to-first order.
  while (!descs_.empty())
    descs_.pop_back();
}

void Library::registerType(const TypeDesc &type) {
  descs_.push_back(std::make_unique<DummyClassDesc>(type));
  try {
    registry_.push(descs_.back().get());
  } catch (...) {
    // Keeps the vector and the list in step when the node cannot be allocated.
    descs_.pop_back();
    throw;
  }
}

} // namespace StubDesc
