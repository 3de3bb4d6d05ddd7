/*
 * Runs the stored handler inside a try block and returns its outcome as a value; nothing here
 * restores the target, so a failed handler may leave it partly written.
 */
#include "NorixLib/model/conversion/ConversionHandlerBase.h"

#include <exception>

#include "NorixLib/common/Exception.h"

namespace Norix::Detail {

Expected<std::monostate, String> ConversionHandlerBase::convert(const GenericObject& source, GenericObject& target,
                                                                const DataObjectConverter& converter) const {
    try {
        m_handler(source, target, converter);
    } catch (const std::exception& exception) {
        return Unexpected(exceptionToString(exception));
    }
    return std::monostate();
}

} // namespace Norix::Detail
