// platform::appkit::Workspace: the shared workspace and its notification centre (the login session's changes).
#include "Workspace.h"

#include "platform/Foundation/Format.h"

namespace platform::appkit {

Workspace& Workspace::shared()
{
    static auto* workspace = new Workspace();   // Never destroyed: observers may outlive main().
    return *workspace;
}

std::string Workspace::description() const
{
    return foundation::format("<Workspace: %p>", static_cast<const void*>(this));
}

} // namespace platform::appkit
