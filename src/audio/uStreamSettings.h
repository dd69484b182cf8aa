#pragma once
// The stream target (Icecast server, mount, source login, format, bit rate) and its file
// "tarvo_stream.ini", section "Stream", and the device choices of the audio settings in
// "Tarvo.ini", section "Audio". The console's stream start and the audio settings dialog are
// the only readers and writers of the section "Stream".
//
// Reading never fails: a missing file, key or number keeps its default. The password is
// kept exactly as typed (blanks included); the settings file is written with mode 0600.

#include <QString>

namespace tarvo {

inline constexpr const char *STREAM_FORMAT_MP3 = "MP3";
inline constexpr const char *STREAM_FORMAT_AAC = "AAC+";

struct TStreamSettingsDef {
  QString Host = QStringLiteral("localhost");
  int Port = 8000;
  QString Mount = QStringLiteral("/live");
  QString UserName = QStringLiteral("source");
  QString Password;                           // stored in the file as typed
  QString FormatName = QStringLiteral("MP3"); // "MP3" or "AAC+"
  int Bitrate = 128;                          // kbit/s, 32..320
};

inline constexpr int STREAM_MIN_BITRATE = 32;
inline constexpr int STREAM_MAX_BITRATE = 320;

void InitDefaultStreamSettings(TStreamSettingsDef &ASettings);
// The defaults with every key of the file read over them; the file is not created.
void LoadStreamSettings(TStreamSettingsDef &ASettings);
// Writes all seven keys, normalised (host trimmed, "localhost" when empty; port below 1 ->
// 8000; mount trimmed, "/live" when empty; user trimmed; bit rate clamped). Throws
// ETarvoError when the file cannot be written.
void SaveStreamSettings(const TStreamSettingsDef &ASettings);
// "Tarvo.ini" [Audio]: Mode = "2", OutputDevice and InputDevice as given. Throws ETarvoError
// when the file cannot be written.
void SaveAudioDeviceSelections(const QString &AOutputDeviceName, const QString &AInputDeviceName);
// True when the AAC encoder's library loads and resolves; otherwise AReason says why.
bool AACEncoderAvailable(QString &AReason);
QString StreamSettingsFileName();

// Trimmed and upper-cased; "AAC" and "AAC+" give "AAC+" (whether or not the AAC library is
// there), everything else "MP3".
QString NormalizeStreamFormatName(const QString &AFormatName);

} // namespace tarvo
