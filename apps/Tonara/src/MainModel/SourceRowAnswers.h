// SourceRowAnswers: what the source rows' own layer answers the row state and the alerts: a source's
// tool-tip word and the alert its row's alert button shows.
#pragma once

// Stand-ins until the source rows' layer lands with its alert button; that
// layer replaces both answers. Main thread.

#include <optional>
#include <string>

class TNModelSource;

// "output", "input" or "effects" for the system output, input and sound-effects sources; for an
// application its name between “ and ”.
std::string tooltipBase(const TNModelSource& source);

// The alert a row shows, of the kinds "chrome", "tahoe", "screenCapture", "exclusive", "mute" and
// "unsupported".
struct SourceRowAlertState {
    std::string kind;
    std::string title;
    std::string message;
    std::string learnMore;  // Empty for none.
    bool operator==(const SourceRowAlertState&) const = default;
};

// The first that applies: none for an excluded source; the source whose controls are disabled; the
// compatibility flags; the screen capture; the exclusive-audio alert; the muted device; the unsupported
// device; none otherwise.
std::optional<SourceRowAlertState> rowAlertState(TNModelSource& source);
