/*
 * Builds the markup tree for the list of notices: the list repeats one row, and a row puts a
 * divider above the notice's body, with a dismiss column laid over that body. Texts and visibility
 * are bound by key to the row's model, so the tree holds no notice data itself. The press and
 * accessibility callbacks are handed a view, find the row model around it through the environment,
 * and call dismiss() or activate() on it. The sizes here and the widths in the header depend on
 * each other and must be changed together.
 */
#include "TNQXStatusNotificationsMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"
#include "platform/Foundation/Bundle.h"

#include "QXComputedBinding.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupAccessibilityActions.h"
#include "QXMarkupAccessibilityChildren.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupAxis.h"
#include "QXMarkupColor.h"
#include "QXMarkupColorValue.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "QXMarkupText.h"
#include "QXTransition.h"
#include "QXWidgetMarkup.h"
#include "TNQXHoverKey.h"
#include "TNQXImageMarkup.h"
#include "TNQXStatusNotificationRowModel.h"

using platform::foundation::Value;

namespace {

constexpr uint64_t kWrapAtWords = 0;
constexpr double kNoticeGap = 5;
// Shared by the body and the dismiss column so that the button lands on the empty square of the
// title line. Across the row, 10 + 32 + 8 + 262 + 8 starts the square at 320 and ends it at 340;
// the column's trailing edge is 350 less 10, also 340.
constexpr double kNoticePadding = 10;
constexpr double kDismissButtonSide = 20;

MarkupDictionary noticeGap(const char* axis, double amount)
{
    return MarkupDictionary {{axis, markupCGFloat(amount)}};
}

// The lookup starts from the view last pushed on the environment, so the view is pushed just for
// its duration. The pop must follow, or later lookups would start from this view. The result is
// null when no row model encloses the view, and otherwise keeps the row alive while the caller
// acts on it.
std::shared_ptr<TNQXStatusNotificationRowModel> noticeRowOf(const std::shared_ptr<platform::appkit::View>& view)
{
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<TNQXStatusNotificationRowModel> row = enclosingModelOfType<TNQXStatusNotificationRowModel>();
    QXEnvironmentRuntime::popView();
    return row;
}

void dismissNoticeRow(const std::shared_ptr<platform::appkit::View>& view)
{
    if (auto row = noticeRowOf(view))
        row->dismiss();
}

void activateNoticeRow(const std::shared_ptr<platform::appkit::View>& view)
{
    if (auto row = noticeRowOf(view))
        row->activate();
}

// Turns a plain function of the row into bound text, worked out from the model the binding is
// given. A model of another type yields an empty text. Capturing a function pointer means the
// binding depends on no object that could go away before it.
QXMarkupText noticeRowText(std::string (*text)(const TNQXStatusNotificationRowModel&))
{
    return QXMarkupText::bound(std::make_shared<QXComputedBinding<QXModelBase, std::string>>("QXComputedBinding",
        [text](QXModelBase& source) {
            auto* row = dynamic_cast<TNQXStatusNotificationRowModel*>(&source);
            return row ? text(*row) : std::string();
        }));
}

QXMarkupNode noticeLabel(const char* key, double size, double weight, double width)
{
    // The label starts empty and takes its text from the key. Its width is fixed and its height
    // left open, so a long text wraps and makes the row taller.
    QXMarkupNode label = QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value(key)), QXMarkupColor::catalog("content"),
        QXMarkupHAlign::Leading, QXMarkupVAlign::Top, kWrapAtWords, std::nullopt, size, weight);
    return QXWidgetMarkup::wrappingLabel(label, true).size(width, std::nullopt);
}

QXMarkupNode noticeDivider()
{
    // One point high and inset by the notice padding. As mere decoration it is kept out of
    // accessibility.
    const QXMarkupPainter fill = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("content", 18));
    return QXMarkupNode::drawView()
        .attribute("qxBackPainter", QXMarkupPainter::make(fill.attributes))
        .size(std::nullopt, 1)
        .padding(0, 0, 0, 0, kNoticePadding, kNoticePadding)
        .stretch(QXMarkupAxis::x)
        .attribute("axIsIgnored", true)
        .showOnKey("showsDivider");
}

QXMarkupNode noticeBody()
{
    // The image is kept out of accessibility because the row's spoken title already carries the
    // notice.
    QXMarkupNode image = TNQXImageMarkup::makeAssetImageMarkup("message-alert", std::nullopt, *platform::foundation::Bundle::mainBundle())
                             .size(32, 32)
                             .attribute("axIsIgnored", true);
    // The empty square keeps the title clear of the dismiss button laid over the row.
    QXMarkupNode titleLine = QXMarkupNode::stack("hstack", "left", noticeGap("w", 8), "x", {},
        {noticeLabel("title", 14, platform::graphics::kFontWeightBold, kStatusNotificationTitleWidth),
            QXMarkupNode::drawView().size(kDismissButtonSide, kDismissButtonSide)});
    // The text column is what the list's width leaves: 350 less 10 on either side, 32 for the
    // image and 8 for the gap is 290. The title line fills the same width with 262 + 8 + 20.
    QXMarkupNode texts = QXMarkupNode::stack("vstack", "top", noticeGap("h", kNoticeGap), "y", {},
        QXMarkupNode::alignEach({titleLine, noticeLabel("message", 12, platform::graphics::kFontWeightLight, kStatusNotificationTextWidth)},
            "x", -1))
                             .size(kStatusNotificationTextWidth, std::nullopt);
    QXMarkupNode body = QXMarkupNode::stack("hstack", "left", noticeGap("w", 8), "x", {}, {image, texts})
                            .paddingUniform(kNoticePadding)
                            .stretch(QXMarkupAxis::x)
                            .button(activateNoticeRow);
    // The dismiss button appears only under the pointer, so the same dismissal is also offered as
    // a custom action that needs no hovering.
    body = body.accessibilityElement(QXMarkupAccessibilityChildren::Contain)
               .accessibilityTitleText(noticeRowText(statusNotificationRowAccessibilityTitle));
    return accessibilityCustomAction(body, "Dismiss", dismissNoticeRow);
}

QXMarkupNode noticeDismissButton()
{
    QXMarkupNode mark = QXMarkupNode::symbol("xmark", {.size = 12});
    QXTransition fade = QXTransition::opacity();
    // A damping of 1 is critical damping, so the fade settles without overshooting.
    fade.customAnimation = QXAnimation {.response = 0.15, .damping = 1.0};
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {mark}; })
        .size(kDismissButtonSide, kDismissButtonSide)
        .button(dismissNoticeRow)
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().attributes))
        .accessibilityTitleText(noticeRowText(statusNotificationDismissAccessibilityTitle))
        .transition(fade)
        .showOnKey("hovered");
}

QXMarkupNode noticeDismissColumn()
{
    // The spacer takes the height left below the button, which keeps the button at the top however
    // tall the message makes the row. Stretching on both axes makes the column cover the whole
    // body.
    return QXMarkupNode::stack("vstack", "top", noticeGap("h", 0), "y", {},
        QXMarkupNode::alignEach({noticeDismissButton(), QXMarkupNode::spacer()}, "x", 1))
        .paddingUniform(kNoticePadding)
        .stretch(QXMarkupAxis::x | QXMarkupAxis::y);
}

} // namespace

std::string statusNotificationRowAccessibilityTitle(const TNQXStatusNotificationRowModel& row)
{
    // A title "Export done" with the message "Saved" is read as "Export done. Saved".
    return row.title() + ". " + row.message();
}

std::string statusNotificationDismissAccessibilityTitle(const TNQXStatusNotificationRowModel& row)
{
    return "Dismiss " + row.title();
}

QXMarkupNode makeStatusNotificationRowMarkup()
{
    // The dismiss column over the body, in the row's top trailing corner.
    const QXMarkupAlignment topTrailing {QXMarkupAlignment::Position::End, QXMarkupAlignment::Position::Start};
    // The order matters: the later child lies on top, so the dismiss button gets its own presses
    // instead of the body, which is a button as well.
    QXMarkupNode laidOver = QXMarkupNode::zstack(topTrailing, [] { return std::vector<QXMarkupNode> {noticeBody(), noticeDismissColumn()}; })
                                .attribute("qxClipsToBounds", false)
                                .stretch(QXMarkupAxis::x)
                                .hug(QXMarkupAxis::y);
    QXMarkupNode row = QXMarkupNode::stack("vstack", "top", noticeGap("h", kNoticeGap), "y", {},
        QXMarkupNode::alignEach({noticeDivider(), laidOver}, "x", -1))
                           .stretch(QXMarkupAxis::x);
    // Hover is tracked on the whole row, so the pointer doesn't leave it on the way to the dismiss
    // button. The "hovered" key it sets both shows that button and, through the model, tells the
    // notice.
    return hoverKey(row, std::string("hovered"));
}

QXMarkupNode makeStatusNotificationListMarkup()
{
    // The width is fixed and the height follows the rows, so the list grows and shrinks with its
    // notices.
    return QXMarkupNode::itemsStack("notificationItems", kNoticeGap, [] { return std::vector<QXMarkupNode> {makeStatusNotificationRowMarkup()}; })
        .attribute("qxForegroundStyle", QXMarkupColorValue::make(QXMarkupColor::catalog("content")))
        .size(kStatusNotificationListWidth, std::nullopt)
        .hug(QXMarkupAxis::y);
}
