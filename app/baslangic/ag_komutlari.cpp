/*
 * Turns lines of text from standard input into actions on the running program and answers with
 * one-line JSON events on standard output. agKomutlariniBaslat installs the reader, which offers a
 * complete line first to agKomutuCalistir and then to the other command handlers until one returns
 * true. Quick queries answer on the spot; work that must wait starts as a background coroutine and
 * writes its event later, so the events of overlapping commands can interleave. A few
 * function-local statics carry state from one command to the next, such as the stopped backups and
 * the device screen opened last.
 */
#include "baslangic/ag_komutlari.h"

#include "baslangic/davet_komutlari.h"
#include "baslangic/grup_komutlari.h"
#include "baslangic/iletisim_komutlari.h"
#include "baslangic/uzak_video_komutlari.h"
#include "baslangic/yayin_komutlari.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "indeks/yedek_klasor_adlari.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/dosya_teklifleri.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "kabuk/sol_menu_rail.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "tema/tema_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/klasor_karti.h"
#include "widgets/thumbnail/thumbnail_yigini.h"
#include "widgets/video/uzak_parcali_video.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// Counted from the end of the authorisation step, not from the moment the channel was lent, so a
// loan lasts longer than this by the time that step takes.
constexpr qint64 tutmaMs = 300;

// What the borrowers of one `kanal` command share.
struct KanalKosusu {
  // Owned jointly by agKanalKomutu and its borrowers through a shared_ptr, so it lives until the
  // last of them lets go. The counters are plain ints without a lock, so the borrowers must all
  // run on one thread.
  QString cihaz;
  int paralel = 1;
  // Goes up and down with the ordinary loans; enCokSiradan keeps its highest value. alinan below
  // only grows and counts the ordinary loans made so far.
  int siradanSimdi = 0;
  int enCokSiradan = 0;
  int alinan = 0;
  // Counts ordinary borrowers that are through, including those that got no channel. Both the
  // thumbnail borrower and agKanalKomutu wait for it to reach paralel, so every path out of
  // _siradanOduncu must raise it once.
  int biten = 0;
  int yetkili = 0;
  bool kucukResimBasladi = false;
  // Starts true so that a run in which no thumbnail borrower is started has nothing to wait for.
  bool kucukResimBitti = true;
  QJsonArray sira;
};

// Borrows one channel of the other kind and sits on it until the ordinary borrowers are through,
// so that the event shows how many channels exist while both kinds are lent.
QCoro::Task<void> _kucukResimOduncu(InternetSenkronServisi &s, std::shared_ptr<KanalKosusu> k, AgOlayYazici yaz) {
  IstemciKanallari &h = s.istemciKanallari();
  // Must come before the first co_await. A QCoro task runs eagerly up to its first suspension, so
  // the flag drops while the ordinary borrower that starts this one has yet to raise biten. The
  // wait in agKanalKomutu therefore can't end between the two.
  k->kucukResimBitti = false;
  const KanalOduncu odunc{false, true, {}};
  auto alim = h.oduncAl(k->cihaz, odunc);
  QPointer<WebrtcVeriKanali> kanal = co_await std::move(alim);
  if (kanal) {
    yaz({{u"olay"_s, u"kucukResimKanali"_s},
         {u"etiket"_s, kanal->etiket()},
         {u"kanalSayisi"_s, h.kanalSayisi(k->cihaz)}});
    while (k->biten < k->paralel)
      co_await bekle(50);
    h.geriVer(k->cihaz, kanal.data());
  }
  // Set outside the if, so a loan that failed also lets agKanalKomutu finish.
  k->kucukResimBitti = true;
}

// One ordinary borrower: it takes a channel, records the order and the overlap, authenticates,
// holds the channel and gives it back. What it learns goes into the shared KanalKosusu, from which
// agKanalKomutu makes its summary.
QCoro::Task<void> _siradanOduncu(InternetSenkronServisi &s, std::shared_ptr<KanalKosusu> k, int no, AgOlayYazici yaz) {
  IstemciKanallari &h = s.istemciKanallari();
  const KanalOduncu odunc;
  auto alim = h.oduncAl(k->cihaz, odunc);
  QPointer<WebrtcVeriKanali> kanal = co_await std::move(alim);
  if (!kanal) {
    yaz({{u"olay"_s, u"kanal"_s}, {u"borcu"_s, no}, {u"ok"_s, false}});
    // A borrower without a channel still counts as finished; without this the loops waiting for
    // biten would never end.
    ++k->biten;
    co_return;
  }
  k->sira.append(no);
  // The borrower counts itself before the maximum is taken: with two loans running, the third
  // raises siradanSimdi to 3 and the peak to at least 3.
  k->enCokSiradan = qMax(k->enCokSiradan, ++k->siradanSimdi);
  // The fourth channel is the thumbnails' one: asked for once three are lent.
  if (++k->alinan == 3 && k->paralel > 3 && !std::exchange(k->kucukResimBasladi, true))
    arkaPlandaBaslat(_kucukResimOduncu(s, k, yaz), u"AgKomutlari"_s);
  // Copied before the next co_await, because other borrowers may start or finish while the
  // authorisation is pending and the event is to tell the overlap at the moment of the loan.
  const int eszamanli = k->siradanSimdi;
  const QString token; // the row's is sent
  auto sagla = h.yetkiliMiSagla(k->cihaz, kanal.data(), token);
  const bool yetkili = co_await std::move(sagla);
  if (yetkili)
    ++k->yetkili;
  yaz({{u"olay"_s, u"kanal"_s},
       {u"borcu"_s, no},
       {u"ok"_s, true},
       {u"etiket"_s, kanal ? kanal->etiket() : QString()},
       {u"yetkili"_s, yetkili},
       {u"eszamanli"_s, eszamanli}});
  // The channel is held whether or not the authorisation succeeded, so a refused borrower takes
  // part in the overlap like the others.
  co_await bekle(tutmaMs);
  // Lowered before the channel goes back. If giving it back woke a waiting borrower at once, that
  // one would otherwise count itself on top of this loan and push enCokSiradan too high.
  --k->siradanSimdi;
  // The QPointer turns null if the channel object was destroyed during the waits above; there is
  // then nothing to return.
  if (kanal)
    h.geriVer(k->cihaz, kanal.data());
  ++k->biten;
}

} // namespace

void agOlayYaz(const QJsonObject &olay) {
  // Compact JSON has no line breaks of its own and escapes those inside strings, so an event stays
  // on one line. The flush below matters when standard output is a pipe: it is then
  // block-buffered, and a reader waiting for the answer would not see it.
  std::fputs(QJsonDocument(olay).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QCoro::Task<void> agEsleKomutu(Veritabani &db, QString cihaz, QString token, qint64 katman, AgOlayYazici yaz) {
  auto eski = db.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> satir = co_await std::move(eski);
  CihazlarCompanion c;
  c.cihazId = cihaz;
  // The row is read first for this: a known device keeps its name, while a new one is named by its
  // id.
  c.ad = satir ? satir->ad : cihaz;
  c.guvenToken = token;
  c.katman = katman;
  c.eslesmeKoptu = false;
  auto kaydet = db.cihazlar().cihazKaydet(c);
  co_await std::move(kaydet);
  yaz({{u"olay"_s, u"eslendi"_s}, {u"cihazId"_s, cihaz}, {u"katman"_s, katman}});
}

namespace {

// The switch row's action of turning link sync on: the switch stored, then one sync with
// the device asking it to switch on too; then the number of links here.
QCoro::Task<void> agBaglantiAcKomutu(Veritabani &db, QString cihaz, AgOlayYazici yaz) {
  QPointer<Veritabani> vt(&db);
  auto okuma = db.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> satir = co_await std::move(okuma);
  if (satir && vt) {
    auto ayar = BaglantiEsitlemeServisi::ayarla(cihaz, true);
    co_await std::move(ayar);
    auto esitleme = BaglantiEsitlemeServisi::esitle(*vt, *satir, true);
    co_await std::move(esitleme);
  }
  // Stays -1 when the database object went away during the waits, which keeps that case apart from
  // 0 links. An unknown device skips the switch and the sync above, but the links are still
  // counted and the event written.
  qint64 adet = -1;
  if (vt) {
    auto liste = vt->baglantilar().tumBaglantilarListe();
    adet = qint64((co_await std::move(liste)).size());
  }
  yaz({{u"olay"_s, u"baglantiEsitlendi"_s}, {u"cihazId"_s, cihaz}, {u"adet"_s, adet}});
}

} // namespace

QCoro::Task<void> agKanalKomutu(InternetSenkronServisi &senkron, QString cihaz, int paralel, AgOlayYazici yaz) {
  auto k = std::make_shared<KanalKosusu>();
  k->cihaz = cihaz;
  // Also catches text that is no number, which toInt turns into 0: 0 becomes 1 and 500 becomes 64.
  // At least one borrower is therefore started.
  k->paralel = qBound(1, paralel, 64);
  for (int i = 0; i < k->paralel; ++i)
    arkaPlandaBaslat(_siradanOduncu(senkron, k, i, yaz), u"AgKomutlari"_s);
  // Both conditions are needed: the thumbnail borrower gives its channel back only after noticing
  // that biten is complete, which can be up to 50 ms later. The summary is thus taken when no loan
  // of this run is left.
  while (k->biten < k->paralel || !k->kucukResimBitti)
    co_await bekle(20);
  IstemciKanallari &h = senkron.istemciKanallari();
  yaz({{u"olay"_s, u"kanalOzet"_s},
       {u"kanalSayisi"_s, h.kanalSayisi(cihaz)},
       {u"enCokSiradan"_s, k->enCokSiradan},
       {u"sira"_s, k->sira},
       {u"yetkili"_s, k->yetkili},
       {u"red"_s, h.authRedZamani(cihaz).has_value()}});
}

void agOturumKomutu(InternetSenkronServisi &senkron, const QString &cihaz, const AgOlayYazici &yaz) {
  // Reads the values in one go without suspending, so they describe a single moment. An unknown id
  // is not reported as an error here.
  yaz({{u"olay"_s, u"oturum"_s},
       {u"cihazId"_s, cihaz},
       {u"istemci"_s, senkron.istemciOturumuVar(cihaz)},
       {u"bagli"_s, senkron.cihazWebrtcBagliMi(cihaz)},
       {u"kirmizi"_s, senkron.cihazKirmiziGosterilsinMi(cihaz)},
       {u"sunucuOturumlari"_s, senkron.sunucuOturumSayisi()},
       {u"sinyalBagli"_s, senkron.sinyalBagliMi()},
       {u"surum"_s, senkron.baglantiSurumu().deger()}});
}

QCoro::Task<void> agEkranKomutu(QString cihaz, QString tur, QString yol, AgOlayYazici yaz) {
  // Only "koyu" selects the dark theme; any other word gives the light one.
  auto degis = TemaServisi::temaModuDegistir(tur == u"koyu"_s ? TemaModu::koyu : TemaModu::acik);
  co_await std::move(degis);
  // The rail open, as its profile button opens it.
  KaviloUygulamasi *kok = KaviloUygulamasi::ornek();
  if (kok != nullptr && !kok->railAcik())
    kok->railAyarla(true);
  co_await bekle(400); // the new palette and the rail's place reach the widgets in later turns
  SolMenuRail *ray = kok != nullptr && kok->kabuk() != nullptr ? kok->kabuk()->rail() : nullptr;
  // Looked up after the wait and tested for visibility, since a picture without the rail could not
  // answer the command. The event then has neither "yol" nor "durum".
  if (ray == nullptr || !ray->isVisible()) {
    yaz({{u"olay"_s, u"ekran"_s}, {u"ok"_s, false}});
    co_return;
  }
  QWidget *pencere = ray->window();
  // The picture paints the rail: its cards show the state of this moment.
  const QImage resim = pencere->grab().toImage();
  // The format is fixed to PNG whatever the file's extension says. A path that can't be written
  // gives false, which becomes "ok".
  const bool kaydedildi = resim.save(yol, "PNG");
  QJsonObject olay{{u"olay"_s, u"ekran"_s}, {u"ok"_s, kaydedildi}, {u"yol"_s, yol}, {u"durum"_s, QJsonValue()}};
  if (const std::optional<SolMenuRail::KisiKarti> k = ray->kisiKarti(cihaz)) {
    // Indexed by the numeric value of the painted state, so the order must follow that enum and a
    // new state needs a name here: value 2 gives "internet". "durum" stays null when the card has
    // no painted state.
    static const char *const adlar[] = {"yok", "lan", "internet", "uyuyor"};
    if (k->boyananDurum)
      olay[u"durum"_s] = QString::fromLatin1(adlar[int(*k->boyananDurum)]);
    // Widget coordinates are logical, while the saved picture has device pixels. At a ratio of 1.5
    // a card at x 10 with width 200 is reported as x 15 and width 300. "kart" is left out when the
    // rail has no card for the device.
    const qreal oran = resim.devicePixelRatio();
    const QPoint sol = ray->mapTo(pencere, k->alan.topLeft());
    olay[u"kart"_s] = QJsonArray{qRound(sol.x() * oran), qRound(sol.y() * oran), qRound(k->alan.width() * oran),
                                 qRound(k->alan.height() * oran)};
  }
  yaz(olay);
}

namespace {

// The event `olay` of the live rows kept of `cihaz`: "adet", "damga", "ad".
QCoro::Task<QJsonObject> satirOlayi(Veritabani &db, QString cihaz, QString olay) {
  auto satirlar = db.ogeler().uzakCihazOgeleri(cihaz);
  std::vector<Oge> l = co_await std::move(satirlar);
  // Counted before the rows are moved away in the next statement; afterwards the vector no longer
  // tells how many there were.
  const qint64 adet = qint64(l.size());
  isciyeBirak(std::move(l));
  auto okuma = db.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // A device without a row is not an error: it gives stamp 0 and an empty name beside the count.
  co_return QJsonObject{{u"olay"_s, olay},
                        {u"cihazId"_s, cihaz},
                        {u"adet"_s, adet},
                        {u"damga"_s, c ? c->indeksDamgasi : 0},
                        {u"ad"_s, c ? c->ad : QString()}};
}

} // namespace

QCoro::Task<void> agCekKomutu(Veritabani &db, InternetSenkronServisi &senkron, QString cihaz, bool tam,
                              AgOlayYazici yaz) {
  // The service may be destroyed while the device row is being read, so it is checked again
  // through this pointer before the pull.
  QPointer<InternetSenkronServisi> s = &senkron;
  auto okuma = db.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // Taken after the device lookup and read again before the rows are counted, so "sureMs" covers
  // the pull alone. For an unknown device there is no pull, and the event reports 0 new rows.
  const qint64 bas = saat().monotonMs();
  std::vector<Oge> yeni;
  if (c && s) {
    auto cekim = s->yeniOgeleriCek(cihaz, c->guvenToken, tam);
    yeni = co_await std::move(cekim);
  }
  const qint64 sure = saat().monotonMs() - bas;
  const qint64 yeniSayisi = qint64(yeni.size());
  isciyeBirak(std::move(yeni));
  auto olay = satirOlayi(db, cihaz, u"cekildi"_s);
  QJsonObject o = co_await std::move(olay);
  o.insert(u"yeni"_s, yeniSayisi);
  o.insert(u"sureMs"_s, sure);
  yaz(o);
}

// Devices whose running backup pull `yedek-dur` stopped (asked every second during a file).
static QSet<QString> &durdurulanYedekler() {
  // An id stays here until the next `yedekle` of the same device removes it. The set goes by
  // device and not by pull, so a stop reaches whichever pull of that device asks next.
  static QSet<QString> s;
  return s;
}

// The files, thumbnails and medium images of a device over the internet.
QCoro::Task<void> agDosyaKomutu(Veritabani &db, QPointer<InternetSenkronServisi> s, QStringList p, AgOlayYazici yaz) {
  // The words in p are indexed without checks here: agKomutuCalistir lets through `yedekle` only
  // with three words, `indir` and `orta` with four and `thumb` with three or more. A change to
  // those conditions must keep to the indexes used below.
  auto okuma = db.cihazlar().cihazGetir(p[1]);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  const QString token = c ? c->guvenToken : QString();
  const qint64 bas = saat().monotonMs();
  if (p[0] == u"yedekle"_s) {
    qint64 n = 0;
    if (c && s) {
      // Forgets a stop recorded for an earlier pull, which would otherwise cancel this one at its
      // first question.
      durdurulanYedekler().remove(p[1]);
      InternetSenkronServisi::YedekSecenekleri secenek;
      secenek.iptalMi = [id = p[1]] { return durdurulanYedekler().contains(id); };
      auto g = s->cihazdanYedekle(p[1], token, cihazGorunenAd(c), p[2], secenek);
      n = co_await std::move(g);
    }
    yaz({{u"olay"_s, u"yedeklendi"_s}, {u"cihazId"_s, p[1]}, {u"sayi"_s, n}, {u"sureMs"_s, saat().monotonMs() - bas}});
  } else if (p[0] == u"indir"_s) {
    std::optional<QString> yol;
    if (c && s) {
      auto g = s->dosyaIndirYol(p[1], token, p[2], p[3]);
      yol = co_await std::move(g);
    }
    yaz({{u"olay"_s, u"indirildi"_s}, {u"yol"_s, yol ? QJsonValue(*yol) : QJsonValue()}});
  } else if (p[0] == u"thumb"_s) {
    qint64 n = 0;
    // Three words mean a single key and the single request, counted as 1 or 0. With more, as in
    // `thumb C a b`, the words from the third on go out as one batch and its result is the count.
    if (c && s && p.size() == 3) {
      auto g = s->thumbnailIndir(p[1], token, p[2]);
      n = (co_await std::move(g)) ? 1 : 0;
    } else if (c && s) {
      auto g = s->thumbnailleriTopluIndir(p[1], token, p.mid(2));
      n = co_await std::move(g);
    }
    yaz({{u"olay"_s, u"thumb"_s}, {u"sayi"_s, n}});
  } else if (p[0] == u"orta"_s) {
    bool ok = false;
    if (c && s) {
      auto g = s->ortaIndir(p[1], token, p[2], p[3]);
      ok = co_await std::move(g);
    }
    yaz({{u"olay"_s, u"orta"_s}, {u"ok"_s, ok}});
  }
}

// Reads [bas, son] of the cache through a reader, as the loopback server would: the
// bytes' SHA-256, or "" when the reader ended short.
QCoro::Task<QString> _parcaliOku(std::shared_ptr<ParcaliVideoKaynagi> k, qint64 bas, qint64 son) {
  std::unique_ptr<AkisOkuyucusu> r = k->okuyucu(bas, son);
  QCryptographicHash h(QCryptographicHash::Sha256);
  QByteArray tampon(256 * 1024, Qt::Uninitialized);
  qint64 okunan = 0;
  for (;;) {
    // The loop goes by the sign of n: a positive count is hashed and added, 0 means nothing is
    // there yet, and a negative value ends the reading. The wake-up callback is left empty because
    // the wait below polls instead.
    const qint64 n = r->al(tampon.data(), tampon.size(), [] {});
    if (n > 0) {
      h.addData(QByteArrayView(tampon.constData(), n));
      okunan += n;
      continue;
    }
    if (n < 0)
      break;
    // Suspends for 20 ms instead of blocking, so the event loop keeps running and can deliver the
    // data this reader is waiting for. The timer's lambda holds a reference to the object, which
    // keeps it alive until it fires.
    auto uyan = std::make_shared<TekSeferlikBitis>();
    QTimer::singleShot(20, uyan.get(), [uyan] { uyan->tamamla(); });
    co_await uyan->bekle();
  }
  // Both ends are included, so bytes 0 to 99 must add up to 100. A shorter read gives an empty
  // string rather than the digest of a part.
  co_return okunan == son - bas + 1 ? QString::fromLatin1(h.result().toHex()) : QString();
}

// The chunked way of the device's item: its offer, a cache at `onbellek`, one range
// from the middle, then the whole file, read through readers.
QCoro::Task<void> agParcaliKomutu(Veritabani &db, QPointer<InternetSenkronServisi> s, QStringList p,
                                  AgOlayYazici yaz) {
  auto okuma = db.cihazlar().cihazGetir(p[1]);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  // "kaynak" stays null when the device is unknown or no offer could be prepared; the other fields
  // are then absent.
  QJsonObject o{{u"olay"_s, u"parcali"_s}, {u"kaynak"_s, QJsonValue()}};
  std::optional<UzakParcaliVideo> v;
  if (c && s) {
    auto hazirlik = uzakParcaliVideoHazirla(s, p[1], c->guvenToken, p[2], p[3], p.size() == 5, 0);
    v = co_await std::move(hazirlik);
  }
  if (v) {
    const qint64 boyut = v->teklif.boyut;
    const qint64 bas = saat().monotonMs();
    // araSon is the last byte included. For a file of 3145728 bytes the range starts at 1572864
    // and ends at 2621439, one MiB long; for one of 1048576 bytes the min cuts it at 1048575. This
    // range is read before the whole file, so the first request is one that does not begin at byte
    // 0.
    const qint64 araBas = boyut / 2, araSon = std::min(boyut, araBas + 1024 * 1024) - 1;
    auto ara = _parcaliOku(v->kaynak, araBas, araSon);
    o.insert(u"araOzet"_s, co_await std::move(ara));
    auto tum = _parcaliOku(v->kaynak, 0, boyut - 1);
    o.insert(u"ozet"_s, co_await std::move(tum));
    o.insert(u"sureMs"_s, saat().monotonMs() - bas);
    QJsonArray araliklar;
    for (const auto &[a, b] : v->kaynak->araliklar())
      araliklar.append(QJsonArray{a, b});
    o.insert(u"araliklar"_s, araliklar);
    o.insert(u"kaynak"_s, v->teklif.kaynak);
    o.insert(u"boyut"_s, boyut);
    o.insert(u"araBas"_s, araBas);
    // Reported as the end not included, unlike the local value: 2621439 is written as 2621440.
    o.insert(u"araSon"_s, araSon + 1);
    auto kapanis = v->kaynak->kapat();
    co_await std::move(kapanis);
  }
  yaz(o);
}

namespace {

// The device screen `detay-ac` pushed last.
QPointer<CihazDetayEkrani> &komutDetayi() {
  // Turns null by itself when the screen is destroyed, so a later `detay-ekran` answers "ok" false
  // instead of using a dead widget.
  static QPointer<CihazDetayEkrani> e;
  return e;
}

QCoro::Task<void> _detayAcKomutu(Veritabani &db, QString cihaz, AgOlayYazici yaz) {
  auto okuma = db.cihazlar().cihazGetir(cihaz);
  const std::optional<Cihaz> c = co_await std::move(okuma);
  bool ok = false;
  if (c && ekranKancalari().it) {
    auto *e = new CihazDetayEkrani(db, *c);
    komutDetayi() = e;
    ekranKancalari().it(e);
    ok = true;
  }
  yaz({{u"olay"_s, u"detayAcildi"_s}, {u"ok"_s, ok}});
}

// A picture of the window over the device screen in theme `tur` ("acik", "koyu"), and
// the cells of its gallery card as that picture painted them: each item's key, the
// picture file its cell showed ("" for a placeholder) and its box in the picture's pixels.
QCoro::Task<void> _detayEkranKomutu(QString tur, QString yol, AgOlayYazici yaz) {
  auto degis = TemaServisi::temaModuDegistir(tur == u"koyu"_s ? TemaModu::koyu : TemaModu::acik);
  co_await std::move(degis);
  co_await bekle(400); // the new palette reaches the widgets in later turns
  QJsonObject o{{u"olay"_s, u"detayEkran"_s}, {u"ok"_s, false}};
  // Fetched only after the waits, as the screen may have been closed in the meantime.
  CihazDetayEkrani *e = komutDetayi();
  if (e == nullptr || !e->isVisible()) {
    yaz(o);
    co_return;
  }
  // The card is found by a key built from the device id; it must match the key under which the
  // screen registers its gallery card. Without the card or its thumbnail stack the picture is
  // still saved and "hucreler" is empty.
  const KlasorKarti *kart = e->kart(u"buton_"_s + e->cihaz().cihazId + u"_galeri"_s);
  const ThumbnailYigini *y =
      kart != nullptr && kart->icerik() != nullptr ? kart->icerik()->findChild<ThumbnailYigini *>() : nullptr;
  QWidget *pencere = e->window();
  // The grab paints every cell: what it records is what the picture shows.
  const QImage resim = pencere->grab().toImage();
  o[u"ok"_s] = resim.save(yol, "PNG");
  QJsonArray hucreler;
  if (y != nullptr) {
    const std::vector<QRectF> kutular = y->hucreler();
    const std::vector<QString> &boyanan = y->boyananlar();
    const qreal oran = resim.devicePixelRatio();
    // Stops at the shorter of the two lists, so an item without a box is left out. A cell beyond
    // the end of boyanan is reported with "".
    for (std::size_t i = 0; i < y->gorunenler().size() && i < kutular.size(); ++i) {
      // Rounds fractional edges outwards so the box covers the whole cell: x 10.6 with width 50.2
      // becomes x 10 with width 51, and at a pixel ratio of 2 that is reported as 20 and 102.
      const QRect r = kutular[i].toAlignedRect();
      const QPoint sol = y->mapTo(pencere, r.topLeft());
      hucreler.append(QJsonObject{{u"uuid"_s, y->gorunenler()[i].uuid},
                                  {u"boyanan"_s, i < boyanan.size() ? boyanan[i] : QString()},
                                  {u"kutu"_s, QJsonArray{qRound(sol.x() * oran), qRound(sol.y() * oran),
                                                         qRound(r.width() * oran), qRound(r.height() * oran)}}});
    }
  }
  o[u"hucreler"_s] = hucreler;
  yaz(o);
}

// Keeps the remote item `uuid` offline (`birak`: ends it); then the path its row names.
QCoro::Task<void> _cevrimdisiKomutu(Veritabani &db, QString uuid, bool birak, AgOlayYazici yaz) {
  QPointer<Veritabani> vt(&db);
  auto okuma = db.ogeler().ogeGetir(uuid);
  const std::optional<Oge> o = co_await std::move(okuma);
  bool ok = false;
  // Ending the offline copy reports "ok" once the call has returned, whereas keeping one passes on
  // the result of the call. An unknown uuid leaves "ok" false.
  if (o && vt && birak) {
    auto kaldir = UzakOnbellekYoneticisi::cevrimdisiKaldir(*vt, *o);
    co_await std::move(kaldir);
    ok = true;
  } else if (o && vt) {
    auto kaydet = UzakOnbellekYoneticisi::cevrimdisiKaydet(*vt, *o);
    ok = co_await std::move(kaydet);
  }
  QJsonValue yol;
  // The row is read again because `o` was loaded before the change and would still name the old
  // path.
  if (o && vt) {
    auto son = vt->ogeler().ogeGetir(uuid);
    const std::optional<Oge> satir = co_await std::move(son);
    if (satir)
      yol = satir->yerelOnbellekYolu;
  }
  yaz({{u"olay"_s, birak ? u"cevrimdisiBirakildi"_s : u"cevrimdisi"_s}, {u"ok"_s, ok}, {u"yol"_s, yol}});
}

} // namespace

QCoro::Task<void> agSatirlarKomutu(Veritabani &db, QString cihaz, AgOlayYazici yaz) {
  auto olay = satirOlayi(db, cihaz, u"satirlar"_s);
  const QJsonObject o = co_await std::move(olay);
  yaz(o);
}

void agIstatistikKomutu(InternetSenkronServisi &senkron, const AgOlayYazici &yaz) {
  const WebrtcMesajSayaclari m = webrtcMesajSayaclari();
  // "sinirUstu" adds two separate counters, the platform's own and the one kept by the client
  // channels.
  yaz({{u"olay"_s, u"istatistik"_s},
       {u"indeksIstekleri"_s, senkron.gidenIndeksIstekleri()},
       {u"birlesen"_s, senkron.cekmeSirasi().birlesenSayisi()},
       {u"sinirUstu"_s, m.sinirUstuGonderim + senkron.istemciKanallari().sinirUstuIkiliSayisi()},
       {u"enBuyuk"_s, m.enBuyukGelen}});
}

bool agKomutuCalistir(Veritabani &db, InternetSenkronServisi &senkron, const QString &satir, AgOlayYazici yaz) {
  // Matches the first word together with the number of words. True means the line was recognised,
  // not that its work succeeded: that is told by the event, often written after this function has
  // returned. A known command with the wrong number of words falls through to false like an
  // unknown one.
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.size() >= 4 && p[0] == u"ekran"_s) {
    // Cut from the raw line instead of taken from p, so a path may hold spaces: `ekran C koyu
    // /tmp/a b.png` gives "/tmp/a b.png". Empty parts are skipped as in the split above, which
    // keeps the field numbers in step.
    const QString yol = satir.section(u' ', 3, -1, QString::SectionSkipEmpty);
    arkaPlandaBaslat(agEkranKomutu(p[1], p[2], yol, yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() >= 2 && p[0] == u"cek"_s) {
    arkaPlandaBaslat(agCekKomutu(db, senkron, p[1], p.size() == 3 && p[2] == u"--tam"_s, yaz), u"AgKomutlari"_s);
    return true;
  }
  if ((p.size() == 3 && p[0] == u"yedekle"_s) || (p.size() == 4 && (p[0] == u"indir"_s || p[0] == u"orta"_s)) ||
      (p.size() >= 3 && p[0] == u"thumb"_s)) {
    arkaPlandaBaslat(agDosyaKomutu(db, &senkron, p, yaz), u"AgKomutlari"_s);
    return true;
  }
  if ((p.size() == 4 || (p.size() == 5 && p[4] == u"--hd"_s)) && p[0] == u"parcali"_s) {
    arkaPlandaBaslat(agParcaliKomutu(db, &senkron, p, yaz), u"AgKomutlari"_s);
    return true;
  }
  // Port 0 stands for a server that does not exist or is not listening.
  if (p.size() == 1 && p[0] == u"yerel-akis"_s) {
    // The port only: the secret of its paths never leaves the process.
    yaz({{u"olay"_s, u"yerelAkis"_s},
         {u"port"_s, yerelAkis && yerelAkis->dinliyorMu() ? qint64(yerelAkis->port()) : qint64(0)}});
    return true;
  }
  if (p.size() == 2 && p[0] == u"yedek-dur"_s) {
    durdurulanYedekler().insert(p[1]);
    yaz({{u"olay"_s, u"yedekDurduruldu"_s}, {u"cihazId"_s, p[1]}});
    return true;
  }
  if (p.size() == 3 && p[0] == u"dosya-yanit"_s) {
    senkron.siradakiDosyaYanitiAyarla(p[1], p[2]);
    yaz({{u"olay"_s, u"dosyaYanitiHazir"_s}, {u"uuid"_s, p[1]}});
    return true;
  }
  if (p.size() == 2 && p[0] == u"detay-ac"_s) {
    arkaPlandaBaslat(_detayAcKomutu(db, p[1], yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() >= 3 && p[0] == u"detay-ekran"_s) {
    const QString yol = satir.section(u' ', 2, -1, QString::SectionSkipEmpty);
    arkaPlandaBaslat(_detayEkranKomutu(p[1], yol, yaz), u"AgKomutlari"_s);
    return true;
  }
  if ((p.size() == 2 || (p.size() == 3 && p[2] == u"--birak"_s)) && p[0] == u"cevrimdisi"_s) {
    arkaPlandaBaslat(_cevrimdisiKomutu(db, p[1], p.size() == 3, yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 2 && p[0] == u"satirlar"_s) {
    arkaPlandaBaslat(agSatirlarKomutu(db, p[1], yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 2 && p[0] == u"tetikle"_s) {
    senkron.senkronTetikleGonder(p[1]);
    yaz({{u"olay"_s, u"tetiklendi"_s}, {u"cihazId"_s, p[1]}});
    return true;
  }
  if (p.size() == 3 && p[0] == u"sil-iste"_s) {
    senkron.ogeSilBildir(p[1], p[2]);
    yaz({{u"olay"_s, u"silIstendi"_s}, {u"cihazId"_s, p[1]}, {u"uuid"_s, p[2]}});
    return true;
  }
  if (p.size() == 2 && p[0] == u"cevrimici"_s) {
    // Takes what it needs as parameters and captures nothing. Parameters are copied into the
    // coroutine's frame, whereas captures would live in the lambda object, which is gone once this
    // function returns while the question is still pending.
    auto is = [](QPointer<InternetSenkronServisi> s, QString cihaz, AgOlayYazici yaz) -> QCoro::Task<void> {
      auto soru = s->cevrimiciYenidenSor(cihaz);
      const bool c = co_await std::move(soru);
      yaz({{u"olay"_s, u"cevrimici"_s}, {u"cihazId"_s, cihaz}, {u"deger"_s, c}});
    };
    arkaPlandaBaslat(is(&senkron, p[1], yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 1 && p[0] == u"istatistik"_s) {
    agIstatistikKomutu(senkron, yaz);
    return true;
  }
  if (p.size() == 2 && p[0] == u"baglanti-ac"_s) {
    arkaPlandaBaslat(agBaglantiAcKomutu(db, p[1], yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 4 && p[0] == u"esle"_s) {
    arkaPlandaBaslat(agEsleKomutu(db, p[1], p[2], p[3].toLongLong(), yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() >= 2 && p[0] == u"kanal"_s) {
    // Stays 1 unless the line has exactly the form with `--paralel` and a value; agKanalKomutu
    // brings that value into range.
    int paralel = 1;
    if (p.size() == 4 && p[2] == u"--paralel"_s)
      paralel = p[3].toInt();
    arkaPlandaBaslat(agKanalKomutu(senkron, p[1], paralel, yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 2 && p[0] == u"oturum"_s) {
    agOturumKomutu(senkron, p[1], yaz);
    return true;
  }
  return false;
}

namespace {

// Keeps an absent text (null) apart from one that is present but empty ("").
QJsonValue _metinYaDaBos(const std::optional<QString> &m) { return m ? QJsonValue(*m) : QJsonValue(); }

QCoro::Task<void> _teklifGonder(QString cihaz, QStringList dosyalar, AgOlayYazici yaz) {
  if (!internetDosyaTransfer) {
    yaz({{u"olay"_s, u"teklifSonuc"_s}, {u"ok"_s, false}});
    co_return;
  }
  auto g = internetDosyaTransfer->topluTeklifEt(dosyalar, cihaz);
  const QList<DosyaGonderimi> sonuc = co_await std::move(g);
  QJsonArray l;
  // One word per result, in the order the service returned them. Whatever is neither sent nor
  // refused becomes "basarisiz".
  for (const DosyaGonderimi &d : sonuc)
    l.append(d.sonuc == DosyaGonderimSonucu::gonderildi   ? u"gonderildi"_s
             : d.sonuc == DosyaGonderimSonucu::reddedildi ? u"reddedildi"_s
                                                          : u"basarisiz"_s);
  yaz({{u"olay"_s, u"teklifSonuc"_s}, {u"ok"_s, true}, {u"sonuclar"_s, l}});
}

// A picture of the open offer dialog, or of the transfer panel, in theme `tur` ("acik",
// "koyu"; "" keeps the theme).
QCoro::Task<void> _teklifResmi(bool panel, QString yol, QString tur, AgOlayYazici yaz) {
  const QString olay = panel ? u"aktarimEkran"_s : u"teklifEkran"_s;
  if (!tur.isEmpty()) {
    auto degis = TemaServisi::temaModuDegistir(tur == u"koyu"_s ? TemaModu::koyu : TemaModu::acik);
    co_await std::move(degis);
    co_await bekle(400); // the new palette reaches the widgets in later turns
  }
  // Answers "ok" false unless something was there to be painted. The dialog or panel is looked up
  // after the theme wait, so one that closed meanwhile counts as not open.
  QJsonObject cevap{{u"olay"_s, olay}, {u"ok"_s, false}};
  if (panel) {
    KaviloUygulamasi *kok = KaviloUygulamasi::ornek();
    AktarimPaneli *p = kok != nullptr ? kok->aktarimPaneli() : nullptr;
    if (p != nullptr && p->isVisible()) {
      cevap[u"ok"_s] = p->grab().save(yol, "PNG");
      cevap[u"satirlar"_s] = QJsonArray::fromStringList(p->satirMetinleri());
    }
  } else if (QDialog *d = DosyaTeklifleri::acikDialog()) {
    cevap[u"ok"_s] = d->grab().save(yol, "PNG");
  }
  yaz(cevap);
}

} // namespace

bool dosyaKomutuCalistir(const QString &satir, const AgOlayYazici &yaz) {
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.size() >= 3 && p[0] == u"teklif-gonder"_s) {
    arkaPlandaBaslat(_teklifGonder(p[1], p.mid(2), yaz), u"AgKomutlari"_s);
    return true;
  }
  if (p.size() == 2 && p[0] == u"teklif-yanitla"_s && (p[1] == u"evet"_s || p[1] == u"hayir"_s)) {
    // After done() the pointer is only compared with null and never used again, so it does not
    // matter whether the dialog survives being closed. "ok" false means no dialog was open.
    QDialog *d = DosyaTeklifleri::acikDialog();
    if (d)
      d->done(p[1] == u"evet"_s ? QDialog::Accepted : QDialog::Rejected);
    yaz({{u"olay"_s, u"teklifYanitlandi"_s}, {u"ok"_s, d != nullptr}});
    return true;
  }
  // teklif-ekran|aktarim-ekran <file> [acik|koyu]
  if ((p.size() == 2 || p.size() == 3) && (p[0] == u"teklif-ekran"_s || p[0] == u"aktarim-ekran"_s)) {
    // value(2) gives an empty string when the theme word is missing, which _teklifResmi takes as
    // keeping the current theme.
    arkaPlandaBaslat(_teklifResmi(p[0] == u"aktarim-ekran"_s, p[1], p.value(2), yaz), u"AgKomutlari"_s);
    return true;
  }
  return false;
}

namespace {

void _dosyaOlaylariniYaz() {
  if (!internetDosyaTransfer)
    return;
  // Static, so the subscriptions last until the program ends rather than until this function
  // returns.
  static std::vector<Abonelik> abonelikler;
  abonelikler.push_back(internetDosyaTransfer->gelenTeklifler().dinle(nullptr, [](const DosyaTeklifi &t) {
    agOlayYaz({{u"olay"_s, u"teklif"_s},
               {u"gonderenCihazId"_s, t.gonderenCihazId},
               {u"transferId"_s, t.transferId},
               {u"dosyaAdi"_s, t.dosyaAdi},
               {u"boyut"_s, t.boyut},
               {u"onizleme"_s, t.onizleme.has_value()}});
  }));
  abonelikler.push_back(internetDosyaTransfer->tamamlananlar().dinle(nullptr, [](const TransferTamamlandi &t) {
    agOlayYaz({{u"olay"_s, u"transfer"_s},
               {u"transferId"_s, t.transferId},
               {u"basarili"_s, t.basarili},
               {u"alinan"_s, t.alinan},
               {u"hata"_s, _metinYaDaBos(t.hata)},
               {u"dosyaYolu"_s, _metinYaDaBos(t.dosyaYolu)},
               {u"dosyaAdi"_s, t.dosyaAdi}});
  }));
  abonelikler.push_back(internetDosyaTransfer->topluOzetler().dinle(
      nullptr, [](const QString &o) { agOlayYaz({{u"olay"_s, u"topluOzet"_s}, {u"metin"_s, o}}); }));
  // The offer dialog as it opens: its text, and whether it shows a preview.
  auto *izleyici = new QTimer(QCoreApplication::instance());
  // The dialog reported last, so that one staying open over many ticks is written once. Being a
  // QPointer it becomes null when that dialog is destroyed, and a new dialog that happens to get
  // the same address is still seen as new.
  auto son = std::make_shared<QPointer<QDialog>>();
  QObject::connect(izleyici, &QTimer::timeout, izleyici, [son] {
    QDialog *d = DosyaTeklifleri::acikDialog();
    if (!d || !d->isVisible() || *son == d)
      return;
    *son = d;
    // Both labels are found by object name, so the names must stay those the dialog sets.
    const QLabel *metin = d->findChild<QLabel *>(u"metin"_s);
    agOlayYaz({{u"olay"_s, u"teklifDialogu"_s},
               {u"metin"_s, metin ? metin->text() : QString()},
               {u"onizleme"_s, d->findChild<QLabel *>(u"onizleme"_s) != nullptr}});
  });
  // A dialog that opens and closes between two ticks may go unreported.
  izleyici->start(100);
}

} // namespace

void agKomutlariniBaslat(Veritabani &db, InternetSenkronServisi &senkron) {
  static bool basladi = false;
  // The order of the tests matters: basladi is set only when the variable is 1, so a call without
  // it leaves a later start possible.
  if (qEnvironmentVariable("KAVILO_AG_KOMUTLARI") != u"1"_s || std::exchange(basladi, true))
    return;
  static Abonelik surumAboneligi;
  surumAboneligi = senkron.baglantiSurumu().dinle(&senkron, [](const qint64 &d) {
    agOlayYaz({{u"olay"_s, u"surum"_s}, {u"deger"_s, d}});
  });
  // Carries an unfinished line from one read to the next: after "oturum A\notur" the first command
  // runs and "otur" waits here for the rest.
  auto tampon = std::make_shared<QByteArray>();
  auto *okuyucu = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QPointer<InternetSenkronServisi> s = &senkron;
  // db is captured by reference and must outlive the notifier, which belongs to the application
  // object. The service is held by a QPointer; once it is gone, lines are still taken off the
  // buffer but ignored.
  QObject::connect(okuyucu, &QSocketNotifier::activated, okuyucu, [&db, s, okuyucu, tampon] {
    char parca[4096];
    const ssize_t n = ::read(STDIN_FILENO, parca, sizeof parca);
    // End of input or a read error. A closed input stays readable, so without switching the
    // notifier off it would fire again and again. Text left without a final line break is not run.
    if (n <= 0) {
      okuyucu->setEnabled(false);
      return;
    }
    tampon->append(parca, n);
    qsizetype i;
    while ((i = tampon->indexOf('\n')) >= 0) {
      // Decoded only once the whole line is there, so a UTF-8 character split between two reads
      // stays intact. Trimming also removes a carriage return before the line break.
      const QString satir = QString::fromUtf8(tampon->left(i)).trimmed();
      tampon->remove(0, i + 1);
      // The handlers are asked in this order and the first that returns true ends the chain. A
      // line none of them knows comes back whole in an "hata" event.
      if (s && !satir.isEmpty() && !agKomutuCalistir(db, *s, satir, agOlayYaz) &&
          !dosyaKomutuCalistir(satir, agOlayYaz) && !iletisimKomutuCalistir(satir, agOlayYaz) &&
          !yayinKomutuCalistir(satir, agOlayYaz) && !grupKomutuCalistir(satir, agOlayYaz) &&
          !davetKomutuCalistir(satir, agOlayYaz) && !uzakVideoKomutuCalistir(db, *s, satir, agOlayYaz))
        agOlayYaz({{u"olay"_s, u"hata"_s}, {u"metin"_s, satir}});
    }
  });
  _dosyaOlaylariniYaz();
  iletisimKomutlariniBaslat(agOlayYaz);
  grupKomutlariniBaslat(agOlayYaz);
  yayinKomutlariniBaslat(agOlayYaz);
  // Written last, after the subscriptions are in place, so whoever waits for "hazir" before
  // sending commands misses none of the events they cause.
  agOlayYaz({{u"olay"_s, u"hazir"_s}});
}

} // namespace kavilo
