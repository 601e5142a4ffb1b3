// MWErrorWindow: the listed tokens and their dismissal.
#include "MWErrorWindow.h"

#include <algorithm>

#include "platform/Observation/NotificationCenter.h"

MWErrorWindow* MWErrorWindow::shared()
{
    static MWErrorWindow* window = new MWErrorWindow;
    return window;
}

std::shared_ptr<MWErrorToken> MWErrorWindow::registerError(platform::Error error)
{
    // The token keeps a plain pointer to the window, while the window's list shares ownership of
    // the token, so a token stays listed even if the caller drops the one returned.
    auto token = std::make_shared<MWErrorToken>(MWErrorToken::PassKey{}, std::move(error), this);
    std::lock_guard lock(m_mutex);
    m_tokens.push_back(token);
    return token;
}

std::vector<std::shared_ptr<MWErrorToken>> MWErrorWindow::tokens() const
{
    std::lock_guard lock(m_mutex);
    return m_tokens;
}

void MWErrorWindow::removeAllTokens()
{
    // Declared before the lock and so destroyed after it: the tokens let go here are released once
    // the mutex is free.
    std::vector<std::shared_ptr<MWErrorToken>> released;
    std::lock_guard lock(m_mutex);
    released.swap(m_tokens);
}

// Answers true to just one caller per listed token. When two threads dismiss the same token, one
// erases it and posts the notification, and the other gets false and does nothing. A token cleared
// by removeAllTokens also gets false.
bool MWErrorWindow::remove(const MWErrorToken* token)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_tokens.begin(), m_tokens.end(), [&](const auto& listed) { return listed.get() == token; });
    if (it == m_tokens.end())
        return false;
    m_tokens.erase(it);
    return true;
}

void MWErrorToken::dismissError()
{
    // Keeps the token alive through the notification even when the window held the last reference.
    std::shared_ptr<MWErrorToken> self = shared_from_this();
    if (m_window->remove(this))
        platform::observation::NotificationCenter::defaultCenter().post(MWErrorTokenDidDismissNotification, self);
}
