// NSUserDefaults+VLAU: opening the Audio Unit suite.
#include "NSUserDefaults+VLAU.h"

std::shared_ptr<platform::defaults::UserDefaults> NSUserDefaults_audioUnitSuite()
{
    return platform::defaults::UserDefaults::suite(kVLAUSuiteName);
}
