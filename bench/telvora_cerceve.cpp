// The CastV2 frame parser over 100 000 recorded frames (media status reports and PINGs as
// a receiver sends them), fed in 1 400-byte chunks as TLS hands them over, against the
// floor of the same run: a bare loop of ParsePartialFromArray over the same frames with
// their lengths known. Aim: at most 1.3 times the floor. The first frame's cost (the
// protobuf-lite runtime's start-up) is printed apart.

#include "src/protocols/chromecast/cast_channel.pb.h"
#include "telvora/cast_message.h"

#include <QElapsedTimer>

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace telvora;

int main() {
  constexpr int kCerceve = 100000;
  constexpr int kTur = 7;
  QElapsedTimer ilk;
  ilk.start();
  {
    proto::CastMessage m;
    const QByteArray b = encodeCastMessage(CastMessage::text("a", "b", "c", "d"));
    m.ParsePartialFromArray(b.constData(), int(b.size()));
  }
  const qint64 ilkNs = ilk.nsecsElapsed();

  QByteArray akis;
  for (int i = 0; i < kCerceve; ++i) {
    const QString yuk = i % 5 == 0
                            ? QStringLiteral("{\"type\":\"PING\"}")
                            : QStringLiteral("{\"type\":\"MEDIA_STATUS\",\"status\":[{\"mediaSessionId\":1,"
                                             "\"playerState\":\"PLAYING\",\"currentTime\":%1}],\"requestId\":%2}")
                                  .arg(i * 0.25)
                                  .arg(i);
    akis += frameMessage(CastMessage::text("receiver-0", "sender-0", "urn:x-cast:com.google.cast.media", yuk));
  }

  std::vector<double> bizim, taban;
  qint64 toplam = 0;
  for (int t = 0; t < kTur; ++t) {
    QElapsedTimer s;
    s.start();
    CastFrameParser p;
    qint64 n = 0;
    for (qsizetype at = 0; at < akis.size(); at += 1400)
      n += p.feed(akis.mid(at, 1400)).messages.size();
    bizim.push_back(double(s.nsecsElapsed()) / 1e6);
    toplam = n;

    s.restart();
    qint64 m = 0;
    for (qsizetype at = 0; at + 4 <= akis.size();) {
      const quint32 uz = qFromBigEndian<quint32>(akis.constData() + at);
      proto::CastMessage c;
      if (c.ParsePartialFromArray(akis.constData() + at + 4, int(uz)))
        ++m;
      at += 4 + uz;
    }
    taban.push_back(double(s.nsecsElapsed()) / 1e6);
    if (m != n)
      return 1;
  }
  std::sort(bizim.begin(), bizim.end());
  std::sort(taban.begin(), taban.end());
  const double b = bizim[kTur / 2], f = taban[kTur / 2];
  std::printf("telvora cerceve: %lld frames, parser %.1f ms, bare ParsePartialFromArray %.1f ms, ratio %.2f "
              "(aim <= 1.3); first frame %.3f ms\n",
              static_cast<long long>(toplam), b, f, b / f, double(ilkNs) / 1e6);
  return 0;
}
