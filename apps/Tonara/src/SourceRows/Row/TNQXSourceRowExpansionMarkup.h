// TNQXSourceRowExpansionMarkup: what an expanded source row shows under its header: the sample-rate line, the
// effect list, the effects footer (add effect, bypassed note, latency warning, timed mute, shortcuts, options), the
// sound-effects source's simple footer and the input source's options footer; with the texts and the presses they
// run.
#pragma once

// The sections are one markup for every source; each shows on a row key of
// its source. The shortcut list shows each entry's kind and key in labels of
// their own, never spliced into style markup, so every text shows as it is.
// Building is pure; the presses and the texts run on the main thread for the
// source of the view they serve.
//
//     TNQXSourceRowMarkup::expansionSections() = TNQXSourceRowExpansionMarkup::sections;

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuView.h"
#include "QXMarkupNode.h"

class TNModelSource;

struct TNQXSourceRowExpansionMarkup {
    // Entries the shortcut list has room for: one per kind of hot key a source can hold.
    static constexpr std::size_t kShortcutSlots = 8;

    // The effect list's row and the "Add Effect" menu, which the effect rows' layer above installs; until then an
    // empty row and an empty menu.
    using EffectRowTemplate = std::function<QXMarkupNode()>;
    static EffectRowTemplate& effectRowTemplate();
    using EffectMenuContent = std::function<AnyMenuView(const std::shared_ptr<TNModelSource>& source)>;
    static EffectMenuContent& effectMenuContent();

    // In order: sample rate, effect list, effects footer, simple footer, options footer.
    static std::vector<QXMarkupNode> sections();

    static QXMarkupNode sampleRateSection();
    static QXMarkupNode effectListSection();
    static QXMarkupNode effectsFooterSection();
    static QXMarkupNode simpleFooterSection();
    static QXMarkupNode optionsFooterSection();

    static QXMarkupNode addEffectPopup();
    static QXMarkupNode effectsBypassedIndicator();
    static QXMarkupNode latencyWarning();
    static QXMarkupNode timedMutePopup();
    static QXMarkupNode shortcutsButton();

    // "Contributing Effects:" and a line "name (N ms)" per effect with a latency (truncated milliseconds), in chain
    // order, whatever their state; empty when none has one.
    static std::string contributingEffectsText(TNModelSource& source);
    // The latency words give way to the open shortcut list.
    static bool latencyLabelHidden(const TNModelSource& source);
    // "Set the sample rate for " and the name.
    static std::string sampleRateToolTip(const TNModelSource& source);

    struct ShortcutEntry {
        // The kind's name.
        std::string title;
        // The combination as a person reads it.
        std::string keyText;
        bool operator==(const ShortcutEntry&) const = default;
    };
    // The source's active hot keys with a recorded combination, in the order of its kinds.
    static std::vector<ShortcutEntry> shortcutEntries(const TNModelSource& source);

    // The bypassed note's press: the options popover opened with its advanced part, the bypass switch focused.
    static void showBypassOption(TNModelSource& source);
    // Opens or closes every row's shortcut list.
    static void toggleShortcuts(TNModelSource& source);
};
