// platform::system::CodeSigning: signed manifests beside executables, and requirements they must meet.
#pragma once

#include "platform/Foundation/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::system {

// A requirement's text: clauses joined by "and", each one of
//   anchor trusted           signed by a key of the trust store
//   identifier "orbinstaller" the signing identifier is exactly this
//   team "ABCDE12345"         the signer's team identifier is exactly this
struct CodeRequirement {
    bool anchorTrusted = false;
    std::optional<std::string> identifier;
    std::optional<std::string> team;

    // Fails (kCodeSigningErrorDomain, kCodeSigningBadRequirement) on any other text.
    [[nodiscard]] static Result<CodeRequirement> compile(std::string_view text);
};

inline constexpr const char* kCodeSigningErrorDomain = "platform.system.CodeSigning";
enum CodeSigningError : int64_t {
    kCodeSigningBadRequirement = 1,
    kCodeSigningUnsigned = 2,          // no signature file, or one that cannot be read
    kCodeSigningModified = 3,          // the file's digest differs from the signed one
    kCodeSigningUntrusted = 4,         // no trusted key verifies the signature
    kCodeSigningUnsatisfied = 5,       // signed, but not as the requirement asks
    kCodeSigningSignFailed = 6,
};

// Stands in for the platform's code signing. A file at P is signed by the
// file P + ".signature": JSON {"manifest": text, "signature": base64, "key":
// the signer's PEM public key}, where the manifest text is JSON {"identifier",
// "team", "sha256" (lower-case hex of the file's bytes)} and the signature is
// Ed25519 over the manifest text by that key. Every check verifies the
// signature and the digest; "anchor trusted" also wants the key in the trust
// store: every PEM public key in /etc/tonara/code-signing/anchors below the
// system root, unless a test set its own. Any thread; every check reads the
// files afresh.
class CodeSigning {
public:
    // Whether the file at `path` is signed, unchanged since, and signed as `requirement` asks.
    [[nodiscard]] static Result<void> checkFile(const std::string& path, const CodeRequirement& requirement);
    // The check of checkFile on what it reads: the file's bytes, its signature
    // file's text, and the trust store's keys (PEM texts, any of which may be
    // damaged: those are skipped).
    [[nodiscard]] static Result<void> checkContents(std::string_view contents, std::string_view signatureText,
        const CodeRequirement& requirement, const std::vector<std::string>& anchorsPEM);
    // The same against the trust store, for bytes a caller read once and keeps
    // (a file read again could have changed since).
    [[nodiscard]] static Result<void> checkContents(std::string_view contents, std::string_view signatureText,
        const CodeRequirement& requirement);
    // The same for the executable a process runs.
    [[nodiscard]] static Result<void> checkProcess(pid_t pid, const CodeRequirement& requirement);

    // Writes the signature file of `path` with the Ed25519 private key in PEM text.
    [[nodiscard]] static Result<void> sign(const std::string& path, std::string_view identifier, std::string_view team,
        std::string_view privateKeyPEM);

    // PEM public keys that replace the trust store's directory; nothing returns to it.
    static void setTrustedKeys(std::optional<std::vector<std::string>> publicKeysPEM);

    static std::string signaturePath(const std::string& path) { return path + ".signature"; }
    static constexpr const char* kAnchorsDirectory = "/etc/tonara/code-signing/anchors";
};

} // namespace platform::system
