// HDXError: building errors of HDXErrorDomain.
#include "HDXError.h"

#include <string>

platform::Error hdx_errorWithString(std::string_view message)
{
    return platform::Error{std::string(HDXErrorDomain), HDXErrorCode, std::string(message)};
}
