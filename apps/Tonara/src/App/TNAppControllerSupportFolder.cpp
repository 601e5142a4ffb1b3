// TNAppController: the application-support folder that cannot be had: the alert, then the end of the process.
#include "TNAppController.h"

#include <cstdlib>

#include "TNAudioImmediateDispatch.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"

namespace {

constexpr const char* kSupportText = "Please contact Vel Mora Support for further assistance.";

std::function<void(int)>& processExit()
{
    static auto* exit = new std::function<void(int)>();
    return *exit;
}

std::optional<std::optional<platform::Error>>& injectedFailure()
{
    static auto* failure = new std::optional<std::optional<platform::Error>>();
    return *failure;
}

} // namespace

void TNAppController::setProcessExitForTesting(std::function<void(int status)> exit)
{
    processExit() = std::move(exit);
}

void TNAppController::setApplicationSupportFailureForTesting(std::optional<std::optional<platform::Error>> failure)
{
    injectedFailure() = std::move(failure);
}

std::optional<std::optional<platform::Error>> TNAppController::applicationSupportFailure()
{
    if (injectedFailure())
        return injectedFailure();
    platform::Result<std::filesystem::path> folder = applicationSupportFolderURL();
    if (folder)
        return std::nullopt;
    return std::optional<platform::Error>(folder.error());
}

std::string TNAppController::applicationSupportFailureText(const std::optional<platform::Error>& error)
{
    if (!error)
        return kSupportText;
    return std::string(kSupportText) + "\n\nError Code: " + std::to_string(error->code) + " " + error->message;
}

int TNAppController::applicationSupportFailureExitStatus(const std::optional<platform::Error>& error)
{
    const int64_t code = error ? error->code : -1;
    // The system keeps the low byte of an exit code: a code that is a multiple of 256 would end the process as a
    // success, so it ends with 1 instead; the alert keeps the full code.
    const int status = static_cast<int>(static_cast<uint64_t>(code) & 0xFF);
    return status == 0 ? 1 : status;
}

void TNAppController::applicationSupportFolderFailed(const std::optional<platform::Error>& error)
{
    syncImmed(platform::dispatch::Queue::main(), [&error] {
        platform::appkit::Alert alert;
        alert.setAlertStyle("critical");
        alert.setMessageText("Application Directory Initializing Failed");
        alert.setInformativeText(applicationSupportFailureText(error));
        alert.addButton("Quit");
        (void)alert.runModal();
    });
    // Said where a run without a screen is read, too.
    platform::foundation::systemLog("Application Directory Initializing Failed: " + applicationSupportFailureText(error));
    const int status = applicationSupportFailureExitStatus(error);
    if (processExit())
        processExit()(status);
    else
        std::exit(status);
}
