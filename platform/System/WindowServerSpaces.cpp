/*
 * Finds window-server functions by name, but only those the current scene lists. The connection
 * number that one returns must be passed to the other, which answers from the scene current at
 * that call.
 */
#include "platform/System/WindowServerSpaces.h"

#include "platform/System/WindowServerScene.h"

namespace platform::system {

namespace {

constexpr CGSConnectionID kMainConnection = 0x1d03;

CGSConnectionID mainConnectionID()
{
    return kMainConnection;
}

std::optional<foundation::Value> copyManagedDisplaySpaces(CGSConnectionID connection)
{
    if (connection != kMainConnection)
        return std::nullopt;
    return WindowServerScene::current()->managedDisplaySpaces;
}

} // namespace

void* lookUpWindowServerFunction(std::string_view name)
{
    auto scene = WindowServerScene::current();
    if (!scene->windowServerFunctions.contains(std::string(name)))
        return nullptr;
    if (name == "CGSMainConnectionID")
        return reinterpret_cast<void*>(&mainConnectionID);
    if (name == "CGSCopyManagedDisplaySpaces")
        return reinterpret_cast<void*>(&copyManagedDisplaySpaces);
    // Reached for a name the scene lists but nothing here implements.
    return nullptr;
}

} // namespace platform::system
