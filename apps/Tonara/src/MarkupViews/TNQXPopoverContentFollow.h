// TNQXPopoverContentFollow: what the markup's views read of the application's popover windows: a markup popover
// following its content, with the follow's end of held redisplays, its choice of the platform's tab order, and the
// main popover placing an imposed width.
#pragma once

// Main queue only. While a markup popover follows its content's size on a
// spring, its hosts count their window as fitting and layer redisplays are
// held (MarkupFlexHostView::popoverFollowInProgress()); when the follow
// settles and no boundary moves, the held redisplays run or are dropped
// and the table is emptied. The application's popover window
// (TNQXMarkupPopoverWindow, above the markup's views) carries this part, so
// the hosts find it in any window by a cast.
//
//     popover->beginFollowingContent();
//     ...                                   // the frame follows the content
//     popover->followDidSettle();           // held redisplays flushed

#include "platform/AppKit/Window.h"

class TNQXPopoverContentFollow {
public:
    virtual ~TNQXPopoverContentFollow() = default;

    bool isFollowingContent() const { return m_followingContent; }
    void beginFollowingContent();
    void followDidSettle();
    // A list's height moved under the popover: the report is noted now (the
    // media time, each report counted) and, when no follow runs, one begins:
    // redisplays are held, and the window's settle check and follow check
    // are queued (the popover window's; nothing here).
    void startContentFollow();
    double lastContentFollow() const { return m_lastContentFollow; }
    int contentFollowStarts() const { return m_contentFollowStarts; }
    virtual void scheduleFitSettleCheck(double /*delay*/) { }
    virtual void scheduleFollowCheck() { }

    // Tab and Shift-Tab step through the platform's key-view loop alone,
    // past the list rows' focus stops (QXKeyViewLoopExchange). False until set.
    bool usesAppKitTabOrder() const { return m_usesAppKitTabOrder; }
    void setUsesAppKitTabOrder(bool uses) { m_usesAppKitTabOrder = uses; }

protected:
    // The window's follow check ends the follow this way, leaving the held redisplays to its settle check.
    void setFollowingContent(bool following) { m_followingContent = following; }

private:
    bool m_followingContent = false;
    bool m_usesAppKitTabOrder = false;
    double m_lastContentFollow = 0;
    int m_contentFollowStarts = 0;
};

// Whether `window` is the main popover's window ("TNQXMainPopoverWindow")
// placing a width imposed from outside; the popover marks it meanwhile.
bool isPlacingImposedWidth(const platform::appkit::Window& window);
void setPlacingImposedWidth(platform::appkit::Window& window, bool placing);
