#pragma once
// The call of a custom conversion handler of the data-object converter: the
// handler's standard exceptions become an error result carrying their text.

#include <utility>
#include <variant>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/string/String.h"

namespace Norix {

class GenericObject;
class DataObjectConverter;

namespace Detail {

class NORIX_API ConversionHandlerBase {
public:
    using Handler = Function<void(const GenericObject& source, GenericObject& target, const DataObjectConverter& converter)>;

    explicit ConversionHandlerBase(Handler handler) : m_handler(std::move(handler)) {}

    /// Success when the handler returns; the text of a standard exception
    /// (exceptionToString) when it throws one. Other exceptions pass.
    Expected<std::monostate, String> convert(const GenericObject& source, GenericObject& target,
                                             const DataObjectConverter& converter) const;

private:
    Handler m_handler;
};

} // namespace Detail
} // namespace Norix
