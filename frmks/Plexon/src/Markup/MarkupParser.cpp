/*
 * Runs the joined markup text in a fresh script context and folds the objects left in the global
 * `markup` list into one dictionary. The order is fixed: handlers are installed first, then the
 * list is declared, then the text runs, then the list is read back and merged. Failures come back
 * as errors from evaluateOrError(), while evaluate() turns such an error into an alert and the end
 * of the process.
 */
#include "MarkupParser.h"

#include <cstdio>
#include <cstdlib>

#include "QXScriptContext.h"
#include "platform/AppKit/Application.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

using platform::Error;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

constexpr const char* kMarkupErrorDomain = "MarkupErrorDomain";

void writeOut(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed at once because the process may end through std::_Exit, which need not write out
    // buffered text.
    std::fflush(stdout);
}

Error markupError(std::string message)
{
    return Error{kMarkupErrorDomain, 1, std::move(message)};
}

} // namespace

std::string MarkupParser::failureReport(std::string_view text, int line, const std::string& message)
{
    std::string report = "Markup Error\nLine " + std::to_string(line) + "\nMessage: " + message + "\nNear: ";
    int lineCount = 0;
    size_t start = 0;
    // `<=` lets an empty text, or the empty piece after a final newline, still count as a line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineCount;
        if (lineCount > line - 5)
            report += std::to_string(lineCount) + ": " + std::string(text.substr(start, end - start)) + "\n";
        if (lineCount > line + 5 || end == text.size())
            break;
        start = end + 1;
    }
    return report;
}

platform::Result<Value> MarkupParser::evaluateOrError(std::string_view text)
{
    auto made = QXScriptContext::create();
    if (!made)
        return markupError("No script context could be made: " + made.error().message);
    QXScriptContext& context = **made;
    int lastLine = -1;
    std::string lastMessage;
    // The handler only records and prints. A later exception overwrites an earlier one, and the
    // failure report uses whatever was stored last.
    context.setExceptionHandler([&](const QXScriptContext::Exception& exception) {
        lastMessage = exception.message.empty() ? "unknown error" : exception.message;
        lastLine = exception.line;
        writeOut("JS Markup Error, Line " + std::to_string(lastLine) + ": " + lastMessage + "\n");
    });
    // The context's own console object carries `log`; its lines come here.
    context.setLogHandler([](const std::string& line) { writeOut("JS Markup log: " + line + "\n"); });

    if (auto declared = context.evaluate("var markup = [];", "markup"); !declared)
        return markupError("The markup list could not be made: " + declared.error().message);
    auto completion = context.evaluate(text, "markup");
    if (!completion)
        return markupError("The markup failed: " + completion.error().message);
    // A text ending in `markup.push(...)` passes, since push returns the new length; one ending in
    // a `var` declaration is refused.
    if (completion->isUndefined)
        return markupError("The markup's last statement has no value");
    // Fetched again after the run because a script can assign something else to the global, hence
    // also the list check below.
    auto markup = context.globalValue("markup");
    if (!markup || !*markup) {
        writeOut(failureReport(text, lastLine, lastMessage));
        return markupError("The markup list is gone");
    }
    const platform::foundation::Array* list = (*markup)->array();
    if (list == nullptr)
        return markupError("The markup is not a list");
    Dictionary merged;
    for (const Value& element : *list) {
        if (element.dictionary() == nullptr)
            return markupError("A markup element is not an object: " + element.description());
        // The merge is shallow: {a:1} then {a:2, b:3} gives a=2, b=3, and a nested object is
        // replaced whole. An empty list gives an empty dictionary.
        for (const auto& entry : *element.dictionary())
            merged.set(entry.key, entry.value);
    }
    return Value(std::move(merged));
}

Value MarkupParser::evaluate(std::string_view text)
{
    auto result = evaluateOrError(text);
    if (!result)
        fatalResourceError();
    // Reached only with a value, as fatalResourceError() does not return.
    return std::move(*result);
}

void MarkupParser::fatalResourceError()
{
    platform::appkit::Alert alert;
    alert.setMessageText("Resource Loading Error");
    alert.setInformativeText("Internal application resources are missing or damaged. Please delete the application and download a fresh copy.");
    alert.addButton("Quit");
    alert.setAlertStyle("critical");
    alert.runModal();
    platform::appkit::Application::shared().terminate();
    // A terminate hook that returns (only tests install one) must not let
    // the caller go on with missing resources.
    std::_Exit(EXIT_FAILURE);
}
