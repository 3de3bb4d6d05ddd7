#include "NorixLib/io/SerializationContextList.h"

namespace Norix::Detail {

SerializationContextList::~SerializationContextList() { delete m_contexts; }

void SerializationContextList::addContext(const SharedPtr<ISerializationContext>& context) {
    if (m_contexts == nullptr) {
        m_contexts = new Stack<SharedPtr<ISerializationContext>>();
    }
    m_contexts->add(context);
}

void SerializationContextList::removeContext(const SharedPtr<ISerializationContext>& context) {
    if (m_contexts == nullptr) {
        return;
    }
    for (int32_t i = 0; i < m_contexts->size(); ++i) {
        if ((*m_contexts)[i].get() == context.get()) {
            m_contexts->removeAt(i);
            return;
        }
    }
}

void* SerializationContextList::getDecoratorImpl(TypeIndex type) const noexcept {
    if (m_contexts == nullptr) {
        return nullptr;
    }
    for (const SharedPtr<ISerializationContext>& context : *m_contexts) {
        if (context.get() != nullptr) {
            if (void* found = context->findDecorator(type)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace Norix::Detail
