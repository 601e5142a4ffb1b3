// TNQXBalanceEffectRowMarkup: the mode pop-up and menu, the readout, the slider and the texts they show.
#include "TNQXBalanceEffectRowMarkup.h"

#include "platform/CoreGraphics/FontWeights.h"

#include "MenuGroup.h"
#include "MenuItem.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXMarkupLabel.h"
#include "QXMarkupPainter.h"
#include "QXMarkupText.h"
#include "TNBalanceOrPanEffectModel.h"
#include "TNBalanceTexts.h"
#include "TNQXEffectRowShellMarkup.h"
#include "TNQXPopoverModifiers.h"
#include "TNQXRowControlMarkup.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNQXSliderMarkup.h"

using platform::foundation::Value;
using Mode = TNBalanceOrTNPanEffectModel::BalanceOrPan;

namespace {

// Builds the row that edits one left-to-right value between -1 and 1 and picks how it is applied,
// as balance or as pan. The row's shell receives the mode pop-up as title accessory and the
// readout with its slider as trailing control. Texts are computed from the effect model through
// bindings, while the menu and the readout's click look the model up when they run. This key ties
// together the slider, the readout's styling and the lookup of a number being typed, so all three
// must use the same string.
constexpr const char* kSliderKey = "balanceSliderValue";

std::shared_ptr<TNBalanceOrTNPanEffectModelTextBinding> textBinding(
    std::function<std::string(TNBalanceOrTNPanEffectModel&)> text)
{
    return std::make_shared<TNBalanceOrTNPanEffectModelTextBinding>("QXComputedBinding", std::move(text));
}

// The gap travels as the "w" entry because the stack runs along x.
QXMarkupNode hstack(double gap, std::vector<QXMarkupNode> children)
{
    return QXMarkupNode::stack("hstack", "left", MarkupDictionary {{"w", markupCGFloat(gap)}}, "x", {}, std::move(children));
}

// Reads the mode once per build, so the selected item reflects the moment the menu is made.
// Without an enclosing effect, Balance is shown as selected and choosing either item does nothing.
AnyMenuView modeMenu()
{
    auto effect = enclosingModelOfType<TNBalanceOrTNPanEffectModel>();
    const Mode current = effect ? effect->currentMode() : Mode::balance;
    std::weak_ptr<TNBalanceOrTNPanEffectModel> weak = effect;
    // The outer lambda may capture by reference because it is used only before this function
    // returns. The action inside outlives it, so it copies the mode and a weak pointer, which
    // leaves the effect free to go away while the menu exists.
    auto item = [&](const char* title, Mode mode) {
        MenuItem made(title, [weak, mode]() -> platform::concurrency::Async<void> {
            if (auto chosen = weak.lock())
                chosen->setMode(mode);
            // Makes the lambda a coroutine; without it the body would end without returning the
            // Async value it declares.
            co_return;
        });
        made.keyEquivalent("");
        return made.selected(current == mode).view();
    };
    return MenuGroup::build({item("Balance", Mode::balance), item("Pan", Mode::pan)});
}

// The marks are hidden from assistive technologies, since the slider beside them already speaks
// its side and amount. Their height of 22 equals the slider's, which keeps the letters level with
// it.
QXMarkupNode sideMark(const char* side)
{
    return QXMarkupLabel::textStyle(QXMarkupLabel::label(side), QXMarkupColor::catalog("secondaryContent"),
        QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, 4, std::nullopt, 13, platform::graphics::kFontWeightRegular)
        .size(12, 22)
        .attribute("axIsIgnored", true);
}

} // namespace

std::string effectModeHelp(const TNBalanceOrTNPanEffectModel& effect)
{
    return effect.currentMode() == Mode::pan ? "Direct all audio to the left or right channels"
                                              : "Adjust the relative volumes of the left and right channels";
}

// A number being typed takes precedence over the model, so the readout follows the keys before the
// value is set. Typed numbers are percentages: 50 becomes 0.5 and -25 becomes -0.25, on the
// slider's scale of -1 to 1.
std::string balanceReadoutText(const TNBalanceOrTNPanEffectModel& effect)
{
    if (const auto typed = TNQXSliderKeyedEntry::value(effect, kSliderKey))
        return balanceValueText(float(*typed / 100));
    return balanceValueText(float(effect.value()));
}

QXMarkupNode effectModePopupMarkup()
{
    QXMarkupNode face = QXMarkupNode::popupButtonFace("", false, true, QXMarkupPainter::rowControlBackground(), "selectedTitle");
    face = QXMarkupText("Effect mode").store(face, "axTitle");
    face = QXMarkupText::bound(textBinding([](TNBalanceOrTNPanEffectModel& effect) { return effect.selectedTitle(); }))
               .store(face, "axValue");
    // One binding serves both the accessibility help and the tool tip, so the two cannot disagree
    // when the mode changes.
    const auto help = textBinding([](TNBalanceOrTNPanEffectModel& effect) { return effectModeHelp(effect); });
    face = QXMarkupText::bound(help).store(face, "axHelp");
    face = QXMarkupText::bound(help).store(face, "qxToolTip");
    // The menu is given as a closure, so modeMenu() reads the mode when the closure is called and
    // not when this markup is built. The const is cast away only because the pop-up's closure must
    // return a pointer to a mutable item.
    return face
        .popupMenu(false, false, std::nullopt, std::nullopt, false, nullptr,
            []() -> std::shared_ptr<MenuItemConvertible> { return std::const_pointer_cast<MenuView>(modeMenu()); })
        .size(95, std::nullopt)
        .flexOffset(-14, 0)
        .attribute("qxBackPainter", QXMarkupPainter::make(QXMarkupPainter::plain().attributes));
}

std::vector<QXMarkupNode> TNQXBalanceControlMarkup::markup() const
{
    // "Centered" is only the label's initial text; the bound value key supplies the text from the
    // model.
    QXMarkupNode readout = QXMarkupLabel::label("Centered")
                               .attribute("qxValueKey",
                                   Value(textBinding([](TNBalanceOrTNPanEffectModel& effect) { return balanceReadoutText(effect); })));
    readout = QXMarkupLabel::textStyle(readout, QXMarkupColor::catalog("content"), QXMarkupHAlign::Trailing,
        QXMarkupVAlign::Centre, 4, std::nullopt, 12, 0.25)
                  .size(100, 24)
                  .attribute("axIsIgnored", true);
    // A click on the readout sets the value to 0, the centre. The effect is looked up at click
    // time, and without one the click does nothing.
    readout = TNQXRowControlMarkup::volumeReadoutStyling(readout, kSliderKey, false)
                  .button([](const std::shared_ptr<platform::appkit::View>&) {
                      if (auto effect = enclosingModelOfType<TNBalanceOrTNPanEffectModel>())
                          effect->setValue(0);
                  })
                  .compactExpandingSlot(0, 60);
    readout = TNQXPopoverModifiers::makeWidthProgressMarkup(readout, true, false);

    // A detent is drawn as a square-cornered bar, 1 point wide and 10 high.
    const QXMarkupPainter mark = QXMarkupPainter::plain()
                                     .fillColor(QXMarkupColor::catalog("controlBack"))
                                     .cornerRadius(0)
                                     .defaultSize(1, 10)
                                     .focusRingIgnored();
    const QXMarkupPainter knob = QXMarkupPainter::sliderKnob().style(
        "focused", QXMarkupPainter().fillColor(QXMarkupColor::catalog("AccentColor")).cornerRadius(12));
    // The detents mark both ends and the centre of the range. The keyed entry scale of 100 is the
    // counterpart of the division by 100 in balanceReadoutText(); changing one without the other
    // would make the readout show a different number from the one typed.
    QXMarkupNode slider = TNQXSliderMarkup::withTrackInsets(QXMarkupNode::slider(kSliderKey, -1, 1, 0), 5)
                              .stretch(QXMarkupAxis::x)
                              .detents({-1, 0, 1})
                              .attribute("qxDetentPainter", QXMarkupPainter::make(mark.attributes))
                              .attribute("qxKnobPainter", QXMarkupPainter::make(knob.attributes))
                              .knobSize(10, 20)
                              .attribute("qxKeyedEntryScale", markupCGFloat(100))
                              .attribute("qxViewName", Value("slider"))
                              .attribute("axTitleKeyPath", Value("name"))
                              .attribute("axValueKeyPath", Value(textBinding([](TNBalanceOrTNPanEffectModel& effect) {
                                  // Built from the model's value alone, so a number still being
                                  // typed shows in the readout but is not spoken here.
                                  return balanceDescription(float(effect.value()));
                              })))
                              .size(std::nullopt, 22)
                              .compactExpandingSlot(124, 164);
    const QXMarkupNode sliderGroup = hstack(5, {sideMark("L"), slider, sideMark("R")}).hug(QXMarkupAxis::both);
    return {hstack(8, {readout, sliderGroup}).hug(QXMarkupAxis::both)};
}

// The shell's trailing slot takes one node, hence the reduction of the control's list.
std::vector<QXMarkupNode> TNQXBalanceEffectRowMarkup::markup() const
{
    TNQXEffectRowShellMarkup shell;
    shell.trailing = QXMarkupNode::reduced(TNQXBalanceControlMarkup {}.markup());
    shell.titleAccessory = hstack(0, {effectModePopupMarkup()});
    return shell.markup();
}
