// A headless instance of the LAN sync port for tests that run two processes: each call
// works in its own home folder (--ev), so several instances on one machine keep apart,
// and binds or connects from the address given (--adres, as KAVILO_LAN_ADRESI).
//
//   hazirla --ev H --cihaz ID --token T --katman K [--ad AD] [--klasor YOL]... [--izin SOZ]
//           [--oto] [--ip IP] [--kullanici K]
//                                     pairing row of the peer (stored address IP, its user's
//                                     name K), watched folders, and the peer's setting for
//                                     each folder (permission, auto backup)
//   kurulum --ev H --kimlik ID --ad AD [--kok YOL] [--klasor YOL]... [--sifre S]
//                                     this device's id and name, setup finished, an account
//                                     and the current agreement (what the program needs to
//                                     start its LAN service), the pairing root YOL, the
//                                     watched folders and the app password S
//   izin    --ev H --cihaz ID --katman K --izin SOZ    the peer's layer and its settings
//   baglanti --ev H [--tarih T] TUR ADRES BASLIK...
//                                     a saved link of kind TUR (sayfa, canli, video, ...),
//                                     made at T (ISO 8601; now when not given)
//   tara    --ev H [--kucukresim]     one full scan of the watched folders (with thumbnails)
//   dosya-indeksi --ev H --klasor YOL...
//                                     the file browser's whole-drive index scanned over these
//                                     folders only and saved; prints "DOSYA_INDEKSI n"
//   sun     --ev H --adres A [--medya-port P] [--medyasiz]
//                                     serves port 34803 and the media HTTP port (34804 or P;
//                                     0: any) until killed; prints "MEDYA_HAZIR port" and then
//                                     "HAZIR" when both listen, and one line per hook call
//   cek     --ev H --adres A --hedef IP --token T --cihaz ID [--tam]
//                                     one index pull; prints "YENI n" and "CEKIM_MS t" (its
//                                     wall time in milliseconds, connection included)
//   ogeler-uret --ev H --klasor YOL --sayi N
//                                     N local rows in the active folder YOL, no files behind
//                                     them: names with quotes and non-ASCII letters, dates a
//                                     minute apart, every third a video with a duration and
//                                     media keys, a signature on every second; and one day
//                                     label of YOL. Prints "URETILDI N"
//   paylas  --ev H --cihaz ID --ad AD --anahtar K...
//                                     an album AD of the items K, shared with ID ("goruntuleme")
//   satirlar --ev H [--cihaz ID]      "SATIR uuid cihaz silindi dosya" per row of that owner
//                                     ("" = this device)
//   anlik   --ev H                    the pairing-settings snapshot the program builds from
//                                     this home (its database and schedule): "ANLIK text"
//   yedekle --ev H --adres A --hedef IP --token T --cihaz ID --kok YOL [--ad AD] [--iptal-sonra N]
//           [--pencere W]             one backup pass into the root (stopped after N files;
//                                     W files in flight);
//                                     prints "ILERLEME t/n" per report, "YEDEK n", whether the
//                                     backup progress is still shown, then
//                                     "KOPYA uuid kaynakUuid yedekleyen yol" per local copy
//   kucukresim --ev H --adres A --hedef IP --token T --anahtar K...
//                                     the first key alone, then all of them as one batch;
//                                     prints "TEK 0|1" and "TOPLU n"
//   yokla   --ev H --adres A --hedef IP --token T --kez N
//                                     N liveness probes of the sync port one after another;
//                                     "CANLI i 0|1 ms" each
//   tetikle --ev H --adres A --hedef IP --token T
//                                     one "senkron_tetikle" from A; prints "TETIK"
//   sil     --ev H --adres A --hedef IP --token T --anahtar K...
//                                     "oge_sil" for each key on one connection from A;
//                                     prints "SIL 1" when the lines left
//   dusman  --ev H --adres A --token T --anahtar K...
//                                     a hostile peer: approves any token and answers every
//                                     index request with live entries, at other paths, and
//                                     deletion entries for the given keys
// Links over the real link service and link sync (one command on a stopped home, or
// with baglanti-sun the same commands read from standard input, tab-separated, one per
// line, while the LAN service runs with link sync on A, beaconing to --kesif K):
//   baglantilar --ev H ALT ARG...     one command of those below
//   baglanti-sun --ev H --adres A [--kesif K]
//                                     prints "HAZIR", then each command's lines and "TAMAM"
//     ekle ADRES BASLIK               "EKLENDI uuid"
//     klasor AD                       "KLASOR uuid"
//     liste AD KAYNAK N               a playlist with a source and N channels: "LISTE uuid"
//     duzenle UUID BASLIK             the title changed
//     sil UUID                        deleted (a folder with its links)
//     tasi UUID KLASOR_UUID           moved into the folder
//     disa-aktar                      "DISA json" (the export as the peer receives it)
//     ayna KLASOR                     the link mirror of these rows written into KLASOR (made
//                                     when missing) by the mirror's own pass, as the program
//                                     writes it into its sync folder: "AYNA yazilan kopyalanan"
//     satirlar                        "BAGLANTI uuid|adres|baslik|tur|folder uuid" per row
//     ac CIHAZ / kapat CIHAZ          the switch row's action for the device
//     tercih CIHAZ                    "TERCIH 0|1"
//     esitle CIHAZ                    one sync with the device, as an automatic one starts it
//     katman CIHAZ K                  the device's stored layer
// The program's own entry points that no screen calls yet, run on a stopped program's
// home from its address (A), with the device ID marked online on the LAN:
//   yay     --ev H --adres A --cihaz ID --anahtar K
//                                     the local item K deleted (row and file) and the
//                                     deletion told (silmeyiYay); prints "YAY"
//   denetle --ev H --adres A --cihaz ID
//                                     one reconciliation check of ID; prints "DENETLENDI"
//   cevrimdisi --ev H --adres A --cihaz ID --anahtar K [--tam]
//                                     ID's item K kept offline ("CEVRIMDISI 1 path"), or
//                                     with --tam released ("BIRAKILDI")
// Exit code 0 on success.

#include "cekirdek/gorev.h"
#include "cekirdek/sizinti_denetimi.h"
#include "indeks/fs_indeks_servisi.h"
#include "indeks/indeksleyici_servisi.h"
#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/baglantilar/baglanti_klasor_servisi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "servisler/eslesme/eslesme_ayar_yedek_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_medya_http_sunucusu.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/baglanti_degisim.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QUuid>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

using namespace kavilo;
namespace ls = kavilo::lan_senkron;

namespace {

QTextStream &cikti() {
  static QTextStream s(stdout);
  return s;
}

void yaz(const QString &satir) { cikti() << satir << Qt::endl; }

struct Secenekler {
  QString komut, cihaz, token, ad, izin = QStringLiteral("tumu"), hedef, kok, ip, kimlik, kullanici, sifre, tarih;
  qint64 katman = 0;
  QStringList klasorler, anahtarlar;
  bool oto = false, tam = false, cihazVerildi = false;
  quint16 medyaPort = LanMedyaHttpSunucusu::kPort;
  bool medyasiz = false;
  qint64 iptalSonra = -1;
  int pencere = 0;
  qint64 kez = 1;
  qint64 sayi = 0;
};

QCoro::Task<int> hazirla(Veritabani &db, const Secenekler &s, bool yalnizIzin) {
  if (yalnizIzin) {
    co_await db.cihazlar().cihazKatmanGuncelle(s.cihaz, s.katman);
  } else {
    CihazlarCompanion c;
    c.cihazId = s.cihaz;
    c.ad = s.ad.isEmpty() ? s.cihaz : s.ad;
    c.guvenToken = s.token;
    c.katman = s.katman;
    if (!s.kullanici.isEmpty())
      c.kullaniciAdi = s.kullanici;
    co_await db.cihazlar().cihazKaydet(c);
    if (!s.ip.isEmpty())
      co_await db.cihazlar().cihazSonIpGuncelle(s.cihaz, s.ip);
  }
  for (const QString &k : s.klasorler) {
    auto kayit = KlasorlerCompanion::insert(QDir::cleanPath(QDir(k).absolutePath()));
    kayit.aktif = true;
    co_await db.klasorler().klasorEkle(kayit);
  }
  // Tasks whose arguments are temporaries are made before the co_await (g++ 12 frees
  // such temporaries twice inside it).
  QCoro::Task<std::vector<SenkronAyari>> eskiOkuma = db.cihazlar().senkronAyarlariGetir({s.cihaz, {}, {}});
  const std::vector<SenkronAyari> eski = co_await std::move(eskiOkuma);
  for (const SenkronAyari &a : eski)
    co_await db.cihazlar().senkronAyariSil(a.id);
  const std::vector<Klasor> klasorler = co_await db.klasorler().aktifKlasorler();
  for (const Klasor &k : klasorler) {
    auto a = SenkronAyarlariCompanion::insert(s.cihaz);
    a.klasorId = std::optional<qint64>(k.id);
    a.izinTuru = s.izin;
    a.otomatikYedek = s.oto;
    co_await db.cihazlar().senkronAyariKaydet(a);
  }
  co_return 0;
}

QCoro::Task<int> kurulum(TercihDeposu &depo, const Secenekler &s) {
  QList<std::pair<QString, QString>> metinler{
      {QStringLiteral("cihaz_id"), s.kimlik},
      {QStringLiteral("cihaz_adi"), s.ad},
      {QStringLiteral("kullanici_id"), QStringLiteral("k-") + s.kimlik},
      {QStringLiteral("kullanici_adi"), s.ad.toLower()},
      {QStringLiteral("eposta"), s.ad.toLower() + QStringLiteral("@ornek.test")}};
  if (!s.kok.isEmpty())
    metinler.append({QStringLiteral("eslesme_klasoru"), s.kok});
  bool ok = true;
  for (const auto &[anahtar, deger] : std::as_const(metinler)) {
    QCoro::Task<bool> yazim = depo.metinYaz(anahtar, deger);
    ok = co_await std::move(yazim) && ok;
  }
  QCoro::Task<bool> kurulumYazimi = depo.mantiksalYaz(QStringLiteral("kurulum_tamam"), true);
  ok = co_await std::move(kurulumYazimi) && ok;
  QCoro::Task<bool> sozlesmeYazimi =
      depo.tamsayiYaz(QStringLiteral("sozlesme_kabul_surum"), AyarlarServisi::kGuncelSozlesmeSurumu);
  ok = co_await std::move(sozlesmeYazimi) && ok;
  // As a finished setup leaves it: this build's change notes count as had. The prepared
  // profile has seen the shell's tours too, so that no overlay stands over what the walks
  // drive.
  QCoro::Task<bool> notYazimi = depo.tamsayiYaz(QStringLiteral("degisiklik_son_kod"), 417);
  ok = co_await std::move(notYazimi) && ok;
  for (const char *tur : {"anasayfa", "cihazlar", "rail", "galeri_menu", "galeri_menu_ic"}) {
    QCoro::Task<bool> turYazimi = depo.mantiksalYaz(QStringLiteral("tanitim_goruldu_") + QLatin1String(tur), true);
    ok = co_await std::move(turYazimi) && ok;
  }
  if (!s.sifre.isEmpty()) {
    AyarlarServisi ayar(depo);
    QCoro::Task<bool> sifreYazimi = ayar.sifreYaz(s.sifre);
    ok = co_await std::move(sifreYazimi) && ok;
  }
  co_return ok ? 0 : 4;
}

QCoro::Task<int> baglanti(Veritabani &db, const QStringList &p, const QString &tarih) {
  if (p.size() < 4) {
    yaz(QStringLiteral("baglanti: TUR ADRES BASLIK gerekli"));
    co_return 2;
  }
  BaglantiSorgulari::BaglantiEkleSecenekleri secenek;
  if (!tarih.isEmpty())
    secenek.olusturma = QDateTime::fromString(tarih, Qt::ISODate);
  QCoro::Task<Baglanti> ekleme = db.baglantilar().baglantiEkle(
      p[2], p.mid(3).join(u' '), p[1], QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(secenek));
  const Baglanti b = co_await std::move(ekleme);
  co_return b.id > 0 ? 0 : 1;
}

QCoro::Task<int> tara(Veritabani &db, TercihDeposu &depo, bool kucukResimli) {
  std::unique_ptr<KucukResimServisi> kucukResim;
  if (kucukResimli)
    kucukResim = std::make_unique<KucukResimServisi>();
  IndeksleyiciServisi indeksleyici(db, depo, kucukResim.get());
  co_await indeksleyici.tumunuTara();
  while (!indeksleyici.bosta())
    co_await bekle(50);
  // Thumbnail paths reach the rows in batches 1.2 s after the first one.
  if (kucukResimli)
    co_await bekle(1'500);
  co_return 0;
}

QString girdiMetni(const LanSunucuKancalari::Giden &g) {
  return g.cihazId + u' ' + (g.bilgi ? QStringLiteral("bilgi") : g.dosyaAdi);
}

QCoro::Task<int> sun(Veritabani &db, AyarlarServisi &ayarlar, quint16 medyaPort, bool medyasiz) {
  const std::vector<Cihaz> cihazlar = co_await db.cihazlar().tumCihazlar();
  QStringList tokenlar, adresler;
  for (const Cihaz &c : cihazlar)
    if (!c.eslesmeKoptu && !c.guvenToken.isEmpty()) {
      tokenlar << c.guvenToken;
      adresler << c.sonIp;
    }
  // The program's own hooks (the queue's outgoing row, the access log), each reported on
  // standard output as it is called.
  co_await IletisimLogServisi::instance.yukle();
  const LanSunucuKancalari program = lanSunucuKancalari(AktarimKuyrugu::ornek, IletisimLogServisi::instance, &db);
  LanSunucuKancalari k;
  k.erisim = [program](const LanSunucuKancalari::Erisim &e) {
    static const char *const adlar[] = {"meta", "yedekleme", "karsiErisim"};
    yaz(QStringLiteral("ERISIM %1 %2 %3").arg(adlar[int(e.tur)], e.cihazId).arg(e.detaylar.size()));
    program.erisim(e);
  };
  k.gidenBasladi = [program](const LanSunucuKancalari::Giden &g) {
    yaz(QStringLiteral("GIDEN_BASLADI ") + girdiMetni(g));
    program.gidenBasladi(g);
    const auto isler = AktarimKuyrugu::ornek.isler().deger();
    yaz(QStringLiteral("KUYRUK %1").arg(isler.liste.size()));
  };
  k.gelenYedekKabul = program.gelenYedekKabul;
  k.otoKabulKaydet = program.otoKabulKaydet;
  k.gelenSilme = program.gelenSilme;
  k.gidenBitti = [](const LanSunucuKancalari::Giden &g, bool basarili, qint64) {
    yaz(QStringLiteral("GIDEN_BITTI ") + girdiMetni(g) +
        (basarili ? QStringLiteral(" tamam") : QStringLiteral(" yarim")));
  };
  const auto tokenKumesi = std::make_shared<GuvenTokenKumesi>(tokenlar);
  tokenKumesi->adresleriDegistir(adresler);
  auto sunucu = std::make_unique<LanSenkronSunucusu>(db, tokenKumesi, &ayarlar, k);
  const bool dinliyor = co_await sunucu->baslat();
  if (!dinliyor)
    co_return 2;
  // --medyasiz: the sync port alone, so that clients take its road for files.
  std::unique_ptr<LanMedyaHttpSunucusu> medya;
  if (!medyasiz) {
    LanMedyaHttpSunucusu::Secenekler ms;
    ms.port = medyaPort;
    medya = std::make_unique<LanMedyaHttpSunucusu>(db, tokenKumesi, &ayarlar, k, ms);
    const bool medyaDinliyor = co_await medya->baslat();
    if (!medyaDinliyor)
      co_return 2;
    yaz(QStringLiteral("MEDYA_HAZIR %1").arg(medya->port()));
  }
  yaz(QStringLiteral("HAZIR"));
  for (;;) // until the test ends the process
    co_await bekle(60'000);
}

QCoro::Task<int> cek(Veritabani &db, const Secenekler &s) {
  const LanIstemciKancalari program = lanIstemciKancalari(AktarimKuyrugu::ornek, &db);
  LanIstemciKancalari k;
  k.indeksBasladi = [program](const QString &id) {
    yaz(QStringLiteral("INDEKS_BASLADI ") + id);
    program.indeksBasladi(id);
  };
  k.indeksIlerleme = program.indeksIlerleme;
  k.indeksBitti = [program](const QString &id, qint64 n, bool ok) {
    program.indeksBitti(id, n, ok);
    yaz(QStringLiteral("INDEKS_BITTI %1 %2 %3").arg(id).arg(n).arg(ok ? "tamam" : "hata"));
  };
  LanSenkronIstemcisi istemci(db, k);
  QElapsedTimer sure;
  sure.start();
  const QList<YeniOge> yeni = co_await istemci.indeksiAl(s.token, s.hedef, s.cihaz, s.tam);
  const qint64 ms = sure.elapsed();
  yaz(QStringLiteral("YENI %1").arg(yeni.size()));
  yaz(QStringLiteral("CEKIM_MS %1").arg(ms));
  co_return 0;
}

QCoro::Task<int> anlik(Veritabani &db, TercihDeposu &depo) {
  QCoro::Task<void> zamanlama = SenkronZamanlamaServisi::baslat(depo);
  co_await std::move(zamanlama);
  EslesmeAyarYedekServisi &y = EslesmeAyarYedekServisi::ornek();
  y.baslat(db, nullptr, {});
  QCoro::Task<QByteArray> kurma = y.anlikGoruntu();
  const QByteArray metin = co_await std::move(kurma);
  yaz(QStringLiteral("ANLIK ") + QString::fromUtf8(metin));
  co_return metin.isEmpty() ? 5 : 0;
}

QCoro::Task<int> ogelerUret(Veritabani &db, const Secenekler &s) {
  if (s.klasorler.isEmpty() || s.sayi < 1)
    co_return 2;
  const QString klasor = QDir::cleanPath(QDir(s.klasorler.front()).absolutePath());
  auto k = KlasorlerCompanion::insert(klasor);
  k.aktif = true;
  co_await db.klasorler().klasorEkle(k);
  const QDateTime an = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
  std::vector<OgelerCompanion> satirlar;
  satirlar.reserve(std::size_t(s.sayi));
  for (qint64 i = 0; i < s.sayi; ++i) {
    const bool video = i % 3 == 0;
    const QString ad = (i % 11 == 0 ? QStringLiteral("çiçek \"%1\"").arg(i) : QStringLiteral("IMG_%1").arg(i)) +
                       (video ? QStringLiteral(".mp4") : QStringLiteral(".jpg"));
    const QString goreli = (i % 5 == 0 ? QStringLiteral("alt/") : QString()) + ad;
    auto c =
        OgelerCompanion::insert(OgeSorgulari::yerelUuidAdayi(klasor + u'/' + goreli, 0), klasor, ad,
                                video ? QStringLiteral("video") : QStringLiteral("resim"), an.addSecs(-60 * i), an);
    c.cihazId = QString();
    c.goreliYol = goreli;
    c.boyut = 1000 + i * 13;
    if (i % 2 == 0)
      c.icerikImzasi = QStringLiteral("%1-%2").arg(1000 + i * 13).arg(i, 24, 16, QLatin1Char('0'));
    if (video) {
      c.sure = 1000 + i;
      c.genislik = 1920;
      c.yukseklik = 1080;
      c.donus = i % 2 == 0 ? 90 : 0;
      c.faststart = i % 2;
      c.codec = QStringLiteral("h264");
    } else {
      c.genislik = 4000;
      c.yukseklik = 3000;
    }
    satirlar.push_back(std::move(c));
  }
  co_await db.ogeler().ogeleriTopluKaydet(std::move(satirlar));
  co_await db.gunEtiketleri().gunEtiketiKaydet(klasor, QStringLiteral("2024-06-01"), QStringLiteral("Tatil"));
  yaz(QStringLiteral("URETILDI %1").arg(s.sayi));
  co_return 0;
}

QCoro::Task<int> paylas(Veritabani &db, const Secenekler &s) {
  const Album a = co_await db.klasorler().albumOlustur(AlbumlerCompanion::insert(s.ad, QDateTime::currentDateTime()));
  for (const QString &k : s.anahtarlar)
    co_await db.klasorler().albumeOgeEkle(a.id, k);
  SenkronAyarlariServisi ayar(db);
  co_await ayar.albumAyariniKaydet(a.id, s.cihaz, IzinTuru::goruntuleme);
  co_return 0;
}

QCoro::Task<int> satirlar(Veritabani &db, const Secenekler &s) {
  const QString sahip = s.cihazVerildi ? s.cihaz : QString();
  QCoro::Task<std::vector<Oge>> okuma = db.calistir([sahip](vt::SqlBaglantisi &b) {
    std::vector<Oge> l;
    b.sorgu(QStringLiteral("SELECT uuid, cihaz_id, silindi, dosya_adi, klasor_yolu FROM ogeler WHERE cihaz_id = ? "
                           "ORDER BY dosya_adi"),
            {sahip}, [&](const vt::Satir &r) {
              Oge o;
              o.uuid = r.metin(0);
              o.cihazId = r.metin(1);
              o.silindi = r.tamsayi(2) != 0;
              o.dosyaAdi = r.metin(3);
              o.klasorYolu = r.metin(4);
              l.push_back(o);
            });
    return l;
  });
  const std::vector<Oge> hepsi = co_await std::move(okuma);
  for (const Oge &o : hepsi)
    yaz(QStringLiteral("SATIR %1 %2 %3 %4 %5")
            .arg(o.uuid, o.cihazId.isEmpty() ? QStringLiteral("-") : o.cihazId, o.silindi ? "1" : "0", o.dosyaAdi,
                 o.klasorYolu));
  co_return 0;
}

QCoro::Task<int> yedekle(Veritabani &db, const Secenekler &s) {
  LanSenkronIstemcisi istemci(db);
  const QString ad = s.ad.isEmpty() ? s.cihaz : s.ad;
  LanSenkronIstemcisi::YedekSecenekleri y;
  qint64 tamam = 0;
  y.ilerleme = [&tamam](qint64 t, qint64 n) {
    tamam = t;
    yaz(QStringLiteral("ILERLEME %1/%2").arg(t).arg(n));
  };
  y.pencere = s.pencere;
  if (s.iptalSonra >= 0)
    y.iptalMi = [&tamam, sinir = s.iptalSonra] { return tamam >= sinir; };
  QCoro::Task<qint64> gecis = istemci.cihazdanYedekle(s.kok, s.token, s.hedef, ad, s.cihaz, std::move(y));
  const qint64 n = co_await std::move(gecis);
  yaz(QStringLiteral("YEDEK %1").arg(n));
  // The shared backup progress ends with the pass, also when it was stopped.
  yaz(IndirmeIlerlemeServisi::yedeklemeDurum().deger() ? QStringLiteral("YEDEK_DURUM var")
                                                        : QStringLiteral("YEDEK_DURUM yok"));
  const std::vector<Oge> kopyalar = co_await db.ogeler().yedeklenmisOgeler(s.cihaz);
  for (const Oge &o : kopyalar)
    if (o.cihazId.isEmpty())
      yaz(QStringLiteral("KOPYA %1 %2 %3 %4")
              .arg(o.uuid, o.kaynakUuid, o.yedekleyenCihazId, OgeSorgulari::yerelDosyaYolu(o).value_or(QString())));
  co_return 0;
}

QCoro::Task<int> kucukResim(Veritabani &db, const Secenekler &s) {
  LanSenkronIstemcisi istemci(db);
  bool tek = false;
  if (!s.anahtarlar.isEmpty()) {
    QCoro::Task<bool> indirme = istemci.thumbnailIndir(s.token, s.hedef, s.anahtarlar.first());
    tek = co_await std::move(indirme);
  }
  yaz(QStringLiteral("TEK %1").arg(tek ? 1 : 0));
  const qint64 n = co_await istemci.thumbnailleriTopluIndir(s.token, s.hedef, s.anahtarlar);
  yaz(QStringLiteral("TOPLU %1").arg(n));
  // The batch's rows are written through the delayed queue: wait until they are.
  co_await bekle(2'000);
  co_return 0;
}

QCoro::Task<int> yokla(Veritabani &db, const Secenekler &s) {
  LanSenkronIstemcisi istemci(db);
  for (qint64 i = 0; i < s.kez; ++i) {
    QElapsedTimer t;
    t.start();
    QCoro::Task<bool> yoklama = istemci.canliMi(s.token, s.hedef);
    const bool canli = co_await std::move(yoklama);
    yaz(QStringLiteral("CANLI %1 %2 %3").arg(i).arg(canli ? 1 : 0).arg(t.elapsed()));
  }
  co_return 0;
}

QCoro::Task<int> tetikle(Veritabani &db, const Secenekler &s) {
  LanSenkronIstemcisi istemci(db);
  QCoro::Task<void> gonderim = istemci.senkronTetikleGonder(s.token, s.hedef);
  co_await std::move(gonderim);
  // The trigger reads no answer and leaves its lines to the event loop: give them time
  // to go before the process ends.
  co_await bekle(500);
  yaz(QStringLiteral("TETIK"));
  co_return 0;
}

// The program's own entry points, run on a stopped program's home from its address (no
// screen calls them yet): the LAN service (discovery kept on 127.0.0.8, so no beacon
// starts an automatic sync) with the device `--cihaz` marked online by hand.
QCoro::Task<std::unique_ptr<LanAgServisi>> lanAgi(Veritabani &db, AyarlarServisi &ayarlar, const Secenekler &s) {
  LanKesifServisi::Ayarlar k;
  k.adres = QHostAddress(QStringLiteral("127.0.0.8"));
  auto lan = std::make_unique<LanAgServisi>(k);
  LanAgBaglantilari b;
  b.kuyrukKancalari = false;
  co_await lan->baslat(ayarlar.cihazAdi(), ayarlar.cihazId(), db, &ayarlar, b);
  // Its first poll pass rebuilds the set of devices marked by hand: let it end first.
  co_await bekle(300);
  LanAgServisi::manuelCevrimiciIsaretle(s.cihaz);
  co_return lan;
}

// `yay`: the item `--anahtar` deleted here (row and file, as the viewer does) and the
// deletion told to the devices concerned (silmeyiYay).
QCoro::Task<int> yay(Veritabani &db, AyarlarServisi &ayarlar, const Secenekler &s) {
  const std::optional<Oge> o = co_await db.ogeler().ogeGetir(s.anahtarlar.value(0));
  if (!o)
    co_return 1;
  if (const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(*o))
    QFile::remove(*yol);
  co_await db.ogeler().ogeSil(o->uuid);
  std::unique_ptr<LanAgServisi> lan = co_await lanAgi(db, ayarlar, s);
  YedekUzlastirmaBaglantilari b;
  b.ayarlar = &ayarlar;
  YedekUzlastirmaServisi &u = YedekUzlastirmaServisi::baslat(db, b);
  co_await u.silmeyiYay(*o);
  co_await u.bitisiBekle();
  yaz(QStringLiteral("YAY"));
  co_return 0;
}

// `denetle`: one reconciliation check of `--cihaz`.
QCoro::Task<int> denetle(Veritabani &db, AyarlarServisi &ayarlar, const Secenekler &s) {
  std::unique_ptr<LanAgServisi> lan = co_await lanAgi(db, ayarlar, s);
  YedekUzlastirmaBaglantilari b;
  b.ayarlar = &ayarlar;
  YedekUzlastirmaServisi &u = YedekUzlastirmaServisi::baslat(db, b);
  co_await u.denetle(s.cihaz);
  co_await u.bitisiBekle();
  yaz(QStringLiteral("DENETLENDI"));
  co_return 0;
}

// `cevrimdisi`: the item `--anahtar` of `--cihaz` kept offline (with `--tam`: released).
QCoro::Task<int> cevrimdisi(Veritabani &db, AyarlarServisi &ayarlar, const Secenekler &s) {
  std::unique_ptr<LanAgServisi> lan = co_await lanAgi(db, ayarlar, s);
  const std::optional<Oge> o = co_await db.ogeler().ogeGetir(s.anahtarlar.value(0));
  if (!o)
    co_return 1;
  if (s.tam) {
    co_await UzakOnbellekYoneticisi::cevrimdisiKaldir(db, *o);
    yaz(QStringLiteral("BIRAKILDI"));
    co_return 0;
  }
  const bool tamam = co_await UzakOnbellekYoneticisi::cevrimdisiKaydet(db, *o);
  const std::optional<Oge> son = co_await db.ogeler().ogeGetir(o->uuid);
  // The local row is written after the answer: wait for it.
  for (int i = 0; tamam && son && i < 100; ++i) {
    const std::optional<Oge> yerel = co_await db.ogeler().yerelOgeYoldan(son->yerelOnbellekYolu);
    if (yerel && !yerel->silindi)
      break;
    co_await bekle(50);
  }
  yaz(QStringLiteral("CEVRIMDISI %1 %2").arg(tamam ? 1 : 0).arg(son ? son->yerelOnbellekYolu : QString()));
  co_return tamam ? 0 : 1;
}

QCoro::Task<int> sil(Veritabani &db, const Secenekler &s) {
  LanSenkronIstemcisi istemci(db);
  QCoro::Task<bool> gonderim = istemci.ogeleriSilBildir(s.token, s.hedef, s.anahtarlar);
  const bool gitti = co_await std::move(gonderim);
  yaz(QStringLiteral("SIL %1").arg(gitti ? 1 : 0));
  co_return gitti ? 0 : 1;
}

// The hostile peer: one connection at a time, every index request answered alike.
QCoro::Task<void> dusmanBaglanti(QTcpSocket *soket, QStringList anahtarlar) {
  try {
    TcpCerceveOkuyucu okuyucu(soket, TcpCerceveOkuyucu::kVarsayilanSinir);
    for (;;) {
      const std::optional<QJsonObject> m = co_await okuyucu.oku(30'000);
      if (!m)
        break;
      const QString tip = ls::mesajTipi(*m).value_or(QString());
      if (tip == QLatin1StringView(ls::tip::syncAuth)) {
        tcpJsonGonder(*soket, ls::syncApproved());
      } else if (tip == QLatin1StringView(ls::tip::indexRequest)) {
        QList<QByteArray> ogeler;
        for (const QString &a : anahtarlar) {
          ls::IndeksGirdisi g;
          g.uuid = a;
          g.tur = QStringLiteral("belge");
          g.boyut = 1;
          g.dosyaAdi = QStringLiteral("ele-gecirildi.txt");
          g.klasorYolu = QStringLiteral("/baska");
          g.goreliYol = QStringLiteral("ele-gecirildi.txt");
          ogeler << ls::canliGirdi(g);
        }
        for (const QString &a : anahtarlar)
          ogeler << ls::silinmisGirdi(a);
        (void)ls::indexRequestOku(*m);
        tcpJsonGonder(*soket, ls::indexData(ogeler, {}, false, 4'102'444'800'000, QStringLiteral("x")));
      } else if (tip == QLatin1StringView(ls::tip::syncDone)) {
        break;
      }
    }
  } catch (const std::exception &e) {
    yaz(QStringLiteral("DUSMAN_HATA ") + QString::fromUtf8(e.what()));
  }
  kapatVeSil(soket);
}

QCoro::Task<int> dusman(const Secenekler &s) {
  QTcpServer sunucu;
  if (!sunucu.listen(lanAdresi().value_or(QHostAddress(QHostAddress::LocalHost)), ls::kPort))
    co_return 2;
  QObject::connect(&sunucu, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *k = sunucu.nextPendingConnection()) {
      k->setParent(nullptr);
      arkaPlandaBaslat(dusmanBaglanti(k, s.anahtarlar), QStringLiteral("dusman"));
    }
  });
  yaz(QStringLiteral("HAZIR"));
  for (;;)
    co_await bekle(60'000);
}


// ---- Links

QCoro::Task<std::optional<Baglanti>> baglantiBul(Veritabani &db, QString uuid) {
  const std::vector<Baglanti> l = co_await db.baglantilar().tumBaglantilarListe();
  for (const Baglanti &b : l)
    if (b.uuid == uuid)
      co_return b;
  co_return std::nullopt;
}

QString baglantiSatiri(const Baglanti &b, const QHash<qint64, QString> &uuidler) {
  const QStringList alanlar{b.uuid, b.adres, b.baslik, b.tur, b.listeId ? uuidler.value(*b.listeId) : QString()};
  return QStringLiteral("BAGLANTI ") + alanlar.join(u'|');
}

// One link command; its output lines. Throws on a malformed one. (Tasks are made before
// they are awaited: g++ 12 mishandles temporaries inside a co_await.)
QCoro::Task<QStringList> baglantiKomutu(Veritabani &db, QStringList a) {
  const QString alt = a.value(0);
  while (a.size() < 4)
    a << QString();
  const QString bir = a.at(1), iki = a.at(2), uc = a.at(3);
  const auto is = [&alt](const char *ad) { return alt == QLatin1StringView(ad); };
  QStringList cikti;
  if (is("ekle")) {
    BaglantiEkleSecenekleri s;
    s.baslik = iki;
    QCoro::Task<std::optional<Baglanti>> t = BaglantiServisi::ekle(db, bir, s);
    const std::optional<Baglanti> b = co_await std::move(t);
    cikti << (b ? QStringLiteral("EKLENDI ") + b->uuid : QStringLiteral("EKLENMEDI"));
  } else if (is("klasor")) {
    QCoro::Task<Baglanti> t = BaglantiServisi::klasorOlustur(db, bir);
    const Baglanti b = co_await std::move(t);
    cikti << QStringLiteral("KLASOR ") + b.uuid;
  } else if (is("liste")) {
    std::vector<ListeGirdisi> girdiler;
    for (int i = 0; i < uc.toInt(); ++i)
      girdiler.push_back(ListeGirdisi{QStringLiteral("http://kanal.test/%1/%2.m3u8").arg(bir).arg(i),
                                      QStringLiteral("Kanal %1").arg(i), QString()});
    QCoro::Task<Baglanti> t = BaglantiServisi::listeOlustur(db, std::move(girdiler), bir, iki);
    const Baglanti b = co_await std::move(t);
    cikti << QStringLiteral("LISTE ") + b.uuid;
  } else if (is("duzenle") || is("sil") || is("tasi")) {
    QCoro::Task<std::optional<Baglanti>> bulma = baglantiBul(db, bir);
    const std::optional<Baglanti> b = co_await std::move(bulma);
    if (!b)
      throw std::runtime_error("bağlantı yok");
    if (is("duzenle")) {
      BaglantiSorgulari::BaglantiGuncellemesi g;
      g.baslik = iki;
      QCoro::Task<void> t = db.baglantilar().baglantiGuncelle(b->id, g);
      co_await std::move(t);
    } else if (is("sil")) {
      QCoro::Task<void> t = db.baglantilar().baglantiSil(b->id);
      co_await std::move(t);
    } else {
      QCoro::Task<std::optional<Baglanti>> klasorBulma = baglantiBul(db, iki);
      const std::optional<Baglanti> k = co_await std::move(klasorBulma);
      if (!k)
        throw std::runtime_error("klasör yok");
      std::vector<qint64> idler{b->id};
      QCoro::Task<void> t = db.baglantilar().baglantilariKlasoreTasi(std::move(idler), k->id);
      co_await std::move(t);
    }
  } else if (is("disa-aktar")) {
    QCoro::Task<BaglantiDisaAktarimi> t = BaglantiEsitlemeServisi::disaAktar(db);
    BaglantiDisaAktarimi d = co_await std::move(t);
    QCoro::Task<QByteArray> yazim = BaglantiEsitlemeServisi::belgeYaz(std::move(d));
    const QByteArray metin = co_await std::move(yazim);
    cikti << QStringLiteral("DISA ") + QString::fromUtf8(metin);
  } else if (is("ayna")) {
    if (bir.isEmpty() || !QDir().mkpath(bir))
      throw std::runtime_error("ayna klasörü yok");
    QCoro::Task<std::vector<Baglanti>> t = db.baglantilar().tumBaglantilarListe();
    const std::vector<Baglanti> l = co_await std::move(t);
    const BaglantiKlasorServisi::Gecis g = BaglantiKlasorServisi::gecisYap(QDir::cleanPath(bir), l, {});
    if (!g.hatalar.isEmpty())
      throw std::runtime_error(g.hatalar.first().toStdString());
    cikti << QStringLiteral("AYNA %1 %2").arg(g.yazilan).arg(g.kopyalanan);
  } else if (is("satirlar")) {
    QCoro::Task<std::vector<Baglanti>> t = db.baglantilar().tumBaglantilarListe();
    const std::vector<Baglanti> l = co_await std::move(t);
    QHash<qint64, QString> uuidler;
    for (const Baglanti &b : l)
      uuidler.insert(b.id, b.uuid);
    for (const Baglanti &b : l)
      cikti << baglantiSatiri(b, uuidler);
  } else if (is("ac") || is("kapat") || is("esitle") || is("tercih") || is("katman")) {
    if (is("katman")) {
      QCoro::Task<qint64> t = db.cihazlar().cihazKatmanGuncelle(bir, iki.toLongLong());
      co_await std::move(t);
    }
    QCoro::Task<std::optional<Cihaz>> okuma = db.cihazlar().cihazGetir(bir);
    const std::optional<Cihaz> c = co_await std::move(okuma);
    if (!c)
      throw std::runtime_error("cihaz yok");
    if (is("ac") || is("kapat")) {
      QCoro::Task<void> t = BaglantiEsitlemeServisi::ayarla(c->cihazId, is("ac"));
      co_await std::move(t);
    }
    if (is("ac") || is("esitle")) {
      QCoro::Task<void> t = BaglantiEsitlemeServisi::esitle(db, *c, is("ac"));
      co_await std::move(t);
    }
    if (is("tercih")) {
      QCoro::Task<bool> t = BaglantiEsitlemeServisi::acikMi(c->cihazId);
      const bool acik = co_await std::move(t);
      cikti << QStringLiteral("TERCIH %1").arg(acik ? 1 : 0);
    }
  } else {
    throw std::runtime_error("bilinmeyen bağlantı komutu");
  }
  co_return cikti;
}

// The link services of the program over this home: the change log, the folder settings,
// the switches.
void baglantiServisleriniKur(Veritabani &db, TercihDeposu &depo, std::shared_ptr<BaglantiDegisimKaydi> &kayit) {
  kayit = std::make_shared<BaglantiDegisimKaydi>(depo);
  BaglantiDegisimKaydi::ornekAyarla(kayit);
  db.baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  KlasorAyarlari::ornekAyarla(std::make_unique<KlasorAyarlari>(depo));
  BaglantiEsitlemeServisi::depoAyarla(&depo);
}

// The process-wide instances go before the store they keep to does.
void baglantiServisleriniBirak() {
  BaglantiEsitlemeServisi::depoAyarla(nullptr);
  KlasorAyarlari::ornekAyarla(nullptr);
  BaglantiDegisimKaydi::ornekAyarla(nullptr);
}

QCoro::Task<int> baglantilar(Veritabani &db, TercihDeposu &depo, QStringList argumanlar) {
  std::shared_ptr<BaglantiDegisimKaydi> kayit;
  baglantiServisleriniKur(db, depo, kayit);
  co_await kayit->yukle();
  const QStringList cikti = co_await baglantiKomutu(db, argumanlar);
  for (const QString &s : cikti)
    yaz(s);
  // The change log saves a second after the last change, on a worker: let it.
  co_await bekle(2'500);
  baglantiServisleriniBirak();
  co_return 0;
}

// `baglanti-sun`: the LAN service and link sync, commands from standard input.
QCoro::Task<int> baglantiSun(Veritabani &db, TercihDeposu &depo, AyarlarServisi &ayarlar) {
  std::shared_ptr<BaglantiDegisimKaydi> kayit;
  baglantiServisleriniKur(db, depo, kayit);
  co_await kayit->yukle();
  BaglantiEsitlemeServisi::baslat(db);
  auto lan = std::make_unique<LanAgServisi>();
  LanAgBaglantilari b;
  b.kuyrukKancalari = false;
  co_await lan->baslat(ayarlar.cihazAdi(), ayarlar.cihazId(), db, &ayarlar, b);
  // Lines of standard input, read on a thread of their own and handed to this loop.
  auto satirlar = std::make_shared<QStringList>();
  auto bitti = std::make_shared<bool>(false);
  std::thread okuyucu([satirlar, bitti] {
    std::string satir;
    while (std::getline(std::cin, satir)) {
      const QString s = QString::fromStdString(satir);
      QMetaObject::invokeMethod(qApp, [satirlar, s] { satirlar->append(s); });
    }
    QMetaObject::invokeMethod(qApp, [bitti] { *bitti = true; });
  });
  okuyucu.detach();
  yaz(QStringLiteral("HAZIR"));
  for (;;) {
    while (!satirlar->isEmpty()) {
      const QStringList a = satirlar->takeFirst().split(u'\t');
      try {
        const QStringList cikti = co_await baglantiKomutu(db, a);
        for (const QString &s : cikti)
          yaz(s);
      } catch (const std::exception &e) {
        yaz(QStringLiteral("HATA ") + QString::fromUtf8(e.what()));
      }
      yaz(QStringLiteral("TAMAM"));
    }
    if (*bitti)
      break;
    co_await bekle(20);
  }
  co_await bekle(2'500);
  baglantiServisleriniBirak();
  co_return 0;
}
} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  // The home folder and the address come before anything reads the environment.
  for (int i = 1; i + 1 < argc; ++i) {
    const QByteArray a = argv[i];
    if (a == "--ev") {
      const QByteArray ev = argv[i + 1];
      QDir().mkpath(QString::fromLocal8Bit(ev));
      qputenv("HOME", ev);
      qputenv("XDG_DATA_HOME", ev + "/.local/share");
      qputenv("XDG_CONFIG_HOME", ev + "/.config");
    } else if (a == "--adres") {
      qputenv("KAVILO_LAN_ADRESI", argv[i + 1]);
    } else if (a == "--kesif") {
      qputenv("KAVILO_KESIF_HEDEFI", argv[i + 1]);
    }
  }
  // Thumbnails of documents draw text: those scans need the GUI application (offscreen).
  bool kucukResimli = false;
  for (int i = 1; i < argc; ++i)
    kucukResimli = kucukResimli || QByteArray(argv[i]) == "--kucukresim";
  std::unique_ptr<QCoreApplication> uygulamaSahibi = kucukResimli ? std::make_unique<QGuiApplication>(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication &uygulama = *uygulamaSahibi;
  uygulamaKimliginiAyarla();
  QCommandLineParser p;
  p.addPositionalArgument(
      QStringLiteral("komut"),
      QStringLiteral("hazirla, kurulum, izin, baglanti, tara, sun, cek, satirlar, ogeler-uret, paylas, tetikle, sil, "
                     "dusman, yedekle, kucukresim, yay, denetle, cevrimdisi, anlik, yokla, baglantilar, baglanti-sun"));
  const QList<QCommandLineOption> secenekler{{QStringLiteral("ev"), {}, QStringLiteral("yol")},
                                             {QStringLiteral("adres"), {}, QStringLiteral("ip")},
                                             {QStringLiteral("cihaz"), {}, QStringLiteral("id")},
                                             {QStringLiteral("token"), {}, QStringLiteral("t")},
                                             {QStringLiteral("katman"), {}, QStringLiteral("k")},
                                             {QStringLiteral("ad"), {}, QStringLiteral("ad")},
                                             {QStringLiteral("klasor"), {}, QStringLiteral("yol")},
                                             {QStringLiteral("izin"), {}, QStringLiteral("soz")},
                                             {QStringLiteral("hedef"), {}, QStringLiteral("ip")},
                                             {QStringLiteral("anahtar"), {}, QStringLiteral("k")},
                                             {QStringLiteral("kok"), {}, QStringLiteral("yol")},
                                             {QStringLiteral("ip"), {}, QStringLiteral("ip")},
                                             {QStringLiteral("kimlik"), {}, QStringLiteral("id")},
                                             {QStringLiteral("kullanici"), {}, QStringLiteral("ad")},
                                             {QStringLiteral("sifre"), {}, QStringLiteral("s")},
                                             {QStringLiteral("tarih"), {}, QStringLiteral("t")},
                                             {QStringLiteral("medya-port"), {}, QStringLiteral("port")},
                                             QCommandLineOption(QStringLiteral("medyasiz")),
                                             {QStringLiteral("iptal-sonra"), {}, QStringLiteral("n")},
                                             {QStringLiteral("pencere"), {}, QStringLiteral("n")},
                                             {QStringLiteral("kez"), {}, QStringLiteral("n")},
                                             {QStringLiteral("sayi"), {}, QStringLiteral("n")},
                                             {QStringLiteral("kesif"), {}, QStringLiteral("ip")},
                                             QCommandLineOption(QStringLiteral("kucukresim")),
                                             QCommandLineOption(QStringLiteral("oto")),
                                             QCommandLineOption(QStringLiteral("tam"))};
  p.addOptions(secenekler);
  p.process(uygulama);
  Secenekler s;
  s.komut = p.positionalArguments().value(0);
  s.cihaz = p.value(QStringLiteral("cihaz"));
  s.cihazVerildi = p.isSet(QStringLiteral("cihaz"));
  s.token = p.value(QStringLiteral("token"));
  s.ad = p.value(QStringLiteral("ad"));
  s.katman = p.value(QStringLiteral("katman")).toLongLong();
  s.klasorler = p.values(QStringLiteral("klasor"));
  if (p.isSet(QStringLiteral("izin")))
    s.izin = p.value(QStringLiteral("izin"));
  s.hedef = p.value(QStringLiteral("hedef"));
  s.anahtarlar = p.values(QStringLiteral("anahtar"));
  s.kok = p.value(QStringLiteral("kok"));
  s.ip = p.value(QStringLiteral("ip"));
  s.kimlik = p.value(QStringLiteral("kimlik"));
  s.kullanici = p.value(QStringLiteral("kullanici"));
  s.sifre = p.value(QStringLiteral("sifre"));
  s.tarih = p.value(QStringLiteral("tarih"));
  s.oto = p.isSet(QStringLiteral("oto"));
  s.tam = p.isSet(QStringLiteral("tam"));
  s.medyasiz = p.isSet(QStringLiteral("medyasiz"));
  if (p.isSet(QStringLiteral("pencere")))
    s.pencere = p.value(QStringLiteral("pencere")).toInt();
  if (p.isSet(QStringLiteral("iptal-sonra")))
    s.iptalSonra = p.value(QStringLiteral("iptal-sonra")).toLongLong();
  if (p.isSet(QStringLiteral("kez")))
    s.kez = p.value(QStringLiteral("kez")).toLongLong();
  if (p.isSet(QStringLiteral("sayi")))
    s.sayi = p.value(QStringLiteral("sayi")).toLongLong();
  if (p.isSet(QStringLiteral("medya-port")))
    s.medyaPort = quint16(p.value(QStringLiteral("medya-port")).toUInt());

  Veritabani db;
  TercihDeposu depo(TercihDeposu::varsayilanYol());
  AyarlarServisi ayarlar(depo);
  kavilo::ayarlar = &ayarlar;
  GelenYedekKabul::depoAyarla(&depo);
  int kod = 1;
  bool bitti = false;
  auto calis = [&]() -> QCoro::Task<void> {
    try {
      if (s.komut == u"hazirla")
        kod = co_await hazirla(db, s, false);
      else if (s.komut == u"kurulum") {
        kod = co_await kurulum(depo, s);
        for (const QString &k : std::as_const(s.klasorler)) {
          auto kayit = KlasorlerCompanion::insert(QDir::cleanPath(QDir(k).absolutePath()));
          kayit.aktif = true;
          co_await db.klasorler().klasorEkle(kayit);
        }
      }
      else if (s.komut == u"izin")
        kod = co_await hazirla(db, s, true);
      else if (s.komut == u"baglanti")
        kod = co_await baglanti(db, p.positionalArguments(), s.tarih);
      else if (s.komut == u"tara")
        kod = co_await tara(db, depo, kucukResimli);
      else if (s.komut == u"dosya-indeksi") {
        FsIndeksServisi &fs = FsIndeksServisi::instance();
        co_await fs.tara(s.klasorler);
        yaz(QStringLiteral("DOSYA_INDEKSI %1").arg(fs.dosyalar.size()));
        kod = fs.tarih && QFile::exists(fs.dosyaYolu()) ? 0 : 1;
      } else if (s.komut == u"sun")
        kod = co_await sun(db, ayarlar, s.medyaPort, s.medyasiz);
      else if (s.komut == u"cek")
        kod = co_await cek(db, s);
      else if (s.komut == u"satirlar")
        kod = co_await satirlar(db, s);
      else if (s.komut == u"ogeler-uret")
        kod = co_await ogelerUret(db, s);
      else if (s.komut == u"paylas")
        kod = co_await paylas(db, s);
      else if (s.komut == u"anlik")
        kod = co_await anlik(db, depo);
      else if (s.komut == u"yokla")
        kod = co_await yokla(db, s);
      else if (s.komut == u"tetikle")
        kod = co_await tetikle(db, s);
      else if (s.komut == u"sil")
        kod = co_await sil(db, s);
      else if (s.komut == u"dusman")
        kod = co_await dusman(s);
      else if (s.komut == u"yedekle")
        kod = co_await yedekle(db, s);
      else if (s.komut == u"kucukresim")
        kod = co_await kucukResim(db, s);
      else if (s.komut == u"yay")
        kod = co_await yay(db, ayarlar, s);
      else if (s.komut == u"denetle")
        kod = co_await denetle(db, ayarlar, s);
      else if (s.komut == u"cevrimdisi")
        kod = co_await cevrimdisi(db, ayarlar, s);
      else if (s.komut == u"baglantilar")
        kod = co_await baglantilar(db, depo, p.positionalArguments().mid(1));
      else if (s.komut == u"baglanti-sun")
        kod = co_await baglantiSun(db, depo, ayarlar);
      else
        yaz(QStringLiteral("bilinmeyen komut: ") + s.komut);
    } catch (const std::exception &e) {
      yaz(QStringLiteral("HATA ") + QString::fromUtf8(e.what()));
      kod = 3;
    }
    bitti = true;
    QCoreApplication::quit();
  };
  auto gorev = calis();
  if (!bitti)
    uygulama.exec();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  sizintiDenetle();
  db.close();
  return kod;
}
