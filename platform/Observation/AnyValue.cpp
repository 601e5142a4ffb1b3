// AnyValue: text literals become strings.
#include "platform/Observation/AnyValue.h"

#include <string>

namespace platform::observation {

AnyValue::AnyValue(const char* text) : AnyValue(std::string(text ? text : "")) { }

} // namespace platform::observation
