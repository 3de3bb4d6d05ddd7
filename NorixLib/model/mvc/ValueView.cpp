/*
 * Runs a view's edits inside controller actions and keeps the id of the open one in m_openAction,
 * which is empty while none runs. An edit during an interaction publishes into that id; an edit
 * outside one opens and finishes its own. A failed edit cancels whichever action is open.
 */
#include "NorixLib/model/mvc/ValueView.h"

#include <exception>
#include <utility>

#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

// The name is read from the model before m_model moves the pointer away. Members initialise in
// declaration order, so m_name has to stay declared ahead of m_model.
IValueView::IValueView(SharedPtr<IValueModel> model, IValueController& controller, StringView name)
    : m_name(name.isEmpty() ? model->getName() : String(name)),
      m_evaluator([this] { updateView(); }, EvaluationNetwork::TraceData(TypeIndex::of<void>(), "view", this)),
      m_model(std::move(model)), m_controller(controller),
      m_viewObserver(m_controller.addViewObserver([this] { synchronize(); })) {}

IValueView::~IValueView() = default;

void IValueView::startInteraction() {
    if (!m_openAction) {
        m_openAction = m_controller.startAction(*m_model);
    }
}

void IValueView::finishInteraction() {
    if (m_openAction) {
        const int32_t id = *m_openAction;
        m_openAction = NONE;
        m_controller.finishAction(id);
    }
}

void IValueView::cancelInteraction() {
    if (m_openAction) {
        const int32_t id = *m_openAction;
        m_openAction = NONE;
        m_controller.cancelAction(id);
    }
}

void IValueView::updateModel(const Function<void()>& edit) {
    const bool interacting = m_openAction.hasValue();
    if (!interacting) {
        m_openAction = m_controller.startAction(*m_model);
    }
    try {
        edit();
        if (interacting) {
            m_controller.updateAction(*m_openAction);
        } else if (m_openAction) {
            const int32_t id = *m_openAction;
            m_openAction = NONE;
            m_controller.finishAction(id);
        }
    } catch (const std::exception& exception) {
        // Empty when finishAction itself threw, as the id was cleared first; then nothing is
        // cancelled here.
        if (m_openAction) {
            const int32_t id = *m_openAction;
            m_openAction = NONE;
            m_controller.cancelAction(id);
        }
        m_controller.handleException(*m_model, exception);
    }
}

} // namespace Norix
