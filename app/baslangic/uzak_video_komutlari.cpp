/*
 * Drives the media viewer and the internet sync's streams from one-line text commands and reports
 * back through the writer it is given, as JSON objects whose "olay" field names the event.
 * uzakVideoKomutuCalistir splits the line and either acts at once or starts a coroutine that
 * writes its event later. The opening command leaves its viewer in one shared pointer, which the
 * status, seek, play, frame and close commands then read, so they find something to act on only
 * after a successful open. The streaming command needs no viewer: it reads the stream itself and
 * reports its length and digest.
 */
#include "baslangic/uzak_video_komutlari.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "platform/mpv_oynatici.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/video/video_sayfasi.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// A QPointer turns null by itself when the viewer is destroyed, also when its window is closed,
// since it is made with WA_DeleteOnClose. Callers must test it on each use.
QPointer<MedyaGoruntuleyiciEkrani> &komutGoruntuleyicisi() {
  static QPointer<MedyaGoruntuleyiciEkrani> v;
  return v;
}

// The strings and the writer are taken by value because the command returns while this is still
// suspended; `db` is a reference and must outlive the coroutine.
QCoro::Task<void> _uzakAcKomutu(Veritabani &db, QString uuid, bool hd, AgOlayYazici yaz) {
  QCoro::Task<std::optional<Oge>> okuma = db.ogeler().ogeGetir(uuid);
  const std::optional<Oge> o = co_await std::move(okuma);
  if (!o) {
    yaz({{u"olay"_s, u"ac"_s}, {u"bulundu"_s, false}});
    co_return;
  }
  // Only one viewer exists at a time. The old one goes only after the item was found, so an
  // unknown uuid leaves it open; deleting null does nothing.
  delete komutGoruntuleyicisi().data();
  auto liste = std::make_shared<std::vector<Oge>>(std::vector<Oge>{*o});
  auto *v = new MedyaGoruntuleyiciEkrani(db, liste, 0);
  v->setAttribute(Qt::WA_DeleteOnClose);
  if (hd)
    v->video()->hdAyarla(0, true);
  // The two-program tests answer the download question themselves: no.
  v->video()->indirmeSorusu = [yaz](Oge) -> QCoro::Task<bool> {
    yaz({{u"olay"_s, u"indirmeSorusu"_s}});
    co_return false;
  };
  komutGoruntuleyicisi() = v;
  v->resize(640, 480);
  v->show();
  // Written right after show(), without waiting for the video; "hazir" in the status event tells
  // when the session is ready.
  yaz({{u"olay"_s, u"ac"_s}, {u"bulundu"_s, true}});
}

// The road of a player's path, never the path itself (it carries a secret or a token).
QString _yolTuru(const QString &yol) {
  if (yol.isEmpty())
    return {};
  if (yerelAkis && yol.startsWith(yerelAkis->onek()))
    return yol.section(u'/', 4, 4); // video_parca, video_akis, ses_akis
  if (yol.startsWith(u"http://"_s))
    return yol.contains(u"/medya_proxy/"_s) ? u"lan_proxy"_s : u"lan"_s;
  return u"dosya"_s;
}

void _durumYaz(const AgOlayYazici &yaz) {
  QJsonObject o{{u"olay"_s, u"durum"_s}, {u"goruntuleyici"_s, bool(komutGoruntuleyicisi())}};
  if (MedyaGoruntuleyiciEkrani *v = komutGoruntuleyicisi()) {
    VideoOturumu *s = v->video()->oturum(0);
    o.insert(u"oturum"_s, s != nullptr);
    o.insert(u"hazir"_s, s && s->hazir());
    if (s) {
      // Microseconds to milliseconds: 1500000 becomes 1500.
      o.insert(u"konumMs"_s, s->pozisyon().konumUs() / 1000);
      o.insert(u"sureMs"_s, s->durum().sureUs() / 1000);
      o.insert(u"oynuyor"_s, s->durum().oynuyor());
      // With another engine, or before the player exists, "yol" and "genislik" are left out of the
      // event.
      if (auto *m = qobject_cast<MpvMotor *>(&s->motor()); m && m->oynatici()) {
        o.insert(u"yol"_s, _yolTuru(m->oynatici()->metinOzellik("path").value_or(QString())));
        // The decoded video's width as the player sees it (0 before its first frame).
        o.insert(u"genislik"_s, m->oynatici()->tamsayiOzellik("width").value_or(0));
      }
    }
    const VideoSayfasi *sayfa = v->video()->videoSayfasi(0);
    o.insert(u"hata"_s, sayfa ? sayfa->hataMetni() : QString());
    // The remote audio stream of the page, and the audio player.
    o.insert(u"sesAkisi"_s, v->uzakSesUuid());
    o.insert(u"sesBasarisiz"_s, v->sesAkisiBasarisizMi(v->oge(0).uuid));
    o.insert(u"sesKoptu"_s, v->sesAkisiKoptuMu(v->oge(0).uuid));
  }
  SesOynaticiServisi &ses = SesOynaticiServisi::ornek();
  o.insert(u"sesUuid"_s, ses.guncelUuid().deger());
  o.insert(u"sesOynuyor"_s, ses.oynuyor().deger());
  o.insert(u"sesKonumMs"_s, ses.konum().deger());
  // An unknown duration is written as JSON null, which keeps it apart from a length of 0.
  o.insert(u"sesSureMs"_s, ses.sure().deger() ? QJsonValue(*ses.sure().deger()) : QJsonValue());
  if (MpvOynatici *m = ses.oynatici())
    o.insert(u"sesYol"_s, _yolTuru(m->metinOzellik("path").value_or(QString())));
  o.insert(u"motorlar"_s, VideoMotoru::canliSayisi());
  if (internetSenkron)
    o.insert(u"akislar"_s, internetSenkron->akisSayisi());
  yaz(o);
}

void _kareYaz(const AgOlayYazici &yaz) {
  QJsonObject o{{u"olay"_s, u"kare"_s}};
  MedyaGoruntuleyiciEkrani *v = komutGoruntuleyicisi();
  VideoSayfasi *sayfa = v ? v->video()->videoSayfasi(0) : nullptr;
  if (sayfa) {
    // The middle half of the drawn page: the frame, not the letterbox.
    const QImage resim = sayfa->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A 640x480 image gives the rectangle from (160, 120), 320 wide and 240 high. Taking every
    // second pixel both ways makes 160 x 120 = 19200 samples.
    const QRect orta(resim.width() / 4, resim.height() / 4, resim.width() / 2, resim.height() / 2);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = orta.top(); y <= orta.bottom(); y += 2)
      for (int x = orta.left(); x <= orta.right(); x += 2) {
        const QRgb p = resim.pixel(x, y);
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
        ++n;
      }
    // An image under two pixels wide or high gives an empty rectangle and no samples; the event
    // then goes out without colours, as it does without a page.
    if (n > 0) {
      o.insert(u"r"_s, int(r / n));
      o.insert(u"g"_s, int(g / n));
      o.insert(u"b"_s, int(b / n));
    }
  }
  yaz(o);
}

// The service is held by a QPointer because it may be destroyed while this is suspended.
QCoro::Task<void> _akisKomutu(Veritabani &db, QPointer<InternetSenkronServisi> s, QString cihaz, QString uuid,
                              QString yol, bool proxy, AgOlayYazici yaz) {
  QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  QJsonObject o{{u"olay"_s, u"akis"_s}, {u"basladi"_s, false}};
  if (!c || !s) {
    yaz(o);
    co_return;
  }
  QCoro::Task<bool> baslat = proxy ? s->videoProxyAkisBaslat(cihaz, c->guvenToken, uuid, yol)
                                   : s->dosyaAkisBaslat(cihaz, c->guvenToken, uuid, yol);
  const bool basladi = co_await std::move(baslat);
  // The wait above may have outlived the service, so the pointer is tested again before it is
  // used.
  if (!s || !basladi) {
    yaz(o);
    co_return;
  }
  o.insert(u"basladi"_s, true);
  // The live listener from the first byte, read as the loopback server would.
  std::unique_ptr<AkisOkuyucusu> dinleyici = s->akisAl(uuid);
  QCoro::Task<std::optional<qint64>> boyutBekle = s->akisBoyutuBekle(uuid);
  const std::optional<qint64> boyut = co_await std::move(boyutBekle);
  o.insert(u"boyut"_s, boyut ? QJsonValue(*boyut) : QJsonValue());
  QCryptographicHash h(QCryptographicHash::Sha256);
  QByteArray tampon(256 * 1024, Qt::Uninitialized);
  qint64 okunan = 0, son = 0;
  while (dinleyici) {
    // A positive result is a byte count, a negative one ends the stream, and zero means nothing
    // has arrived yet. The wake-up callback is empty because the loop polls instead.
    const qint64 n = dinleyici->al(tampon.data(), tampon.size(), [] {});
    if (n > 0) {
      h.addData(QByteArrayView(tampon.constData(), n));
      okunan += n;
      continue;
    }
    if (n < 0) {
      son = n;
      break;
    }
    // Waits 20 ms on the event loop rather than blocking it. The lambda shares ownership, so the
    // object lives until the timer has fired.
    auto uyan = std::make_shared<TekSeferlikBitis>();
    QTimer::singleShot(20, uyan.get(), [uyan] { uyan->tamamla(); });
    co_await uyan->bekle();
  }
  o.insert(u"okunan"_s, okunan);
  o.insert(u"tam"_s, son == AkisOkuyucusu::kBitti);
  o.insert(u"ozet"_s, QString::fromLatin1(h.result().toHex()));
  yaz(o);
}

} // namespace

bool uzakVideoKomutuCalistir(Veritabani &db, InternetSenkronServisi &senkron, const QString &satir,
                             const AgOlayYazici &yaz) {
  // Runs of spaces count as one, and no argument can contain a space: "akis c u a b.mp4" has five
  // parts, the last is not --proxy, and the line is not recognised.
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.isEmpty())
    return false;
  if ((p.size() == 2 || (p.size() == 3 && p[2] == u"--hd"_s)) && p[0] == u"ac"_s) {
    arkaPlandaBaslat(_uzakAcKomutu(db, p[1], p.size() == 3, yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 1 && p[0] == u"durum"_s) {
    _durumYaz(yaz);
    return true;
  }
  if (p.size() == 2 && p[0] == u"ara"_s) {
    bool tamam = false;
    // Seconds, fractions allowed: 1.5 seeks to 1500000 microseconds. Text that is not a number, or
    // a negative value, seeks nowhere and reports "tamam" false.
    const double sn = p[1].toDouble(&tamam);
    MedyaGoruntuleyiciEkrani *v = komutGoruntuleyicisi();
    VideoOturumu *s = v ? v->video()->oturum(0) : nullptr;
    if (tamam && s && sn >= 0)
      s->motor().git(qint64(sn * 1'000'000));
    yaz({{u"olay"_s, u"ara"_s}, {u"tamam"_s, tamam && s && sn >= 0}});
    return true;
  }
  if (p.size() == 1 && p[0] == u"oynat"_s) {
    MedyaGoruntuleyiciEkrani *v = komutGoruntuleyicisi();
    VideoOturumu *s = v ? v->video()->oturum(0) : nullptr;
    if (s)
      s->oynat();
    yaz({{u"olay"_s, u"oynat"_s}, {u"tamam"_s, s != nullptr}});
    return true;
  }
  if (p.size() == 1 && p[0] == u"kare"_s) {
    _kareYaz(yaz);
    return true;
  }
  if (p.size() == 1 && p[0] == u"kapat"_s) {
    // The deletion is immediate and clears the shared pointer, so the status written next already
    // shows no viewer.
    delete komutGoruntuleyicisi().data();
    _durumYaz(yaz);
    return true;
  }
  if ((p.size() == 4 || (p.size() == 5 && p[4] == u"--proxy"_s)) && p[0] == u"akis"_s) {
    arkaPlandaBaslat(_akisKomutu(db, &senkron, p[1], p[2], p[3], p.size() == 5, yaz), u"AgKomutlari"_s);
    return true;
  }
  // False means the line is not one of these commands and nothing was written; true means only
  // that it was taken, as failures are reported in the events.
  return false;
}

} // namespace kavilo
