/*
 * Copies the exception's text, writes it to the system log first, then registers it as an error,
 * ignoring what registering returns.
 */
#include "MWStandardExceptionHandler.h"

#include "MWErrorWindow.h"

#include "platform/Foundation/SystemLog.h"

#include <string>

void MWStandardExceptionHandler(const std::exception& exception)
{
    const std::string what = exception.what();
    platform::foundation::systemLog("Marrow: an exception reached the application: " + what);
    (void)MWErrorWindow::shared()->registerError(platform::Error {MWUncaughtExceptionErrorDomain, 1, what});
}
