// NamedLayer: a plain layer that answers a class name of the test's choosing, as the system's private
// layer classes (a view's content layer, say) answer theirs, so code that looks layers up by class can be tried.
#pragma once

#include "platform/QuartzCore/Layer.h"

#include <string>

namespace platform::quartz::testing {

class NamedLayer final : public Layer {
public:
    explicit NamedLayer(std::string name) : Layer(PassKey{}), m_className(std::move(name)) { }
    std::string ownClassName() const override { return m_className; }

private:
    std::string m_className;
};

} // namespace platform::quartz::testing
