#include "uOutputEndpoint.h"

#include <QRegularExpression>
#include <alsa/asoundlib.h>
#include <chrono>
#include <pulse/pulseaudio.h>

namespace tarvo {

namespace {

// Plug-ins pass their sound on to a slave; a definition deeper than this is not followed.
constexpr int MAX_SLAVE_DEPTH = 8;

QString ConfigString(snd_config_t *ANode, const char *AKey)
{
  snd_config_t *child = nullptr;
  const char *text = nullptr;
  if (snd_config_search(ANode, AKey, &child) < 0 || snd_config_get_string(child, &text) < 0 || text == nullptr)
    return QString();
  return QString::fromUtf8(text);
}

// A card given as a number or as its id.
int ConfigCard(snd_config_t *ANode)
{
  snd_config_t *child = nullptr;
  if (snd_config_search(ANode, "card", &child) < 0)
    return 0; // the hw plug-in's default card
  long number = 0;
  if (snd_config_get_integer(child, &number) >= 0)
    return static_cast<int>(number);
  const char *text = nullptr;
  if (snd_config_get_string(child, &text) < 0 || text == nullptr)
    return -1;
  const int index = snd_card_get_index(text);
  return index >= 0 ? index : -1;
}

TOutputEndpoint EndpointOfName(snd_config_t *ATop, const QByteArray &AName, int ADepth);

// A PCM definition's end: a "pulse" plug-in (Sink holds its own device, maybe empty), a "hw"
// card, or whatever its slave's definition ends on.
TOutputEndpoint EndpointOfNode(snd_config_t *ATop, snd_config_t *ANode, int ADepth)
{
  TOutputEndpoint end;
  if (ADepth > MAX_SLAVE_DEPTH)
    return end;
  const QString type = ConfigString(ANode, "type");
  if (type == QLatin1String("pulse")) {
    end.ThroughServer = true;
    end.Sink = ConfigString(ANode, "device");
    return end;
  }
  if (type == QLatin1String("hw")) {
    end.Card = ConfigCard(ANode);
    return end;
  }
  snd_config_t *slave = nullptr;
  if (snd_config_search(ANode, "slave", &slave) < 0)
    return end;
  const char *slaveName = nullptr;
  if (snd_config_get_string(slave, &slaveName) >= 0 && slaveName != nullptr)
    return EndpointOfName(ATop, QByteArray(slaveName), ADepth + 1); // a pcm_slave is rare; a PCM name is tried
  snd_config_t *pcm = nullptr;
  if (snd_config_search(slave, "pcm", &pcm) < 0)
    return end;
  const char *pcmName = nullptr;
  if (snd_config_get_string(pcm, &pcmName) >= 0 && pcmName != nullptr)
    return EndpointOfName(ATop, QByteArray(pcmName), ADepth + 1);
  return EndpointOfNode(ATop, pcm, ADepth + 1);
}

TOutputEndpoint EndpointOfName(snd_config_t *ATop, const QByteArray &AName, int ADepth)
{
  snd_config_t *definition = nullptr;
  if (AName.isEmpty() || snd_config_search_definition(ATop, "pcm", AName.constData(), &definition) < 0)
    return TOutputEndpoint();
  const TOutputEndpoint end = EndpointOfNode(ATop, definition, ADepth);
  snd_config_delete(definition);
  return end;
}

// The sound server's answers, gathered by the callbacks below.
struct TSinkQuery {
  TSoundServerSinks Result;
  int Pending = 0;
};

void OnServerInfo(pa_context *, const pa_server_info *AInfo, void *AUserData)
{
  auto *query = static_cast<TSinkQuery *>(AUserData);
  if (AInfo != nullptr && AInfo->default_sink_name != nullptr)
    query->Result.DefaultSink = QString::fromUtf8(AInfo->default_sink_name);
  --query->Pending;
}

void OnSinkInfo(pa_context *, const pa_sink_info *AInfo, int AEol, void *AUserData)
{
  auto *query = static_cast<TSinkQuery *>(AUserData);
  if (AEol != 0) {
    --query->Pending;
    return;
  }
  if (AInfo == nullptr || AInfo->name == nullptr)
    return;
  const char *card = pa_proplist_gets(AInfo->proplist, "alsa.card");
  bool ok = false;
  const int number = card != nullptr ? QString::fromUtf8(card).toInt(&ok) : -1;
  if (ok && number >= 0)
    query->Result.Cards.insert(QString::fromUtf8(AInfo->name), number);
}

} // namespace

TSoundServerSinks QuerySoundServerSinks(int ATimeoutMs)
{
  TSinkQuery query;
  pa_mainloop *loop = pa_mainloop_new();
  if (loop == nullptr)
    return query.Result;
  pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "tarvo output check");
  // Never starts a server of its own: only one that runs can say where sound goes.
  if (context == nullptr || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    if (context != nullptr)
      pa_context_unref(context);
    pa_mainloop_free(loop);
    return query.Result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  bool asked = false;
  bool failed = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
      failed = true;
      break;
    }
    if (state == PA_CONTEXT_READY && !asked) {
      asked = true;
      query.Pending = 2;
      pa_operation *info = pa_context_get_server_info(context, &OnServerInfo, &query);
      pa_operation *sinks = pa_context_get_sink_info_list(context, &OnSinkInfo, &query);
      if (info != nullptr)
        pa_operation_unref(info);
      else
        --query.Pending;
      if (sinks != nullptr)
        pa_operation_unref(sinks);
      else
        --query.Pending;
    }
    if (asked && query.Pending <= 0)
      break;
    // Waits at most 50 ms for the server, so the deadline is kept.
    if (pa_mainloop_prepare(loop, 50 * 1000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
      failed = true;
      break;
    }
  }
  query.Result.Reached = asked && query.Pending <= 0 && !failed && !query.Result.DefaultSink.isEmpty();
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  if (!query.Result.Reached)
    query.Result = TSoundServerSinks();
  return query.Result;
}

TOutputEndpoint AlsaPcmEndpoint(const QString &APcmName, const TSoundServerSinks &AServer)
{
  snd_config_t *top = nullptr;
  if (snd_config_update_ref(&top) < 0 || top == nullptr)
    return TOutputEndpoint();
  TOutputEndpoint end = EndpointOfName(top, APcmName.toUtf8(), 0);
  snd_config_unref(top);
  if (!end.ThroughServer)
    return end;
  // The plug-in's own device, else the sink the client library is told to use, else the
  // server's default sink.
  if (end.Sink.isEmpty())
    end.Sink = qEnvironmentVariable("PULSE_SINK");
  if (end.Sink.isEmpty())
    end.Sink = AServer.DefaultSink;
  end.Card = AServer.Cards.value(end.Sink, -1);
  return end;
}

TOutputEndpoint DeviceEndpoint(PaDeviceIndex ADevice, const TSoundServerSinks &AServer)
{
  const PaDeviceInfo *info = ADevice >= 0 ? SoundLibrary().GetDeviceInfo(ADevice) : nullptr;
  if (info == nullptr || info->name == nullptr)
    return TOutputEndpoint();
  const QString name = QString::fromUtf8(info->name);
  // A card's own device: "HDA Intel PCH: ALC3246 Analog (hw:0,0)".
  static const QRegularExpression cardDevice(QStringLiteral("\\(hw:(\\d+),\\d+\\)$"));
  if (const QRegularExpressionMatch match = cardDevice.match(name); match.hasMatch()) {
    TOutputEndpoint end;
    end.Card = match.captured(1).toInt();
    return end;
  }
  return AlsaPcmEndpoint(name, AServer);
}

bool SameEndpoint(const TOutputEndpoint &A, const TOutputEndpoint &B)
{
  if (A.ThroughServer && B.ThroughServer && A.Sink == B.Sink)
    return true;
  return A.Card >= 0 && A.Card == B.Card;
}

bool DevicesShareOutput(PaDeviceIndex A, PaDeviceIndex B)
{
  if (A == B)
    return true;
  if (A < 0 || B < 0)
    return false;
  // Traced without the server first: it is asked only when a device plays through it.
  const TSoundServerSinks none;
  TOutputEndpoint a = DeviceEndpoint(A, none);
  TOutputEndpoint b = DeviceEndpoint(B, none);
  if (a.ThroughServer || b.ThroughServer) {
    const TSoundServerSinks server = QuerySoundServerSinks();
    a = DeviceEndpoint(A, server);
    b = DeviceEndpoint(B, server);
  }
  return SameEndpoint(a, b);
}

} // namespace tarvo
