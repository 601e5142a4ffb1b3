// HDXDigest: running SHA-1 and SHA-256 digests over libcrypto's EVP interface.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One digest computation: feed bytes, then finish once. Used by one thread at a time.
class HDXDigest {
public:
    enum class Algorithm { SHA1, SHA256 };

    explicit HDXDigest(Algorithm algorithm);
    ~HDXDigest();
    HDXDigest(const HDXDigest&) = delete;
    HDXDigest& operator=(const HDXDigest&) = delete;

    // Feeds `bytes`; any length, fed to libcrypto in pieces it accepts.
    void update(std::span<const uint8_t> bytes);

    // The digest of everything fed. Feeding or finishing again afterwards is a bug.
    std::vector<uint8_t> finish();

    bool isFinished() const { return m_finished; }

private:
    struct Context;
    std::unique_ptr<Context> m_context;
    bool m_finished = false;
};
