// TNQXSourceRowTexts: what VoiceOver reads of a source row: its value, its place in a list it can be moved in, the
// favourite star's help, and the place sentence other movable rows (effects, the preferred-device order) reuse.
#pragma once

// Computed on each read from the model; nothing is kept. Main thread: an
// effect's place counts the effects its source still keeps back, which are
// decoded first.
//
//     rowValueText(*source);                      // "Muted", "50%", or "" for an excluded source
//     positionHelp(*effect, "");                  // "Position 2 of 3. To move, press Option-Up Arrow or ..."

#include <cstdint>
#include <string>

class TNModelSource;
class TNQXReorderable;

namespace TNQXSourceRowTexts {

// "Position p of n. To move, press Option-Up Arrow or Option-Down Arrow."
std::string positionSentence(int64_t position, int64_t count);
// Empty for an excluded source, "Muted" while muted, else the volume as a whole percentage and "%".
std::string rowValueText(const TNModelSource& source);
// The place sentence of a row that has a place (an application source among the rows shown with it, or among the
// excluded active ones when excluded; an effect in its source's chain; a preferred-device row by its own numbers),
// else `fallback` unchanged.
std::string positionHelp(const TNQXReorderable& model, const std::string& fallback);
// The row's own help: its place sentence, or nothing.
std::string rowPositionHelp(const TNModelSource& source);
// "VO—Space Bar to favorite", or "… to unfavorite" for a favourite.
std::string favoriteHelp(const TNModelSource& source);

} // namespace TNQXSourceRowTexts
