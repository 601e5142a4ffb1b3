// TNQXSourceRowMarkup: the row's shell, header cells, meter, disclosure cell and its drop.
#include "TNQXSourceRowMarkup.h"

#include "QXClasses.h"
#include "QXComputedBindingMembers.h"
#include "QXEnvironmentRuntime.h"
#include "QXListDropImport.h"
#include "QXListDropSession.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupAnchor.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupPainter.h"
#include "QXMarkupFont.h"
#include "QXMarkupSymbolOptions.h"
#include "SourceViewAlertButton.h"
#include "TNDropPayloads.h"
#include "TNEffectModel.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXRowMarkup.h"
#include "TNQXSourceEffectDropTargetView.h"
#include "TNQXSourceRowControls.h"
#include "TNQXSourceRowTexts.h"

using platform::foundation::Value;

namespace {

// Takes the node by value and returns the changed copy, so a caller's own node stays as it was.
// The stem is set along with the class so that the node's generated name follows the part and not
// the class.
QXMarkupNode classed(QXMarkupNode node, const char* className, std::string stem)
{
    node.generatedNameStem = std::move(stem);
    return node.attribute("nsClass", Value(QXClass(className)));
}

// Makes a dictionary of one entry for a stack's gap, keyed by the axis the stack runs along: "w"
// for a horizontal stack, "h" for a vertical one.
MarkupDictionary gap(const char* axis, double amount)
{
    return MarkupDictionary {{axis, markupCGFloat(amount)}};
}

// The slot has a fixed size whichever child is showing, so swapping children does not move the
// neighbouring cells.
QXMarkupNode centredSlot(double width, double height, std::vector<QXMarkupNode> content)
{
    // Its children over one another in the middle: only one of them shows at a time.
    std::vector<QXMarkupNode> centred = QXMarkupNode::alignEach(QXMarkupNode::alignEach(std::move(content), "x", 0), "y", 0);
    return QXMarkupNode::stack("zstack", "top", std::nullopt, "y", {}, std::move(centred)).size(width, height);
}

QXMarkupNode filledPart(const char* viewName, const QXMarkupPainter& painter)
{
    return QXMarkupNode::drawView()
        .attribute("qxViewName", Value(viewName))
        .attribute("qxBackPainter", QXMarkupPainter::make(painter.info()))
        .flexAnchor(QXMarkupAnchor::Fill);
}

QXMarkupNode plainDevicePopup(const std::string& disableKey, const std::string& iconKey, const std::string& titleKey)
{
    QXMarkupNode title = QXMarkupLabel::textStyle(QXMarkupLabel::label("").valueKey(Value(titleKey)),
        QXMarkupColor::catalog("content"), QXMarkupHAlign::Leading, QXMarkupVAlign::Centre, 4, std::nullopt, 12, platform::graphics::kFontWeightRegular)
                             .size(140, 20);
    QXMarkupNode chevron = QXMarkupNode::symbol("chevron.up.chevron.down", {.color = QXMarkupColor::catalog("content", 50), .size = 9});
    return QXMarkupNode::stack("hstack", "left", gap("w", 4), "x", {},
        QXMarkupNode::alignEach({TNQXRowMarkup::iconSlot(iconKey, "").size(20, 16), title, chevron.size(10, 10)}, "y", 0))
        .attribute("qxDisableOnKey", Value(disableKey))
        .size(std::nullopt, 24);
}

// Finds the source through the environment's current view, so it gives an answer while an action
// runs for a view, not while markup is being built. Callers must handle a null result.
std::shared_ptr<TNModelSource> currentSource()
{
    return TNQXSourceRowControls::rowSource(QXEnvironmentRuntime::currentView());
}

} // namespace

TNQXSourceRowMarkup::ExpansionSections& TNQXSourceRowMarkup::expansionSections()
{
    // The initial value is a callable that returns an empty list, so expansion() can call it
    // without a check before anything is installed. A replacement affects rows built after it is
    // assigned.
    static ExpansionSections sections = [] { return std::vector<QXMarkupNode> {}; };
    return sections;
}

TNQXSourceRowMarkup::DevicePopup& TNQXSourceRowMarkup::devicePopup()
{
    static DevicePopup popup = plainDevicePopup;
    return popup;
}

// The result keeps the order of the providers and may be shorter than their list. With three
// providers, of which one is null, one holds an effect and one fails to decode, the result has one
// entry.
TNEffectList TNQXSourceRowMarkup::effectsFromProviders(const TNQXSourceDropDestinationAction::Providers& providers)
{
    TNEffectList effects;
    for (const auto& provider : providers) {
        std::optional<platform::foundation::Data> data
            = provider ? QXListDropImport::payloadData(kEffectContentType, *provider) : std::nullopt;
        if (!data)
            continue;
        // ok() is tested before value(), and the pointer itself after that, so a decode that
        // succeeds with a null effect is skipped too and the list holds no null entries.
        if (auto decoded = TNEffectModel::decodeForDrop(*data); decoded.ok() && decoded.value())
            effects.push_back(decoded.value());
    }
    return effects;
}

// The path is chosen by whether the shared drop session has a local source list. A local drag
// hands over the effects being moved, while a drag without one is decoded into new effects. A
// local drag with no moving effects is refused and does not fall back to the providers.
bool TNQXSourceRowMarkup::acceptDrop(
    TNModelSource& source, const TNQXSourceDropDestinationAction::Providers& providers, bool copying)
{
    const TNEffectList effects = QXListDropSession::shared().hasLocalSourceList()
        ? TNQXSourceEffectDropTargetView::localMovingEffects()
        : effectsFromProviders(providers);
    if (effects.empty())
        return false;
    return acceptEffectDrop(source, effects, copying);
}

QXMarkupNode TNQXSourceRowMarkup::levelMeter()
{
    const QXMarkupPainter fill = QXMarkupPainter::plain()
                                     .fillColor(QXMarkupColor::catalog("AccentColor", 100))
                                     .cornerRadius(5)
                                     .style("increasedContrast", QXMarkupPainter::plain().strokeWidth(0));
    const QXMarkupPainter clip = QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("systemRed", 100)).cornerRadius(5);
    const QXMarkupPainter ring = QXMarkupPainter::plain()
                                     .custom(QXClass("TNQXInnerShadowPainter"))
                                     .frameColor(QXMarkupColor::catalog("AccentColor", 100))
                                     .strokeWidth(2)
                                     .cornerRadius(1000)
                                     .setting(Value(QXMarkupNode::blur(QXMarkupColor::hex(0x000000, 18), 2, -0.5)),
                                         "qxInnerShadow")
                                     .setting(Value(true), "qxInnerShadowInsideStroke");
    // This part is built by hand instead of through filledPart() because it needs a view class of
    // its own; the name, painter and fill anchor are set in the same way.
    QXMarkupNode disabled = classed(QXMarkupNode::drawView(), "TNQXMeterDisabledView", "customView")
                                .attribute("qxViewName", Value("disabled"))
                                .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::innerShadowWell().info()))
                                .flexAnchor(QXMarkupAnchor::Fill);
    QXMarkupNode meter = classed(QXMarkupNode::drawView(), "TNQXSourceMeterView", "sourceMeter");
    // The parts all fill the meter and lie over one another, so their order is their stacking
    // order, with the activity ring last and on top. Insets of -1 let the ring reach one point
    // past each edge, so around the 10 by 25 meter it measures 12 by 27. That is why clipping is
    // turned off below.
    meter.children = {filledPart("fill", fill), filledPart("clip", clip).attribute("qxDenyHitTest", Value(2)), disabled,
        filledPart("activityRing", ring).addContentInsets(-1, -1, -1, -1)};
    return meter.size(10, 25)
        .attribute("qxClipsToBounds", Value(false))
        .attribute("axIsIgnored", Value(true))
        .attribute("qxBackPainter",
            QXMarkupPainter::make(
                QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("rowControlFill", 50)).cornerRadius(1000).info()));
}

// The chevron and the stop-excluding button share one 24 by 24 slot, each under a show key of its
// own. The source must not set "showDisclosure" and "removeExclusionVisible" together, or the two
// would be drawn over each other.
QXMarkupNode TNQXSourceRowMarkup::disclosureCell()
{
    QXMarkupNode chevron = TNQXRowControlMarkup::makeDisclosureChevronMarkup({.toggleKey = "expanded",
        .badgeKey = "showFXBadge",
        .rotationKey = "expanded",
        .size = 24,
        .disableKey = "controlsDisabled",
        .accessibilityTitle = "Details"})
                               .attribute("qxDisableOnKey", Value("controlsDisabled"))
                               .attribute("qxToolTipKeyPath", Value("disclosureHelp"));
    // The chevron's own children are hidden from accessibility, and the wrapper then presents the
    // whole as one disclosure triangle titled "Details".
    QXMarkupNode disclosure = TNQXRowControlMarkup::accessibilityDisclosureTriangle(
        chevron.accessibilityElement(QXMarkupAccessibilityChildren::Ignore), "Details")
                                  .showOnKey("showDisclosure");
    QXMarkupNode xmark = QXMarkupNode::symbol("xmark", {.size = 12, .weightIndex = double(QXMarkupFont::nearestWeight(0.56))});
    QXMarkupNode stopExcludingButton = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [xmark] { return std::vector {xmark}; })
                                           .size(24, 24)
                                     .button([](const std::shared_ptr<platform::appkit::View>& view) {
                                         // The source is looked up at the time of the press from
                                         // the pressed view, since one markup serves every row. If
                                         // none is found, the press does nothing.
                                         if (std::shared_ptr<TNModelSource> source = TNQXSourceRowControls::rowSource(view))
                                             ::stopExcluding(*source);
                                     })
                                     .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::rowControlBackground().info()))
                                     .attribute("qxToolTipKeyPath", Value("stopExcludingHelp"))
                                     .accessibilityTitle("Stop excluding from processing")
                                     .showOnKey("removeExclusionVisible");
    return centredSlot(24, 24, {disclosure, stopExcludingButton});
}

// The same show key is set on the pop-up and on the slot around it, so both must be changed
// together if the key changes. The pop-up comes from the installable hook and is read each time a
// row is built.
QXMarkupNode TNQXSourceRowMarkup::deviceMenuCell()
{
    // The slot places its content at the content's own width, right-aligned: the content hugs it.
    return devicePopup()("controlsDisabled", "deviceIconImage", "deviceName")
        .showOnKey("deviceMenuVisible")
        .compactExpandingSlot(60, 190)
        .attribute("qxClipsToBounds", Value(true))
        .showOnKey("deviceMenuVisible");
}

QXMarkupNode TNQXSourceRowMarkup::header()
{
    std::vector<QXMarkupNode> alerts = {SourceViewAlertButton::markup()};
    // The header layout addresses the cells by position, so all nine are built for every source,
    // and a cell with nothing to show is hidden by its key instead of being left out. Adding or
    // moving a cell means changing the layout class as well.
    std::vector<QXMarkupNode> cells {
        TNQXSourceRowControls::favoriteStar(),
        levelMeter(),
        TNQXRowControlMarkup::makeSourceIconMarkup("iconImage"),
        // Greyed while the source's device is still connecting.
        disabledOpacity(TNQXRowControlMarkup::makeSourceNameLabelMarkup("name").attribute("qxWantsLayer", Value(true)), "deviceConnecting", 0.5),
        TNQXSourceRowControls::volumeControls().size(178, 20),
        TNQXSourceRowControls::boostToggle(),
        QXMarkupNode::reduced(alerts),
        deviceMenuCell(),
        disclosureCell(),
    };
    QXMarkupNode layout = classed(QXMarkupNode::stack("sourceHeader", "left", std::nullopt, "x", {}, std::move(cells)),
        "TNQXSourceHeaderLayoutView", "sourceHeader")
                              .customLayout(true)
                              .size(std::nullopt, kHeaderHeight)
                              .stretch(QXMarkupAxis::x)
                              .attribute("qxClipsToBounds", Value(false));
    // The stripes are decoration, so they take no part in hit testing or accessibility. They come
    // before the cells in the stack below, which puts the cells over them.
    QXMarkupNode stripes = classed(QXMarkupNode::drawView(), "TNQXExcludedStripeView", "excludedStripes")
                               .flexAnchor(QXMarkupAnchor::Fill)
                               .attribute("qxDenyHitTest", Value(2))
                               .attribute("axIsIgnored", Value(true));
    return QXMarkupNode::stack("vstack", "top", gap("h", 0), "y", {}, QXMarkupNode::alignEach({stripes, layout}, "x", 0))
        .stretch(QXMarkupAxis::x);
}

// The sections' nodes are made here, when the row is built, but the deferred content setting
// leaves their views until the disclosure first opens. The show key is the one that opens it, so a
// source that starts with "contentExpandedVisible" true needs the views at once.
QXMarkupNode TNQXSourceRowMarkup::expansion()
{
    QXMarkupNode content = QXMarkupNode::stack("vstack", "top", gap("h", 0), "y", {},
        QXMarkupNode::alignEach(expansionSections()(), "x", 0))
                               .stretch(QXMarkupAxis::x)
                               .hug(QXMarkupAxis::y);
    return content.wrapped(QXClass("QXMarkupDisclosureView"), "showOnKey", {})
        .showOnKey("contentExpandedVisible")
        .attribute("qxDeferContent", Value(true));
}

QXMarkupNode TNQXSourceRowMarkup::body()
{
    QXMarkupNode rows = QXMarkupNode::stack("vstack", "top", gap("h", 0), "y", {},
        QXMarkupNode::alignEach({header().hug(QXMarkupAxis::y).stretch(QXMarkupAxis::x), expansion()}, "x", -1))
                            .stretch(QXMarkupAxis::x);
    // The drop action captures no source, because the same markup is used for every row; it finds
    // source and target when the drop happens. The rows are captured by value, so the content
    // closure stays valid after body() returns.
    QXMarkupNode target = TNQXSourceDropDestination::dropDestination({kEffectContentType}, "",
        [](const TNQXSourceDropDestinationAction::Providers& providers) {
            std::shared_ptr<TNModelSource> source = currentSource();
            // The current view may be missing or of another class. The cast then gives null, and
            // the static dropCopies() decides without a target.
            auto target = std::dynamic_pointer_cast<TNQXSourceEffectDropTargetView>(QXEnvironmentRuntime::currentView());
            // The drop does what the cursor said: the target decides copying the same way for both.
            const bool copying = target ? target->dropCopies() : TNQXSourceEffectDropTargetView::dropCopies(nullptr);
            // Without a source the drop is refused before acceptDrop() runs; otherwise its result
            // tells the drag whether the effects were taken.
            return source && acceptDrop(*source, providers, copying);
        },
        [rows] { return std::vector {rows}; })
                              .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::expandableControlBack().info()))
                              .attribute("qxStylesKeyPath", Value("rowBackgroundStyles"));
    // Wraps a text function in a binding that computes the text from the row's source. The lambda
    // keeps a plain function pointer, so it suits functions such as those of TNQXSourceRowTexts
    // and not lambdas with captures.
    const auto text = [](const char* label, std::string (*compute)(const TNModelSource&)) {
        return Value(std::make_shared<TNModelSourceTextBinding>(label, [compute](TNModelSource& source) { return compute(source); }));
    };
    // The row is one accessibility element that contains its controls, so they stay reachable
    // inside it. Its title is read by key, while value and help are computed through the bindings
    // above.
    return target.accessibilityElement(QXMarkupAccessibilityChildren::Contain)
        .attribute("axIsIgnored", Value(false))
        .attribute("axTitleKeyPath", Value("name"))
        .attribute("axValueKeyPath", text("rowValueText", TNQXSourceRowTexts::rowValueText))
        .attribute("axHelpKeyPath", text("rowPositionHelp", TNQXSourceRowTexts::rowPositionHelp))
        .attribute("qxDoubleClickKey", Value("doubleClick"));
}
