// CodeSigningTests: signed manifests that satisfy requirements, and every way a check fails.
#include "platform/System/CodeSigning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

using platform::system::CodeRequirement;
using platform::system::CodeSigning;

namespace {

// An Ed25519 key as two PEM texts: the private one goes to CodeSigning::sign, the public one to
// setTrustedKeys.
struct KeyPair {
    std::string privatePEM;
    std::string publicPEM;
};

KeyPair makeKeyPair()
{
    // The two null arguments choose OpenSSL's default library context and no property query. The
    // smart pointer frees the key once both texts are written.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    auto write = [&](bool isPrivate) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        // With no cipher and no passphrase the private key is written unencrypted, so signing
        // needs no password.
        if (isPrivate)
            PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        else
            PEM_write_bio_PUBKEY(bio.get(), key.get());
        // The pointer leads into the BIO's own buffer, which has no closing zero and goes away
        // with the BIO. The bytes are therefore copied by length before the return.
        char* data = nullptr;
        long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, size_t(length));
    };
    return {write(true), write(false)};
}

// Each test starts with an unsigned file holding "the tool", and with m_maker's key as the only
// trusted one. Tests sign the file, perhaps spoil something, and check it against a requirement.
class SignedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pid keeps test processes that run side by side apart. Tests within one process use
        // the same name in turn, which works because TearDown removes the directory.
        m_directory = std::filesystem::temp_directory_path() / ("code-signing-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_directory);
        m_path = (m_directory / "orbinstaller").string();
        std::ofstream(m_path) << "the tool";
        CodeSigning::setTrustedKeys(std::vector<std::string> {m_maker.publicPEM});
    }
    void TearDown() override
    {
        // The trusted keys are static, so the test's own list is withdrawn before other tests run.
        CodeSigning::setTrustedKeys(std::nullopt);
        std::filesystem::remove_all(m_directory);
    }

    // Takes the value without looking for an error, so pass only texts that compile; refusals are
    // tested on compile() itself.
    CodeRequirement requirement(const char* text) { return CodeRequirement::compile(text).value(); }

    // Made while the fixture is constructed, so it is ready when SetUp trusts its public half.
    // Each test has its own fixture object and so its own key.
    KeyPair m_maker = makeKeyPair();
    std::filesystem::path m_directory;
    std::string m_path;
};

} // namespace

TEST(CodeRequirement, CompilesItsClausesAndRefusesAnythingElse)
{
    auto full = CodeRequirement::compile("anchor trusted and team \"ABCDE12345\" and identifier \"orbinstaller\"");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->anchorTrusted);
    EXPECT_EQ(full->team, "ABCDE12345");
    EXPECT_EQ(full->identifier, "orbinstaller");

    // In order: no text, an anchor without its word, an unknown anchor, a value without quotes, an
    // unclosed quote, "or" in place of "and", nothing after "and", and an unknown clause. Each
    // must be refused rather than partly accepted.
    for (const char* text : {"", "anchor", "anchor untrusted", "identifier orbinstaller", "team \"x", "anchor trusted or team \"x\"",
             "anchor trusted and", "certificate leaf"}) {
        SCOPED_TRACE(text);
        auto compiled = CodeRequirement::compile(text);
        ASSERT_FALSE(compiled);
        EXPECT_EQ(compiled.error().code, platform::system::kCodeSigningBadRequirement);
    }
}

TEST_F(SignedFile, SatisfiesARequirementItWasSignedFor)
{
    ASSERT_TRUE(CodeSigning::sign(m_path, "orbinstaller", "ABCDE12345", m_maker.privatePEM));
    EXPECT_TRUE(CodeSigning::checkFile(m_path, requirement("anchor trusted and team \"ABCDE12345\" and identifier \"orbinstaller\"")));
    // A requirement limits only what it names: without an identifier clause the team and the
    // anchor are enough.
    EXPECT_TRUE(CodeSigning::checkFile(m_path, requirement("anchor trusted and team \"ABCDE12345\"")));
}

TEST_F(SignedFile, ASignatureReplacesALinkRatherThanWritingThroughIt)
{
    const std::string victim = (m_directory / "victim").string();
    std::ofstream(victim) << "kept";
    // The link stands where the signature will go before anything is signed, so a plain open for
    // writing would overwrite the victim.
    std::filesystem::create_symlink(victim, CodeSigning::signaturePath(m_path));
    ASSERT_TRUE(CodeSigning::sign(m_path, "orbinstaller", "ABCDE12345", m_maker.privatePEM));
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_FALSE(std::filesystem::is_symlink(CodeSigning::signaturePath(m_path)));
    // The file that took the link's place must be a complete signature, not just an ordinary file.
    EXPECT_TRUE(CodeSigning::checkFile(m_path, requirement("anchor trusted and identifier \"orbinstaller\"")));
}

TEST_F(SignedFile, FailsForEveryFaultOfTheSignature)
{
    const KeyPair stranger = makeKeyPair();
    struct Row {
        const char* name;
        // Makes one fault in a file that has just been signed correctly. It does nothing in the
        // rows where the requirement is what fails to match.
        std::function<void(const std::string& path)> spoil;
        const char* requirement;
        int64_t expected;
    };
    // The stranger signs with the same identifier and team as the maker, so only the key differs.
    // The last two rows keep a valid signature and ask for a name it does not carry, which gives a
    // code of its own.
    const Row rows[] = {
        {"no signature", [](const std::string& path) { std::filesystem::remove(CodeSigning::signaturePath(path)); }, "anchor trusted",
            platform::system::kCodeSigningUnsigned},
        {"file changed after signing", [](const std::string& path) { std::ofstream(path, std::ios::app) << "!"; }, "anchor trusted",
            platform::system::kCodeSigningModified},
        {"signed by a key outside the trust store",
            [&](const std::string& path) { ASSERT_TRUE(CodeSigning::sign(path, "orbinstaller", "ABCDE12345", stranger.privatePEM)); },
            "anchor trusted", platform::system::kCodeSigningUntrusted},
        {"manifest edited after signing",
            [](const std::string& path) {
                const std::string signature = CodeSigning::signaturePath(path);
                std::ifstream in(signature);
                // The extra parentheses keep this from being parsed as the declaration of a
                // function.
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // Swaps twelve letters for twelve, so the manifest keeps its length and form and
                // only its signed content differs. The identifier has to stand in it as plain
                // text, or replace() would throw.
                text.replace(text.find("orbinstaller"), 12, "orbinstallez");
                std::ofstream(signature, std::ios::trunc) << text;
            },
            "anchor trusted", platform::system::kCodeSigningModified},
        {"signature file is not JSON", [](const std::string& path) { std::ofstream(CodeSigning::signaturePath(path), std::ios::trunc) << "{"; },
            "anchor trusted", platform::system::kCodeSigningUnsigned},
        {"another identifier", [](const std::string&) {}, "anchor trusted and identifier \"orbaudiod\"", platform::system::kCodeSigningUnsatisfied},
        {"another team", [](const std::string&) {}, "team \"ZZZZZ99999\"", platform::system::kCodeSigningUnsatisfied},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts over: the text is rewritten because a row may have appended to it, and
        // signing again replaces a signature that was removed or spoilt.
        std::ofstream(m_path, std::ios::trunc) << "the tool";
        ASSERT_TRUE(CodeSigning::sign(m_path, "orbinstaller", "ABCDE12345", m_maker.privatePEM));
        row.spoil(m_path);
        auto checked = CodeSigning::checkFile(m_path, requirement(row.requirement));
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().code, row.expected) << checked.error().message;
    }
}

TEST_F(SignedFile, ChecksTheExecutableAProcessRuns)
{
    // The error code shows that the process was traced to its executable and found unsigned, not
    // that the process could not be found.
    auto own = CodeSigning::checkProcess(getpid(), requirement("anchor trusted"));
    ASSERT_FALSE(own) << "the test executable carries no signature";
    EXPECT_EQ(own.error().code, platform::system::kCodeSigningUnsigned);
    // Linux pids stay below 4194304, so no process can have this number.
    EXPECT_FALSE(CodeSigning::checkProcess(999'999'999, requirement("anchor trusted")));
}
