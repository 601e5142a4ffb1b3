// VLAURemoteViewRendezvous: what a remote view does with the windows its guest opens beside its main one: each shown
// in a host window of its own, holding a nested remote view, as a sheet, child window, modal or free window.
#pragma once

// Main thread. Installed once per process (VLAURemoteViewInstallRendezvous),
// after which every remote view keeps one of these for its rendezvous. A
// record moves from made (its show step pending) to shown and finally to
// ended; an ended record ignores every later callback. Key and modal requests
// that come before their rendezvous wait by identifier.

#include "VLAURemoteRendezvousHostWindow.h"
#include "VLAURemoteView.h"

#include <map>
#include <memory>
#include <set>
#include <string>

class VLAURemoteViewController;

// The host window as the remote view inside it sees it: its keyness and the window it stands for.
class VLAURemoteRendezvousHostPanel : public VLAURemoteRendezvousHostWindow, public VLAURemoteViewHostWindowTraits {
public:
    using VLAURemoteRendezvousHostWindow::VLAURemoteRendezvousHostWindow;
    int64_t keyness() const override { return VLAURemoteRendezvousHostWindow::keyness(); }
    std::shared_ptr<platform::appkit::Window> vlauOwner() const override
    {
        return VLAURemoteRendezvousHostWindow::vlauOwner();
    }
};

struct VLAURemoteRendezvousRecord {
    std::string identifier;
    VLAURendezvousParameters parameters;
    std::shared_ptr<VLAURemoteRendezvousHostWindow> window;
    std::shared_ptr<VLAURemoteViewController> controller;
    bool inModalSession = false;
    bool guestRunsModalSession = false;
    bool modalSessionQueued = false;
    bool ended = false;
    bool wantsKeyOnShow = false;
    // Shows the window once; empty once it ran.
    std::function<void()> show;

    std::shared_ptr<VLAURemoteView> nestedView() const;
};

class VLAURemoteViewRendezvous : public VLAURemoteViewRendezvousWindows {
public:
    explicit VLAURemoteViewRendezvous(VLAURemoteView& view);
    ~VLAURemoteViewRendezvous() override;

    void endAll() override;
    void keepAtLevels() override;
    void add(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint,
        const VLAURemoteViewMarshalDelegate::RendezvousReply& reply) override;
    void end(const std::string& identifier) override;
    void didChangeFrame(const std::string& identifier, CGRect frame, std::shared_ptr<VLAURemoteViewFence> fence) override;
    void wantsKey(const std::string& identifier) override;
    void didChangeModalSession(const std::string& identifier, bool modal) override;
    void wantsDragFromScreenPoint(const std::string& identifier, CGPoint point) override;
    void didChangeProperties(const std::string& identifier, const platform::foundation::Value& properties) override;

    // Whether the rendezvous was accepted.
    bool present(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint);
    // The view was hidden: sheets and child windows end, modal and free windows stay.
    void viewDidHide();

    const std::map<std::string, std::shared_ptr<VLAURemoteRendezvousRecord>>& records() const { return m_records; }
    const std::set<std::string>& wantingKey() const { return m_wantingKey; }
    const std::set<std::string>& runningModal() const { return m_runningModal; }

private:
    struct NestedDelegate;

    void showWhenReady(const std::shared_ptr<VLAURemoteRendezvousRecord>& record);
    void showNow(const std::shared_ptr<VLAURemoteRendezvousRecord>& record);
    void makeKey(VLAURemoteRendezvousRecord& record);
    void beginModalSessionForSheet(const std::shared_ptr<VLAURemoteRendezvousRecord>& record);
    void applyProperties(const platform::foundation::Value& properties, VLAURemoteRendezvousRecord& record);
    void restyle(VLAURemoteRendezvousRecord& record);
    void follow(VLAURemoteRendezvousRecord& record, CGRect guestFrame);
    void nestedViewDidInvalidate(const VLAURemoteView& nested);
    std::shared_ptr<VLAURemoteRendezvousRecord> live(const std::string& identifier) const;

    VLAURemoteView& m_view;
    std::map<std::string, std::shared_ptr<VLAURemoteRendezvousRecord>> m_records;
    std::set<std::string> m_wantingKey;
    std::set<std::string> m_runningModal;
    std::shared_ptr<NestedDelegate> m_nestedDelegate;
};

// The window level of a rendezvous over `owner`: the larger of the two; a modal one at least the modal-panel level.
platform::appkit::WindowLevel VLAURendezvousWindowLevel(const VLAURendezvousParameters& parameters,
    const platform::appkit::Window* owner);
// The host window's style for a guest's window of these parameters (with the owner's non-activating bit).
platform::appkit::WindowStyleMask VLAURemoteViewRendezvousHostStyleMask(const VLAURendezvousParameters& parameters,
    const platform::appkit::Window* owner);
// From now on remote views show their guests' other windows.
void VLAURemoteViewInstallRendezvous();
