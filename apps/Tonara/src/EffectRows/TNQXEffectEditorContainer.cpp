// TNQXEffectEditorContainer: the Audio Unit editor container's answers.
#include "TNQXEffectEditorContainer.h"

#include "VLAUView.h"

namespace {

// Lets an editor host drive a VLAUView through the general container interface, by forwarding each
// call to the view. The adapter shares ownership of the view, which therefore lives at least as
// long as the adapter. It is made only in containerFor(), after a successful cast, so its methods
// use the view without a null check.
class AudioUnitEditorContainer final : public TNQXEffectEditorContainer {
public:
    explicit AudioUnitEditorContainer(const std::shared_ptr<VLAUView>& view) : m_view(view) { }

    std::shared_ptr<platform::appkit::View> containerView() const override { return m_view; }
    bool canResizeHorizontally() const override { return m_view->audioUnitViewCanResizeHorizontally(); }
    bool canResizeVertically() const override { return m_view->audioUnitViewCanResizeVertically(); }
    bool mayResizeFromCorner() const override { return m_view->audioUnitViewMayResizeFromCorner(); }
    CGSize editorSize() const override
    {
        // Without an editor view in place, the container's own size stands in.
        const auto& editor = m_view->audioUnitView();
        return editor ? editor->frame().size : m_view->frame().size;
    }
    void setInstallResizeHandles(bool install) override { m_view->setInstallResizeHandles(install); }
    void resize(CGSize size) override { m_view->resizeAudioUnitView(size); }
    void resizeDuringLiveResize(CGSize size) override { m_view->resizeAudioUnitViewDuringLiveResize(size); }
    CGSize dragCornerBy(CGSize delta) override { return m_view->dragAudioUnitViewCornerBy(delta); }
    void endCornerDrag(bool waiting) override { m_view->endAudioUnitViewCornerDragWaiting(waiting); }
    void setIsPlayingResize(bool playing) override { m_view->setIsPlayingResize(playing); }
    void setScrollsInHost(bool scrolls) override { m_view->setAudioUnitViewScrollsInHost(scrolls); }
    void clippingDidChange(bool clips) override { m_view->audioUnitViewClippingDidChange(clips); }

private:
    std::shared_ptr<VLAUView> m_view;
};

} // namespace

// A VLAUView gets a new adapter on each call, so two results for the same view are different
// objects; compare containerView() to tell whether they match. A null view yields null.
std::shared_ptr<TNQXEffectEditorContainer> TNQXEffectEditorContainer::containerFor(const std::shared_ptr<platform::appkit::View>& view)
{
    if (auto container = std::dynamic_pointer_cast<VLAUView>(view))
        return std::make_shared<AudioUnitEditorContainer>(container);
    return std::dynamic_pointer_cast<TNQXEffectEditorContainer>(view);
}
