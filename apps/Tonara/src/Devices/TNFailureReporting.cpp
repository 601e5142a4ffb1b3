// TNFailureReporting: error objects of thrown failures, the error window and the debug log.
#include "TNFailureReporting.h"

#include "HDXDevice+TNDeviceConnection.h"
#include "MWDebugCenter.h"
#include "MWErrorWindow.h"
#include "platform/Concurrency/Cancellation.h"

// Rethrowing is how a failure's type is found: the handlers then pick the result. A TNTextFailure
// keeps the error it carries, while other failures get a code hashed from their text, so equal
// texts give equal codes. The pointer must not be null; reportToErrorWindow filters out null and
// cancellations before it asks for the error object.
platform::Error errorOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TNTextFailure& text) {
        return text.error;
    } catch (const std::exception& other) {
        const std::string text = other.what();
        return {TNErrorDomain, TNTextHash(text), text};
    } catch (...) {
        const std::string text = "unknown failure";
        return {TNErrorDomain, TNTextHash(text), text};
    }
}

bool isCancellation(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const platform::concurrency::CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

void reportToErrorWindow(std::exception_ptr failure)
{
    if (failure && !isCancellation(failure))
        MWErrorWindow::shared()->registerError(errorOf(failure));
}

void debugLine(const std::string& text)
{
    // The initializer runs at the first call only. A debugger that is missing or inactive then
    // keeps later lines out until the process ends.
    static const bool active = [] {
        std::shared_ptr<MWLogDebugger> debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        return debugger && debugger->isActive();
    }();
    if (active)
        MWLogDebuggerMessage("Tonara", text);
}
