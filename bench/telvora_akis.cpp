// The media proxy's streaming paths, each beside a reference run in the same program, all
// read by curl on loopback (hot cache): every virtual segment the keyframe playlist of a
// 1 GiB transport stream names against nginx serving the same byte ranges of that file
// (aim ≥ 0.8×), first without and then with the PAT/PMT prefix a cast puts before every
// segment but the first; the same file from nginx through `/stream/` with the DVB tables stripped
// against nginx's own `proxy_pass` of it (aim ≥ 0.5×), with the longest stall of the
// proxy's event loop, the UI thread's, during its transfers (aim < 16.7 ms); and a VOD HLS
// from nginx joined by `/ts-stream/` against `ffmpeg -i <master> -c copy -f mpegts` reading
// the same master (aim ≤ 1×). Best of five, taken in turns, each round printed.

#include "telvora_ortak.h"

#include "core/http_media_proxy.h"
#include "utils/ts_keyframe_scanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using kavilo::bench::surecSuresi;

// The stream the segments and `/stream/` read.
constexpr qint64 kAkisBoyutu = 1024LL * 1024 * 1024;
// How many times the 20 s clip (about 3 MiB) is played into the HLS fixture.
constexpr int kHlsTekrari = 40;

// The clip `kucuk` played on to about `boyut` bytes with running timestamps (a file repeated
// byte for byte restarts its clock every clip, and the keyframe playlist cuts by time).
bool surekliTsYap(const QString &kucuk, const QString &yol, qint64 boyut) {
  QFile bir(kucuk);
  if (!kavilo::bench::tsYap(kucuk, yol, 1) || bir.size() <= 0)
    return false;
  QProcess f;
  f.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-stream_loop", QString::number(boyut / bir.size()), "-i",
                                     kucuk, "-c", "copy", "-f", "mpegts", yol});
  return f.waitForFinished(300000) && f.exitStatus() == QProcess::NormalExit && f.exitCode() == 0;
}

struct Bolumler {
  QString bizimAyar;
  QString nginxAyar;
  qsizetype adet = 0;
  qint64 nginxBayt = 0;
};

// curl configs that fetch every segment of `liste` (our URLs) and the same ranges of
// `nginxUrl`, all to /dev/null over one connection each.
std::optional<Bolumler> bolumAyarlari(const QString &liste, const QString &nginxUrl, const QTemporaryDir &ev) {
  static const QRegularExpression satir(QStringLiteral(R"(^(http://\S+\?start=(\d+)&end=(\d+))$)"),
                                        QRegularExpression::MultilineOption);
  QByteArray bizim, nginx;
  Bolumler b;
  for (auto it = satir.globalMatch(liste); it.hasNext();) {
    const auto m = it.next();
    const qint64 bas = m.captured(2).toLongLong();
    const qint64 son = m.captured(3).toLongLong();
    bizim += "url = \"" + m.captured(1).toUtf8() + "\"\noutput = \"/dev/null\"\n";
    nginx += "url = \"" + nginxUrl.toUtf8() + "\"\nrange = " + QByteArray::number(bas) + '-' + QByteArray::number(son) +
             "\noutput = \"/dev/null\"\n";
    b.nginxBayt += son - bas + 1;
    ++b.adet;
  }
  if (b.adet == 0)
    return std::nullopt;
  b.bizimAyar = ev.filePath(QStringLiteral("bizim.curl"));
  b.nginxAyar = ev.filePath(QStringLiteral("nginx.curl"));
  QFile f1(b.bizimAyar), f2(b.nginxAyar);
  if (!f1.open(QIODevice::WriteOnly) || f1.write(bizim) != bizim.size() || !f2.open(QIODevice::WriteOnly) ||
      f2.write(nginx) != nginx.size())
    return std::nullopt;
  return b;
}

// The machine's speed swings within seconds, so each line is the best of `kTurlar` rounds
// of ours (with its longest stall) and of the reference, taken in turns; every round's two
// times are printed under its name. False on a failure.
constexpr int kTurlar = 5;
bool enIyisi(const char *ad, const QString &p1, const QStringList &a1, const QString &p2, const QStringList &a2,
             double &bizimSn, double &referansSn, double *durma = nullptr) {
  bizimSn = referansSn = 1e9;
  std::printf("%s turları (bizim / referans, s):", ad);
  for (int tur = 0; tur < kTurlar; ++tur) {
    const double b = surecSuresi(p1, a1, durma);
    const double r = surecSuresi(p2, a2);
    if (b < 0 || r < 0)
      return false;
    std::printf(" %.3f/%.3f", b, r);
    bizimSn = std::min(bizimSn, b);
    referansSn = std::min(referansSn, r);
  }
  std::printf("\n");
  std::fflush(stdout);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  kavilo::bench::evKur(ev);
  const QString kok = ev.filePath(QStringLiteral("kok"));
  QDir().mkpath(kok + QStringLiteral("/hls"));
  const QString akis = kok + QStringLiteral("/akis.ts");
  const QString kucuk = ev.filePath(QStringLiteral("kucuk.ts"));
  if (!surekliTsYap(kucuk, akis, kAkisBoyutu)) {
    std::fprintf(stderr, "ffmpeg could not make the stream\n");
    return 1;
  }
  {
    QProcess f;
    f.start(QStringLiteral("ffmpeg"), {"-v",
                                       "error",
                                       "-y",
                                       "-stream_loop",
                                       QString::number(kHlsTekrari - 1),
                                       "-i",
                                       kucuk,
                                       "-c",
                                       "copy",
                                       "-f",
                                       "hls",
                                       "-hls_time",
                                       "6",
                                       "-hls_playlist_type",
                                       "vod",
                                       "-master_pl_name",
                                       "master.m3u8",
                                       "-hls_segment_filename",
                                       kok + QStringLiteral("/hls/s%04d.ts"),
                                       kok + QStringLiteral("/hls/v.m3u8")});
    if (!f.waitForFinished(300000) || f.exitCode() != 0) {
      std::fprintf(stderr, "ffmpeg could not make the HLS\n");
      return 1;
    }
  }
  qint64 hlsBayt = 0;
  for (const auto &bilgi : QDir(kok + QStringLiteral("/hls")).entryInfoList({QStringLiteral("*.ts")}))
    hlsBayt += bilgi.size();
  const double mib = double(QFile(akis).size()) / 1048576.0;
  surecSuresi(QStringLiteral("cat"), {akis});

  const quint16 kaynak = kavilo::bench::bosPort();
  const quint16 vekil = kavilo::bench::bosPort();
  QProcess nginx;
  if (!kavilo::bench::nginxBaslat(nginx, ev,
                                  QStringLiteral("  server { listen 127.0.0.1:%1; root %2; }\n"
                                                 "  server { listen 127.0.0.1:%3; location / { proxy_pass "
                                                 "http://127.0.0.1:%1; } }")
                                      .arg(kaynak)
                                      .arg(kok)
                                      .arg(vekil),
                                  {kaynak, vekil})) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }
  const QString kaynakUrl = QStringLiteral("http://127.0.0.1:%1").arg(kaynak);
  telvora::detail::HttpMediaProxy proxy;
  kavilo::bench::tamamla(proxy.start(QStringLiteral("127.0.0.1")));

  // Every virtual segment against the same ranges from nginx.
  const QString dosya = proxy.registerFile(akis);
  const QString listeUrl = kavilo::bench::tamamla(proxy.wrapLocalFileAsHls(dosya, akis, std::nullopt));
  const QString listeYolu = ev.filePath(QStringLiteral("liste.m3u8"));
  if (surecSuresi(QStringLiteral("curl"), {"-sf", "-o", listeYolu, listeUrl}) < 0)
    return 1;
  QFile listeDosyasi(listeYolu);
  if (!listeDosyasi.open(QIODevice::ReadOnly))
    return 1;
  const auto bolumler =
      bolumAyarlari(QString::fromUtf8(listeDosyasi.readAll()), kaynakUrl + QStringLiteral("/akis.ts"), ev);
  if (!bolumler) {
    std::fprintf(stderr, "the keyframe playlist names no virtual segment\n");
    return 1;
  }
  double bolumSn = 0, aralikSn = 0, bolumDurma = 0;
  if (!enIyisi("sanal bölümler", QStringLiteral("curl"), {"-sf", "-K", bolumler->bizimAyar}, QStringLiteral("curl"),
               {"-sf", "-K", bolumler->nginxAyar}, bolumSn, aralikSn, &bolumDurma))
    return 1;
  // The same segments as a cast serves them: every one after the first with the file's
  // PAT/PMT in front (376 bytes more each), the prefix and a map of the range in one sendmsg.
  const auto patPmt = telvora::TsKeyframeScanner::extractPatPmt(akis);
  if (!patPmt) {
    std::fprintf(stderr, "the stream has no PAT/PMT\n");
    return 1;
  }
  proxy.setPatPmtPrefix(*patPmt);
  double onekliSn = 0, onekliAralikSn = 0, onekliDurma = 0;
  if (!enIyisi("önekli bölümler", QStringLiteral("curl"), {"-sf", "-K", bolumler->bizimAyar}, QStringLiteral("curl"),
               {"-sf", "-K", bolumler->nginxAyar}, onekliSn, onekliAralikSn, &onekliDurma))
    return 1;

  // The file through /stream/ (stripping) against nginx's proxy_pass.
  const QString akisUrl = proxy.registerMedia(kaynakUrl + QStringLiteral("/akis.ts"), {}, true);
  double akisSn = 0, vekilSn = 0, akisDurma = 0;
  if (!enIyisi("/stream/", QStringLiteral("curl"), {"-sf", "-o", "/dev/null", akisUrl}, QStringLiteral("curl"),
               {"-sf", "-o", "/dev/null", QStringLiteral("http://127.0.0.1:%1/akis.ts").arg(vekil)}, akisSn, vekilSn,
               &akisDurma))
    return 1;

  // The HLS joined by /ts-stream/ against ffmpeg's copy of the same master.
  const QString master = kaynakUrl + QStringLiteral("/hls/master.m3u8");
  const QString tsUrl = proxy.registerHlsAsStream(master);
  double tsSn = 0, ffmpegSn = 0, tsDurma = 0;
  if (!enIyisi("/ts-stream/", QStringLiteral("curl"), {"-sf", "-o", "/dev/null", tsUrl}, QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-i", master, "-c", "copy", "-f", "mpegts", "/dev/null"}, tsSn, ffmpegSn,
               &tsDurma))
    return 1;

  nginx.terminate();
  nginx.waitForFinished(5000);
  kavilo::bench::tamamla(proxy.stop());

  const double bolumMib = double(bolumler->nginxBayt) / 1048576.0;
  std::printf("sanal bölümler %lld adet, %.0f MiB: bizim %.0f MiB/s, nginx aralıkları %.0f MiB/s, oran %.2f "
              "(hedef >= 0.8), en uzun durma %.1f ms\n",
              static_cast<long long>(bolumler->adet), bolumMib, bolumMib / bolumSn, bolumMib / aralikSn,
              aralikSn / bolumSn, bolumDurma);
  std::printf("sanal bölümler PAT/PMT önekli (yayındaki biçim): bizim %.0f MiB/s, nginx aralıkları %.0f MiB/s, oran "
              "%.2f (hedef >= 0.8), en uzun durma %.1f ms\n",
              bolumMib / onekliSn, bolumMib / onekliAralikSn, onekliAralikSn / onekliSn, onekliDurma);
  std::printf("/stream/ ayıklamalı %.0f MiB: bizim %.0f MiB/s, nginx proxy_pass %.0f MiB/s, oran %.2f (hedef >= 0.5), "
              "en uzun durma %.1f ms (hedef < 16.7)\n",
              mib, mib / akisSn, mib / vekilSn, vekilSn / akisSn, akisDurma);
  std::printf("/ts-stream/ %.0f MiB HLS: bizim %.3f s, ffmpeg -c copy %.3f s, oran %.2f (hedef <= 1), en uzun durma "
              "%.1f ms\n",
              double(hlsBayt) / 1048576.0, tsSn, ffmpegSn, tsSn / ffmpegSn, tsDurma);
  return 0;
}
