// platform::system::CodeSigning: Ed25519 signatures of SHA-256 manifests, with OpenSSL's libcrypto.
#include "platform/System/CodeSigning.h"

#include "platform/Foundation/Base64.h"
#include "platform/Foundation/Hex.h"
#include "platform/System/AtomicFile.h"
#include "platform/System/FileContents.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/SystemRoot.h"

#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace platform::system {

namespace {

using foundation::Base64;
using foundation::Hex;
using foundation::HexCase;

// Signs a file by storing a JSON document at its signaturePath(), and checks files against such
// documents. sign() puts the file's SHA-256 digest, an identifier and a team into a manifest,
// signs the manifest's text and stores both with the public key. Checks of a process or a file
// lead to the four-argument checkContents(), which has readSignature() verify the manifest, then
// compares the digest and last tests the requirement. The key override is the state that calls
// share; s_lock is held just long enough to copy or replace it.
std::mutex s_lock;
// Unset means that the anchors directory is read at each check that needs it; a list that is set
// but empty trusts no key at all.
std::optional<std::vector<std::string>> s_trustedKeys;   // Guarded by s_lock.

Error failure(CodeSigningError code, std::string message)
{
    return Error {kCodeSigningErrorDomain, code, std::move(message)};
}

// The 32 digest bytes become 64 lower-case digits. sign() and checkContents() both come here, as
// the digests are compared as text and a difference in case would count as a modification.
std::optional<std::string> sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    return Hex::encode(std::span<const uint8_t>(digest, length), HexCase::Lower);
}

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// The BIO reads from `pem` in place, without a copy, so the view must stay valid until the key is
// parsed. Text that holds no key of the wanted kind gives null.
Key readKey(std::string_view pem, bool isPrivate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    if (!bio)
        return nullptr;
    return Key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                         : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

// The message goes in with one call and no digest is named, as OpenSSL requires for Ed25519.
// Results are compared with 1 because a failure may be 0 or negative, and a negative number would
// pass as true.
bool verify(EVP_PKEY* key, std::string_view message, std::span<const uint8_t> signature)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context.get(), signature.data(), signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
               message.size())
        == 1;
}

// Returns copies, so the caller works without the lock. A missing directory gives an empty list,
// which makes a check for a trusted anchor fail rather than pass.
std::vector<std::string> trustedKeys()
{
    {
        std::lock_guard lock(s_lock);
        if (s_trustedKeys)
            return *s_trustedKeys;
    }
    std::vector<std::string> keys;
    const std::string directory = SystemRoot::path(CodeSigning::kAnchorsDirectory);
    if (DIR* listing = opendir(directory.c_str())) {
        while (dirent* entry = readdir(listing)) {
            std::string_view name(entry->d_name);
            // A bare `.pem` has 4 characters and is passed over; a file that cannot be read is
            // skipped and the others still count.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".pem")
                if (auto pem = readFileContents(directory + "/" + std::string(name)))
                    keys.push_back(std::move(*pem));
        }
        closedir(listing);
    }
    return keys;
}

// Two keys are the same when their public halves are.
bool isTrusted(EVP_PKEY* key, const std::vector<std::string>& anchorsPEM)
{
    for (const std::string& pem : anchorsPEM) {
        Key anchor = readKey(pem, false);
        // An anchor that does not parse is skipped, so one bad entry does not disable the rest.
        if (anchor && EVP_PKEY_eq(anchor.get(), key) == 1)
            return true;
    }
    return false;
}

struct Manifest {
    std::string identifier;
    std::string team;
    std::string sha256;
};

// The signature file's text, checked: well formed, and its signature verifies with its own key.
Result<std::pair<Manifest, Key>> readSignature(std::string_view text)
{
    auto document = nlohmann::json::parse(text, nullptr, false);
    // Parsing reports bad text as a discarded value instead of throwing, and is_object() rejects
    // that. It must come first: indexing a string or an array by name throws, whereas a name
    // missing from an object yields null and fails is_string().
    if (!document.is_object() || !document["manifest"].is_string() || !document["signature"].is_string() || !document["key"].is_string())
        return failure(kCodeSigningUnsigned, "signature not valid");
    const std::string manifestText = document["manifest"].get<std::string>();
    auto signature = Base64::decode(document["signature"].get<std::string>());
    Key key = readKey(document["key"].get<std::string>(), false);
    if (!signature || !key)
        return failure(kCodeSigningUnsigned, "signature not valid");
    // Verified over the exact stored text, before that text is parsed, so the fields below come
    // from what was signed. The key is the document's own: this shows that the manifest is
    // unaltered, not who signed it, which is left to isTrusted().
    if (!verify(key.get(), manifestText, *signature))
        return failure(kCodeSigningModified, "a sealed resource is missing or invalid");
    auto manifest = nlohmann::json::parse(manifestText, nullptr, false);
    if (!manifest.is_object() || !manifest["identifier"].is_string() || !manifest["team"].is_string() || !manifest["sha256"].is_string())
        return failure(kCodeSigningUnsigned, "signature not valid");
    return std::pair {Manifest {manifest["identifier"], manifest["team"], manifest["sha256"]}, std::move(key)};
}

} // namespace

Result<void> CodeSigning::checkFile(const std::string& path, const CodeRequirement& requirement)
{
    auto contents = readFileContents(path);
    if (!contents)
        return failure(kCodeSigningUnsigned, "code object not found: " + path);
    auto signature = readFileContents(signaturePath(path));
    if (!signature)
        return failure(kCodeSigningUnsigned, "code object is not signed at all");
    // The anchors are loaded only when the requirement asks for them, which spares other checks
    // the directory scan.
    return checkContents(*contents, *signature, requirement, requirement.anchorTrusted ? trustedKeys() : std::vector<std::string> {});
}

Result<void> CodeSigning::checkContents(std::string_view contents, std::string_view signatureText, const CodeRequirement& requirement,
    const std::vector<std::string>& anchorsPEM)
{
    auto signature = readSignature(signatureText);
    if (!signature)
        return signature.error();
    const auto& [manifest, key] = signature.value();
    // A digest that could not be computed is nullopt, which equals no string, so that failure is
    // refused too. The order of the tests picks the error: a changed file from an unknown signer
    // is reported as modified, not as untrusted.
    if (sha256Hex(contents) != manifest.sha256)
        return failure(kCodeSigningModified, "code has been modified since it was signed");
    if (requirement.anchorTrusted && !isTrusted(key.get(), anchorsPEM))
        return failure(kCodeSigningUntrusted, "code failed to satisfy specified code requirement(s): not signed by a trusted anchor");
    // An unset field accepts any value. Identifier and team are the signer's own statements;
    // anchorTrusted is what ties them to a known key.
    if (requirement.identifier && *requirement.identifier != manifest.identifier)
        return failure(kCodeSigningUnsatisfied,
            "code failed to satisfy specified code requirement(s): identifier \"" + manifest.identifier + "\"");
    if (requirement.team && *requirement.team != manifest.team)
        return failure(kCodeSigningUnsatisfied, "code failed to satisfy specified code requirement(s): team \"" + manifest.team + "\"");
    return {};
}

Result<void> CodeSigning::checkContents(std::string_view contents, std::string_view signatureText, const CodeRequirement& requirement)
{
    return checkContents(contents, signatureText, requirement, requirement.anchorTrusted ? trustedKeys() : std::vector<std::string> {});
}

Result<void> CodeSigning::checkProcess(pid_t pid, const CodeRequirement& requirement)
{
    auto path = ProcessInfo::shared()->executablePath(pid);
    if (!path)
        return failure(kCodeSigningUnsigned, "no guest with the process id " + std::to_string(pid));
    return checkFile(*path, requirement);
}

Result<void> CodeSigning::sign(const std::string& path, std::string_view identifier, std::string_view team, std::string_view privateKeyPEM)
{
    auto contents = readFileContents(path);
    auto digest = contents ? sha256Hex(*contents) : std::nullopt;
    Key key = readKey(privateKeyPEM, true);
    if (!digest || !key)
        return failure(kCodeSigningSignFailed, "cannot sign " + path);
    // Kept as a string and later nested as one inside the document, so the signed bytes survive
    // whatever layout the outer JSON has.
    const std::string manifest = nlohmann::json {{"identifier", identifier}, {"team", team}, {"sha256", *digest}}.dump();

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t length = 0;
    // With no buffer, the first EVP_DigestSign only reports the size needed; the second fills the
    // buffer and sets the length actually used.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) != 1)
        return failure(kCodeSigningSignFailed, "cannot sign " + path);
    std::vector<uint8_t> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) != 1)
        return failure(kCodeSigningSignFailed, "cannot sign " + path);
    signature.resize(length);

    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // Writes the public half only, which is what readSignature() loads again.
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return failure(kCodeSigningSignFailed, "cannot sign " + path);
    char* pem = nullptr;
    // The pointer belongs to the BIO and its data has no terminating zero, hence the copy by
    // length below.
    long pemLength = BIO_get_mem_data(bio.get(), &pem);
    const std::string document = nlohmann::json {{"manifest", manifest}, {"signature", Base64::encode(signature)},
        {"key", std::string(pem, size_t(pemLength))}}.dump(2);
    // Readable by all: the signature is checked by whoever runs the file,
    // and it holds nothing secret.
    if (auto written = writeFileAtomically(signaturePath(path), document, 0644); !written)
        return failure(kCodeSigningSignFailed, "cannot write the signature of " + path + ": " + written.error().message);
    return {};
}

// nullopt returns to the anchors directory. A check that has already copied its keys finishes with
// the old ones.
void CodeSigning::setTrustedKeys(std::optional<std::vector<std::string>> publicKeysPEM)
{
    std::lock_guard lock(s_lock);
    s_trustedKeys = std::move(publicKeysPEM);
}

} // namespace platform::system
