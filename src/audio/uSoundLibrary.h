#pragma once
// The sound library (PortAudio) behind one small replaceable interface, and its start and
// end for the whole process.
//
// Every engine, the recorder and the device lists reach PortAudio through SoundLibrary(), so
// a test can stand in a library with no devices, a device without output channels or a
// stream that fails to open, whatever sound hardware the machine has. The interface mirrors
// the PortAudio calls one for one; the real one forwards to them.
//
// The library is initialised at its first use (AudioEngineInit) and terminated once at the
// end of the process (AudioEngineDone); a use after that initialises it again.

#include <portaudio.h>

#include <QString>

namespace tarvo {

class ISoundLibrary {
public:
  virtual ~ISoundLibrary() = default;
  virtual PaError Initialize() = 0;
  virtual PaError Terminate() = 0;
  // The library's text for an error code, or null when it has none.
  virtual const char *GetErrorText(PaError AErr) = 0;
  // A device index, negative (paNoDevice) when there is no such device.
  virtual PaDeviceIndex GetDefaultOutputDevice() = 0;
  virtual PaDeviceIndex GetDefaultInputDevice() = 0;
  // Null for an index past the last device.
  virtual const PaDeviceInfo *GetDeviceInfo(PaDeviceIndex ADevice) = 0;
  virtual PaError OpenStream(PaStream **AStream, const PaStreamParameters *AInput,
                             const PaStreamParameters *AOutput, double ASampleRate,
                             unsigned long AFramesPerBuffer, PaStreamFlags AFlags,
                             PaStreamCallback *ACallback, void *AUserData) = 0;
  virtual PaError StartStream(PaStream *AStream) = 0;
  // Ends the stream at once, dropping what its buffers still hold; returns after the
  // callback has finished its last buffer.
  virtual PaError StopStream(PaStream *AStream) = 0;
  virtual PaError CloseStream(PaStream *AStream) = 0;
  // The library calls a stream's callback on a thread of its own, which the engines raise to a
  // real-time priority on its first block (a stand-in that calls it from a test's thread: no).
  virtual bool CallsBackOnItsOwnThreads() const { return false; }
};

// The active sound library: PortAudio unless a test has put another in place.
ISoundLibrary &SoundLibrary();

// Puts ALibrary in place while it lives. The library that was active is ended first
// (AudioEngineDone) and so is ALibrary when the scope ends, so neither sees calls meant for
// the other.
class TScopedSoundLibrary {
public:
  explicit TScopedSoundLibrary(ISoundLibrary *ALibrary);
  ~TScopedSoundLibrary();
  TScopedSoundLibrary(const TScopedSoundLibrary &) = delete;
  TScopedSoundLibrary &operator=(const TScopedSoundLibrary &) = delete;

private:
  ISoundLibrary *FPrevious;
};

// Starts the sound library unless it runs already. Logs "PortAudio initialized." on success;
// on failure logs and throws ETarvoError "PortAudio init failed: " + the library's text.
void AudioEngineInit();
// Ends the sound library when it runs ("PortAudio terminating."); a later use starts it again.
void AudioEngineDone();
// True while the sound library is initialised.
bool AudioEngineInitialized();

// ALSA and JACK, which PortAudio probes for devices, print what they do not find (cards that
// are not there, a JACK server that is not running) straight to the terminal, a screen of it
// at every start. The real library takes those messages over before its first start: on a
// thread inside a call into the library (a TSoundLibraryCall) each becomes a DEBUG line of the
// log, area "audio"; on any other thread (the audio callback, which must not log) it is
// dropped. Safe to call more than once.
void RouteSoundSystemMessagesToLog();

// Marks the current thread as inside a call into the sound library while it lives.
class TSoundLibraryCall {
public:
  TSoundLibraryCall();
  ~TSoundLibraryCall();
  TSoundLibraryCall(const TSoundLibraryCall &) = delete;
  TSoundLibraryCall &operator=(const TSoundLibraryCall &) = delete;
};

// The library's text for an error code, or "PortAudio error " + the code.
QString PaErrorText(PaError AErr);
// "(default)" for a negative index, the device's name, or "device #" + the index when the
// library knows no such device.
QString PaDeviceName(PaDeviceIndex ADeviceIndex);

} // namespace tarvo
