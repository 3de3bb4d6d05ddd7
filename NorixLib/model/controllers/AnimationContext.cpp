/*
 * Carries an animation time inside a ControllerContext and reads it back. The time goes in as a
 * shared decorator on a context derived from the default one. The two readers look that decorator
 * up by its interface and differ only in how they report a missing time.
 */
#include "NorixLib/model/controllers/AnimationContext.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"

namespace Norix {
namespace {

constexpr const char16_t* kNoTime = u"The animation time has not been specified.";

class TimeContext final : public IAnimationContext {
public:
    explicit TimeContext(int64_t time) noexcept : m_time(time) {}
    int64_t getTime() const override { return m_time; }

private:
    int64_t m_time;
};

} // namespace

const DataObjects::ControllerContext makeTimeContext(int64_t time) {
    DataObjects::ControllerContext context =
        DataObjects::ValueObject::getDefaultControllerContext().makeDerivedContext();
    context.addDecorator(makeSharedPtr<TimeContext>(time));
    return context;
}

Expected<int64_t, String> getTimeFromContext(const DataObjects::ControllerContext& context) {
    if (const SharedPtr<const IAnimationContext> animation = context.getDecorator<IAnimationContext>()) {
        return animation->getTime();
    }
    return Unexpected(String(kNoTime));
}

// For accesses that cannot go on without a time; getTimeFromContext suits callers that can.
int64_t Detail::requireAnimationTime(const DataObjects::ControllerContext& context) {
    if (const SharedPtr<const IAnimationContext> animation = context.getDecorator<IAnimationContext>()) {
        return animation->getTime();
    }
    throw Exception(kNoTime);
}

} // namespace Norix
