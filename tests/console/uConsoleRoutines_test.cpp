// labels: unit
// The console's shared little routines and the waveform picture.
#include "uConsoleRoutines.h"
#include "uWaveform.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(ConsoleRoutines, StreamTextsAndColourBlend)
{
  EXPECT_EQ(StreamStateText(ssIdle), QStringLiteral("Idle"));
  EXPECT_EQ(StreamStateText(ssConnecting), QStringLiteral("Connecting"));
  EXPECT_EQ(StreamStateText(ssConnected), QStringLiteral("Connected"));
  EXPECT_EQ(StreamStateText(ssError), QStringLiteral("Error"));
  EXPECT_EQ(StreamStateText(static_cast<TStreamState>(9)), QStringLiteral("Unknown"));
  EXPECT_EQ(AudioStreamFormatText(safMP3), QStringLiteral("MP3"));
  EXPECT_EQ(AudioStreamFormatText(safAAC), QStringLiteral("AAC+"));
  EXPECT_EQ(AudioStreamFormatText(static_cast<TStreamAudioFormat>(5)), QStringLiteral("Unknown"));

  EXPECT_EQ(BlendColor(0xFFD71D, 0xFF1F93, 0.0), 0xFFD71Du);
  EXPECT_EQ(BlendColor(0xFFD71D, 0xFF1F93, 1.0), 0xFF1F93u);
  // Each byte on its own: green (0xD7 -> 0x1F) and blue (0x1D -> 0x93) halfway, ties to even.
  EXPECT_EQ(BlendColor(0xFFD71D, 0xFF1F93, 0.5), 0xFF7B58u);
  EXPECT_EQ(BlendColor(0x000000, 0xFFFFFF, 2.0), 0xFFFFFFu); // kept to 8 bits
  EXPECT_EQ(BlendColor(0xFFFFFF, 0x000000, 2.0), 0x000000u);
}

TEST(Waveform, EachColumnSpansItsShareOfTheSamplesAcrossChannels)
{
  // Stereo, 4 frames per column of a 3-pixel-wide box: column 0 holds a peak only on the
  // right channel, column 1 only negative samples, column 2 silence.
  std::vector<std::int16_t> s(24, 0);
  s[3] = 32767;
  for (int i = 8; i < 16; ++i)
    s[i] = -16384;
  const std::vector<TWaveformLine> lines = WaveformLines(s.data(), 12, 2, 3, 20);
  // centre 10, scale (10 - 2) / 32768.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Top, 2);
  EXPECT_EQ(lines[0].Bottom, 10);
  EXPECT_EQ(lines[1].Top, 14);
  EXPECT_EQ(lines[1].Bottom, 14);
  EXPECT_EQ(lines[2].Top, 10);
  EXPECT_EQ(lines[2].Bottom, 10);

  // A box wider than the sound: one sample per column, none drawn past the end.
  EXPECT_EQ(WaveformLines(s.data(), 12, 2, 100, 20).size(), 24u);
  EXPECT_TRUE(WaveformLines(s.data(), 12, 2, 2, 20).empty());
  EXPECT_TRUE(WaveformLines(nullptr, 12, 2, 50, 20).empty());

  EXPECT_EQ(WaveformPlayheadX(0, 1000, 201), 0);
  EXPECT_EQ(WaveformPlayheadX(500, 1000, 201), 100);
  EXPECT_EQ(WaveformPlayheadX(1000, 1000, 201), 200);
  EXPECT_EQ(WaveformPlayheadX(5, 0, 201), -1);
  EXPECT_EQ(WaveformClickFrame(50, 200, 20000), 5000u);
  EXPECT_EQ(WaveformClickFrame(250, 200, 20000), 20000u);
  EXPECT_EQ(WaveformClickFrame(-5, 200, 20000), 0u);
}
