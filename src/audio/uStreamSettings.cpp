/*
 * Loads and saves the stream target in its own ini file and the audio device choices in the
 * program's settings file. Loading starts from the defaults and reads each key over them. Loading
 * and saving pass port, mount, format and bit rate through the same helpers, so those keys come
 * out the same however the file was written.
 */
#include "uStreamSettings.h"

#include "uAppPaths.h"
#include "uAudioEncoder.h"
#include "uIniFile.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

const QString STREAM_SECTION = QStringLiteral("Stream");
const QString AUDIO_SECTION = QStringLiteral("Audio");
const QString DEFAULT_HOST = QStringLiteral("localhost");
const QString DEFAULT_MOUNT = QStringLiteral("/live");
constexpr int DEFAULT_PORT = 8000;

// Only the lower end is checked: 0 or -5 become 8000, while 9000 stays 9000.
int PortOrDefault(int APort) { return APort < 1 ? DEFAULT_PORT : APort; }
// Out-of-range rates are pulled to the nearest end: 8 becomes 32 and 500 becomes 320.
int ClampBitrate(int ABitrate) { return std::clamp(ABitrate, STREAM_MIN_BITRATE, STREAM_MAX_BITRATE); }
// " /radio " gives "/radio", while a blank or empty mount gives "/live".
QString MountOrDefault(const QString &AMount)
{
  const QString mount = TrimText(AMount);
  return mount.isEmpty() ? DEFAULT_MOUNT : mount;
}

} // namespace

QString StreamSettingsFileName() { return AppStreamSettingsFileName(); }

bool AACEncoderAvailable(QString &AReason) { return IsEncoderAvailable(safAAC, AReason); }

QString NormalizeStreamFormatName(const QString &AFormatName)
{
  // The library's presence is left out: a format stored as AAC+ stays AAC+ while its library
  // is missing, so the stream start names what is missing instead of sending another format.
  const QString format = AsciiUpper(TrimText(AFormatName));
  // Anything that is not AAC falls back to MP3: " aac " gives "AAC+", while "ogg" or an empty name
  // gives "MP3".
  if (format != QLatin1String("AAC") && format != QLatin1String(STREAM_FORMAT_AAC))
    return QString::fromLatin1(STREAM_FORMAT_MP3);
  return QString::fromLatin1(STREAM_FORMAT_AAC);
}

void InitDefaultStreamSettings(TStreamSettingsDef &ASettings) { ASettings = TStreamSettingsDef(); }

void LoadStreamSettings(TStreamSettingsDef &ASettings)
{
  // Each read passes the current value as its default, so a missing key keeps the default set
  // here.
  InitDefaultStreamSettings(ASettings);
  const TIniFile ini(StreamSettingsFileName());
  // On load a host that trims to empty stays empty; only saving turns it into "localhost".
  ASettings.Host = TrimText(ini.ReadString(STREAM_SECTION, QStringLiteral("Host"), ASettings.Host));
  ASettings.Port = PortOrDefault(ini.ReadInteger(STREAM_SECTION, QStringLiteral("Port"), ASettings.Port));
  ASettings.Mount = MountOrDefault(ini.ReadString(STREAM_SECTION, QStringLiteral("Mount"), ASettings.Mount));
  ASettings.UserName = TrimText(ini.ReadString(STREAM_SECTION, QStringLiteral("User"), ASettings.UserName));
  // The password is neither trimmed nor checked, so blanks the user typed survive the round trip.
  ASettings.Password = ini.ReadString(STREAM_SECTION, QStringLiteral("Pass"), ASettings.Password);
  ASettings.FormatName =
      NormalizeStreamFormatName(ini.ReadString(STREAM_SECTION, QStringLiteral("Format"), ASettings.FormatName));
  ASettings.Bitrate = ClampBitrate(ini.ReadInteger(STREAM_SECTION, QStringLiteral("Bitrate"), ASettings.Bitrate));
}

void SaveStreamSettings(const TStreamSettingsDef &ASettings)
{
  const QString host = TrimText(ASettings.Host);
  TIniFile ini(StreamSettingsFileName());
  ini.WriteString(STREAM_SECTION, QStringLiteral("Host"), host.isEmpty() ? DEFAULT_HOST : host);
  ini.WriteInteger(STREAM_SECTION, QStringLiteral("Port"), PortOrDefault(ASettings.Port));
  ini.WriteString(STREAM_SECTION, QStringLiteral("Mount"), MountOrDefault(ASettings.Mount));
  ini.WriteString(STREAM_SECTION, QStringLiteral("User"), TrimText(ASettings.UserName));
  ini.WriteString(STREAM_SECTION, QStringLiteral("Pass"), ASettings.Password);
  ini.WriteString(STREAM_SECTION, QStringLiteral("Format"), NormalizeStreamFormatName(ASettings.FormatName));
  ini.WriteInteger(STREAM_SECTION, QStringLiteral("Bitrate"), ClampBitrate(ASettings.Bitrate));
  // The keys are set in memory first, and the file is written only by this call.
  ini.UpdateFile();
}

void SaveAudioDeviceSelections(const QString &AOutputDeviceName, const QString &AInputDeviceName)
{
  TIniFile ini(AppSettingsFileName());
  // Mode is written as the fixed text "2" on every save, alongside the two device names as given.
  ini.WriteString(AUDIO_SECTION, QStringLiteral("Mode"), QStringLiteral("2"));
  ini.WriteString(AUDIO_SECTION, QStringLiteral("OutputDevice"), AOutputDeviceName);
  ini.WriteString(AUDIO_SECTION, QStringLiteral("InputDevice"), AInputDeviceName);
  ini.UpdateFile();
}

} // namespace tarvo
