// TNQXPopoverContentFollow: what flex hosts read of the application's popover windows: a markup popover following its
// content, with the follow's end of held redisplays, and the main popover placing an imposed width.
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

private:
    bool m_followingContent = false;
};

// Whether `window` is the main popover's window ("TNQXMainPopoverWindow")
// placing a width imposed from outside; the popover marks it meanwhile.
bool isPlacingImposedWidth(const platform::appkit::Window& window);
void setPlacingImposedWidth(platform::appkit::Window& window, bool placing);
