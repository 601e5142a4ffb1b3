// TNQXCountingLabelView: the shape test, the count paths (timed, eased, following a fade), and the text at a progress.
#include "TNQXCountingLabelView.h"

#include <charconv>
#include <cmath>
#include <regex>

#include "platform/AppKit/AnimationContext.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXBoundKey.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXPainter.h"
#include "TNAnimationStatus.h"
#include "TNContentsSweep.h"
#include "TNSweeps.h"
#include "TNVolumeFade.h"

using platform::foundation::Value;

namespace {

// A count time of a whole number of frames (0.3 s at 60 Hz) is that many
// steps, not one more for the rounding of the division.
constexpr double kWholeFrameTolerance = 1e-6;

// Shows a label whose numbers run from the old value to the new one when the text around them
// stays the same. vlUpdateCustom notices a new text, parses old and new into Numbers and, when
// counting is allowed, hands the sweep a path of progress samples from makeCountPath. The sweep
// calls back with a progress: sweepKey gives the text there, and renderSweep lends it to drawRect
// through m_renderText for one drawing. m_shown holds the latest text and m_count the running
// change.
bool shiftAloneHeld()
{
    constexpr uint64_t combination = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
        | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
    // Masking to the four keys lets other modifier bits, such as caps lock, go unnoticed, while
    // Shift with Command does not count.
    return (ModifierFlagMonitor::shared().modifiersPressed.get() & combination) == ModifierFlagMonitor::kShiftKeyMask;
}

int framesFor(double seconds, double step)
{
    // At least one frame, so that makeCountPath can divide by it; 0.31 s at 60 Hz is 18.6 steps
    // and becomes 19.
    return std::max(1, int(std::ceil(seconds / step - kWholeFrameTolerance)));
}

std::optional<double> parsedWhole(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// printf's "%.<decimals>f" as the C locale writes it, whatever the process's locale.
std::string fixed(double value, int decimals)
{
    // The largest double has 309 digits before the point, so 330 plus the decimals also holds the
    // sign and the point.
    std::string text(size_t(330 + decimals), '\0');
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc())
        return {};
    text.resize(size_t(end - text.data()));
    // A small negative can round to a signed zero: -0.04 with one decimal is written "-0.0" and
    // comes back as "0.0".
    if (auto read = parsedWhole(text); read && *read == 0)
        std::erase(text, '-');
    return text;
}

} // namespace

// Splits a text at its numbers, keeping one more piece of text than numbers: "1.5 of 3 GB" gives
// the pieces "", " of " and " GB", the values 1.5 and 3, and the decimals 1 and 0. A minus right
// before a digit belongs to the number, so "10-20" reads as 10 and -20. A text without a number,
// or with one too large for a double, gives nothing.
std::optional<TNQXCountingLabelView::Numbers> TNQXCountingLabelView::Numbers::parsing(std::string_view text)
{
    static const std::regex number(R"(-?\d+(?:\.\d+)?)");
    Numbers parsed;
    auto rest = text.begin();
    for (auto match = std::cregex_iterator(text.data(), text.data() + text.size(), number);
         match != std::cregex_iterator(); ++match) {
        const std::string_view written(text.data() + match->position(), size_t(match->length()));
        const auto value = parsedWhole(written);
        if (!value)
            return std::nullopt;
        parsed.text.emplace_back(rest, text.begin() + match->position());
        parsed.values.push_back(*value);
        const auto point = written.find('.');
        parsed.decimals.push_back(point == std::string_view::npos ? 0 : int(written.size() - point - 1));
        rest = text.begin() + match->position() + match->length();
    }
    if (parsed.values.empty())
        return std::nullopt;
    parsed.text.emplace_back(rest, text.end());
    return parsed;
}

// Writes pieces and numbers in turn and stops at the shortest list, so too few values cut the text
// short rather than reading past an end.
std::string TNQXCountingLabelView::Numbers::render(const std::vector<double>& shown) const
{
    std::string rendered = text.empty() ? std::string() : text.front();
    for (size_t i = 0; i < shown.size() && i < decimals.size() && i + 1 < text.size(); ++i) {
        rendered += fixed(shown[i], decimals[i]);
        rendered += text[i + 1];
    }
    return rendered;
}

std::vector<double> TNQXCountingLabelView::Count::valuesAt(double p) const
{
    const size_t n = std::min({from.size(), target.values.size(), target.decimals.size()});
    std::vector<double> values(n);
    for (size_t i = 0; i < n; ++i) {
        const double goal = target.values[i];
        // Progress 0 gives the old value and 1 the goal. From 10 to 20, progress 0.9 gives 19;
        // with lands set, 0.96 gives 19.6, which is within half a unit of the last decimal and
        // becomes 20.
        double v = goal + (from[i] - goal) * (1 - p);
        if (lands && std::abs(v - goal) < 0.5 * std::pow(10.0, -target.decimals[i]))
            v = goal;
        values[i] = v;
    }
    return values;
}

TNQXCountingLabelView::TNQXCountingLabelView(CGRect frame) : QXLabelView(frame) { }

TNQXCountingLabelView::~TNQXCountingLabelView() = default;

QXMarkupNode TNQXCountingLabelView::countingLabel(const QXMarkupNode& label, std::optional<double> time,
    const std::vector<std::string>& snapStyles, const std::optional<MarkupValue>& fade)
{
    std::vector<Value> styles(snapStyles.begin(), snapStyles.end());
    QXMarkupNode node = label.attribute("nsClass", Value(QXClass("TNQXCountingLabelView")))
                            .attribute(kSnapStylesKey, Value(platform::foundation::Array(std::move(styles))));
    if (time)
        node = node.attribute(kCountTimeKey, markupCGFloat(*time));
    if (fade)
        node = node.attribute(kFadeKeyKey, *fade);
    return node;
}

platform::Result<void> TNQXCountingLabelView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXLabelView::vlSetInfo(info);
    if (!taken)
        return taken;
    // Cleared before reading, so new info does not inherit the old count time; without a number
    // here, makeCountPath takes its time from the current animation context.
    m_duration.reset();
    if (const auto* time = info->objectForKey(kCountTimeKey); time && time->isNumber())
        m_duration = time->number()->doubleValue();
    m_snapStyles.clear();
    if (const auto* styles = info->objectForKey(kSnapStylesKey); styles && styles->isArray())
        for (const auto& style : *styles->array())
            if (const auto* name = style.string())
                m_snapStyles.insert(*name);
    return {};
}

void TNQXCountingLabelView::vlDidAttachToModel()
{
    QXLabelView::vlDidAttachToModel();
    auto& helper = vlHelper();
    m_fadeBinding.reset();
    const auto* fade = helper.info() ? helper.info()->objectForKey(kFadeKeyKey) : nullptr;
    if (!fade || !QXIsBoundKeyValue(*fade))
        return;
    // A key path is one of the element's bindings; a computed binding (a
    // script getter) is read here, as the element binds only key paths by name.
    if (const auto* path = fade->string())
        helper.loadKeyPath(*path, kFadeValueName);
    else
        m_fadeBinding = *fade;
}

std::optional<double> TNQXCountingLabelView::countFade() const
{
    auto& helper = const_cast<TNQXCountingLabelView*>(this)->vlHelper();
    std::optional<Value> bound;
    if (helper.hasBinding(kFadeValueName))
        bound = helper.boundValue(kFadeValueName);
    else if (m_fadeBinding)
        bound = QXReadBoundKey(*m_fadeBinding, helper.model(), kFadeKeyKey);
    if (!bound || !bound->isNumber())
        return std::nullopt;
    const double seconds = bound->number()->doubleValue();
    // A zero, negative or non-finite fade counts as none, which sends makeCountPath down its timed
    // branch.
    return seconds > 0 && std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
}

bool TNQXCountingLabelView::isSnapping() const
{
    if (m_snapStyles.empty())
        return false;
    auto& helper = const_cast<TNQXCountingLabelView*>(this)->vlHelper();
    std::vector<std::string> styles;
    // A "styles" binding goes before the model's own styles; when its value is no array, the label
    // does not snap.
    if (helper.hasBinding("styles")) {
        if (auto bound = helper.boundValue("styles"); bound && bound->isArray())
            for (const auto& style : *bound->array())
                if (const auto* name = style.string())
                    styles.push_back(*name);
    } else if (helper.model()) {
        styles = helper.model()->styles();
    }
    return std::any_of(styles.begin(), styles.end(), [&](const std::string& style) { return m_snapStyles.count(style); });
}

double TNQXCountingLabelView::frameStep() const
{
    // The floor: without a window, or on a slower screen, the step is 1/60 s, while a 120 Hz
    // screen gives 1/120 s.
    int rate = 60;
    if (auto window = this->window())
        if (auto screen = window->screen())
            rate = std::max(rate, screen->maximumFramesPerSecond());
    return 1.0 / rate;
}

TNSweepPath TNQXCountingLabelView::makeCountPath(const Count& count, std::optional<double> fade) const
{
    const double step = frameStep();
    TNSweepPath path{CACurrentMediaTime(), step, {}};
    if (fade) {
        // The time constant of an exponential approach: a 0.5 s fade gives about 0.318 s, after
        // which 63% of the way is done. The curve only nears 1, hence the two ways out of the loop
        // and the 1.0 added after it.
        const double tau = 2 * *fade / M_PI;
        for (int i = 0;; ++i) {
            const double t = i * step;
            if (!(t < kFadeSampleLimit))
                break;
            const double p = 1 - std::exp(-t / tau);
            // Equality can be met because a fade's count has lands set, which puts near values
            // exactly on the goal.
            if (count.valuesAt(p) == count.target.values)
                break;
            path.samples.push_back(CGFloat(p));
        }
        path.samples.push_back(1.0);
        return path;
    }
    double seconds = 0;
    std::function<double(double)> curve = [](double x) { return x; };
    if (m_duration) {
        seconds = *m_duration * (shiftAloneHeld() ? kSlowMotionFactor : 1);
    } else {
        const auto& context = platform::appkit::AnimationContext::currentContext();
        seconds = context.duration();
        const auto timing = context.timingFunction();
        curve = [timing](double x) { return TNBezierTimingValue(x, timing.x1, timing.y1, timing.x2, timing.y2); };
    }
    // Without a usable time, zero included, the path is its end alone and the count is over at
    // once.
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        path.samples = {1.0};
        return path;
    }
    const int n = framesFor(seconds, step);
    path.samples.reserve(size_t(n) + 1);
    for (int i = 0; i < n; ++i)
        path.samples.push_back(CGFloat(curve(double(i) / n)));
    path.samples.push_back(1.0);
    // Fitted so that n steps take exactly the count time: 0.31 s over 19 frames is about 0.0163 s
    // each.
    path.step = seconds / n;
    return path;
}

TNContentsSweep& TNQXCountingLabelView::sweep()
{
    if (!m_sweep) {
        // shared_from_this needs a label already held by a shared_ptr, so the sweep cannot be made
        // in the constructor.
        auto self = std::static_pointer_cast<platform::appkit::View>(shared_from_this());
        // The sweep lives in the label, so the label outlives every call it makes.
        m_sweep = std::make_unique<TNContentsSweep>(
            self,
            [this](CGFloat p) {
                auto text = sweepKey(p);
                return text ? Value(*text) : Value();
            },
            [this](CGFloat p) { renderSweep(p); });
    }
    return *m_sweep;
}

std::optional<std::string> TNQXCountingLabelView::sweepKey(double p) const
{
    if (!m_count)
        return std::nullopt;
    return m_count->textAt(p);
}

void TNQXCountingLabelView::renderSweep(double p) const
{
    auto current = platform::graphics::GraphicsContext::current();
    auto* context = current ? current->drawingContext() : nullptr;
    m_renderText = sweepKey(p);
    if (context)
        drawRect(*context, bounds());
    // Left set, it would make later ordinary draws paint this text instead of the label's own.
    m_renderText.reset();
}

void TNQXCountingLabelView::dropCount()
{
    // The count goes first, so that a callback during the cancel would find no text.
    m_count.reset();
    if (m_sweep)
        m_sweep->cancel();
}

// Compares the volume's owner with the one remembered from the last call, then remembers the new
// one. A second call for the same change would therefore answer true, so it is asked once per new
// text. Two absent owners count as the same.
bool TNQXCountingLabelView::ownerIsSame()
{
    std::optional<VolumeIdentity> owner;
    if (const auto* fading = dynamic_cast<const TNVolumeFadeProviding*>(vlHelper().baseModel().get()))
        owner = fading->volumeIdentity();
    const bool same = owner == m_shownVolumeOwner;
    m_shownVolumeOwner = std::move(owner);
    return same;
}

bool TNQXCountingLabelView::animationAllowed()
{
    auto& helper = vlHelper();
    const auto hook = QXEventHook::registeredHook();
    return !helper.forcingFullUpdate() && !helper.animEffectivelyDisabled() && !TNAnimationStatus::disabledByLaunch()
        && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() && !MWIsVoiceOverActive()
        && !(hook && hook->isDirectValueManipulation()) && TNViewIsOnScreenForAnimation(*this);
}

bool TNQXCountingLabelView::vlUpdateCustom()
{
    const bool base = QXLabelView::vlUpdateCustom();
    std::optional<std::string> text;
    if (auto shown = displayValue(); shown && shown->string())
        text = *shown->string();
    if (text == m_shown)
        return base;

    // A change in mid-count starts from the number now on display: a count from 10 to 20 at
    // progress 0.5 shows 15, and a new goal of 30 counts from there. This has to be read before
    // m_count is reset.
    std::optional<std::string> old = m_shown;
    const bool hadCount = m_count.has_value();
    if (m_count && m_sweep)
        if (auto p = m_sweep->value(CACurrentMediaTime()))
            old = m_count->textAt(*p);
    m_count.reset();

    m_shown = text;
    const bool snapping = isSnapping();
    const bool sameOwner = ownerIsSame();
    std::optional<Numbers> from = old ? Numbers::parsing(*old) : std::nullopt;
    std::optional<Numbers> to = text ? Numbers::parsing(*text) : std::nullopt;
    // Every condition is asked, so that none is left out by an earlier answer's side effects.
    const bool allowed = animationAllowed();
    // The pieces around the numbers must match: "10%" to "25%" counts, "Off" to "25%" does not.
    // m_wasSnapping also holds back the first change after a snapping one.
    if (from && to && from->text == to->text && !snapping && !m_wasSnapping && sameOwner && allowed) {
        const auto fade = countFade();
        m_count = Count{*to, from->values, fade.has_value()};
        sweep().begin(makeCountPath(*m_count, fade));
        setNeedsDisplay(true);
        m_wasSnapping = false;
        return true;
    }
    // The interrupted count has no successor, so its sweep is stopped and the label redrawn with
    // the new text.
    if (hadCount) {
        if (m_sweep)
            m_sweep->cancel();
        vlSetNeedsDisplay();
        setNeedsDisplay(true);
    }
    m_wasSnapping = snapping;
    return base;
}

void TNQXCountingLabelView::viewDidMoveToWindow()
{
    QXLabelView::viewDidMoveToWindow();
    // m_shown is kept, so the same text arriving again after the move starts no count.
    dropCount();
    vlSetNeedsDisplay();
    setNeedsDisplay(true);
}

void TNQXCountingLabelView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    if (m_sweep)
        m_sweep->tick();
    // An ordinary draw goes to the base class; with a text lent by renderSweep the painters run
    // directly, the back one without a value and the others with that text.
    if (!m_renderText) {
        QXLabelView::drawRect(context, dirty);
        return;
    }
    platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
    const CGRect area = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
    if (auto back = painter("qxBackPainter"))
        back->drawInRect(area, std::nullopt);
    for (const char* key : {"qxForePainter", "qxExtraPainter"})
        if (auto drawn = painter(key))
            drawn->drawInRect(area, Value(*m_renderText));
}
