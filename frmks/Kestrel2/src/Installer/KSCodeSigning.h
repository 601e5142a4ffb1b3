// KSCodeSigning: whether code (a running process or a file on disk) is signed as a requirement text asks.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// A code object: the executable a process runs (`pid` non-zero), or a file.
struct KSCodeObject {
    pid_t pid = 0;
    std::string path;

    // This process's own code.
    static KSCodeObject self();
};

// The requirement is text in the stand-in's requirement language
// (platform/System/CodeSigning.h); one that does not compile answers NO.
// Failures of the check are logged at ERROR. Any thread.
bool KSCodeSatisfiesRequirement(const KSCodeObject& code, const std::string& requirement);
bool KSPathSatisfiesRequirement(const std::string& path, const std::string& requirement);
bool KSProcessSatisfiesRequirement(pid_t pid, const std::string& requirement);
// The check of KSPathSatisfiesRequirement on a file's bytes and its signature
// file's text as they were read once; `path` names them in the log line.
bool KSContentsSatisfyRequirement(std::string_view contents, std::string_view signature, const std::string& path,
    const std::string& requirement);
