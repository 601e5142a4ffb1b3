// IOTestOwner: an owner that log lines of the IO helpers name.
#pragma once

#include "HDXLogOwner.h"

#include <memory>
#include <string>

namespace io_test {

struct Owner : HDXLogOwner {
    std::string description() const override { return "owner"; }
};

inline std::shared_ptr<const HDXLogOwner> makeOwner()
{
    return std::make_shared<const Owner>();
}

} // namespace io_test
