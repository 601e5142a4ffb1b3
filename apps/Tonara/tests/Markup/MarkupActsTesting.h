// MarkupActsTesting: small models for the tests of the markup that acts: the environment, batches and lookups.
#pragma once

#include <memory>
#include <string>

#include "QXModelTree.h"

namespace acts_testing {

// A source-like model, and one derived from it, so lookups by a base class can be shown.
struct SourceModel : QXModelTree {
    std::string className() const override { return "TNModelSource"; }
};
struct DeviceSourceModel : SourceModel {
    std::string className() const override { return "TNDeviceSource"; }
};
struct WindowModel : QXModelTree {
    std::string className() const override { return "TNQXDevicesWindowModel"; }
};

template<typename Model>
std::shared_ptr<Model> make()
{
    return std::make_shared<Model>();
}

} // namespace acts_testing
