// HDXCATapNode: the process taps of one capture target on an output device, presented as an input device node.
#pragma once

#include "HDXCaptureTarget.h"
#include "HDXDeviceNode.h"

#include "platform/CoreAudio/ProcessTap.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One process tap per output stream of the target's device (streams without
// channels are skipped but keep their index), or one stereo mixdown tap for
// the stereo mixdown device. The taps' channels, in creation order, are the
// node's device channels; the aggregate context puts the taps into its
// private aggregate. The node owns its taps from creation until it goes or
// resetTaps() replaces them; they exist whether or not the session runs.
//
// Creation, update, reset and destruction block the caller for the system
// calls, which are timed and logged. The IO cycle does not touch the taps.
class HDXCATapNode : public HDXDeviceNode {
public:
    // Process taps need the system version that introduced them.
    static bool isAvailable();
    // Taps that leave processes out, rather than taps flagged exclusive.
    static bool hasExclusiveSupport();

    // Nothing when a tap could not be created. An aggregate device is a programming fault.
    static std::shared_ptr<HDXCATapNode> initWithTarget(std::shared_ptr<const HDXCaptureTarget> target, uint32_t channelCount,
        HDXDeviceNodeIOBlock ioblock);
    HDXCATapNode(PassKey, std::shared_ptr<const HDXCaptureTarget> target, uint32_t channelCount, HDXDeviceNodeIOBlock ioblock);
    ~HDXCATapNode() override;

    // "<HDXCATapNode: 0x…, 2ch, bltn, [uid]>"
    std::string description() const override;
    const char* className() const override { return "HDXCATapNode"; }
    bool isInput() const override { return true; }
    bool isTap() const override { return true; }
    bool isViable() const override { return true; }
    // The taps' UIDs, in creation order.
    std::vector<std::string> deviceUIDs() const override;
    // The UID of the tap that carries node-device channel `channel`.
    std::optional<std::string> effectiveUIDForChannel(uint32_t channel) const override;

    // Applies a changed target (null: the stored one) to the taps in place.
    void updateWithTarget(std::shared_ptr<const HDXCaptureTarget> target);
    // Destroys the taps and makes new ones (new UIDs).
    void resetTaps() override;

    const std::shared_ptr<const HDXCaptureTarget>& target() const { return m_target; }
    bool isExclusive() const { return m_exclusive; }
    bool isMuted() const { return m_muted; }

    std::vector<AudioObjectID> _processIDs(bool log) const;
    int32_t _mutingMode() const;
    bool _createTaps();
    void _destroyTaps();

private:
    struct Tap {
        platform::coreaudio::CATapDescription description;
        std::string uid;
        AudioObjectID id = 0;
    };

    void applyTarget(std::shared_ptr<const HDXCaptureTarget> target);
    bool createTap(platform::coreaudio::CATapDescription description, uint32_t channelCount);

    bool m_exclusive = false;
    bool m_muted = false;
    HDXProcessList m_processes;
    std::shared_ptr<const HDXCaptureTarget> m_target;
    std::vector<Tap> m_taps;
    std::vector<std::string> m_uids;   // Per tap channel, from channel 1.
};
