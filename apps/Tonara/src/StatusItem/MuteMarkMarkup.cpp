/*
 * Describes the mute mark as markup: one shared dictionary gives both painters their symbol and
 * glide, and two builders turn it into a mark view and a knock-out around some content. In the
 * overlay both layers take the same key, so the cut and the mark appear together. Each builder
 * registers the painters before its nodes name their classes.
 */
#include "MuteMarkMarkup.h"

#include "QXClasses.h"
#include "QXMarkupColor.h"
#include "TNQXMuteKnockoutView.h"
#include "TNQXMuteMarkPainter.h"
#include "TNQXStatusItemFillPainter.h"

using platform::foundation::Value;

namespace {

constexpr double kGlideSeconds = 0.3;
// Hit testing skips the view and everything below it.
constexpr int64_t kDenyHitTestWithSubtree = 2;

MarkupDictionary markPainterInfo(const char* painterClass)
{
    // The two painters must agree on symbol, size, alignment and glide time, or the hole would no
    // longer follow the mark drawn over it; only the class differs.
    return {{"nsClass", Value(QXClass(painterClass))}, {"qxSymbolName", Value("xmark")}, {"qxFontSize", markupCGFloat(12)},
        {"qxFontWeight", Value("bold")}, {"qxSymbolScale", markupCGFloat(1)}, {"qxHAlign", markupCGFloat(0.5)},
        {"qxVAlign", markupCGFloat(0.5)}, {"qxColorName", Value("statusItem")}, {"qxGlideTime", markupCGFloat(kGlideSeconds)}};
}

} // namespace

MarkupDictionary muteMarkPainterInfo()
{
    return markPainterInfo("TNQXMuteMarkPainter");
}

MarkupDictionary muteKnockoutPainterInfo()
{
    return markPainterInfo("TNQXMuteKnockoutPainter");
}

QXMarkupNode muteMarkNode(const std::string& key, double size)
{
    TNQXRegisterStatusItemPainters();
    return QXMarkupNode::drawView()
        .attribute("nsClass", Value(QXClass("TNQXMuteMarkView")))
        .valueKey(Value(key))
        .attribute("qxForePainter", Value(muteMarkPainterInfo()))
        .attribute("qxDenyHitTest", markupInteger(kDenyHitTestWithSubtree))
        .size(size, size);
}

QXMarkupNode muteKnockoutOverlay(const QXMarkupNode& content, const std::string& key)
{
    TNQXRegisterStatusItemPainters();
    const QXMarkupNode knockout = content.wrapped(QXClass("TNQXMuteKnockoutView"), "muteKnockout",
        MarkupDictionary{{"qxForePainter", Value(muteKnockoutPainterInfo())}, {"qxWantsLayer", true}})
                                      .valueKey(Value(key));
    // The mark is laid over the knock-out view rather than inside it, so it is not part of the
    // content being cut.
    return QXMarkupNode::overlay(false, knockout, [&] { return std::vector<QXMarkupNode>{muteMarkNode(key, TNQXMuteMarkPainter::kMarkSide)}; });
}
