// The TV video folder's conversions, downloads and trims.

#include "servisler/medya/yayin_tv_videolari.h"

#include "cekirdek/kripto.h"
#include "platform/harici_program.h"
#include "servisler/lan/http_indirme_motoru.h"
#include "servisler/medya/yayin_dlna_eylemleri.h"
#include "servisler/medya/yayin_gorselleri.h"
#include "servisler/medya/yayin_uzak_mp4.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace kavilo {

namespace {

// A regular file (no link followed) larger than the usable minimum.
bool tvDosyasiKullanilir(const QString &yol) {
  struct stat st {};
  return ::lstat(QFile::encodeName(yol).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > YayinTvVideolari::kKullanilirBoyut;
}

// "yerel <size> <mtime ns>" of a local file; empty when it cannot be read.
QString yerelKimlik(const QString &yol) {
  // Nanoseconds tell apart two versions saved within one second: 5000 bytes changed at 12 s and 5
  // ns give "yerel 5000 12000000005". A link is followed here, so the identity is that of the file
  // it points to.
  struct stat st {};
  if (::stat(QFile::encodeName(yol).constData(), &st) != 0)
    return {};
  return QStringLiteral("yerel %1 %2")
      .arg(qint64(st.st_size))
      .arg(qint64(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec);
}

// A missing record reads as empty, which matches no source, since the callers turn away an empty
// identity before comparing.
QString kayitOku(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.read(4096));
}

// QSaveFile puts the text in place only at commit(), so a reader finds the old record or the whole
// new one; a failed write makes commit() return false.
bool kayitYaz(const QString &yol, const QString &kimlik) {
  QSaveFile f(yol);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(kimlik.toUtf8());
  return f.commit();
}

// unlink removes a link itself, not its target, and the ignored result makes deleting a missing
// file harmless.
void tvDosyasiSil(const QString &yol) { ::unlink(QFile::encodeName(yol).constData()); }

// A path as ffmpeg's argument: absolute, so that a name beginning with "-" is no option
// and one with ":" no protocol.
QString ffmpegDosyasi(const QString &yol) { return yol.isEmpty() ? yol : QFileInfo(yol).absoluteFilePath(); }

QCoro::Task<std::optional<QString>> tvFfmpegYolu(bool bekle) {
  if (!YayinTvVideolari::ffmpegKancasi) {
    static bool yazildi = false;
    if (!yazildi)
      qDebug().noquote() << "YayinServisi: ffmpeg yöneticisi kurulu değil; videolar çevrilmeden gider";
    yazildi = true;
    co_return std::nullopt;
  }
  auto gorev = YayinTvVideolari::ffmpegKancasi(bekle);
  const std::optional<QString> yol = co_await std::move(gorev);
  co_return yol;
}

} // namespace

// One running conversion, shared by the coroutine that runs it, by requests that join it through
// `sonuc`, and by hepsiniDurdur(), which uses `iptal` and `gecici`. The three paths also keep
// kirp() away from its files.
struct YayinTvVideolari::Is {
  QString gecici;
  QString hedef;
  QString kaynak;
  std::shared_ptr<ProgramIptali> iptal = std::make_shared<ProgramIptali>();
  QFuture<QString> sonuc;
};

YayinTvVideolari::YayinTvVideolari(QString taban) : taban_(std::move(taban)) {}

YayinTvVideolari::~YayinTvVideolari() { hepsiniDurdur(); }

VideoBasligi YayinTvVideolari::basliktanOku(const QString &metin) {
  VideoBasligi b;
  static const QRegularExpression matris(QStringLiteral("rotation of (-?[\\d.]+) degrees"));
  static const QRegularExpression etiket(QStringLiteral("rotate\\s*:\\s*(-?\\d+)"));
  auto m = matris.match(metin);
  if (!m.hasMatch())
    m = etiket.match(metin);
  if (m.hasMatch()) {
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    // Taken within one turn first, so that no number overflows the rounding.
    if (ok && std::isfinite(d))
      b.donus = int(std::lround(std::fmod(d, 360.0)));
  }
  static const QRegularExpression sure(QStringLiteral("Duration:\\s*(\\d{1,6}):(\\d{2}):(\\d{2}(?:\\.\\d+)?)"));
  if (const auto s = sure.match(metin); s.hasMatch()) {
    const double sn = s.captured(1).toDouble() * 3600 + s.captured(2).toDouble() * 60 + s.captured(3).toDouble();
    if (sn > 0)
      b.sure = std::chrono::milliseconds(qint64(sn * 1000));
  }
  return b;
}

// No filter turns the picture: ffmpeg applies the rotation itself when it decodes for re-encoding.
// The whitelist stands before "-i" because it is an input option. yuv420p is the pixel format
// players support most widely, and +faststart moves the index to the front so that playing can
// begin before the whole file is read.
QStringList YayinTvVideolari::ceviriArgumanlari(const QString &kaynak, const QString &hedef) {
  return {QStringLiteral("-y"),         QStringLiteral("-v"),
          QStringLiteral("error"),      QStringLiteral("-protocol_whitelist"),
          QStringLiteral("file"),       QStringLiteral("-i"),
          ffmpegDosyasi(kaynak),        QStringLiteral("-c:v"),
          QStringLiteral("libx264"),    QStringLiteral("-preset"),
          QStringLiteral("veryfast"),   QStringLiteral("-crf"),
          QStringLiteral("22"),         QStringLiteral("-pix_fmt"),
          QStringLiteral("yuv420p"),    QStringLiteral("-c:a"),
          QStringLiteral("aac"),        QStringLiteral("-b:a"),
          QStringLiteral("160k"),       QStringLiteral("-movflags"),
          QStringLiteral("+faststart"), ffmpegDosyasi(hedef)};
}

// With an input and no output ffmpeg prints the banner to its error stream and exits with an
// error, so the exit code is not looked at and only that text is read.
QCoro::Task<VideoBasligi> YayinTvVideolari::yerelBaslik(QString yol) {
  const std::optional<QString> ffmpeg = co_await tvFfmpegYolu(false);
  if (!ffmpeg)
    co_return VideoBasligi{};
  QStringList argumanlar{QStringLiteral("-hide_banner"), QStringLiteral("-protocol_whitelist"), QStringLiteral("file"),
                         QStringLiteral("-i")};
  argumanlar << ffmpegDosyasi(yol);
  const ProgramSonucu s = co_await HariciProgram::calistir(*ffmpeg, argumanlar, kBaslikSuresiMs);
  co_return basliktanOku(QString::fromUtf8(s.hataCiktisi));
}

// The folder is checked on each call, so one deleted while the program runs is made again.
QString YayinTvVideolari::klasor() {
  if (klasor_.isEmpty() || !QFileInfo(klasor_).isDir())
    klasor_ = yayin_dlna::tvVideoKlasoru(taban_);
  return klasor_;
}

// The copy is named after the key but tied to the source's size and time, so a changed file under
// the same key is converted anew.
QCoro::Task<QString> YayinTvVideolari::tvIcinVideo(QString dosya, QString anahtar, Ilerleme ilerleme) {
  const VideoBasligi b = co_await yerelBaslik(dosya);
  if (!cevrilmeli(b.donus))
    co_return dosya;
  const QString sonuc =
      co_await cevir(dosya, yayin_gorselleri::dosyaAnahtari(anahtar), yerelKimlik(dosya), b, ilerleme);
  co_return sonuc.isEmpty() ? dosya : sonuc;
}

// Tries three ways in turn: a finished copy whose record matches, a running conversion of the same
// name, then a new one. An empty result means there is no upright copy, and the caller falls back
// to the source.
QCoro::Task<QString> YayinTvVideolari::cevir(QString kaynak, QString ad, QString kimlik, VideoBasligi baslik,
                                             Ilerleme ilerleme) {
  const QString k = klasor();
  if (k.isEmpty() || kimlik.isEmpty()) {
    qDebug().noquote() << "YayinServisi: TV videosu hazırlanamadı: TV video klasörü kullanılamıyor";
    co_return QString();
  }
  const QString hedef = k + '/' + ad + QStringLiteral(".mp4");
  if (tvDosyasiKullanilir(hedef) && kayitOku(hedef + QStringLiteral(".kaynak")) == kimlik)
    co_return hedef;
  // A conversion of this key already running is joined; its result is checked afresh.
  if (auto it = isler_.constFind(ad); it != isler_.cend()) {
    // The future is copied before the wait, because the entry leaves isler_ when the conversion
    // ends. The running work may have begun from an older state of the source, hence the
    // comparison of the record with this request's identity.
    const QFuture<QString> f = (*it)->sonuc;
    const QString s = co_await f;
    if (!s.isEmpty() && kayitOku(s + QStringLiteral(".kaynak")) == kimlik)
      co_return s;
    co_return QString();
  }
  kirp();
  ilerleme(0);
  auto is = std::make_shared<Is>();
  is->hedef = hedef;
  is->kaynak = kaynak;
  // A random part keeps runs from writing to the same file, and the name still ends in ".mp4"
  // because ffmpeg picks the container by the ending.
  is->gecici = hedef + QStringLiteral(".yeni.") + kripto::rastgeleHex(4) + QStringLiteral(".mp4");
  // The promise is started and the entry inserted before the first wait, so a second request for
  // this name finds a valid future to join instead of starting its own conversion.
  auto soz = std::make_shared<QPromise<QString>>();
  soz->start();
  is->sonuc = soz->future();
  isler_.insert(ad, is);
  ++ceviriSayisi_;
  const QString s = co_await ceviriIsi(is, kaynak, ad, kimlik, baslik);
  // The entry goes before the promise is finished, so a joined request that resumes no longer
  // finds the ended work. The comparison spares an entry put there by another run.
  if (isler_.value(ad) == is)
    isler_.remove(ad);
  soz->addResult(s);
  soz->finish();
  ilerleme(std::nullopt);
  co_return s;
}

QCoro::Task<QString> YayinTvVideolari::ceviriIsi(std::shared_ptr<Is> is, QString kaynak, QString ad, QString kimlik,
                                                 VideoBasligi baslik) {
  Q_UNUSED(ad);
  // Waits for a fetch in progress, unlike the banner read, since the conversion cannot go on
  // without the program.
  const std::optional<QString> ffmpeg = co_await tvFfmpegYolu(true);
  if (!ffmpeg) {
    qDebug().noquote() << "YayinServisi: video çevrilemedi, aslı gönderiliyor";
    co_return QString();
  }
  // Three times the video's length, but at least ten minutes: 5 minutes of video get 15, 2 minutes
  // get 10, and so does an unknown length.
  const qint64 sinir = std::max<qint64>(10 * 60'000, 3 * baslik.sure.value_or(0ms).count());
  ProgramIzleme izleme;
  izleme.iptal = is->iptal;
  const QStringList argumanlar = ceviriArgumanlari(kaynak, is->gecici);
  const ProgramSonucu s = co_await HariciProgram::izleyerekCalistir(*ffmpeg, argumanlar, sinir, izleme);
  // A successful exit is not enough: an output of 1024 bytes or less is treated as a failure and
  // deleted as well.
  if (!s.basarili() || !tvDosyasiKullanilir(is->gecici)) {
    tvDosyasiSil(is->gecici);
    if (s.durum == ProgramSonucu::Durum::zamanAsimi)
      qDebug().noquote() << "YayinServisi: TV videosu hazırlanamadı: ffmpeg süresinde bitmedi";
    qDebug().noquote() << "YayinServisi: video çevrilemedi, aslı gönderiliyor";
    co_return QString();
  }
  const QString kayit = is->hedef + QStringLiteral(".kaynak");
  // The old record goes before the new video comes in, so that an interruption between the two
  // steps cannot leave the new video beside the old identity.
  tvDosyasiSil(kayit);
  QFile::setPermissions(is->gecici, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Both names are in one folder, so the rename replaces an earlier copy in a single step and no
  // half-written file is seen under the final name.
  if (::rename(QFile::encodeName(is->gecici).constData(), QFile::encodeName(is->hedef).constData()) != 0) {
    tvDosyasiSil(is->gecici);
    qDebug().noquote() << "YayinServisi: TV videosu hazırlanamadı: çevrilen dosya yerine konamadı";
    co_return QString();
  }
  // Without its record the copy is converted again next time: never reused stale.
  if (!kayitYaz(kayit, kimlik))
    qDebug().noquote() << "YayinServisi: TV videosu kaydı yazılamadı";
  co_return is->hedef;
}

// Goes from the cheap questions to the costly ones: the scheme, ffmpeg, the folder, the header
// read, a finished copy, and only then the download. No result means the caller sends the URL
// itself.
QCoro::Task<std::optional<QString>>
YayinTvVideolari::uzakTvIcinVideo(QString url, QString anahtar, std::function<bool()> gecerli, Ilerleme ilerleme) {
  const QUrl u(url);
  if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https")))
    co_return std::nullopt;
  // Without ffmpeg nothing can be converted: the URL goes as it is.
  const std::optional<QString> ffmpeg = co_await tvFfmpegYolu(false);
  if (!ffmpeg)
    co_return std::nullopt;
  const QString k = klasor();
  if (k.isEmpty())
    co_return std::nullopt;
  const QString ad = yayin_gorselleri::dosyaAnahtari(anahtar);
  const QByteArray kodlu = u.toEncoded();
  // The network read blocks, so it runs on the thread pool with its own copy of the encoded URL,
  // while this coroutine waits without holding up the UI thread.
  QFuture<UzakVideoBilgisi> okuma = QtConcurrent::run([kodlu] { return uzakVideoBilgisi(kodlu); });
  co_await okuma;
  const UzakVideoBilgisi bilgi = okuma.result();
  // Without an identity a kept copy could never be matched with its source again.
  if (bilgi.kimlik.isEmpty())
    co_return std::nullopt;
  const QString hedef = k + '/' + ad + QStringLiteral(".mp4");
  // Asked before the rotation, so a finished copy is used even when the MP4 header could not be
  // read this time.
  if (tvDosyasiKullanilir(hedef) && kayitOku(hedef + QStringLiteral(".kaynak")) == bilgi.kimlik)
    co_return hedef;
  if (!bilgi.mp4 || !cevrilmeli(bilgi.mp4->donus) || !gecerli())
    co_return std::nullopt;

  ilerleme(0);
  // The name ends in ".mp4", not ".kaynak", so kirp() counts a kept download as a video and not as
  // a record.
  const QString indirilen = k + '/' + ad + QStringLiteral(".kaynak.mp4");
  HttpIndirmeIsi is;
  is.url = kodlu;
  is.gecici = indirilen + QStringLiteral(".") + kripto::rastgeleHex(4) + QStringLiteral(".part");
  is.durdur = std::make_shared<std::atomic<bool>>(false);
  auto son = std::make_shared<int>(0);
  // Called with the bytes received and the total. A request no longer wanted sets the stop flag,
  // an unknown total reports nothing, and a percentage is passed on only when it changes: 333 of
  // 1000 is 33, and 335 adds no second call.
  is.ilerleme = [gecerli, ilerleme, durdur = is.durdur, son](qint64 alinan, qint64 toplam) {
    if (!gecerli()) {
      durdur->store(true);
      return;
    }
    if (toplam < 1)
      return;
    const int p = int(std::clamp<qint64>(alinan * 100 / toplam, 0, 100));
    if (p != *son) {
      *son = p;
      ilerleme(p);
    }
  };
  // The name and the flag are copied out because `is` is moved into the download. Listing them
  // first lets hepsiniDurdur() stop the download and kirp() spare its file.
  const QString gecici = is.gecici;
  indirilenler_.insert(gecici);
  indirmeDurdur_.push_back(is.durdur);
  const auto durdur = is.durdur;
  const HttpIndirmeSonucu s = co_await HttpIndirmeMotoru::indir(std::move(is));
  indirilenler_.remove(gecici);
  std::erase(indirmeDurdur_, durdur);
  // A finished download may still be unwanted: the flag or the request can have changed since the
  // last progress call, so both are asked again beside the size.
  bool tamam = s.basarili && !durdur->load() && gecerli() && tvDosyasiKullanilir(gecici);
  if (!s.basarili)
    qDebug().noquote() << "YayinServisi: uzak video indirilemedi: " + s.hata;
  if (tamam && ::rename(QFile::encodeName(gecici).constData(), QFile::encodeName(indirilen).constData()) != 0) {
    qDebug().noquote() << "YayinServisi: uzak video hazırlanamadı: indirilen dosya yerine konamadı";
    tamam = false;
  }
  if (!tamam) {
    tvDosyasiSil(gecici);
    ilerleme(std::nullopt);
    co_return std::nullopt;
  }
  QFile::setPermissions(indirilen, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ilerleme(0);
  // ffmpeg's own reading of the file decides now. If it reports no rotation, nothing is converted
  // and the download itself is sent.
  const VideoBasligi b = co_await yerelBaslik(indirilen);
  QString out;
  // The record gets the remote item's identity, not the downloaded file's, so the next request can
  // match the copy after reading the header alone, without another download.
  if (cevrilmeli(b.donus))
    out = co_await cevir(indirilen, ad, bilgi.kimlik, b, ilerleme);
  ilerleme(std::nullopt);
  if (out.isEmpty())
    co_return indirilen; // kept, and sent as it came
  // The download served only as the conversion's source; the upright copy stands for it from now
  // on.
  tvDosyasiSil(indirilen);
  co_return out;
}

// Gives bare file names, as kirp() compares them with the entries of the folder.
QSet<QString> YayinTvVideolari::kullanilanlar() const {
  QSet<QString> s;
  if (!oynayan_.isEmpty())
    s.insert(QFileInfo(oynayan_).fileName());
  s.insert(QStringLiteral("kapat.mp4"));
  for (const auto &is : isler_) {
    s.insert(QFileInfo(is->gecici).fileName());
    s.insert(QFileInfo(is->hedef).fileName());
    s.insert(QFileInfo(is->kaynak).fileName());
  }
  for (const QString &g : indirilenler_)
    s.insert(QFileInfo(g).fileName());
  return s;
}

// Sorts the videos newest first and deletes from the sixth on. With eight files the last three are
// candidates; one in use is passed over and stays in addition to the five, with no other deleted
// in its place.
void YayinTvVideolari::kirp() {
  const QString k = klasor();
  if (k.isEmpty())
    return;
  struct Girdi {
    QString ad;
    qint64 zaman;
  };
  std::vector<Girdi> dosyalar;
  const QStringList adlar = QDir(k).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &ad : adlar) {
    // A conversion's record goes and comes with its video.
    if (ad.endsWith(QLatin1String(".kaynak")))
      continue;
    // lstat sees a link as a link, so links are neither counted among the five nor deleted.
    struct stat st {};
    if (::lstat(QFile::encodeName(k + '/' + ad).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    dosyalar.push_back({ad, qint64(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec});
  }
  std::stable_sort(dosyalar.begin(), dosyalar.end(), [](const Girdi &a, const Girdi &b) { return a.zaman > b.zaman; });
  const QSet<QString> korunan = kullanilanlar();
  for (size_t i = kKalanDosya; i < dosyalar.size(); ++i) {
    if (korunan.contains(dosyalar[i].ad))
      continue;
    const QString yol = k + '/' + dosyalar[i].ad;
    // A failed delete ends the whole trim, including the sweep of leftover records below.
    if (::unlink(QFile::encodeName(yol).constData()) != 0)
      return;
    tvDosyasiSil(yol + QStringLiteral(".kaynak"));
  }
  // Records whose video is gone.
  for (const QString &ad : adlar)
    if (ad.endsWith(QLatin1String(".kaynak")) && !QFileInfo::exists(k + '/' + ad.chopped(7)))
      tvDosyasiSil(k + '/' + ad);
}

// Signals first, then deletes the temporary names. The lists are not emptied here: cevir() and
// uzakTvIcinVideo() take out their own entries when they resume. A download notices its flag only
// at its next piece, and a file it still has open loses its name at once.
void YayinTvVideolari::hepsiniDurdur() {
  for (const auto &is : std::as_const(isler_)) {
    is->iptal->iptalEt();
    tvDosyasiSil(is->gecici);
  }
  for (const auto &d : indirmeDurdur_)
    d->store(true);
  for (const QString &g : std::as_const(indirilenler_))
    tvDosyasiSil(g);
}

} // namespace kavilo
