// MarkupParser: the joined markup scripts run in a fresh script context, their `markup` objects merged into one dictionary.
#pragma once

#include <string>
#include <string_view>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

// Markup is part of the application's own resources: any failure to read
// or run it means they are damaged, and the user is told so before the
// process stops. The calling thread runs the evaluation; the scripts'
// `console.log` lines, their exceptions and the failure report go to
// standard output.
class MarkupParser {
public:
    // The objects the scripts pushed onto the global `markup`, merged in
    // order (a later key replaces an earlier one). Never answers on failure.
    static platform::foundation::Value evaluate(std::string_view text);

    // The same, with the failure as an error instead of the stop: what
    // evaluate() stops for. The exception lines and the report are written
    // either way.
    [[nodiscard]] static platform::Result<platform::foundation::Value> evaluateOrError(std::string_view text);

    // The "Resource Loading Error" alert, then the application's termination.
    [[noreturn]] static void fatalResourceError();

    // "Markup Error", the line and message, then the text near the line.
    static std::string failureReport(std::string_view text, int line, const std::string& message);
};
