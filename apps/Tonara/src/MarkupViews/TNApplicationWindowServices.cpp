// TNApplicationWindowServices: the one set of services, filled by the application controller.
#include "TNApplicationWindowServices.h"

TNApplicationWindowServices& TNApplicationWindowServices::shared()
{
    // Never destroyed: windows close while the process exits.
    static auto* services = new TNApplicationWindowServices;
    return *services;
}
