// TNAudioCancellableBag: cancelling what it holds.
#include "TNAudioCancellableBag.h"

using platform::combine::AnyCancellable;

std::shared_ptr<TNAudioCancellableBag> TNAudioCancellableBag::init()
{
    return std::make_shared<TNAudioCancellableBag>(PassKey{});
}

TNAudioCancellableBag::~TNAudioCancellableBag()
{
    cancelAll();
}

void TNAudioCancellableBag::cancelAll()
{
    platform::combine::cancelAll(cancellable);
}

AnyCancellable TNAudioCancellableBag::asAnyCancellable()
{
    // shared_from_this works because init() makes the bag with make_shared. Storing this token in
    // the bag's own set makes the two own each other until a cancel.
    return AnyCancellable([bag = shared_from_this()] { bag->cancelAll(); });
}
