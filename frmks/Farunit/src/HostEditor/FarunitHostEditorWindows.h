// FarunitHostEditorWindows: the host's editors as the service asks for them: a host view controller inside a host
// window per registration, the remote-view listener the application embeds the window through, and the state the
// application is answered with once the editor has loaded.
#pragma once

#include "FarunitHost.h"
#include "FarunitHostViewController.h"

#include <memory>

// Main thread.
class FarunitHostEditorWindows : public FarunitHostEditors, public std::enable_shared_from_this<FarunitHostEditorWindows> {
public:
    // The hosting view's source of a registration's editor; the instance's own unless a test puts another.
    using ViewRequestFor = std::function<FarunitHostViewController::ViewRequest(const std::shared_ptr<VLAURegistration>&)>;

    // `host` answers whether a registration still has an editor window.
    static std::shared_ptr<FarunitHostEditorWindows> create(std::weak_ptr<FarunitHost> host, ViewRequestFor viewRequest = nullptr);

    void installWindowHooks() override;
    std::shared_ptr<void> installWindowObservers(
        std::function<void(const std::shared_ptr<platform::appkit::Window>&)> serviceWindowWillClose) override;
    std::shared_ptr<platform::appkit::Window> makeEditorWindow(const std::shared_ptr<VLAURegistration>& registration,
        const std::shared_ptr<FarunitHostProcessor>& processor, VLAUEdgeInsets insets, Loaded loaded) override;
    bool hasEditorController(const platform::appkit::Window& window) override;
    void releaseContent(platform::appkit::Window& window) override;
    std::shared_ptr<VLAUServiceWindowInitialState> initialState(const std::shared_ptr<platform::appkit::Window>& window) override;

    FarunitHostEditorWindows(std::weak_ptr<FarunitHost> host, ViewRequestFor viewRequest);

private:
    const std::weak_ptr<FarunitHost> m_host;
    const ViewRequestFor m_viewRequest;
};
