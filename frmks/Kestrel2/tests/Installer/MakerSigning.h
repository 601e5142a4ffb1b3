// MakerSigning: a fresh signing key that the code-signing stand-in trusts for one test, and files signed with it.
#pragma once

#include <string>

class MakerSigning {
public:
    MakerSigning();
    ~MakerSigning();
    MakerSigning(const MakerSigning&) = delete;
    MakerSigning& operator=(const MakerSigning&) = delete;

    // Signs `path` as `identifier` of `team`, by the trusted key, or by a key nobody trusts.
    void sign(const std::string& path, const std::string& identifier, const std::string& team) const;
    void signByStranger(const std::string& path, const std::string& identifier, const std::string& team) const;

    // The maker's public key, for a trust store that another process reads.
    const std::string& publicKeyPEM() const { return m_publicPEM; }

private:
    std::string m_privatePEM;
    std::string m_publicPEM;
    std::string m_strangerPEM;
};
