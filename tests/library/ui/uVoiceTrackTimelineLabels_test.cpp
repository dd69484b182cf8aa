// labels: gui db mariadb
// The texts painted on the voice-track timeline, offscreen: a short take puts "Trim In" and
// "Trim Out" on one spot, and an incoming song whose intro ends a second in has "Intro End"
// under its caption. Once placed, no
// text covers another, each stays inside its lane, and a text cut to its room ends in "…" and
// shows whole in its tooltip.

#include "../VoiceTrackTestSupport.h"
#include "TestPrompter.h"
#include "uVoiceTrackForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class VoiceTrackTimelineLabels : public TVoiceTrackDbTest {};

TEST_P(VoiceTrackTimelineLabels, NoTextCoversAnotherAndACutTextShowsWholeInItsTooltip)
{
  TTestPrompter prompter;
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE carts SET intro_marker_sec = 1 WHERE id = 2"));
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
    const QList<TPaintedLabel> labels = form.TimelineLabels().Labels();
    ASSERT_GE(labels.size(), 10);

    const auto named = [&](const QString &AStart) {
      for (const TPaintedLabel &label : labels)
        if (label.Text.startsWith(AStart))
          return label;
      ADD_FAILURE() << "no label " << AStart.toStdString();
      return TPaintedLabel();
    };
    // Where they were drawn before they were placed: one on the other.
    const QFontMetrics metrics(form.TimelineBox()->font());
    const auto wanted = [&](const TPaintedLabel &ALabel) {
      return QRect(ALabel.At, QSize(metrics.horizontalAdvance(ALabel.Text), metrics.height()));
    };
    EXPECT_TRUE(wanted(named(QStringLiteral("Trim In"))).intersects(wanted(named(QStringLiteral("Trim Out")))));
    const TPaintedLabel caption = named(QStringLiteral("Title 2"));
    EXPECT_TRUE(caption.Text.contains(QStringLiteral("(next @ ")));
    EXPECT_TRUE(wanted(caption).intersects(wanted(named(QStringLiteral("Intro End")))));

    for (qsizetype i = 0; i < labels.size(); ++i) {
      const TPaintedLabel &label = labels[i];
      SCOPED_TRACE(label.Text.toStdString());
      ASSERT_FALSE(label.Shown.isEmpty()) << "left out";
      EXPECT_TRUE(label.Band.contains(label.Rect));
      if (label.Shown != label.Text) {
        EXPECT_TRUE(label.Shown.endsWith(QChar(0x2026))) << label.Shown.toStdString();
        EXPECT_EQ(form.TimelineLabels().ToolTipAt(label.Rect.center()), label.Text);
      }
      for (qsizetype j = 0; j < i; ++j)
        EXPECT_FALSE(label.Rect.intersects(labels[j].Rect)) << "covers " << labels[j].Text.toStdString();
    }
  }
}

TARVO_DB_TEST_SUITE(VoiceTrackTimelineLabels);

} // namespace
