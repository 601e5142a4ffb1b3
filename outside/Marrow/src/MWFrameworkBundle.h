// MWFrameworkBundle: where a framework finds its resource bundle: a folder a test or tool names, else the one the
// build names.
#pragma once

// One per framework, kept for the process. Any thread.
//
//     static MWFrameworkBundle& resources() { static auto* kept = new MWFrameworkBundle(MY_BUNDLE_DIR); return *kept; }
//     auto bundle = resources().bundle();   // none when neither folder holds a bundle

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Foundation/Bundle.h"

class MWFrameworkBundle {
public:
    explicit MWFrameworkBundle(std::optional<std::filesystem::path> builtIn) : m_builtIn(std::move(builtIn)) { }

    // The named folder's bundle, else the build's; none when that is no bundle or there is no folder.
    std::shared_ptr<const platform::foundation::Bundle> bundle() const;
    // None goes back to the build's folder.
    void setPath(std::optional<std::filesystem::path> root);

private:
    const std::optional<std::filesystem::path> m_builtIn;
    mutable std::mutex m_mutex;
    std::optional<std::filesystem::path> m_named;   // Guarded by m_mutex.
};
