// DeviceVolumeMarkup: the readouts, the volume, maximum-volume and balance rows, and the volume pane.
#include "DeviceVolumeMarkup.h"

#include <functional>
#include <memory>
#include <optional>

#include "DeviceSettingsControlsMarkup.h"
#include "QXClasses.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupAlignment.h"
#include "QXMarkupAnchor.h"
#include "QXMarkupColor.h"
#include "QXMarkupFont.h"
#include "QXMarkupLabel.h"
#include "QXMarkupNode+Modifiers.h"
#include "QXMarkupPainter.h"
#include "QXMarkupSymbolOptions.h"
#include "TNQXDevicesWindowModel.h"
#include "TNQXDevicesWindowTexts.h"
#include "TNQXImageMarkup.h"
#include "TNQXLabelledRowMarkup.h"
#include "TNQXMuteView.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNQXSliderMarkup.h"
#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/FontWeights.h"

using platform::foundation::Value;
using namespace DeviceSettingsControlsMarkup;

namespace DeviceVolumeMarkup {
namespace {

// Builds the volume, maximum-volume and balance rows and handles double clicks on their readouts.
// The rows carry model key names rather than values: slider, readout and disable state meet
// through the same keys, so a key must be spelled alike wherever it appears. A readout prefers the
// number being typed into its slider and otherwise shows the model's value. A double click finds
// the window model around the clicked view, checks the matching disabled key and then resets the
// value. The pane holds both the output and the input rows and leaves it to keys to show them.
constexpr uint64_t kTruncateTail = 4;
constexpr const char* kMaxVolumeNotification = "com.velmora.tonara.notification.MaxVolumeLimit";

// Arguments run leading, top, trailing, bottom, so edges(8, 0, 0, 0) insets the leading end alone.
MarkupDictionary edges(double leading, double top, double trailing, double bottom)
{
    return {{"l", markupCGFloat(leading)}, {"t", markupCGFloat(top)}, {"r", markupCGFloat(trailing)}, {"b", markupCGFloat(bottom)}};
}

QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> nodes)
{
    // A horizontal stack takes its gap under "w", the vertical one below under "h"; the key has to
    // match the axis.
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(nodes));
}

QXMarkupNode vstack(double gap, std::vector<QXMarkupNode> nodes)
{
    return QXMarkupNode::stack("vstack", "top", MarkupDictionary {{"h", markupCGFloat(gap)}}, "y", {}, std::move(nodes));
}

QXMarkupNode formText(QXMarkupNode label, const char* color, QXMarkupHAlign h, double size = 13)
{
    return QXMarkupLabel::textStyle(label, QXMarkupColor::catalog(color), h, QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, size,
        platform::graphics::kFontWeightRegular);
}

QXMarkupPainter painterAt(const QXMarkupNode& node, std::string_view key)
{
    // An attribute may hold a painter object or its plain dictionary, and both forms are accepted.
    // With neither present, a fresh painter with the QXPainter class is returned, so callers can
    // add settings without a check.
    if (const Value* current = node.attributes.find(key)) {
        if (auto painter = current->objectAs<QXMarkupPainter>())
            return *painter;
        if (current->dictionary())
            return QXMarkupPainter(*current->dictionary());
    }
    return QXMarkupPainter().custom(QXClass("QXPainter"));
}

// The painter in `key` inset 8 at both ends (its background too when it has one), and, with `onStyle`, inset only
// at the leading end while on, where the filled part starts.
QXMarkupNode insetPainter(const QXMarkupNode& node, std::string_view key, bool onStyle)
{
    QXMarkupPainter painter = painterAt(node, key);
    // Asked before the painter is rebuilt, so the answer describes the painter as it came in and
    // not one already changed here.
    const bool background = painter.wantsBackgroundInset();
    painter = painter.setting(Value(edges(8, 0, 8, 0)), "qxEdgeInsets");
    if (background)
        painter = painter.setting(Value(edges(8, 0, 8, 0)), "qxBackgroundInset");
    // The "on" style replaces the trailing 8 with 0: the filled part keeps the track's start but
    // is not shortened at its other end.
    if (onStyle)
        painter = painter.style("on", QXMarkupPainter().setting(Value(edges(8, 0, 0, 0)), "qxEdgeInsets"));
    // The node passed in stays as it was; the caller must use the returned copy, which carries the
    // edited painter under the same key.
    return node.attribute(key, QXMarkupPainter::make(painter.attributes));
}

std::shared_ptr<TNQXDevicesWindowModel> windowModelAround(const std::shared_ptr<platform::appkit::View>& view)
{
    std::shared_ptr<TNQXDevicesWindowModel> model;
    if (view) {
        // The lookup of the enclosing model works on the view pushed here, so push and pop must
        // stay paired around it. A pop left out would leave later lookups on this view.
        QXEnvironmentRuntime::pushView(view);
        model = enclosingModelOfType<TNQXDevicesWindowModel>();
        QXEnvironmentRuntime::popView();
    }
    // The shared window model steps in both when there is no view and when the view has no window
    // model around it.
    return model ? model : TNQXDevicesWindowModel::shared();
}

QXMarkupViewAction onWindowModel(void (*action)(TNQXDevicesWindowModel&))
{
    // The action is a plain function pointer, so the closure owns nothing of the row. The model is
    // looked up when the click arrives, not when the markup is built.
    return [action](const std::shared_ptr<platform::appkit::View>& view) { action(*windowModelAround(view)); };
}

bool keyReadsTrue(TNQXDevicesWindowModel& model, const char* key)
{
    // No rule is passed, so a key that is missing or not a Boolean reads as false here.
    return modelKeyGate(model, key, nullptr);
}

// The readout faces over one another, 80 wide, their double click running `action`; no tab stop, not read out.
QXMarkupNode readoutButton(const std::string& key, const std::string& disabledKey, double height, void (*action)(TNQXDevicesWindowModel&))
{
    // One key serves as both the typed-entry name and the value path. The faces are built inside
    // this call, which is why the closure may capture by reference.
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return percentReadout(key, disabledKey, key); })
        .size(80, height)
        .actionButton(onWindowModel(action))
        .tabStop(false)
        .attribute("axIsIgnored", true);
}

// The device mute button: a toggle of the value key showing the mute glyph the source rows draw, a speaker whose
// rings follow the volume, or a microphone with its level dots while the input key is true, tinted while the visual
// key is. A device has no timed mute, so no ring.
struct MuteButtonKeys {
    // These are names of model keys, not values. The value key is what the button toggles and also
    // the glyph's muted state; the visual key can differ from it, though the volume row passes
    // "selectedMuted" for both.
    std::string valueKey;
    std::string visualKey;
    std::string inputKey;
    std::string speakerGlyphKey;
    std::string micGlyphKey;
    // Used for width and height alike, and for the glyph inside the button.
    double size = 20;
};

QXMarkupNode deviceMuteButton(const MuteButtonKeys& keys)
{
    // Both timer keys are left empty, which is how the glyph is told to draw without a ring.
    const TNQXMuteView glyph {.mutedKey = keys.valueKey, .visualMutedKey = keys.visualKey, .usesMicrophoneKey = keys.inputKey,
        .speakerKey = keys.speakerGlyphKey, .micKey = keys.micGlyphKey, .timerActiveKey = std::nullopt,
        .timerProgressKey = std::nullopt, .size = keys.size};
    QXMarkupNode button = TNQXImageMarkup::makeToggleButtonMarkup(keys.valueKey, glyph.node()).size(keys.size, keys.size);
    return withMuteButtonBindings(button);
}

std::vector<QXMarkupNode> volumeRow(bool output)
{
    QXMarkupNode mute = deviceMuteButton({.valueKey = "selectedMuted", .visualKey = "selectedMuted", .inputKey = "selectedDeviceIsInput",
        .speakerGlyphKey = "selectedMuteSpeaker", .micGlyphKey = "selectedMuteMic", .size = 20})
                            .size(20, std::nullopt);
    // The fixed title is a starting text for input rows too; the bound value supplies the wording
    // for the current device.
    QXMarkupNode label = formText(QXMarkupLabel::label("Output Volume:"), "content", QXMarkupHAlign::Trailing)
                             .valueKey(boundValue([](TNQXDevicesWindowModel& m) { return volumeRowLabel(m.visibleDetailDevice()); }))
                             .size(100, 20)
                             .tabStop(false)
                             .attribute("axIsIgnored", true);
    QXMarkupNode slider = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("selectedVolume", 1.0, 4)
                              .attribute("qxStylesKeyPath", Value("selectedVolumeStyles"));
    slider = insetPainter(slider, "qxTrackPainter", true);
    // An output slider gets its limit mark from the maximum volume. An input row has no maximum
    // slider, so the limit painter that may come with the shared slider markup is taken off. The
    // track painter above is inset in both cases.
    if (output)
        slider = insetPainter(slider, "qxLimitPainter", false).attribute("qxVolumeLimitKey", Value("selectedMaxVolume"));
    else
        slider.attributes.remove(Value("qxLimitPainter"));
    // The leading padding of -10 pulls the slider back towards its label, as its track is drawn 8
    // points in from the edge.
    slider = withVolumeSliderBindings(slider.attribute("qxDisableOnKey", Value("selectedVolumeDisabled")))
                 .attribute("qxDisableSliderAnimation", true)
                 .paddingLeading(-10);
    return {hstack(8, {mute, label}), slider, readoutButton("selectedVolume", "selectedVolumeDisabled", 20, volumeReadoutDoubleClicked)};
}

QXMarkupNode balanceSlider()
{
    // A bar 1 point wide and 15 high, drawn at the three detents set below.
    const QXMarkupPainter detent = QXMarkupPainter::plain()
                                       .fillColor(QXMarkupColor::catalog("controlBack"))
                                       .cornerRadius(0)
                                       .defaultSize(1, 15)
                                       .focusRingIgnored();
    const QXMarkupPainter track = QXMarkupPainter::controlBackFill()
                                      .setting(Value(edges(5, 0, 5, 0)), "qxEdgeInsets")
                                      .setting(Value(edges(5, 0, 5, 0)), "qxBackgroundInset")
                                      .focusRingIgnored();
    const QXMarkupPainter knob = QXMarkupPainter::sliderKnob()
                                     .selectedFill(QXMarkupPainter::plain().fillColor(QXMarkupColor::catalog("AccentColor")).cornerRadius(12))
                                     .alsoStyle("focused");
    // The balance runs from -1 (left end) through 0 to 1, and the detents mark those three points.
    // Typed numbers are in percent, hence the scale of 100: typing 50 stands for a balance of 0.5.
    QXMarkupNode slider = QXMarkupNode::slider("selectedBalance", -1, 1, std::nullopt)
                              .attribute("qxKeyedEntryScale", markupCGFloat(100))
                              .attribute("qxStylesKeyPath", Value("selectedVolumeStyles"))
                              .knobSize(10, 20)
                              .detents({-1, 0, 1})
                              .attribute("qxDetentPainter", QXMarkupPainter::make(detent.attributes))
                              .attribute("qxTrackPainter", QXMarkupPainter::make(track.attributes))
                              .attribute("qxKnobPainter", QXMarkupPainter::make(knob.attributes))
                              .size(std::nullopt, 24)
                              .grow(1)
                              .attribute("qxDisableOnKey", Value("selectedBalanceDisabled"))
                              .accessibilityTitleText(windowText([](TNQXDevicesWindowModel& m) { return balanceSliderTitle(m.visibleDetailDevice()); }))
                              .attribute("axValueKeyPath", boundValue([](TNQXDevicesWindowModel& m) {
                                  return balanceValueDescription(m.selectedBalance());
                              }));
    // Works on a copy of the layout dictionary, which margins changes in place; the slider takes
    // on the new margins only through withFlex.
    MarkupDictionary flex = slider.flex();
    QXMarkupNode::margins(flex, 5, -2, 15, -2);
    return slider.withFlex(std::move(flex));
}

} // namespace

std::string percentReadoutNumber(TNQXDevicesWindowModel& model, const std::string& keyName, const std::string& keyPath)
{
    // Held in a local because the pointers read below point into it and would dangle with a
    // temporary.
    const auto value = model.valueForKey(keyPath);
    double number = 0;
    // The number may be stored as float or double, and both are tried. Any other type, or no
    // value, leaves 0.
    if (const float* single = value.get<float>())
        number = *single;
    else if (const double* precise = value.get<double>())
        number = *precise;
    // The leading :: is needed: inside this namespace the plain name finds the function that
    // builds the two faces, not the one that formats text. The typed entry goes first and the
    // model's number second.
    return ::percentReadout(TNQXSliderKeyedEntry::value(model, keyName), number);
}

QXMarkupNode percentReadoutFace(const std::string& keyPath, const std::string& keyName, const std::string& colorName)
{
    const auto mono = [](QXMarkupNode node) {
        // Relies on the node already having a fore painter stored as a dictionary, which is why
        // both callers run formText first; neither pointer is checked. The dictionary is copied,
        // changed and put back.
        MarkupDictionary fore = *node.attributes.find("qxForePainter")->dictionary();
        fore.set(Value("qxFontFamily"), Value("SystemMonoDigits"));
        return node.attribute("qxForePainter", Value(std::move(fore)));
    };
    // Starts empty and gets its text from the binding. The two names are captured by value because
    // the binding outlives this call.
    QXMarkupNode number = mono(formText(QXMarkupLabel::label(""), colorName.c_str(), QXMarkupHAlign::Trailing))
                              .valueKey(boundValue([keyName, keyPath](TNQXDevicesWindowModel& m) {
                                  return percentReadoutNumber(m, keyName, keyPath);
                              }));
    number = TNQXRowControlMarkup::volumeReadoutStyling(number, keyName, true).size(32, 18).attribute("qxDenyHitTest", markupInteger(2));
    QXMarkupNode sign = mono(formText(QXMarkupLabel::label("%"), colorName.c_str(), QXMarkupHAlign::Leading));
    sign = TNQXRowControlMarkup::volumeReadoutStyling(sign, keyName, true)
               .size(12, 18)
               .attribute("qxDenyHitTest", markupInteger(2))
               .attribute("axIsIgnored", true);
    // Number, gap and sign take 32 + 1 + 12 = 45 points. Anchored right, the pair ends at the
    // trailing edge of the 80-point button, so the percent sign keeps its place whatever the
    // number of digits.
    QXMarkupNode pair = hstack(1, {number, sign}).hug(QXMarkupAxis::both).flexAnchor(QXMarkupAnchor::Right);
    return QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {pair}; })
        .stretch(QXMarkupAxis::both)
        .attribute("axIsIgnored", true);
}

std::vector<QXMarkupNode> percentReadout(const std::string& keyName, const std::string& disabledKey, const std::string& keyPath)
{
    // Two faces that differ in colour lie over one another, and the same key hides the first and
    // shows the second. The accent one is seen while the control is enabled, the secondary one
    // while it is disabled.
    return {percentReadoutFace(keyPath, keyName, "AccentColor").stretch(QXMarkupAxis::both).hideOnKey(disabledKey),
        percentReadoutFace(keyPath, keyName, "secondaryContent").stretch(QXMarkupAxis::both).showOnKey(disabledKey)};
}

std::vector<QXMarkupNode> outputVolumeRow() { return volumeRow(true); }
std::vector<QXMarkupNode> inputVolumeRow() { return volumeRow(false); }

std::vector<QXMarkupNode> maxVolumeRow()
{
    QXMarkupNode warning = QXMarkupNode::symbol("ear.trianglebadge.exclamationmark",
        {.color = QXMarkupColor::catalog("secondaryContent"), .size = 15,
            .weightIndex = double(QXMarkupFont::nearestWeight(platform::graphics::kFontWeightBold))})
                               .size(20, 22);
    // Dimmed by the key that also disables the slider, and left out of accessibility since the
    // slider carries the title.
    warning = disabledOpacity(warning, "selectedMaxVolumeDisabled", 0.5).attribute("axIsIgnored", true);
    QXMarkupNode label = makeLabelMarkup({.title = "Max Volume:", .width = 100, .height = 22}, warning);
    QXMarkupNode slider = TNQXSliderMarkup::makeKeyedEntrySliderMarkup("selectedMaxVolume", 1.0, 4)
                              .attribute("qxDisableOnKey", Value("selectedMaxVolumeDisabled"));
    // The track gets the same inset as in the volume row, so the two sliders line up. The limit
    // painter is left alone here.
    slider = insetPainter(slider, "qxTrackPainter", true);
    // The value is bound here because withMaxVolumeBindings supplies just the title and the tool
    // tip.
    slider = withMaxVolumeBindings(slider)
                 .attribute("axValueKeyPath", boundValue([](TNQXDevicesWindowModel& m) { return volumeSliderValue(m.selectedMaxVolume()); }))
                 .attribute("qxDisableSliderAnimation", true)
                 .dragger(QXClass("TNQXLiveSliderDragger"))
                 .paddingLeading(-10);
    // The identifier marks this slider as the one a maximum-volume notification can put the focus
    // on.
    slider = notificationFocusID(slider, std::string(kMaxVolumeNotification));
    // The readout is 22 high to match this row's icon and label; the volume row uses 20.
    return {label, slider, readoutButton("selectedMaxVolume", "selectedMaxVolumeDisabled", 22, maxVolumeReadoutDoubleClicked)};
}

std::vector<QXMarkupNode> volumePane()
{
    QXMarkupNode first = hstack(8, outputVolumeRow()).stretch(QXMarkupAxis::x);
    QXMarkupNode second = hstack(8, maxVolumeRow()).stretch(QXMarkupAxis::x).flexOffset(0, 1);
    // The fixed height is the sum of its parts: a first row of 20, a gap of 13 and a second row of
    // 22 make 55. Change a row height or the gap and this number, with the one on the wrapper
    // below, has to follow.
    QXMarkupNode outputBody = vstack(13, QXMarkupNode::alignEach({first, second}, "x", -1)).size(std::nullopt, 55).stretch(QXMarkupAxis::x);
    QXMarkupNode output = QXMarkupNode::zstack(QXMarkupAlignment::centre(), [&] { return std::vector<QXMarkupNode> {outputBody}; })
                              .size(std::nullopt, 55)
                              .stretch(QXMarkupAxis::x)
                              .showOnKey("selectedDeviceIsOutput");
    // Built along with the output part whatever the device is; the two keys decide what is seen,
    // so a change of device needs no new markup.
    QXMarkupNode input = hstack(8, inputVolumeRow()).stretch(QXMarkupAxis::x).showOnKey("selectedDeviceIsInput");
    return {output, input};
}

std::vector<QXMarkupNode> balanceRow()
{
    // The gap is 0 because balanceSlider sets margins of its own.
    QXMarkupNode labelled = makeLabelMarkup({.title = "Balance:", .width = 100, .height = 20, .gap = 0}, balanceSlider());
    QXMarkupNode readout = formText(QXMarkupLabel::label(""), "AccentColor", QXMarkupHAlign::Trailing)
                               .valueKey(boundValue([](TNQXDevicesWindowModel& m) { return balanceReadoutText(m); }));
    MarkupDictionary fore = *readout.attributes.find("qxForePainter")->dictionary();
    // A single face changes colour through its "disabled" style here, where the percent readouts
    // swap between two faces. As in percentReadoutFace, the fore painter must already be a
    // dictionary, which formText provides.
    fore.set(Value("disabled"), Value(MarkupDictionary {{"qxFontColor", Value(QXMarkupColor::catalog("secondaryContent").info())}}));
    // The disable key goes on the readout itself, since that is what triggers its "disabled"
    // colour.
    readout = TNQXRowControlMarkup::volumeReadoutStyling(readout.attribute("qxForePainter", Value(std::move(fore))), "selectedBalance", true)
                  .size(80, std::nullopt)
                  .attribute("qxDisableOnKey", Value("selectedBalanceDisabled"))
                  .actionButton(onWindowModel(balanceReadoutDoubleClicked))
                  .tabStop(false);
    return {labelled, readout};
}

void volumeReadoutDoubleClicked(TNQXDevicesWindowModel& model)
{
    // The handler checks the key itself, so calling it directly is held back too while the volume
    // is disabled. A missing key reads as not disabled, and the reset then goes ahead.
    if (!keyReadsTrue(model, "selectedVolumeDisabled"))
        resetDetailVolume(model);
}

void maxVolumeReadoutDoubleClicked(TNQXDevicesWindowModel& model)
{
    // Tests the maximum's own disabled key, so the maximum can be locked while the volume can
    // still be reset, and the reverse.
    if (!keyReadsTrue(model, "selectedMaxVolumeDisabled"))
        resetDetailMaxVolume(model);
}

void balanceReadoutDoubleClicked(TNQXDevicesWindowModel& model)
{
    // The same key that disables the balance slider and its readout, so the three agree on when a
    // reset is possible.
    if (!keyReadsTrue(model, "selectedBalanceDisabled"))
        resetDetailBalance(model);
}

} // namespace DeviceVolumeMarkup
