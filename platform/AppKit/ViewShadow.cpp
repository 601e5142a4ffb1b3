// platform::appkit view shadows: stored beside the view.
#include "platform/AppKit/ViewShadow.h"

#include <memory>

#include "platform/AppKit/View.h"

namespace platform::appkit {

namespace {
// Used by address as the key of the stored shadow; its value is not read.
const char kShadowKey = 0;
}

std::optional<graphics::Shadow> shadow(const View& view)
{
    // Unchecked cast, correct as long as setShadow stores nothing but a graphics::Shadow here.
    auto stored = std::static_pointer_cast<const graphics::Shadow>(view.associatedObject(&kShadowKey));
    if (!stored)
        return std::nullopt;
    return *stored;
}

void setShadow(View& view, std::optional<graphics::Shadow> shadow)
{
    // No shadow is stored as null, which shadow() turns back into nullopt.
    view.setAssociatedObject(&kShadowKey, shadow ? std::make_shared<graphics::Shadow>(*shadow) : nullptr);
}

} // namespace platform::appkit
