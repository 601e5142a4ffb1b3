// MWErrorWindow: the application's list of errors shown to the user, one token per error.
#pragma once

// registerError() lists an error and answers its token; the token's
// dismissError() takes it off the list, after which the window posts
// MWErrorTokenDidDismissNotification on the default notification centre with
// the token as object, once. Callers drop cancellation errors before
// registering. Any thread; the notification is posted on the dismissing
// thread, after the window's lock is released.
//
//     auto token = MWErrorWindow::shared()->registerError(error);
//     ... token->dismissError();

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Foundation/Error.h"

inline constexpr const char* MWErrorTokenDidDismissNotification = "MWErrorTokenDidDismissNotification";

class MWErrorWindow;

class MWErrorToken : public std::enable_shared_from_this<MWErrorToken> {
public:
    const platform::Error& error() const { return m_error; }
    // Nothing when the token was dismissed already.
    void dismissError();

    struct PassKey { };
    MWErrorToken(PassKey, platform::Error error, MWErrorWindow* window) : m_error(std::move(error)), m_window(window) { }

private:
    const platform::Error m_error;
    MWErrorWindow* const m_window;  // The window outlives its tokens: it is never destroyed.
};

class MWErrorWindow {
public:
    static MWErrorWindow* shared();

    std::shared_ptr<MWErrorToken> registerError(platform::Error error);
    // The tokens listed now, oldest first.
    std::vector<std::shared_ptr<MWErrorToken>> tokens() const;

    // For tests: empties the list without notifications.
    void removeAllTokens();

private:
    friend class MWErrorToken;
    MWErrorWindow() = default;
    bool remove(const MWErrorToken* token);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<MWErrorToken>> m_tokens;  // Guarded by m_mutex.
};
