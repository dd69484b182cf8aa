#pragma once
// A sound library made in a test: its own device list, default devices and failures, and a
// record of what was asked of it. Streams are never run: a test calls the engine's callback
// itself. Put it in place with TScopedSoundLibrary.

#include "uSoundLibrary.h"

#include <deque>
#include <string>
#include <vector>

namespace tarvo::test {

class TFakeSoundLibrary : public ISoundLibrary {
public:
  struct TOpenCall {
    bool HasInput = false;
    PaStreamParameters Input{};
    bool HasOutput = false;
    PaStreamParameters Output{};
    double SampleRate = 0;
    unsigned long FramesPerBuffer = 0;
    PaStreamFlags Flags = 0;
    PaStreamCallback *Callback = nullptr;
    void *UserData = nullptr;
  };

  // Adds a device; its index is its position.
  PaDeviceIndex AddDevice(const std::string &AName, int AMaxInputChannels, int AMaxOutputChannels)
  {
    FNames.push_back(AName);
    PaDeviceInfo info{};
    info.structVersion = 2;
    info.maxInputChannels = AMaxInputChannels;
    info.maxOutputChannels = AMaxOutputChannels;
    info.defaultSampleRate = 44100;
    FDevices.push_back(info);
    return static_cast<PaDeviceIndex>(FDevices.size() - 1);
  }

  PaDeviceIndex DefaultOutput = paNoDevice;
  PaDeviceIndex DefaultInput = paNoDevice;
  // Plays the sound library whose callbacks run on threads of its own.
  bool OwnThreads = false;
  bool CallsBackOnItsOwnThreads() const override { return OwnThreads; }
  // Index that reports no information although it is the default (a vanished device).
  PaDeviceIndex MissingInfoDevice = paNoDevice;
  PaError InitializeError = paNoError;
  PaError OpenError = paNoError;
  PaError StartError = paNoError;
  PaError StopError = paNoError;
  PaError CloseError = paNoError;

  int InitializeCalls = 0;
  int TerminateCalls = 0;
  int StartCalls = 0;
  int StopCalls = 0;
  int CloseCalls = 0;
  std::vector<TOpenCall> Opens;
  std::vector<PaStream *> OpenStreams; // opened and not closed

  PaError Initialize() override
  {
    ++InitializeCalls;
    return InitializeError;
  }
  PaError Terminate() override
  {
    ++TerminateCalls;
    return paNoError;
  }
  const char *GetErrorText(PaError AErr) override
  {
    switch (AErr) {
    case paInvalidDevice: return "Invalid device";
    case paDeviceUnavailable: return "Device unavailable";
    case paUnanticipatedHostError: return "Unanticipated host error";
    case paNotInitialized: return "PortAudio not initialized";
    default: return nullptr;
    }
  }
  PaDeviceIndex GetDefaultOutputDevice() override { return DefaultOutput; }
  PaDeviceIndex GetDefaultInputDevice() override { return DefaultInput; }
  const PaDeviceInfo *GetDeviceInfo(PaDeviceIndex ADevice) override
  {
    if (ADevice < 0 || ADevice >= static_cast<PaDeviceIndex>(FDevices.size()) || ADevice == MissingInfoDevice)
      return nullptr;
    PaDeviceInfo &info = FDevices[static_cast<std::size_t>(ADevice)];
    info.name = FNames[static_cast<std::size_t>(ADevice)].c_str();
    return &info;
  }
  PaError OpenStream(PaStream **AStream, const PaStreamParameters *AInput, const PaStreamParameters *AOutput,
                     double ASampleRate, unsigned long AFramesPerBuffer, PaStreamFlags AFlags,
                     PaStreamCallback *ACallback, void *AUserData) override
  {
    TOpenCall call;
    call.HasInput = AInput != nullptr;
    if (AInput)
      call.Input = *AInput;
    call.HasOutput = AOutput != nullptr;
    if (AOutput)
      call.Output = *AOutput;
    call.SampleRate = ASampleRate;
    call.FramesPerBuffer = AFramesPerBuffer;
    call.Flags = AFlags;
    call.Callback = ACallback;
    call.UserData = AUserData;
    Opens.push_back(call);
    if (OpenError != paNoError)
      return OpenError;
    FTokens.emplace_back();
    *AStream = &FTokens.back();
    OpenStreams.push_back(*AStream);
    return paNoError;
  }
  PaError StartStream(PaStream *) override
  {
    ++StartCalls;
    return StartError;
  }
  PaError StopStream(PaStream *) override
  {
    ++StopCalls;
    return StopError;
  }
  PaError CloseStream(PaStream *AStream) override
  {
    ++CloseCalls;
    std::erase(OpenStreams, AStream);
    return CloseError;
  }

private:
  std::vector<PaDeviceInfo> FDevices;
  std::vector<std::string> FNames;
  std::deque<int> FTokens; // stand-ins for stream handles; a deque keeps their addresses
};

} // namespace tarvo::test
