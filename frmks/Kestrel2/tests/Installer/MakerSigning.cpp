// MakerSigning: Ed25519 keys made in memory; the trust store points at the maker's for the test's length.
#include "MakerSigning.h"

#include "platform/System/CodeSigning.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <vector>

namespace {

std::string pemOf(EVP_PKEY* key, bool isPrivate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (isPrivate)
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PUBKEY(bio.get(), key);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length));
}

std::pair<std::string, std::string> makeKeyPair()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    return {pemOf(key.get(), true), pemOf(key.get(), false)};
}

} // namespace

MakerSigning::MakerSigning()
{
    auto [makerPrivate, makerPublic] = makeKeyPair();
    m_privatePEM = makerPrivate;
    m_publicPEM = makerPublic;
    m_strangerPEM = makeKeyPair().first;
    platform::system::CodeSigning::setTrustedKeys(std::vector<std::string> {makerPublic});
}

MakerSigning::~MakerSigning()
{
    platform::system::CodeSigning::setTrustedKeys(std::nullopt);
}

void MakerSigning::sign(const std::string& path, const std::string& identifier, const std::string& team) const
{
    ASSERT_TRUE(platform::system::CodeSigning::sign(path, identifier, team, m_privatePEM));
}

void MakerSigning::signByStranger(const std::string& path, const std::string& identifier, const std::string& team) const
{
    ASSERT_TRUE(platform::system::CodeSigning::sign(path, identifier, team, m_strangerPEM));
}
