/*
 * Runs one video edit through ffmpeg: trim, colour mode, drawings and output format. The path is
 * calistir: it finds the programs, reads the source's size, length and sound, clamps the trim, has
 * katmanCiz paint the drawings into a PNG, and passes all of it to argumanlar for the command
 * line. The output goes to a hidden part file that gets its real name only after it has been read
 * back as a video. Progress comes from ffmpeg's output lines through ilerlemeSatiri, and a shared
 * cancel object links iptalEt and the destructor to the running program.
 */
#include "turev/duzenleme/video_duzenle_isi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "indeks/mp4_bilgisi.h"
#include "platform/harici_program.h"
#include "platform/yazmadan_tasima.h"
#include "turev/duzenleme/resim_cizim_painter.h"
#include "turev/ffmpeg_yoneticisi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

constexpr double kStickerPiksel = 32; // an emoji's height in the preview at scale 1

// Tools without a counterpart in the picture painter give nullopt, and katmanCiz leaves their
// strokes out.
std::optional<AracTip> videoAraci(NotCizimArac a) {
  switch (a) {
  case NotCizimArac::kalem:
    return AracTip::kalem;
  case NotCizimArac::duzCizgi:
    return AracTip::cizgi;
  case NotCizimArac::ok:
    return AracTip::ok;
  case NotCizimArac::daire:
    return AracTip::daire;
  case NotCizimArac::dikdortgen:
    return AracTip::kare;
  default:
    return std::nullopt;
  }
}

// The last line of an error output, for the user.
QString sonSatir(const QByteArray &cikti) {
  // Trimmed first, since a final newline would otherwise make the last piece an empty one.
  const QList<QByteArray> satirlar = cikti.trimmed().split('\n');
  return satirlar.isEmpty() ? QString() : QString::fromUtf8(satirlar.back()).trimmed();
}

} // namespace

VideoDuzenleIsi::VideoDuzenleIsi(VideoDuzenleIstegi istek, QObject *ust)
    : QObject(ust), istek_(std::move(istek)), iptal_(std::make_shared<ProgramIptali>()) {}

// Destroying the job also asks a running program to stop.
VideoDuzenleIsi::~VideoDuzenleIsi() { iptal_->iptalEt(); }

void VideoDuzenleIsi::iptalEt() { iptal_->iptalEt(); }

// Only the last suffix is replaced: "a.b.mov" gives "a.b (düzenlenmiş).mp4".
QString VideoDuzenleIsi::ciktiYolu(const QString &kaynak, VideoBicim bicim) {
  const QFileInfo f(kaynak);
  return f.absoluteDir().filePath(f.completeBaseName() + u" (düzenlenmiş)"_s +
                                  (bicim == VideoBicim::gif ? u".gif"_s : u".mp4"_s));
}

// Milliseconds as seconds with three decimals, in whole numbers so that nothing is rounded: 12345
// gives "12.345", 5 gives "0.005", and a negative value gives "0.000".
QString VideoDuzenleIsi::saniyeMetni(qint64 ms) {
  ms = std::max<qint64>(ms, 0);
  return u"%1.%2"_s.arg(ms / 1000).arg(ms % 1000, 3, 10, QChar(u'0'));
}

// Reads one "key=value" line of ffmpeg's progress output. With sureMs 10000, "out_time_us=2500000"
// is 2500 ms and gives 0.25. Other keys, a value that is not a number and an unknown length give
// nullopt; "progress=end" counts as 1 even without a length.
std::optional<double> VideoDuzenleIsi::ilerlemeSatiri(const QByteArray &satir, qint64 sureMs) {
  if (satir == "progress=end")
    return 1.0;
  if (!satir.startsWith("out_time_us=") || sureMs <= 0)
    return std::nullopt;
  bool tamam = false;
  const qint64 us = satir.mid(12).toLongLong(&tamam);
  if (!tamam || us < 0)
    return std::nullopt;
  return std::clamp(double(us) / 1000.0 / double(sureMs), 0.0, 1.0);
}

// Paints strokes, then text boxes, then stickers, so later kinds cover earlier ones. The null
// image returned when there is nothing to draw, or no preview size to scale from, tells calistir
// to do without a layer.
QImage VideoDuzenleIsi::katmanCiz(const MedyaDuzenleMetadata &tarif, QSize kare) {
  if (!tarif.pw || !tarif.ph || *tarif.pw <= 0 || *tarif.ph <= 0 || kare.isEmpty())
    return {};
  if (tarif.strokes.isEmpty() && tarif.textBoxes.isEmpty() && tarif.stickers.isEmpty())
    return {};
  QImage k(kare, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; what is not painted must be transparent for the video to
  // show through.
  k.fill(Qt::transparent);
  QPainter p(&k);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // the preview area's logical pixels onto the frame's pixels
  p.scale(kare.width() / *tarif.pw, kare.height() / *tarif.ph);
  ResimCizimPainter cizim;
  for (const NotCizimStroke &s : tarif.strokes) {
    const std::optional<AracTip> arac = videoAraci(s.arac);
    if (!arac) {
      birKezYaz(u"VideoDuzenleIsi: bu çizim aracı çizilmiyor: "_s + notCizimAracAdi(s.arac));
      continue;
    }
    cizim.cizimler.append({*arac, s.noktalar, s.baslangic, s.bitis, s.renk, s.kalinlik});
  }
  cizim.metinKutulari = tarif.textBoxes;
  // The painter is already scaled, so the size passed is the preview's. With a 640x360 preview and
  // a 1920x1080 frame, a point at (320, 180) lands on (960, 540).
  cizim.paint(p, QSizeF(*tarif.pw, *tarif.ph));
  for (const MedyaStickerOverlay &s : tarif.stickers) {
    if (s.icerik.isEmpty())
      continue;
    QFont yazi(u"Noto Color Emoji"_s);
    const double boy = kStickerPiksel * (s.olcek > 0 ? s.olcek : 1.0);
    // A pixel size must be above zero: scale 0.01 gives 0.32, which rounds to 0 and is raised to
    // 1.
    yazi.setPixelSize(std::max(1, int(std::lround(boy))));
    p.setFont(yazi);
    p.setPen(Qt::black);
    // The box reaches boy to each side of (x, y), so the point is the sticker's centre, not its
    // corner.
    p.drawText(QRectF(s.x - boy, s.y - boy, 2 * boy, 2 * boy), Qt::AlignCenter, s.icerik);
  }
  p.end();
  return k;
}

// The order matters: ffmpeg applies options to the file named after them, so the trim stands
// before the first input and the codecs before the output. The progress lines go to standard
// output for ilerlemeSatiri, and only errors are logged, which is what sonSatir relies on.
QStringList VideoDuzenleIsi::argumanlar(const VideoDuzenleIstegi &istek, const VideoBilgisi &bilgi,
                                        const QString &katman, const QString &cikti) {
  const bool gif = istek.bicim == VideoBicim::gif;
  QStringList a{u"-hide_banner"_s, u"-nostdin"_s,  u"-y"_s,     u"-v"_s,
                u"error"_s,        u"-progress"_s, u"pipe:1"_s, u"-nostats"_s};
  // As input options both are positions in the source: 5000 and 12500 give "-ss 5.000 -to 12.500",
  // a clip of 7.5 s. Needs both ends; calistir sets both or neither.
  if (istek.baslangicMs && istek.bitisMs)
    a << u"-ss"_s << saniyeMetni(*istek.baslangicMs) << u"-to"_s << saniyeMetni(*istek.bitisMs);
  a << u"-protocol_whitelist"_s << u"file"_s << u"-i"_s << FfmpegYoneticisi::dosyaArgumani(istek.kaynak);
  if (!katman.isEmpty())
    a << u"-protocol_whitelist"_s << u"file"_s << u"-i"_s << FfmpegYoneticisi::dosyaArgumani(katman);
  // the picture: its colour, then the drawings (they keep their colours), then its size
  QStringList renk;
  if (istek.tarif.renk == MedyaRenkModu::siyahbeyaz)
    renk << u"hue=s=0"_s;
  // For a black-and-white MP4 with drawings the whole graph is
  // "[0:v]hue=s=0[r];[r][1:v]overlay=0:0[k];[k]null,format=yuv420p[v]". The null filter passes
  // frames on unchanged and fills a step that has nothing to do; son holds the label the next step
  // reads from.
  QString g = u"[0:v]"_s + (renk.isEmpty() ? u"null"_s : renk.join(u',')) + u"[r]"_s;
  QString son = u"[r]"_s;
  if (!katman.isEmpty()) {
    // The PNG is a single frame; overlay repeats it for the rest of the video.
    g += u";[r][1:v]overlay=0:0[k]"_s;
    son = u"[k]"_s;
  }
  QStringList boyut;
  // The -2 picks an even width that keeps the shape: 1920x1080 becomes 854x480. A GIF is only ever
  // made smaller, while sd is brought to 480 lines whatever the source has.
  if (istek.bicim == VideoBicim::sd || (gif && bilgi.boyut.height() > 480))
    boyut << u"scale=-2:480"_s;
  if (gif)
    boyut.prepend(u"fps=15"_s);
  const bool dusukRenk = istek.tarif.renk == MedyaRenkModu::dusukRenk;
  const QString palet = dusukRenk ? u"palettegen=max_colors=32"_s : u"palettegen"_s;
  const QString zincir = boyut.isEmpty() ? u"null"_s : boyut.join(u',');
  // The frames are split because they are needed twice: palettegen has to see them all before it
  // gives out the palette that paletteuse applies to the second branch. An MP4 then goes back from
  // palette colours to yuv420p; a GIF keeps them.
  if (gif || dusukRenk) {
    g += u";"_s + son + zincir + u",split[p1][p2];[p1]"_s + palet + u"[pal];[p2][pal]paletteuse"_s +
         (gif ? QString() : u",format=yuv420p"_s) + u"[v]"_s;
  } else {
    g += u";"_s + son + zincir + u",format=yuv420p[v]"_s;
  }
  a << u"-filter_complex"_s << g << u"-map"_s << u"[v]"_s;
  // The format is named with -f in both branches because the output path ends in ".part", which
  // tells ffmpeg nothing.
  if (gif) {
    a << u"-an"_s << u"-f"_s << u"gif"_s;
  } else {
    a << u"-c:v"_s << u"libx264"_s << u"-crf"_s << (istek.bicim == VideoBicim::sd ? u"28"_s : u"20"_s) << u"-preset"_s
      << u"veryfast"_s;
    // With explicit maps sound is left out unless mapped too, and mapping a track that is not
    // there would make ffmpeg fail. Only the first sound track is taken.
    if (bilgi.ses)
      a << u"-map"_s << u"0:a:0"_s << u"-c:a"_s << u"aac"_s << u"-b:a"_s << u"128k"_s;
    a << u"-movflags"_s << u"+faststart"_s << u"-f"_s << u"mp4"_s;
  }
  a << FfmpegYoneticisi::dosyaArgumani(cikti);
  return a;
}

// An odd number of quarter turns swaps the sides: 1920x1080 at 90 or -90 gives 1080x1920, at 180
// it stays.
QSize VideoBilgisi::donmusBoyut(QSize kare, int donus) { return donus % 180 == 0 ? kare : kare.transposed(); }

QCoro::Task<std::optional<VideoBilgisi>> videoBilgisiOku(QString ffprobe, QString yol) {
  QCoro::Task<ProgramSonucu> okuma = HariciProgram::calistir(
      ffprobe,
      {u"-v"_s, u"error"_s, u"-protocol_whitelist"_s, u"file"_s, u"-show_entries"_s,
       u"stream=codec_type,width,height:stream_side_data=rotation:format=duration"_s, u"-of"_s, u"json"_s,
       FfmpegYoneticisi::dosyaArgumani(yol)},
      FfmpegYoneticisi::kProbeSuresiMs);
  const ProgramSonucu s = co_await std::move(okuma);
  if (!s.basarili())
    co_return std::nullopt;
  const QJsonObject kok = QJsonDocument::fromJson(s.cikti).object();
  VideoBilgisi b;
  for (const QJsonValue &d : kok.value(u"streams"_s).toArray()) {
    const QJsonObject o = d.toObject();
    // The first video stream with a usable size wins; later ones are passed over.
    if (o.value(u"codec_type"_s).toString() == u"video" && b.boyut.isEmpty()) {
      // the display matrix's angle (counter-clockwise): ffmpeg turns the frames upright
      int donus = 0;
      for (const QJsonValue &v : o.value(u"side_data_list"_s).toArray())
        if (v.toObject().contains(u"rotation"_s))
          donus = v.toObject().value(u"rotation"_s).toInt();
      b.boyut = VideoBilgisi::donmusBoyut(QSize(o.value(u"width"_s).toInt(), o.value(u"height"_s).toInt()), donus);
    } else if (o.value(u"codec_type"_s).toString() == u"audio") {
      b.ses = true;
    }
  }
  // ffprobe gives the duration as text: "12.480000" becomes 12480 ms. A missing or unusable one
  // becomes 0, which calistir treats as unknown length.
  const double sn = kok.value(u"format"_s).toObject().value(u"duration"_s).toString().toDouble();
  b.sureMs = std::isfinite(sn) && sn > 0 ? qint64(std::llround(sn * 1000)) : 0;
  if (b.boyut.isEmpty() || b.boyut.width() > 16384 || b.boyut.height() > 16384)
    co_return std::nullopt;
  co_return b;
}

// Blocks on file reading, so it is called through isciyeVer. A header without a length is refused
// here, which sends kaynakBilgisiOku on to ffprobe.
std::optional<VideoBilgisi> mp4VideoBilgisi(const QString &yol) {
  const std::optional<Mp4Ozeti> o = Mp4Ozeti::oku(yol);
  if (!o || o->sureMs <= 0 || o->genislik > 16384 || o->yukseklik > 16384)
    return std::nullopt;
  return VideoBilgisi{VideoBilgisi::donmusBoyut(QSize(o->genislik, o->yukseklik), o->donus), o->sureMs, o->ses};
}

QCoro::Task<std::optional<VideoBilgisi>> kaynakBilgisiOku(QString ffprobe, QString yol) {
  // an MP4-family file tells it in its movie header, read here in a millisecond: ffprobe
  // alone takes a tenth of a second to start
  QCoro::Task<std::optional<VideoBilgisi>> baslik = isciyeVer([yol] { return mp4VideoBilgisi(yol); });
  std::optional<VideoBilgisi> b = co_await std::move(baslik);
  if (b)
    co_return b;
  QCoro::Task<std::optional<VideoBilgisi>> okuma = videoBilgisiOku(ffprobe, yol);
  b = co_await std::move(okuma);
  co_return b;
}

QCoro::Task<VideoDuzenleSonucu> VideoDuzenleIsi::calistir() {
  VideoDuzenleSonucu sonuc;
  if (calisti_) {
    sonuc.hata = u"iş zaten çalıştı"_s;
    co_return sonuc;
  }
  // Set before the first co_await, so a second call made while this one is suspended is refused
  // too. The cancel object and the progress are not reset for another run.
  calisti_ = true;
  QCoro::Task<std::optional<QString>> bulma = FfmpegYoneticisi::ffmpegYolu();
  const std::optional<QString> ffmpeg = co_await std::move(bulma);
  const std::optional<QString> ffprobe = FfmpegYoneticisi::ffprobeYolu();
  if (!ffmpeg || !ffprobe) {
    sonuc.hata = ffmpeg ? u"ffprobe bulunamadı"_s : u"ffmpeg bulunamadı"_s;
    qWarning().noquote() << u"VideoDuzenleIsi: "_s + sonuc.hata;
    co_return sonuc;
  }
  QCoro::Task<std::optional<VideoBilgisi>> okuma = kaynakBilgisiOku(*ffprobe, istek_.kaynak);
  const std::optional<VideoBilgisi> bilgi = co_await std::move(okuma);
  if (!bilgi) {
    sonuc.hata = u"video okunamadı"_s;
    qWarning().noquote() << u"VideoDuzenleIsi: video okunamadı: "_s + istek_.kaynak;
    co_return sonuc;
  }
  // the trim: inside the video, at least a millisecond long
  VideoDuzenleIstegi istek = istek_;
  // A missing end is filled in from the video. In a video of 10000 ms, -200 to 12000 becomes 0 to
  // 10000, and 7000 to 7000 is refused as empty. If the length is unknown, a start without an end
  // is refused as well.
  if (istek.baslangicMs || istek.bitisMs) {
    const qint64 bas = std::max<qint64>(istek.baslangicMs.value_or(0), 0);
    qint64 bit = istek.bitisMs.value_or(bilgi->sureMs);
    if (bilgi->sureMs > 0)
      bit = std::min(bit, bilgi->sureMs);
    if (bit <= bas) {
      sonuc.hata = u"kırpma aralığı boş"_s;
      co_return sonuc;
    }
    istek.baslangicMs = bas;
    istek.bitisMs = bit;
  }
  // The length of the result, not of the source, since ffmpeg's progress counts output time.
  const qint64 sureMs = istek.baslangicMs ? *istek.bitisMs - *istek.baslangicMs : bilgi->sureMs;
  // the drawings as a PNG in a private temporary folder
  QTemporaryDir gecici;
  QString katman;
  if (const QImage k = katmanCiz(istek.tarif, bilgi->boyut); !k.isNull()) {
    if (!gecici.isValid() || !k.save(gecici.filePath(u"katman.png"_s), "PNG")) {
      sonuc.hata = u"çizimler yazılamadı"_s;
      co_return sonuc;
    }
    katman = gecici.filePath(u"katman.png"_s);
  }
  const QString hedef = ciktiYolu(istek.kaynak, istek.bicim);
  // In the target's folder, so the last step is a move within one folder; the UUID keeps jobs
  // running side by side apart.
  const QString yari = QFileInfo(hedef).absoluteDir().filePath(
      u".kavilo-duzenle-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".part"_s);
  ProgramIzleme izleme;
  izleme.iptal = iptal_;
  QPointer<VideoDuzenleIsi> ben(this);
  izleme.satir = [ben, sureMs](const QByteArray &satir) {
    if (!ben)
      return;
    // Only a higher value is passed on, so the progress shown never runs backwards.
    if (const std::optional<double> i = ilerlemeSatiri(satir, sureMs); i && *i > ben->ilerleme_) {
      ben->ilerleme_ = *i;
      Q_EMIT ben->ilerlemeDegisti(*i);
    }
  };
  qInfo().noquote() << u"VideoDuzenleIsi: başladı: "_s + istek.kaynak + u" → "_s + QFileInfo(hedef).fileName();
  QCoro::Task<ProgramSonucu> calisma =
      HariciProgram::izleyerekCalistir(*ffmpeg, argumanlar(istek, *bilgi, katman, yari), kEnUzunMs, std::move(izleme));
  const ProgramSonucu s = co_await std::move(calisma);
  // Looked at before the exit state, so a stopped run is reported as cancelled, not as an ffmpeg
  // failure. Output completed just before the request is removed too.
  if (iptal_->istendi()) {
    QFile::remove(yari);
    sonuc.iptal = true;
    sonuc.hata = u"iptal edildi"_s;
    qInfo().noquote() << u"VideoDuzenleIsi: iptal edildi"_s;
    co_return sonuc;
  }
  // ffmpeg may end with 0 after a write failed for want of space (the error is only
  // logged): its error output decides, whatever the exit code
  const bool diskDolu = s.hataCiktisi.contains("No space left");
  if (!s.basarili() || diskDolu) {
    QFile::remove(yari);
    const QString neden = sonSatir(s.hataCiktisi);
    sonuc.hata = diskDolu ? u"diskte yer kalmadı"_s : u"ffmpeg başarısız: "_s + (neden.isEmpty() ? s.hata : neden);
    qWarning().noquote() << u"VideoDuzenleIsi: "_s + sonuc.hata;
    co_return sonuc;
  }
  // what was written: an MP4 by its movie header (ffmpeg wrote it first), a GIF by ffprobe
  std::optional<VideoBilgisi> yazilan;
  // A GIF has no movie header to read.
  if (istek.bicim == VideoBicim::gif) {
    QCoro::Task<std::optional<VideoBilgisi>> denetim = videoBilgisiOku(*ffprobe, yari);
    yazilan = co_await std::move(denetim);
  } else {
    QCoro::Task<std::optional<VideoBilgisi>> denetim = isciyeVer([yari] { return mp4VideoBilgisi(yari); });
    yazilan = co_await std::move(denetim);
  }
  if (!yazilan || yazilan->sureMs <= 0) {
    QFile::remove(yari);
    sonuc.hata = u"yazılan video okunamadı"_s;
    qWarning().noquote() << u"VideoDuzenleIsi: "_s + sonuc.hata;
    co_return sonuc;
  }
  TasimaHatasi th;
  // The name may differ from hedef when that one is taken, so the path returned is the one
  // reported below.
  const std::optional<QString> yer = yazmadanTasi(yari, hedef, TasimaAdlandirma::dosya, &th);
  if (!yer) {
    QFile::remove(yari);
    sonuc.hata = u"kaydedilemedi: "_s + th.metin;
    qWarning().noquote() << u"VideoDuzenleIsi: "_s + sonuc.hata;
    co_return sonuc;
  }
  if (ben) {
    ilerleme_ = 1.0;
    Q_EMIT ilerlemeDegisti(1.0);
  }
  qInfo().noquote() << u"VideoDuzenleIsi: yazıldı: "_s + *yer;
  sonuc.yol = *yer;
  co_return sonuc;
}

} // namespace kavilo
