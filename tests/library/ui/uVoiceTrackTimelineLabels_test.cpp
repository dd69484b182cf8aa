// labels: gui db mariadb
// The texts painted on the voice-track timeline, offscreen, for a two-second voice track (a
// narrow block) whose next song starts a second in (its line runs through the block) and an
// incoming song whose intro ends a second in: the block's caption stays inside the block, no
// text is drawn over a line of the timeline or over another text, each line's name stands
// beside its line, and a text cut to its room ends in "…" and shows whole in its tooltip.

#include "../VoiceTrackTestSupport.h"
#include "TestPrompter.h"
#include "uVoiceTrackForm.h"
#include "uVoiceTrackStore.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class VoiceTrackTimelineLabels : public TVoiceTrackDbTest {};

TEST_P(VoiceTrackTimelineLabels, ANarrowBlockKeepsItsTextsInsideAndClearOfEveryLine)
{
  TTestPrompter prompter;
  constexpr int CART = 110001;
  TCartMetaDef voiceTrack;
  voiceTrack.ID = CART;
  voiceTrack.Title = QStringLiteral("VT: Title 1 -> Title 2");
  voiceTrack.FilePath = VoiceTrackRelativePath(CART);
  voiceTrack.DurationSec = 2;
  voiceTrack.OutroMarkerSec = 2;
  voiceTrack.OutroEndSec = 2;
  SaveCartMeta(voiceTrack);
  WriteWav(VoiceTrackAbsolutePath(CART), 2, 1000);
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE carts SET intro_marker_sec = 1 WHERE id = 2"));
    db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = :vt, voice_track_start_sec = 10, "
                           "voice_track_next_start_sec = 1 WHERE id = :id"),
            {{QStringLiteral(":vt"), CART}, {QStringLiteral(":id"), FIncoming}});
    db.Commit();
  }
  TVoiceTrackForm form(nullptr, FIncoming);
  form.show();
  QApplication::processEvents();
  // As opened, and at the window's smallest width.
  for (const int width : {form.width(), form.minimumWidth()}) {
    SCOPED_TRACE(width);
    form.resize(width, form.height());
    QApplication::processEvents();
    (void)form.TimelineBox()->grab(); // paints the timeline
    const TVoiceTrackTimeline &timeline = form.Timeline();
    const TVoiceTrackShape &shape = form.Session().Shape();
    const TVoiceTrackShapeX x = timeline.ShapeX();
    const int nextX = timeline.TimeToX(shape.StartSec + form.Session().EffectiveNextSongOffsetSec());
    ASSERT_GT(nextX, x.TrimIn);
    ASSERT_LT(nextX, x.TrimOut);
    // The lines of the timeline, worked out here, not taken from the layout.
    const QRect out = timeline.OutgoingLaneRect();
    const QRect vt = timeline.VoiceTrackLaneRect();
    const QRect in = timeline.IncomingLaneRect();
    const auto line = [](int AX, const QRect &AFrom, const QRect &ATo) {
      return QRect(AX, AFrom.top(), 1, ATo.bottom() - AFrom.top() + 1);
    };
    const QList<QRect> lines{line(x.TrimIn, vt, vt),       line(x.TrimOut, vt, vt), line(x.FadeInEnd, vt, vt),
                             line(x.FadeOutStart, vt, vt), line(nextX, vt, in),
                             line(timeline.TimeToX(shape.StartSec), out, vt)};

    const QList<TPaintedLabel> labels = form.TimelineLabels().Labels();
    for (qsizetype i = 0; i < labels.size(); ++i) {
      const TPaintedLabel &label = labels[i];
      SCOPED_TRACE(label.Text.toStdString());
      if (label.Shown != label.Text) {
        const QRect place = label.Shown.isEmpty() ? label.Wanted : label.Rect;
        EXPECT_TRUE(form.TimelineLabels().ToolTipAt(place.center()).split(QLatin1Char('\n')).contains(label.Text));
      }
      if (label.Shown.isEmpty())
        continue;
      if (label.Shown != label.Text) {
        EXPECT_TRUE(label.Shown.endsWith(QChar(0x2026))) << label.Shown.toStdString();
      }
      if (label.Text.startsWith(QStringLiteral("VT 0:10"))) {
        EXPECT_GT(label.Rect.left(), x.TrimIn) << "inside the block";
        EXPECT_LT(label.Rect.right(), x.TrimOut) << "inside the block";
      }
      for (const QRect &mark : lines)
        EXPECT_FALSE(label.Rect.intersects(mark)) << "over the line at " << mark.x();
      for (qsizetype j = 0; j < i; ++j)
        EXPECT_FALSE(label.Rect.intersects(labels[j].Rect)) << "over " << labels[j].Text.toStdString();
    }
    // Each edge's name stands beside its own line.
    for (const auto &[name, line] : {std::pair{QStringLiteral("Trim In"), x.TrimIn}, {QStringLiteral("Trim Out"), x.TrimOut}})
      for (const TPaintedLabel &label : labels)
        if (label.Text == name) {
          ASSERT_EQ(label.Shown, name);
          EXPECT_LE(std::min(std::abs(label.Rect.left() - line), std::abs(label.Rect.right() - line)), 8) << name.toStdString();
        }
  }
}

TARVO_DB_TEST_SUITE(VoiceTrackTimelineLabels);

} // namespace
