// platform::runtime::HookSlot: a member of a class that code may replace at run time, once per installer, with the
// implementation before it still callable.
#pragma once

// Where a runtime would let code exchange a method's implementation, our
// classes route that member through a slot. A replacement gets the
// implementation it replaced as its first argument, so one that calls "the
// original" reaches it, and one that calls the member itself (through the
// slot) would reach itself: replacements call `previous`. Installing is
// idempotent per key: a second install under the same key changes nothing.
// A private member can be switched off ("missing"): then nothing can be
// installed over it and callers that look it up by name must take their own
// fallback, as they would on a system that lacks it. Main thread, as the
// members that are hooked are; call() may run on any thread once installing
// is done.
//
//     static HookSlot<bool(const Window&)> isActive("_isActive", [](const Window& w) { return w.isKeyWindow(); });
//     isActive.install("guest window", [](const auto& previous, const Window& w) { return true || previous(w); });
//     bool active = isActive(window);

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::runtime {

template<class Signature>
class HookSlot;

template<class Result, class... Args>
class HookSlot<Result(Args...)> {
public:
    using Function = std::function<Result(Args...)>;
    using Replacement = std::function<Result(const Function& previous, Args...)>;

    HookSlot(std::string selector, Function original) : m_selector(std::move(selector)), m_original(std::move(original)) { }

    const std::string& selector() const { return m_selector; }
    // Calls the newest replacement (or the original).
    Result operator()(Args... args) const { return m_current(std::forward<Args>(args)...); }

    // False, and nothing changes, when `key` is installed already or the member is missing.
    bool install(std::string key, Replacement replacement)
    {
        if (m_missing || isInstalled(key))
            return false;
        m_installed.push_back({std::move(key), std::move(replacement), nullptr});
        rebuild();
        return true;
    }
    // Takes out the replacement of `key`, keeping those above it over what is left.
    bool restore(const std::string& key)
    {
        const auto before = m_installed.size();
        std::erase_if(m_installed, [&](const auto& entry) { return entry.key == key; });
        if (m_installed.size() == before)
            return false;
        rebuild();
        return true;
    }
    bool isInstalled(const std::string& key) const
    {
        for (const auto& entry : m_installed) {
            if (entry.key == key)
                return true;
        }
        return false;
    }
    // Calls what `key`'s replacement was installed over (the original when
    // `key` is not installed): how an installer's own code reaches the member's
    // earlier behaviour outside its replacement, as code that exchanged a
    // method calls its own selector to reach the one it replaced.
    Result callPrevious(const std::string& key, Args... args) const
    {
        for (const auto& entry : m_installed) {
            if (entry.key == key)
                return entry.previous(std::forward<Args>(args)...);
        }
        return m_original(std::forward<Args>(args)...);
    }
    size_t installCount() const { return m_installed.size(); }

    // A missing member keeps no replacements and answers as its original.
    bool isMissing() const { return m_missing; }
    void setMissing(bool missing)
    {
        m_missing = missing;
        if (missing)
            m_installed.clear();
        rebuild();
    }

private:
    void rebuild()
    {
        m_current = m_original;
        for (auto& entry : m_installed) {
            entry.previous = m_current;
            m_current = [replacement = entry.replacement, previous = m_current](Args... args) {
                return replacement(previous, std::forward<Args>(args)...);
            };
        }
    }

    std::string m_selector;
    Function m_original;
    Function m_current = m_original;
    struct Installed {
        std::string key;
        Replacement replacement;
        Function previous;   // What the replacement was installed over; set by rebuild().
    };
    std::vector<Installed> m_installed;
    bool m_missing = false;
};

} // namespace platform::runtime
