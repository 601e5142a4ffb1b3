// QXPainterSlot: the painter slots a node draws through, and the attribute key of each.
#pragma once

#include <array>
#include <string_view>

enum class QXPainterSlot : int {
    Fore = 0,
    Back,
    Extra,
    Text,
    Placeholder,
    Track,
    Knob,
    Limit,
    Detent,
    DetentLabel,
    Clip,
    Caar,
    Plain,
    FocusRing,
    Hilite,
    Title,
    Icon,
    Arrow,
    PencilBack,
    PencilFore,
    ButtonBack,
    ButtonFore,
};

inline constexpr std::array<std::string_view, 22> kPainterSlotInfoKeys = {
    "qxForePainter", "qxBackPainter", "qxExtraPainter", "qxTextPainter", "qxPlaceholderPainter",
    "qxTrackPainter", "qxKnobPainter", "qxLimitPainter", "qxDetentPainter", "qxDetentLabelPainter",
    "qxClipPainter", "qxCaarPainter", "qxPainter", "qxFocusRingPainter", "qxHilitePainter",
    "qxTitlePainter", "qxIconPainter", "qxArrowPainter", "qxPencilBackPainter", "qxPencilForePainter",
    "qxButtonBackPainter", "qxButtonForePainter",
};

// The attribute key under which a node stores the slot's painter dictionary.
constexpr std::string_view infoKey(QXPainterSlot slot)
{
    return kPainterSlotInfoKeys[static_cast<size_t>(slot)];
}
