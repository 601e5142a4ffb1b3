// KSInstallToolInterface: the classes each argument may have.
#include "KSInstallToolInterface.h"

#include "platform/XPC/XPCTypes.h"

platform::xpc::Interface KSInstallServerInterface()
{
    platform::xpc::Interface interface("KSInstallServerInterface");
    interface.addMethod("checkin:action:hotswap:", {{platform::xpc::kEndpointClass}, {"NSString"}, {"NSNumber"}});
    interface.addMethod("terminate", {});
    return interface;
}

platform::xpc::Interface KSInstallClientInterface()
{
    platform::xpc::Interface interface("KSInstallClientInterface");
    interface.addMethod("complete:", {{"NSError"}});
    return interface;
}
