// The thumbnail service's videos, audio files and office documents, and playing times:
// FFmpeg for frames, cover pictures and durations, album art beside audio files, the
// document previews, and the player's probe when no FFmpeg is at hand.

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "turev/belge_onizleme.h"
#include "turev/ffmpeg_yoneticisi.h"
#include "turev/gomulu_onizleme.h"
#include "turev/kucuk_resim_servisi.h"
#include "turev/mpv_medya_bilgi.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace kavilo {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kBelgeSuresiMs = 20'000;

// Puts the file FFmpeg wrote at `gecici` in place of `hedef` (one rename, which replaces
// the old file); an empty or missing file is dropped and the old one stays.
bool _yerineKoy(const QString &gecici, const QString &hedef) {
  // FFmpeg wrote the file itself: it reaches the disk before it takes the final name, so a
  // crash or a full disk never leaves a thumbnail cut short under that name.
  const QByteArray g = QFile::encodeName(gecici);
  const int fd = ::open(g.constData(), O_RDONLY | O_CLOEXEC);
  const bool yazildi = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0)
    ::close(fd);
  if (yazildi && QFileInfo(gecici).size() > 0 && ::rename(g.constData(), QFile::encodeName(hedef).constData()) == 0)
    return true;
  QFile::remove(gecici);
  return false;
}

// The result of `gorev`, or nothing when it takes longer than `ms` (the late result is
// dropped; the work behind it goes on).
template <typename T>
QCoro::Task<std::optional<T>> _zamanSinirli(QCoro::Task<T> gorev, qint64 ms) {
  struct Durum {
    std::optional<T> sonuc;
    bool bitti = false;
  };
  auto d = std::make_shared<Durum>();
  arkaPlandaBaslat(
      [](QCoro::Task<T> g, std::shared_ptr<Durum> d) -> QCoro::Task<void> {
        try {
          T r = co_await std::move(g);
          d->sonuc = std::move(r);
        } catch (...) {
        }
        d->bitti = true;
      }(std::move(gorev), d),
      u"KucukResimServisi"_s);
  const qint64 bas = saat().simdiMs();
  while (!d->bitti && saat().simdiMs() - bas < ms)
    co_await bekle(20);
  co_return d->bitti ? std::move(d->sonuc) : std::nullopt;
}

} // namespace

qint64 KucukResimServisi::sureMetninden(const QString &metin) {
  static const QRegularExpression ifade(uR"(Duration:\s*(\d+):(\d{2}):(\d{2})\.(\d{2}))"_s);
  const QRegularExpressionMatch m = ifade.match(metin);
  if (!m.hasMatch())
    return 0;
  const qint64 saniye =
      m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong();
  return saniye * 1000 + m.captured(4).toLongLong() * 10;
}

QCoro::Task<QString> KucukResimServisi::videodan(QString yol, QString hedef) {
  auto bul = FfmpegYoneticisi::ffmpegYoluBekle();
  const std::optional<QString> ffmpeg = co_await bul;
  if (!ffmpeg) {
    // Every video of a tree would say the same: once per run.
    birKezYaz(u"KucukResimServisi.ffmpegYok"_s,
              u"KucukResimServisi.videodan: ffmpeg bulunamadı/indirilemedi (ilk: "_s + yol + u")"_s);
    co_return QString();
  }
  // FFmpeg writes to a temporary name beside the target; it is renamed over the target
  // only when the frame is complete.
  const QString gecici = hedef + u".yeni.jpg"_s;
  const QStringList ortak = {
      u"-y"_s,        u"-v"_s, u"error"_s, u"-threads"_s,     u"1"_s,    u"-i"_s, FfmpegYoneticisi::dosyaArgumani(yol),
      u"-frames:v"_s, u"1"_s,  u"-vf"_s,   u"scale=480:-2"_s, u"-q:v"_s, u"5"_s,  gecici};
  auto ilk = FfmpegYoneticisi::kareCalistir(*ffmpeg, QStringList{u"-ss"_s, u"1.0"_s} + ortak);
  const ProgramSonucu birinci = co_await ilk;
  if (birinci.basarili() && _yerineKoy(gecici, hedef))
    co_return hedef;
  QFile::remove(gecici);
  if (birinci.durum == ProgramSonucu::Durum::baslatilamadi) {
    qWarning().noquote() << u"KucukResimServisi.videodan ffmpeg hatasi: "_s + birinci.hata;
    co_return QString();
  }
  // Videos shorter than a second have no frame at 1 s: the first frame then.
  auto ikinciGorev = FfmpegYoneticisi::kareCalistir(*ffmpeg, ortak);
  const ProgramSonucu ikinci = co_await ikinciGorev;
  if (ikinci.basarili() && _yerineKoy(gecici, hedef))
    co_return hedef;
  QFile::remove(gecici);
  qWarning().noquote() << u"KucukResimServisi.videodan: ffmpeg başarısız (exit "_s +
                              QString::number(birinci.cikisKodu) + u"/"_s + QString::number(ikinci.cikisKodu) +
                              u") "_s + yol + u" — stderr: "_s + QString::fromUtf8(ikinci.hataCiktisi).trimmed();
  co_return QString();
}

QCoro::Task<QString> KucukResimServisi::sesden(QString yol, QString hedef) {
  auto bul = FfmpegYoneticisi::ffmpegYolu();
  const std::optional<QString> ffmpeg = co_await bul;
  if (ffmpeg) {
    const QString gecici = hedef + u".yeni.jpg"_s;
    auto calisma = FfmpegYoneticisi::kareCalistir(*ffmpeg, {u"-y"_s, u"-v"_s, u"error"_s, u"-i"_s,
                                                            FfmpegYoneticisi::dosyaArgumani(yol), u"-map"_s, u"0:v:0"_s,
                                                            u"-frames:v"_s, u"1"_s, u"-q:v"_s, u"5"_s, gecici});
    const ProgramSonucu s = co_await calisma;
    if (s.basarili() && _yerineKoy(gecici, hedef))
      co_return hedef;
    QFile::remove(gecici);
  }
  // Album art beside the file.
  auto kapakGorevi = isciyeVer([yol, hedef] {
    const std::optional<QByteArray> kapak = klasorAlbumKapagiTara(yol);
    if (!kapak || kapak->isEmpty())
      return QString();
    return atomikYaz(hedef, resimIsleIzole(*kapak, kThumbKenar)) ? hedef : QString();
  });
  QString sonuc = co_await kapakGorevi;
  co_return sonuc;
}

QCoro::Task<QString> KucukResimServisi::belgeden(QString yol, QString hedef) {
  if (!BelgeOnizleme::destekler(yol))
    co_return QString();
  auto onizleme = BelgeOnizleme::uret(yol);
  auto sinirli = _zamanSinirli(std::move(onizleme), kBelgeSuresiMs);
  const std::optional<std::optional<QByteArray>> bayt = co_await sinirli;
  if (!bayt) {
    qInfo().noquote() << u"KucukResimServisi: belge önizlemesi 20 sn içinde bitmedi ("_s + yol + u")"_s;
    co_return QString();
  }
  if (!*bayt || (*bayt)->isEmpty() || !atomikYaz(hedef, **bayt))
    co_return QString();
  co_return hedef;
}

QCoro::Task<qint64> KucukResimServisi::sureMs(QString yol) {
  auto bul = FfmpegYoneticisi::ffmpegYolu();
  const std::optional<QString> ffmpeg = co_await bul;
  if (ffmpeg) {
    auto calisma = FfmpegYoneticisi::probeCalistir(*ffmpeg, {u"-i"_s, FfmpegYoneticisi::dosyaArgumani(yol)});
    const ProgramSonucu s = co_await calisma;
    if (s.durum == ProgramSonucu::Durum::baslatilamadi) {
      qWarning().noquote() << u"KucukResimServisi.sureAlMs hata ("_s + yol + u"): "_s + s.hata;
      co_return 0;
    }
    co_return sureMetninden(QString::fromUtf8(s.cikti) + u'\n' + QString::fromUtf8(s.hataCiktisi));
  }
  try {
    auto okuma = MpvMedyaBilgi::oku(yol);
    const auto bilgi = co_await okuma;
    co_return bilgi.sureMs;
  } catch (...) {
    co_return 0;
  }
}

} // namespace kavilo
