/*
 * Chooses a folder, the one set at run time before the one fixed at construction, and opens it as
 * a bundle anew on each call.
 */
#include "MWFrameworkBundle.h"

std::shared_ptr<const platform::foundation::Bundle> MWFrameworkBundle::bundle() const
{
    std::optional<std::filesystem::path> root;
    {
        // Only the copy is made under the lock, so opening the bundle below doesn't hold up
        // setPath(); m_builtIn is const and needs no lock.
        std::lock_guard lock(m_mutex);
        root = m_named;
    }
    if (!root)
        root = m_builtIn;
    if (!root)
        return nullptr;
    auto bundle = platform::foundation::Bundle::atPath(*root);
    // A named folder that fails to open gives null; the built-in one is not tried after it.
    return bundle.ok() ? bundle.value() : nullptr;
}

void MWFrameworkBundle::setPath(std::optional<std::filesystem::path> root)
{
    std::lock_guard lock(m_mutex);
    m_named = std::move(root);
}
