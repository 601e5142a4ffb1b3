// HDXDevice+TNDeviceFormatTexts: the short texts device controls show about a device's rate and formats, and the
// identities that tell rates and stream formats apart in lists of choices.
#pragma once

// The two device texts are keys of every device ("sampleRateDisplayString",
// "sampleRateControlDisabled"), announced with "sampleRate" and
// "isConnected", so a pop-up bound to them follows the device. Numbers are
// written in the English form whatever the user's locale. Any thread.
//
//     sampleRateDisplayString(*speakers);             // "44100 Hz"
//     streamIdentity(HDXBasicStream());                // "2 ch 32-bit Float 48.0 kHz"

#include <string>

class HDXBasicStream;
class HDXDevice;

// The rate truncated toward zero, then " Hz": 44099.7 is "44099 Hz".
std::string sampleRateDisplayString(const HDXDevice& device);
// A control of the rate cannot act on a device that is not connected.
bool sampleRateControlDisabled(const HDXDevice& device);

// The rate in its shortest exact decimal form, with ".0" for a whole number: "44100.0", "44099.9".
std::string sampleRateIdentity(double rate);
// "(none)" for a stream that is not valid; "2 ch 32-bit Float" and "2 ch 16-bit Integer" for linear PCM; "6 ch
// 'ac-3'" for any other format, its code as Mac OS Roman text, or eight hexadecimal digits when a byte of the code
// is a control character.
std::string streamFormatDescription(const HDXBasicStream& stream);
// The rate in kilohertz with one fraction digit: "44.1 kHz", "96.0 kHz".
std::string kilohertzText(double rate);
// "(none)" for a stream that is not valid, else its description and its rate: "2 ch 32-bit Float 48.0 kHz".
std::string streamIdentity(const HDXBasicStream& stream);

// Adds the two device keys; once per process, later calls do nothing.
void registerFormatTextKeys();
