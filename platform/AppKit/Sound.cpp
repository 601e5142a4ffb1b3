// platform::appkit::Sound: the file read whole, and the list of what played and of the beeps.
#include "platform/AppKit/Sound.h"

#include "platform/AppKit/X11Display.h"
#include "platform/AudioToolbox/AlertSound.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace platform::appkit {

namespace {

struct PlayedList {
    std::mutex mutex;
    std::vector<Sound::Played> played;   // Guarded by mutex.
    size_t beeps = 0;                      // Guarded by mutex.
};

PlayedList& playedList()
{
    static auto* list = new PlayedList();
    return *list;
}

} // namespace

Sound::Sound(PassKey, std::string path, std::vector<uint8_t> contents)
    : m_path(std::move(path)), m_contents(std::move(contents)) { }

std::shared_ptr<Sound> Sound::createWithContentsOfFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::vector<uint8_t> contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || contents.empty())
        return nullptr;
    return std::make_shared<Sound>(PassKey(), path, std::move(contents));
}

void Sound::setVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
}

void Sound::play()
{
    auto& list = playedList();
    std::lock_guard lock(list.mutex);
    list.played.push_back(Played{m_path, m_volume, m_contents.size()});
}

std::vector<Sound::Played> Sound::played()
{
    auto& list = playedList();
    std::lock_guard lock(list.mutex);
    return list.played;
}

void Sound::resetPlayed()
{
    auto& list = playedList();
    std::lock_guard lock(list.mutex);
    list.played.clear();
    list.beeps = 0;
}

void Sound::beep()
{
    {
        auto& list = playedList();
        std::lock_guard lock(list.mutex);
        ++list.beeps;
    }
    // On a real display the person hears it: the alert sound through the audio system, or, where that has no
    // sound-effects device to play it on, the display's bell, rung on the main thread that owns the display.
    if (!X11Display::isAnyOpen())
        return;
    if (audiotoolbox::AlertSound::play() == kAudioHardwareNoError)
        return;
    auto ring = [] {
        if (auto display = X11Display::current(); display && display->isOpen())
            display->ringBell();
    };
    if (dispatch::isMainThread())
        ring();
    else
        dispatch::Queue::main()->async(ring);
}

size_t Sound::beepCount()
{
    auto& list = playedList();
    std::lock_guard lock(list.mutex);
    return list.beeps;
}

} // namespace platform::appkit
