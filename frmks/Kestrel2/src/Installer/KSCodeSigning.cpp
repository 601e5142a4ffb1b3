// KSCodeSigning: requirements compiled and checked by the platform's signed-manifest verifier.
#include "KSCodeSigning.h"

#include "ZLDebug.h"
#include "platform/System/CodeSigning.h"
#include "platform/System/ProcessInfo.h"

#include <unistd.h>

using platform::system::CodeRequirement;
using platform::system::CodeSigning;

// Decides whether code meets a requirement text in two steps: the text is compiled, then the
// result is checked against a process, a file, or contents and a signature already in memory.
// Either step failing gives false, but only a failed check is logged, with the verifier's message;
// a text that does not compile returns false with no log line. The process variant wraps its pid
// in a code object and goes through the general check.
KSCodeObject KSCodeObject::self()
{
    return {getpid(), platform::system::ProcessInfo::currentExecutablePath()};
}

// A non-zero pid decides the kind of check and the path is then ignored, so the object from
// self(), which carries both, is checked as a process.
bool KSCodeSatisfiesRequirement(const KSCodeObject& code, const std::string& requirement)
{
    auto compiled = CodeRequirement::compile(requirement);
    if (!compiled)
        return false;
    // A running process is checked against the file it runs now.
    auto checked = code.pid ? CodeSigning::checkProcess(code.pid, *compiled) : CodeSigning::checkFile(code.path, *compiled);
    if (!checked) {
        ZLLogf(ZLLogLevelError, "SatisfiesRequirement: %@\n", checked.error().message);
        return false;
    }
    return true;
}

bool KSPathSatisfiesRequirement(const std::string& path, const std::string& requirement)
{
    auto compiled = CodeRequirement::compile(requirement);
    if (!compiled)
        return false;
    auto checked = CodeSigning::checkFile(path, *compiled);
    if (!checked) {
        ZLLogf(ZLLogLevelError, "SatisfiesRequirement: %@, %@\n", path, checked.error().message);
        return false;
    }
    return true;
}

bool KSContentsSatisfyRequirement(std::string_view contents, std::string_view signature, const std::string& path,
    const std::string& requirement)
{
    auto compiled = CodeRequirement::compile(requirement);
    if (!compiled)
        return false;
    auto checked = CodeSigning::checkContents(contents, signature, *compiled);
    if (!checked) {
        ZLLogf(ZLLogLevelError, "SatisfiesRequirement: %@, %@\n", path, checked.error().message);
        return false;
    }
    return true;
}

bool KSProcessSatisfiesRequirement(pid_t pid, const std::string& requirement)
{
    return KSCodeSatisfiesRequirement(KSCodeObject {pid, {}}, requirement);
}
