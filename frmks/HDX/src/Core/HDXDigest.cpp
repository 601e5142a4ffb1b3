// HDXDigest: SHA-1 and SHA-256 through EVP.
#include "HDXDigest.h"

#include "platform/Foundation/Check.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>

struct HDXDigest::Context {
    EVP_MD_CTX* context = nullptr;
    ~Context() { EVP_MD_CTX_free(context); }
};

namespace {

// Queues of this process may still sign a state while it exits, and the
// library's exit handler would free the locks and tables they use; the
// system takes them back with the process instead. Holds only when it is the
// library's first use in the process.
void initialiseLibraryOnce()
{
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    platform::check(initialised, "OPENSSL_init_crypto failed");
}

} // namespace

HDXDigest::HDXDigest(Algorithm algorithm) : m_context(std::make_unique<Context>())
{
    initialiseLibraryOnce();
    m_context->context = EVP_MD_CTX_new();
    platform::check(m_context->context != nullptr, "EVP_MD_CTX_new failed");
    const EVP_MD* md = algorithm == Algorithm::SHA1 ? EVP_sha1() : EVP_sha256();
    platform::check(EVP_DigestInit_ex(m_context->context, md, nullptr) == 1, "EVP_DigestInit_ex failed");
}

HDXDigest::~HDXDigest() = default;

void HDXDigest::update(std::span<const uint8_t> bytes)
{
    platform::check(!m_finished, "digest fed after it was finished");
    // Pieces of at most 4 GiB - 1, the largest a 32-bit length can name.
    constexpr size_t kPiece = 0xFFFFFFFFu;
    while (!bytes.empty()) {
        const size_t length = std::min(bytes.size(), kPiece);
        platform::check(EVP_DigestUpdate(m_context->context, bytes.data(), length) == 1, "EVP_DigestUpdate failed");
        bytes = bytes.subspan(length);
    }
}

std::vector<uint8_t> HDXDigest::finish()
{
    platform::check(!m_finished, "digest finished twice");
    m_finished = true;
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    platform::check(EVP_DigestFinal_ex(m_context->context, digest.data(), &length) == 1, "EVP_DigestFinal_ex failed");
    digest.resize(length);
    return digest;
}
