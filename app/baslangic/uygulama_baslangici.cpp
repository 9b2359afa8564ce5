#include "baslangic/uygulama_baslangici.h"

#include "baslangic/ag_komutlari.h"
#include "baslangic/ekran_komutlari.h"
#include "baslangic/uygulama_yuzeyi.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/anasayfa/anasayfa_ekrani.h"
#include "ekranlar/ayarlar/ayarlar_akislari.h"
#include "ekranlar/ayarlar/ayarlar_ekrani.h"
#include "ekranlar/baglantilar/baglanti_liste_ekrani.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/baglantilar/baglanti_tarayici_yukleyici.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "ekranlar/cihazlar/erisim_gecmisi_ekrani.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/kamera/kamera_ekrani.h"
#include "ekranlar/galeri/album_ekrani.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "ekranlar/gezgin/arsiv_gezgini_ekrani.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "ekranlar/gezgin/klasor_secici_ekrani.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/yayin/tv_yayini_servisi.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "ekranlar/iletisim/iletisim_ozet_verisi.h"
#include "ekranlar/kabuk_arayuzu.h"
#include "indeks/album_klasor_servisi.h"
#include "indeks/dosya_turleri.h"
#include "indeks/indeksleyici_servisi.h"
#include "indeks/klasor_fihrist_servisi.h"
#include "indeks/medya_kategorize_servisi.h"
#include "kabuk/acilista_baslat_servisi.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/dosya_teklifleri.h"
#include "kabuk/gezgin.h"
#include "kabuk/hesap_eslesme_baslatici.h"
#include "kabuk/iletisim_baslatici.h"
#include "kabuk/kabuk_cizim.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "kabuk/manuel_yedek_onay_dialogu.h"
#include "kabuk/masaustu_girdisi.h"
#include "kabuk/pencere_odak_servisi.h"
#include "kabuk/sol_menu_rail.h"
#include "kabuk/tepsi_simgesi.h"
#include "l10n/app_l10n.h"
#include "platform/gec_kitaplik.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/baglantilar/baglanti_klasor_servisi.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "servisler/bildirim_servisi.h"
#include "servisler/bildirim_sesi_servisi.h"
#include "servisler/iletisim/paylasim_alici_servisi.h"
#include "servisler/kamera_kurtarma.h"
#include "servisler/wakelock_oturum_yoneticisi.h"
#include "servisler/yayin_mdns_aramasi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/internet_nat_test_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/internet_erisim.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_senkron_kancalari.h"
#include "servisler/lan_ag/son_bilinen_baglanti.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/ses_oynatici_servisi.h"
#include "servisler/medya/yayin_tv_videolari.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/senkron_hazirlik.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "servisler/uygulama/donanim_kimlik_servisi.h"
#include "servisler/uygulama/komut_servisi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "servisler/yedek/otomatik_yedek_tetikleyici.h"
#include "servisler/yedek/uzak_onbellek_yoneticisi.h"
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "tema/sistem_gorunumu.h"
#include "tema/tema_servisi.h"
#include "turev/ffmpeg_yoneticisi.h"
#include "turev/goruntu_onbellegi.h"
#include "turev/kucuk_resim_servisi.h"
#include "turev/maske_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/turev_sorgulari.h"
#include "veritabani/veritabani.h"

#include "widgets/kaydirma_erisimi.h"
#include "widgets/thumbnail/uzak_thumbnail_kaynagi.h"
#include "widgets/yayin/yayin_kumandasi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmapCache>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

namespace kavilo {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Baslangic: ") + metin; }

// The long-lived objects of the process, destroyed only with the application object,
// in the reverse order of their creation.
struct SurecNesneleri : QObject {
  explicit SurecNesneleri(QObject *ebeveyn) : QObject(ebeveyn) {}
  ~SurecNesneleri() override {
    baglantiSorgusu.reset();
    SenkronHazirlik::kapi = nullptr;
    IndeksleyiciServisi::taramaSonrasiKancasi = nullptr;
    AlbumKlasorServisi::depoAyarla(nullptr);
    SenkronZamanlamaServisi::zamanlanmisTurKancasi = nullptr;
    YayinTvVideolari::ffmpegKancasi = nullptr;
    MedyaGoruntuleyiciEkrani::yayinSecici() = nullptr;
    MedyaGoruntuleyiciEkrani::kumandaYapici() = nullptr;
    TvYayini::kur(nullptr);
    OtomatikYedekTetikleyici::birak();
    internetSenkronYoluAyarla(nullptr);
    internetErisimKaynagiAyarla(nullptr);
    internetDosyaTransfer = nullptr;
    internetDosyaTransferServisi.reset();
    internetSenkron = nullptr;
    internetSenkronServisi.reset();
    internetNatTest = nullptr;
    internetNatTestServisi.reset();
    senkronSinyalYolu.reset();
    internetSinyalYoluAyarla(nullptr);
    internetEslesme = nullptr;
    internetEslesmeServisi.reset();
    gizliDepo.reset();
    lanAg = nullptr;
    lanAgServisi.reset();
    indeksleyiciServisi.reset();
    kucukResim.reset();
    UzakThumbnailKaynakServisi::kaldir();
    IzlemeKonumlari::ornekAyarla(nullptr);
    KlasorAyarlari::ornekAyarla(nullptr);
    if (veritabani)
      veritabani->baglantilar().baglantiDegisimAlicisiAyarla(nullptr);
    BaglantiDegisimKaydi::ornekAyarla(nullptr);
    db = nullptr;
    veritabani.reset();
    ayarlar = nullptr;
    ayarlarServisi.reset();
    tercihler.reset();
    // A restart asked for (a factory reset, an account deletion): the new copy starts
    // once everything of this one is down.
    if (!yenidenBaslatProgram.isEmpty() && !QProcess::startDetached(yenidenBaslatProgram, {}))
      qWarning().noquote() << QStringLiteral("Baslangic: yeni kopya başlatılamadı: ") + yenidenBaslatProgram;
  }
  QString yenidenBaslatProgram;
  std::unique_ptr<TercihDeposu> tercihler;
  std::unique_ptr<AyarlarServisi> ayarlarServisi;
  std::unique_ptr<Veritabani> veritabani;
  std::unique_ptr<KucukResimServisi> kucukResim;
  std::unique_ptr<IndeksleyiciServisi> indeksleyiciServisi;
  std::unique_ptr<LanAgServisi> lanAgServisi;
  std::unique_ptr<GizliDepo> gizliDepo;
  std::unique_ptr<InternetEslesmeServisi> internetEslesmeServisi;
  std::unique_ptr<InternetNatTestServisi> internetNatTestServisi;
  std::unique_ptr<SenkronSinyalYolu> senkronSinyalYolu;
  std::unique_ptr<InternetSenkronServisi> internetSenkronServisi;
  std::unique_ptr<InternetDosyaTransferServisi> internetDosyaTransferServisi;
  std::unique_ptr<Zamanlayici> baglantiSorgusu;
};

SurecNesneleri *_nesneler() {
  static QPointer<SurecNesneleri> n;
  if (!n)
    n = new SurecNesneleri(QCoreApplication::instance());
  return n;
}

QCoro::Task<void> _pencereyiOneGetir(QPointer<QWidget> pencere) {
  if (pencere) {
    const bool gizliydi = !pencere->isVisible() || pencere->isMinimized();
    PencereOdakServisi::oneGetir(pencere);
    if (gizliydi)
      _kaydet(QStringLiteral("pencere öne getirildi."));
  }
  co_return;
}

// Step 21, what the first frame does not show, run once it is on screen, in this order.
// The window is up by then, so none of it keeps the user waiting for it.
QCoro::Task<void> _ilkKaredenSonra(QPointer<QWidget> pencere, QPointer<TepsiSimgesi> tepsi, bool gizli) {
  // The libraries bound on first use (crypto, archives, HTTP, mDNS, EXIF, PDF) are opened
  // on a worker now, then remote media starts there, so that none of their first users
  // below (the LAN service, the first scan) waits for the dynamic loader on this thread.
  arkaPlandaBaslat(isciyeVer([] { gecKitapliklariniAc(); uzakMedyayiBaslat(); }), QStringLiteral("GecKitaplik"));
  // The window's icon of step 20, which no frame of the window shows, and the tray made
  // there: icon, tooltip and the menu from the stored devices.
  const QIcon simge(kabuk::uygulamaSimgesi(64, 1.0));
  if (pencere)
    pencere->setWindowIcon(simge);
  bool tepsiVar = false;
  if (tepsi) {
    auto tepsiGorevi = tepsi->kur(simge);
    tepsiVar = co_await tepsiGorevi;
  }
  // Hidden start: the window goes away after its first frame and the tray brings it
  // back; without a tray it is minimised instead, so it stays reachable.
  if (gizli && pencere) {
    if (tepsiVar) {
      pencere->hide();
      _kaydet(QStringLiteral("gizli başlangıç → pencere ilk kareden sonra gizlendi."));
    } else {
      pencere->showMinimized();
      _kaydet(QStringLiteral("gizli başlangıç → tepsi yok, pencere küçültüldü."));
    }
  }
  // The casting library's mDNS lookup (avahi-daemon); it browses only while a TV search
  // runs.
  yayinMdnsAramasiniKur();
  // The viewer's cast button opens the device picker (the TV menu once a TV is chosen);
  // its TV layer carries the remote.
  MedyaGoruntuleyiciEkrani::yayinSecici() = [](QWidget *b) { return yayinCihaziSec(b); };
  MedyaGoruntuleyiciEkrani::kumandaYapici() = [](QWidget *e) -> QWidget * { return new YayinKumandasi(true, e); };
  // The link player's cast button and hand-overs.
  TvYayini::kur(&TvYayiniServisi::ornek());
  // The file-manager entry of step 15.
  arkaPlandaBaslat(MasaustuGirdisi::kaydet(), QStringLiteral("MasaustuGirdisi"));
  // The transfer queue's connectivity listener of step 14.
  AktarimKuyrugu::ornek.baslat();
  // The gated LAN service of step 18.
  if (ayarlar && db && ayarlar->kurulumTamam() && ayarlar->hesapVar() && ayarlar->sozlesmeKabulSurumu() > 5) {
    arkaPlandaBaslat(lanAgiBaslat(*db, *ayarlar), QStringLiteral("LanAgServisi"));
    // The reachability of every paired device every 30 s (the first query waits for the
    // signalling connection, which this build does not have).
    std::unique_ptr<Zamanlayici> &sorgu = _nesneler()->baglantiSorgusu;
    sorgu = saat().zamanlayiciYap();
    sorgu->baslat(30'000, true, [] {
      if (db)
        arkaPlandaBaslat(BaglantiSorguServisi::tumunuSorgula(*db), QStringLiteral("BaglantiSorgu"));
    });
  }
  // The first full scan of the run belongs to the shell's first build: now when the shell
  // is the home, after setup otherwise.
  if (KaviloUygulamasi *kok = KaviloUygulamasi::ornek())
    kok->ilkKareCizildi();
  // Start at login: a stored wish is written again for this executable.
  arkaPlandaBaslat(AcilistaBaslatServisi::senkronla(), QStringLiteral("AcilistaBaslat"));
}

// The one-off repair of capture dates written by earlier versions; its flag is set only
// once it ran to its end, so that an interrupted or failed repair runs after the next
// scan again.
QCoro::Task<void> _cekimTarihiOnarimiBirKez() {
  const QString bayrak = QStringLiteral("cekim_tarihi_onar_328");
  SurecNesneleri *n = _nesneler();
  if (!db || !n->tercihler)
    co_return;
  TercihDeposu &tercihler = *n->tercihler;
  if (tercihler.mantiksal(bayrak).value_or(false))
    co_return;
  try {
    auto onarim = MedyaKategorizeServisi::tarihleriOnar(*db);
    const qint64 sayi = co_await onarim;
    auto kayit = tercihler.mantiksalYaz(bayrak, true);
    co_await kayit;
    qInfo().noquote() << QStringLiteral("CekimTarihi onarım: ") + QString::number(sayi) +
                             QStringLiteral(" öğe düzeltildi.");
  } catch (const std::exception &e) {
    qWarning().noquote() << QStringLiteral("CekimTarihi onarım hatası: ") + QString::fromUtf8(e.what());
  }
}

// The after-scan hook of step 13.
QCoro::Task<void> _taramaSonrasi() {
  if (!db)
    co_return;
  Veritabani &v = *db;
  auto kategorize = MedyaKategorizeServisi::taramaSonrasiKategorize(v);
  co_await kategorize;
  auto onarim = _cekimTarihiOnarimiBirKez();
  co_await onarim;
  auto fihrist = KlasorFihristServisi::ornek().taramaBitti();
  co_await fihrist;
  auto albumler = AlbumKlasorServisi::taramaBitti(v);
  co_await albumler;
}

// The shell as the screens below it see it: its rail, profile button, logo and theme
// menu, and the way back to its tabs and registered screens.
class KabukUygulamasi final : public KabukArayuzu {
public:
  QWidget *railYap(QWidget *ust, int secili, RailEylemleri e) override {
    SolMenuRail::Eylemler r;
    r.sekmeSecildi = std::move(e.sekmeSecildi);
    r.eslestirBaslat = std::move(e.eslestirBaslat);
    r.baglantiYenile = std::move(e.baglantiYenile);
    r.erisimGecmisiAc = std::move(e.erisimGecmisiAc);
    r.albumleriAc = std::move(e.albumleriAc);
    r.dosyalariAc = std::move(e.dosyalariAc);
    r.baglantilariAc = std::move(e.baglantilariAc);
    return new SolMenuRail(secili, db, std::move(r), ust);
  }
  qreal railGenisligi(const QWidget *baglam) const override { return SolMenuRail::genislikHesapla(baglam); }
  QWidget *profilDugmesiYap(QWidget *ust, std::function<void()> dokun) override {
    return railProfilButonuYap(std::move(dokun), ust);
  }
  void profilDugmesiAyarla(QWidget *dugme, bool railAcik, qreal genislik, int enFazla) override {
    railProfilButonuAyarla(dugme, railAcik, genislik, enFazla);
  }
  QWidget *logoYap(QWidget *ust, std::function<void()> dokun) override { return kabukLogosuYap(std::move(dokun), ust); }
  QMenu *temaMenusuYap(QWidget *ust) override { return kavilo::temaMenusuYap(ust); }
  void sekmeyeGit(int sekme) override {
    if (Gezgin *g = Gezgin::ornek())
      while (g->geriAl()) {
      }
    sekmeIstegi().ayarla(sekme);
  }
  bool ekranAc(const QString &ad) override {
    KaviloUygulamasi *k = KaviloUygulamasi::ornek();
    if (!k) {
      birKezYaz(QStringLiteral("Baslangic: kök görünüm yok → ekran açılmadı: ") + ad);
      return false;
    }
    return k->ekranAc(ad);
  }
};

// What the file-offer service uses of the program: the sessions' signalling road,
// factory, rows and STUN list, the pairing root folder, the item row and thumbnail of a
// received file, mask packs, the server's transfer counters, the access log and the blocked list.
InternetDosyaTransferServisi::Bagimliliklar dosyaAktarimBagimliliklari(TercihDeposu &tercihler,
                                                                     const InternetSenkronServisi::Bagimliliklar &bag) {
  InternetDosyaTransferServisi::Bagimliliklar b;
  b.sinyal = bag.sinyal;
  b.fabrika = bag.fabrika;
  b.cihazGetir = bag.cihazGetir;
  b.stunAdresleri = bag.stunAdresleri;
  TercihDeposu *t = &tercihler;
  b.eslesmeKlasoru = [t] { return t->metin(QStringLiteral("eslesme_klasoru")).value_or(QString()); };
  b.alinanKaydet = [](QString yol, QString gonderen) -> QCoro::Task<std::optional<QString>> {
    if (!db)
      co_return std::nullopt;
    const QFileInfo fi(yol);
    const QString tur = DosyaTurleri::turBul(yol).value_or(QStringLiteral("dokuman"));
    auto uuidGorevi = db->ogeler().yerelUuidAta(yol);
    const QString uuid = co_await std::move(uuidGorevi);
    QString thumb;
    if (indeksleyici && indeksleyici->kucukResim()) {
      auto uret = indeksleyici->kucukResim()->uret(yol, tur, uuid, false);
      thumb = co_await std::move(uret);
    }
    OgelerCompanion o;
    o.uuid = uuid;
    o.dosyaAdi = fi.fileName();
    o.klasorYolu = fi.absolutePath();
    o.tur = tur;
    o.boyut = fi.size();
    o.tarih = saat().simdi();
    o.guncelleme = saat().simdi();
    o.thumbnailYolu = thumb;
    o.kaynakCihazId = gonderen;
    auto kaydet = db->ogeler().ogeKaydet(o);
    co_await std::move(kaydet);
    co_return thumb.isEmpty() ? std::nullopt : std::optional<QString>(thumb);
  };
  b.maskeIceAktar = [](QString yol) { return MaskeServisi::iceAktar(yol); };
  // The conversations' blocked list, made at the same step after this service.
  b.engelliMi = [](const QString &cihazId, const std::optional<Cihaz> &satir) {
    const EngelServisi *e = EngelServisi::ornek();
    return e && e->cihazEngelliMi(cihazId, satir);
  };
  b.transferBildir = [](qint64 bayt, QString yon) {
    if (internetEslesme)
      internetEslesme->transferBildir(bayt, yon);
  };
  b.erisimLogla = [](qint64 bayt, QString cihazId, QString ad, bool gonderilen, QString yol) {
    arkaPlandaBaslat(
        [](qint64 bayt, QString cihazId, QString ad, bool gonderilen, QString yol) -> QCoro::Task<void> {
          if (!db)
            co_return;
          auto satirGorevi = db->cihazlar().cihazGetir(cihazId);
          const std::optional<Cihaz> satir = co_await std::move(satirGorevi);
          auto ogeGorevi = db->ogeler().yerelOgeYoldan(yol);
          const std::optional<Oge> oge = co_await std::move(ogeGorevi);
          QString etiket = satir ? satir->ad.trimmed() : QString();
          if (etiket.isEmpty() && satir && !satir->kullaniciAdi.trimmed().isEmpty())
            etiket = u'@' + satir->kullaniciAdi.trimmed();
          if (etiket.isEmpty())
            etiket = QStringLiteral("Cihaz");
          IletisimLogServisi::Ekleme e;
          e.boyut = bayt;
          e.sayacaYaz = false;
          e.detaylar << ErisimDetay{ad, gonderilen ? QStringLiteral("gönderildi") : QStringLiteral("alındı"), bayt,
                                    oge ? oge->uuid : QString()};
          auto ekle = IletisimLogServisi::instance.ekle(etiket, LogTur::dosyaGonderme,
                                                        gonderilen ? LogYon::gonder : LogYon::indir, e);
          co_await std::move(ekle);
        }(bayt, cihazId, ad, gonderilen, yol),
        QStringLiteral("DosyaTransfer"));
  };
  b.baytSay = [](qint64 bayt) {
    arkaPlandaBaslat(IletisimLogServisi::instance.baytEkle(bayt), QStringLiteral("DosyaTransfer"));
  };
  return b;
}

} // namespace

Gozlenebilir<std::optional<int>> &sekmeIstegi() {
  static Gozlenebilir<std::optional<int>> istek;
  return istek;
}

void programiYenidenBaslat() {
  _kaydet(QStringLiteral("yeniden başlatılıyor."));
  TekilCalismaServisi::dinlemeyiBirak();
  _nesneler()->yenidenBaslatProgram = QCoreApplication::applicationFilePath();
  QCoreApplication::exit(0);
}

void kabukEkranlariniKaydet() {
  // Every gallery draws its cells with the item tiles.
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *ebeveyn) { return new GaleriOgeKarosu(db, ebeveyn); });
  // Screens that await a folder (klasorSecBekle) get the in-app picker.
  klasorSeciciEkraniniKur();
  // The file browser's start page reaches the shell's rail, bar and tabs through this.
  static KabukUygulamasi kabukArayuzuUygulamasi;
  kabukArayuzuAyarla(&kabukArayuzuUygulamasi);
  // The file browser opens and unpacks archives through the archive browser's flows.
  KlasorGezginiEkrani::arsivKancalariAyarla(
      {[](KlasorGezginiEkrani *gezgin, Veritabani &vt, QString yol) {
         auto *ekran = new ArsivGezginiEkrani(std::move(yol), vt, gezgin->parametreler().cihazSecildi);
         if (auto &it = ekranKancalari().it)
           it(ekran);
         else
           delete ekran;
       },
       [](KlasorGezginiEkrani *gezgin, Veritabani &vt, QString yol) {
         arkaPlandaBaslat(arsiviCikartAkisi(gezgin, std::move(yol), vt, gezgin->parametreler().cihazSecildi),
                          QStringLiteral("KlasorGezgini"));
       }});
  // The conversations' side of the home and album screens: the home's conversation card
  // (its summaries and strip); album invitations stay off until they are here.
  iletisimArayuzunuKur();
  // The first tab is the home dashboard.
  KaviloUygulamasi::sekmeFabrikasiAyarla(0, [](QWidget *ebeveyn) -> QWidget * {
    if (!db) {
      birKezYaz(QStringLiteral("Baslangic: veritabanı yok → ana sayfa kurulmadı."));
      return nullptr;
    }
    AnasayfaBaglantilari b;
    b.iletisimSayfasiniAc = [] {
      if (KaviloUygulamasi *k = KaviloUygulamasi::ornek())
        k->sekmeSec(1);
    };
    b.baglantilarVar = [] { return KaviloUygulamasi::ekranVar(KaviloUygulamasi::kBaglantilar); };
    b.baglantilarAc = [] {
      if (KaviloUygulamasi *k = KaviloUygulamasi::ornek())
        k->ekranAc(KaviloUygulamasi::kBaglantilar);
    };
    // A pinned folder opens the file browser at it.
    b.klasorGezginiAc = [](const QString &yol) {
      KlasorGezginiEkrani::Parametreler p;
      p.baslangicYolu = QFile::encodeName(yol);
      if (auto &it = ekranKancalari().it)
        it(new KlasorGezginiEkrani(*db, std::move(p)));
    };
    return new AnasayfaEkrani(*db, indeksleyici, std::move(b), ebeveyn);
  });
  // The files tab is the file browser as the shell's page: each folder opened there is a
  // browser of its own.
  KaviloUygulamasi::sekmeFabrikasiAyarla(3, [](QWidget *ebeveyn) -> QWidget * {
    if (!db)
      return nullptr;
    KlasorGezginiEkrani::Parametreler p;
    p.gomulu = true;
    return new KlasorGezginiEkrani(*db, std::move(p), ebeveyn);
  });
  // Tab 1, the devices page: a device opens its detail screen (which runs the
  // broken-pairing check itself for a pairing the peer removed).
  KaviloUygulamasi::sekmeFabrikasiAyarla(1, [](QWidget *ebeveyn) -> QWidget * {
    if (!db)
      return nullptr;
    auto cihazaGit = [](QWidget *, Cihaz cihaz) {
      if (auto &it = ekranKancalari().it)
        it(new CihazDetayEkrani(*db, std::move(cihaz)));
      else
        birKezYaz(QStringLiteral("Cihazlar: gezgin yok → cihaz açılmadı."));
    };
    return new CihazlarSayfasi(*db, cihazaGit, ayarlar, lanAg, internetEslesme, ebeveyn);
  });
  // Tab 2, the settings; a factory reset or an account deletion ends with a restart.
  KaviloUygulamasi::sekmeFabrikasiAyarla(2, [](QWidget *ebeveyn) -> QWidget * {
    AyarlarBaglantilari b;
    b.acilistaAcikMi = [] { return AcilistaBaslatServisi::acikMi(); };
    b.acilistaAyarla = [](bool acik) { return AcilistaBaslatServisi::ayarla(acik); };
    return new AyarlarEkrani(std::move(b), ebeveyn);
  });
  ayarlar_akislari::sifirlandi = [] { programiYenidenBaslat(); };
  // The rail's links entry and the home's links card open the links screen.
  KaviloUygulamasi::ekranFabrikasiAyarla(KaviloUygulamasi::kBaglantilar, [](QWidget *ebeveyn) -> QWidget * {
    if (!db)
      return nullptr;
    return new BaglantilarEkrani(*db, ebeveyn);
  });
  // The pages links open in: a link folder opens its own screen.
  baglantiSayfalari().klasor = [](Veritabani &vt, Baglanti klasor) -> QWidget * {
    return new BaglantiListeEkrani(vt, std::move(klasor));
  };
  // A stream, a video or an audio address plays in the link player.
  baglantiSayfalari().oynatici = [](Veritabani &vt, Baglanti baglanti, std::vector<Baglanti> liste) -> QWidget * {
    return new BaglantiOynaticiEkrani(vt, std::move(baglanti), std::move(liste));
  };
  // A page opens in the in-app browser, a module loaded on its first open; without it
  // (or as root with the engine's sandbox on) pages are not offered.
  if (const QString engel = tarayiciEngeli(); engel.isEmpty())
    baglantiSayfalari().tarayici = [](Veritabani &vt, QString adres) -> QWidget * { return tarayiciAc(vt, adres); };
  else
    birKezYaz(QStringLiteral("Tarayici: uygulama içi tarayıcı yok (") + engel + QStringLiteral(")."));
  // The rail's albums entry opens the album list.
  KaviloUygulamasi::ekranFabrikasiAyarla(KaviloUygulamasi::kAlbumler, [](QWidget *ebeveyn) -> QWidget * {
    if (!db)
      return nullptr;
    return new AlbumListeEkrani(*db, {}, {}, ebeveyn);
  });
  // The rail's history entry opens the access history; a strip tile opens the viewer.
  KaviloUygulamasi::ekranFabrikasiAyarla(KaviloUygulamasi::kErisimGecmisi, [](QWidget *ebeveyn) -> QWidget * {
    return new ErisimGecmisiEkrani(db, ebeveyn);
  });
  ErisimGecmisiEkrani::ogeAc = [](std::vector<Oge> ogeler, int i) {
    if (!db)
      return;
    if (auto &it = ekranKancalari().it)
      it(new MedyaGoruntuleyiciEkrani(*db, std::make_shared<const std::vector<Oge>>(std::move(ogeler)), i));
  };
  KaviloUygulamasi::sekmeIstegiBagla(&sekmeIstegi());
}

void baslangiciHazirla() {
  AppL10n::onceOku();
  TemaServisi::onceHesapla();
}

// The start-up sequence. Each step names what it does; a service of a subsystem that is
// not part of the program yet is named where it slots in and is otherwise absent: no
// stand-in takes its place. "Waits for" steps complete before the next one begins;
// "starts" steps run on by themselves.
QCoro::Task<void> uygulamaMain(QStringList argumanlar, UygulamaYuzeyi *yuzey) {
  // 1. Paths and 3. person and flags: read against the folder the process was started
  //    in, before step 2 moves it.
  const BaslangicArgumanlari arg = argumanlariOku(argumanlar, QDir::currentPath());

  // 2. Working folder: the executable's folder; a failure is ignored.
  QDir::setCurrent(QCoreApplication::applicationDirPath());

  // 4. Single instance: a second copy hands its files over (or tells an older copy to
  //    quit) and ends here, before anything else is made: exit code 0 when the running
  //    copy took them, 1 when it could not be reached. Beside another user's program
  //    on the port this copy runs on its own.
  auto tekil = TekilCalismaServisi::baslatilabilirMi(arg.yollar, arg.hemen, arg.kisi, arg.kisiye);
  const TekilCalismaServisi::Karar karar = co_await tekil;
  if (karar == TekilCalismaServisi::Karar::Devredildi || karar == TekilCalismaServisi::Karar::Basarisiz) {
    QCoreApplication::exit(karar == TekilCalismaServisi::Karar::Devredildi ? 0 : 1);
    co_return;
  }

  // 5. UI bindings: the host made the application object before calling us. The
  //    session bus, which the theme's system reader (step 10) waits for, is opened on
  //    a worker meanwhile.
  PortalGorunumOkuyucu::baglantiyiOnceAc();
  //    Scroll areas answer screen readers through a node of our own (Qt's reads past
  //    its list for a stale child index).
  kaydirmaErisiminiKur();
  //    The icons of the window's first frame are drawn on a worker meanwhile.
  kabuk::uygulamaSimgeleriniHazirla(yuzey->pencere()->devicePixelRatioF());

  // 6. Hand-over. The person of this start waits for the send screen.
  if (!arg.kisi.isEmpty()) {
    TekilCalismaServisi::bekleyenKisi = arg.kisi;
    TekilCalismaServisi::bekleyenHemen = arg.hemen;
  }
  //    The share receiver takes this start's paths and those handed over before it
  //    existed (the early list, which this empties); from now on hand-offs go to it. It
  //    publishes them once the transfer queue has loaded (step 14).
  {
    auto [erken, erkenKisiye] = TekilCalismaServisi::erkenDosyalariAl();
    PaylasimAliciServisi::baslangicDosyalari = arg.yollar + erken;
    PaylasimAliciServisi::baslangicKisiye = arg.kisiye || erkenKisiye;
    TekilCalismaServisi::dosyaTeslimi = [](QStringList yollar, bool kisiye) {
      PaylasimAliciServisi::instance().dosyalariEkle(yollar, kisiye);
    };
  }

  // 7. Image cache: 60 MiB (Qt's pixmap cache counts bytes only; the 250-image bound
  //    belongs to the decoded-image cache of KucukResimServisi when it exists).
  QPixmapCache::setCacheLimit(60 * 1024);

  // 8. Media player: libmpv is opened by its first player, not here. The audio player
  //    service starts following its media keys and the audio session.
  SesOynaticiServisi::ornek().baslat();

  // 9. Operation log: its sources attach (recording stays off until asked), then its
  //    lifecycle observer. TaniDebugYardimcisi::ayarYukle() slots in after them.
  auto logGorevi = GeciciIslemLogServisi::baslat();
  co_await logGorevi;
  new GeciciIslemLogYasamDongusu(QCoreApplication::instance());

  // 10. Foundation, waited for in this order. The preferences file they all read is
  //     opened once, first.
  SurecNesneleri *nesneler = _nesneler();
  nesneler->tercihler = std::make_unique<TercihDeposu>(TercihDeposu::varsayilanYol());
  //     The diagnostics switches (the operation log's, step 9, read from the store);
  auto taniGorevi = TaniDebugYardimcisi::ayarYukle(*nesneler->tercihler);
  co_await taniGorevi;
  //     Localisation (a first start stores its language while the window is built);
  auto dilGorevi = AppL10n::baslat(*nesneler->tercihler, AppL10n::SecimKaydi::arkaPlanda);
  co_await dilGorevi;
  //     the last known connection of every paired device;
  auto sonBilinen = SonBilinenBaglanti::yukle(*nesneler->tercihler);
  co_await sonBilinen;
  //     the theme, applied to the application now and on every later change;
  auto temaGorevi = TemaServisi::baslat(*nesneler->tercihler);
  co_await temaGorevi;
  TemaServisi::uygulamayiIzle();
  //     the settings store, which becomes `ayarlar`. A first start's new device id is
  //     in the store's memory at once and its save runs on a worker meanwhile: the
  //     window does not wait for the file's fsync. Nothing of this build sends the id
  //     anywhere before the signalling client registers after the first frame (step 18);
  auto ayarYukle = AyarlarServisi::yukle(*nesneler->tercihler, AyarlarServisi::IlkKimlikKaydi::arkaPlanda);
  nesneler->ayarlarServisi = co_await ayarYukle;
  ayarlar = nesneler->ayarlarServisi.get();
  //     The app lock reads its settings now: a start with the lock on (setup finished,
  //     a password stored) is locked before the root view first draws.
  auto kilitGorevi = UygulamaKilidiServisi::ornek().baslat(*ayarlar);
  co_await kilitGorevi;

  // 11. Licences: the artwork licences of the installed masks go into the licence list,
  //     not waited for (it never fails). The extra licence source slots in here with the
  //     About screen.
  MaskeServisi::tercihDeposuAyarla(nesneler->tercihler.get());
  arkaPlandaBaslat(MaskeServisi::baslangicLisanslari(), QStringLiteral("MaskeServisi"));

  // 12. Database and indexer: `db` opens on its worker with its first job.
  nesneler->veritabani = std::make_unique<Veritabani>();
  db = nesneler->veritabani.get();
  //     The link change log, loaded (the store reads at once), takes the link writes'
  //     notices; the folder settings and watch positions of links load on first use.
  {
    auto kayit = std::make_shared<BaglantiDegisimKaydi>(*nesneler->tercihler);
    auto yukleme = kayit->yukle();
    co_await std::move(yukleme);
    BaglantiDegisimKaydi::ornekAyarla(kayit);
    db->baglantilar().baglantiDegisimAlicisiAyarla(kayit);
  }
  KlasorAyarlari::ornekAyarla(std::make_unique<KlasorAyarlari>(*nesneler->tercihler));
  IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(*nesneler->tercihler));
  //     The indexer gets the thumbnail service; the database's batch write of
  //     thumbnail paths evicts stale images through it. The indexer's progress,
  //     activity-log, backup-trigger and transfer-panel hooks are set by those services
  //     when they exist: its preparation progress goes to the transfer progress
  //     service, which also keeps the totals of its summary.
  nesneler->kucukResim = std::make_unique<KucukResimServisi>();
  db->turevler().goruntuOnbellegindenAtAyarla(&KucukResimServisi::goruntuOnbellegindenAt);
  ProfilFotoServisi::onbellekTemizleyiciAyarla(&KucukResimServisi::goruntuOnbellegindenAt);
  //     The transfer panel takes the indexer's media events.
  IndeksleyiciBaglantilari baglantilar;
  baglantilar.hazirlikGuncelle = [](const QString &asama, qint64 yapilan, qint64 toplam, const QString &detay) {
    IndirmeIlerlemeServisi::hazirlikGuncelle(asama, yapilan, toplam, detay);
  };
  baglantilar.hazirlikBitti = [] { IndirmeIlerlemeServisi::hazirlikBitti(); };
  baglantilar.hazirlikOzetiAl = [] { return IndirmeIlerlemeServisi::hazirlikOzetiAl(); };
  baglantilar.aktarimOlayi = [](const QString &metin) { AktarimPaneli::olay(metin, false, true); };
  //     The access log takes its scans, signatures and previews.
  baglantilar.etkinlikEkle = [](const IndeksEtkinligi &e) { IletisimLogServisi::instance.indeksEtkinligiEkle(e); };
  baglantilar.goruntuOnbellegiTemizle = [] { goruntu_onbellegi::temizle(); };
  //     Changed watched folders go to the automatic backup trigger (made at step 14).
  baglantilar.yedekDegisiklikBildir = [](const QSet<QString> &klasorler) {
    if (OtomatikYedekTetikleyici *t = OtomatikYedekTetikleyici::ornek())
      t->degisiklikBildir(QStringList(klasorler.begin(), klasorler.end()));
  };
  nesneler->indeksleyiciServisi = std::make_unique<IndeksleyiciServisi>(
      *db, *nesneler->tercihler, nesneler->kucukResim.get(), std::move(baglantilar));
  indeksleyici = nesneler->indeksleyiciServisi.get();
  SenkronHazirlik::kapi = [] {
    if (!indeksleyici)
      return []() -> QCoro::Task<void> { co_return; }();
    return SenkronHazirlik::indeksKapisi(*indeksleyici);
  };

  // 13. Folder catalogue (its first write pass comes 5 s later) and the after-scan hook:
  //     after every scan, in this order, the date tree's sorting, the one-off date
  //     repair, the catalogues' read pass and the album folders' read pass; an error
  //     ends the hook at that step (the pipeline logs it).
  KlasorFihristServisi::ornek().baslat(*db, *nesneler->tercihler);
  AlbumKlasorServisi::depoAyarla(nesneler->tercihler.get());
  IndeksleyiciServisi::taramaSonrasiKancasi = []() -> QCoro::Task<void> { return _taramaSonrasi(); };

  // 14. Sync core, links and logs, in this order: OtomatikYedekTetikleyici::init(db) (its
  //     decision is the schedule's periodic pass), link sync (BaglantiEsitlemeServisi,
  //     its switches in the preferences store) and the link folder mirror
  //     (BaglantiKlasorServisi, not waited for, reading the raw sync folder at each
  //     call); the sync schedule loads its choices and starts its 300-second
  //     check; YedekUzlastirmaServisi::baslat(db) follows it; then the transfer
  //     queue listens to connectivity and the access log starts loading (not waited
  //     for: every writer waits for that one load);
  //     then the pending sends load and the share receiver publishes what start-up gave it. The queue's listener starts after the first frame (step 21):
  //     the connectivity reader it makes loads Qt's network-information backend, which
  //     asks NetworkManager over D-Bus on this thread, and no job of the queue can wait
  //     for a connection before the window is up.
  OtomatikYedekTetikleyici::init(*db);
  BaglantiEsitlemeServisi::depoAyarla(nesneler->tercihler.get());
  BaglantiEsitlemeServisi::baslat(*db);
  // Downloads handed to sending or sharing stay for the receiving side; a day later they go.
  arkaPlandaBaslat(
      []() -> QCoro::Task<void> { co_await BaglantiServisi::eskiIndirmeleriSil(QDateTime::currentDateTime()); }(),
      QStringLiteral("BaglantiIndirmeleri"));
  BaglantiKlasorServisi::ornek().depoAyarla(nesneler->tercihler.get());
  arkaPlandaBaslat(BaglantiKlasorServisi::ornek().baslat(*db,
                                                         [depo = nesneler->tercihler.get()] {
                                                           const QString k = depo->metin(QStringLiteral("eslesme_klasoru"))
                                                                                 .value_or(QString());
                                                           return QDir::isAbsolutePath(k) ? k : QString();
                                                         }),
                   QStringLiteral("BaglantiKlasor"));
  YayinTvVideolari::ffmpegKancasi = [](bool bekle) {
    return bekle ? FfmpegYoneticisi::ffmpegYoluBekle() : FfmpegYoneticisi::ffmpegYolu();
  };
  SenkronZamanlamaServisi::zamanlanmisTurKancasi = []() -> QCoro::Task<void> {
    if (OtomatikYedekTetikleyici *t = OtomatikYedekTetikleyici::ornek())
      return t->zamanlanmisTuruCalistir();
    return []() -> QCoro::Task<void> { co_return; }();
  };
  auto zamanlama = SenkronZamanlamaServisi::baslat(*nesneler->tercihler);
  co_await zamanlama;
  {
    YedekUzlastirmaBaglantilari yedekUzlastirma;
    yedekUzlastirma.ayarlar = nesneler->ayarlarServisi.get();
    yedekUzlastirma.kucukResim = nesneler->kucukResim.get();
    //   Deletions for devices off the LAN go as relayed peer signals through the
    //   signalling client (made at step 17; it queues them while it is not connected).
    yedekUzlastirma.internet.sinyalGonder = [](QString cihazId, QJsonObject sinyal) {
      if (internetEslesme)
        internetEslesme->webrtcSinyalGonder(cihazId, sinyal);
      else
        birKezYaz(QStringLiteral("YedekUzlastirma/sinyal"),
                  QStringLiteral("YedekUzlastirma: sinyal istemcisi yok, silme bildirimi gönderilmedi."));
    };
    YedekUzlastirmaServisi::baslat(*db, yedekUzlastirma);
  }
  //     The manual backup flow asks through the shell's dialog and posts to its panel.
  manuelYedekArayuzunuKur();
  arkaPlandaBaslat(IletisimLogServisi::instance.yukle(), QStringLiteral("IletisimLog"));
  arkaPlandaBaslat(
      []() -> QCoro::Task<void> {
        auto yukle = BekleyenGonderimServisi::instance().yukle();
        co_await yukle;
        if (db)
          BekleyenGonderimServisi::instance().cihazBeklemeyiBaslat(*db);
      }(),
      QStringLiteral("BekleyenGonderim"));
  PaylasimAliciServisi::instance().baslat();

  // 15. Shell and one-off jobs: the file-manager entry (MasaustuGirdisi::kaydet)
  //     starts after the first frame (step 21); the document and incoming thumbnail
  //     refreshes and KameraKurtarma::baslangictaKurtar() slot in here.
  AcilistaBaslatServisi::depoAyarla(nesneler->tercihler.get());
  //     The editor keeps the display awake while the user works in it.
  ekranUyanikKancasi().baslat = [](QObject *ekran, const QString &anahtar, const QString &sebep) {
    WakelockOturumYoneticisi::baslat(anahtar, sebep);
    new WakelockEtkilesimSarici(ekran); // goes with the screen
  };
  ekranUyanikKancasi().durdur = [](const QString &anahtar) { WakelockOturumYoneticisi::durdur(anahtar); };
  //     The camera screen, pushed as a full page; KameraServisi::ac waits for it.
  KameraServisi::ekranAcKancasi() = [](QWidget *) -> QCoro::Task<void> {
    auto *ekran = new KameraEkrani();
    QPointer<KameraEkrani> e(ekran);
    anasayfaEkranIt(ekran);
    co_await yokOluncaBekle(e.data());
  };
  //     Captures a process left unsaved go into the camera folder, not awaited.
  KameraKurtarma::depoAyarla(nesneler->tercihler.get());
  arkaPlandaBaslat(KameraKurtarma::baslangictaKurtar(), QStringLiteral("KameraKurtarma"));

  // 16. Remote caches: UzakOnbellekYoneticisi resolves its folder and cleans after 20 s
  //     and every 3,600 s.
  UzakOnbellekYoneticisi::baslat(*db);

  // 17. Network services: `lanAg` (LanAgServisi; nothing listens until it is started),
  //     then `internetEslesme` (InternetEslesmeServisi) with this device's identity and
  //     the hardware identity (DonanimKimlikServisi::al(), a small file read). It is only
  //     made here: no socket opens and QtWebSockets does no work before the first frame.
  //     `internetNatTest`, `internetSenkron` and `internetDosyaTransfer` are made after it.
  nesneler->lanAgServisi = std::make_unique<LanAgServisi>();
  lanAg = nesneler->lanAgServisi.get();
  {
    auto donanimGorevi = DonanimKimlikServisi::al();
    const QString donanimId = co_await donanimGorevi;
    nesneler->gizliDepo = std::make_unique<GizliDepo>();
    nesneler->internetEslesmeServisi = std::make_unique<InternetEslesmeServisi>(
        ayarlar->cihazAdi(), ayarlar->cihazId(), donanimId, ayarlar->kullaniciAdi(), ayarlar->kullaniciId(),
        ayarlar->cihazTipi(), *nesneler->tercihler, *nesneler->gizliDepo);
    internetEslesme = nesneler->internetEslesmeServisi.get();
    //   The LAN side's pairing handlers, reachability queries and connection state ask
    //   the signalling client through this road (presence, relayed signals).
    internetSinyalYoluAyarla(internetEslesme);
    //   `internetNatTest`: idle until the gated start (its socket opens on first need).
    nesneler->internetNatTestServisi = std::make_unique<InternetNatTestServisi>(
        natTestBaglantilari(*internetEslesme, db, nesneler->tercihler.get()));
    internetNatTest = nesneler->internetNatTestServisi.get();
    //   `internetSenkron`: WebRTC sessions to paired devices; made idle here (GStreamer
    //   opens on first use, on its own thread), started by the gated start below.
    nesneler->senkronSinyalYolu = eslesmeSinyalYolu(*internetEslesme);
    InternetSenkronServisi::Bagimliliklar bag;
    bag.sinyal = nesneler->senkronSinyalYolu.get();
    bag.fabrika = &webrtcBaglantiFabrikasi();
    bag.cihazGetir = [](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      if (!db)
        co_return std::nullopt;
      auto satir = db->cihazlar().cihazGetir(id);
      co_return co_await std::move(satir);
    };
    bag.stunAdresleri = nesneler->tercihler->metinListesi(QStringLiteral("stun_sunuculari")).value_or(QStringList());
    //   It serves the index and listings within each peer's rights, with the LAN's
    //   hooks (the transfer queue's outgoing rows, the access log, deletions, accepted
    //   backup folders), and merges what it pulls.
    bag.db = db;
    bag.ayarlar = ayarlar;
    bag.kancalar = lanSunucuKancalari(AktarimKuyrugu::ornek, IletisimLogServisi::instance, db);
    bag.taraniyorMu = [] { return indeksleyici && indeksleyici->taraniyor(); };
    bag.agDegistiBildir = [] {
      if (db)
        arkaPlandaBaslat(BaglantiSorguServisi::tumEslesmisleriAgDegistiBildir(*db), QStringLiteral("InternetSenkron"));
    };
    //   Files and medium images: the medium image of an item, the traffic told to the
    //   server, and the quick scan (no backup trigger) after a pull brought files.
    bag.ortaUret = [k = nesneler->kucukResim.get()](QString yol, QString uuid) -> QCoro::Task<QString> {
      if (!k)
        co_return QString();
      QCoro::Task<QString> uretim = k->ortaUret(std::move(yol), std::move(uuid));
      const QString orta = co_await std::move(uretim);
      co_return orta;
    };
    bag.transferBildir = [](qint64 bayt, QString yon) {
      if (internetEslesme)
        internetEslesme->transferBildir(bayt, yon);
    };
    bag.yedekSonrasiTara = [] {
      if (indeksleyici)
        arkaPlandaBaslat(indeksleyici->hizliTara(false, false), QStringLiteral("İndeksleyici"));
    };
    nesneler->internetSenkronServisi = std::make_unique<InternetSenkronServisi>(bag);
    internetSenkron = nesneler->internetSenkronServisi.get();
    //   Its dispatcher hands a relayed "klasor_eslesme_kaldir" of an intact pairing to
    //   the pairing-settings backup's handler (with its LAN refresh).
    internetSenkron->sinyalIsleyicisiEkle(QStringLiteral("klasor_eslesme_kaldir"),
                                          [](const QString &id, const QJsonObject &) { klasorKaldirmaIsle(id); });
    //   Link sync reaches own devices off the LAN through it: the link list over a data
    //   channel, presence and the relayed sync trigger.
    BaglantiEsitlemeServisi::InternetYolu baglantiYolu;
    baglantiYolu.baglantilariAl = [](QString id, QString token,
                                     bool bildir) -> QCoro::Task<std::optional<QJsonObject>> {
      if (!internetSenkron)
        co_return std::nullopt;
      auto alim = internetSenkron->baglantilariAl(id, token, bildir);
      co_return co_await std::move(alim);
    };
    baglantiYolu.cevrimiciMi = [](QString id) -> QCoro::Task<bool> {
      if (!internetSenkron)
        co_return false;
      auto soru = internetSenkron->cevrimiciMi(id);
      co_return co_await std::move(soru);
    };
    baglantiYolu.senkronTetikle = [](QString id) {
      if (internetSenkron)
        internetSenkron->senkronTetikleGonder(id);
    };
    BaglantiEsitlemeServisi::internetYoluAyarla(std::move(baglantiYolu));
    //   Backup reconciliation asks devices off the LAN through it (the missing keys and
    //   the backup list) and fetches a copy again over it.
    if (YedekUzlastirmaServisi *uzlastirma = YedekUzlastirmaServisi::ornek()) {
      YedekUzlastirmaInterneti yol;
      yol.yedekEksikleriSorgula = [](QString id, QString token,
                                     QStringList uuidler) -> QCoro::Task<std::optional<QSet<QString>>> {
        if (!internetSenkron)
          co_return std::nullopt;
        auto soru = internetSenkron->yedekEksikleriSorgula(id, token, uuidler);
        co_return co_await std::move(soru);
      };
      yol.yedekListesiAl = [](QString id, QString token) -> QCoro::Task<std::optional<QSet<QString>>> {
        if (!internetSenkron)
          co_return std::nullopt;
        auto soru = internetSenkron->yedekListesiAl(id, token);
        co_return co_await std::move(soru);
      };
      yol.dosyaIndir = [](QString id, QString token, QString uuid, QString hedef) -> QCoro::Task<bool> {
        if (!internetSenkron)
          co_return false;
        auto indirme = internetSenkron->dosyaIndir(id, token, uuid, hedef);
        co_return co_await std::move(indirme);
      };
      yol.sinyalGonder = [](QString cihazId, QJsonObject sinyal) {
        if (internetEslesme)
          internetEslesme->webrtcSinyalGonder(cihazId, sinyal);
      };
      uzlastirma->internetAyarla(std::move(yol));
    }
    //   `internetDosyaTransfer`: one-off file offers over connections of their own;
    //   made idle here, started by the gated start with the pending sends' hand-over.
    nesneler->internetDosyaTransferServisi =
        std::make_unique<InternetDosyaTransferServisi>(dosyaAktarimBagimliliklari(*nesneler->tercihler, bag));
    internetDosyaTransfer = nesneler->internetDosyaTransferServisi.get();
    //   The blocked list and the conversation service (IletisimServisi::ornek), made
    //   here over the signalling client and started by the gated start.
    iletisimServisleriniKur();
  }

  // 18. Gated start (kurulum_tamam, ayarlar->hesapVar() and sozlesmeKabulSurumu() > 5):
  //     lanAg starts after the first frame (step 21): its network-type and identity
  //     listeners load Qt's network-information backend, which asks NetworkManager over
  //     D-Bus on this thread; a first run starts it when the setup screens finish.
  //     internetEslesme.baslat() runs after the first frame (the window never waits for
  //     it; a window that is never drawn holds it back 3 s at most), and only this gated
  //     start awaits it: internet sync, the pairing-settings backup, own-device
  //     auto-pairing, the NAT test, file transfer, conversations, ReklamServisi, the
  //     profile-photo upload and the connection queries slot in after that await.
  {
    auto sinyalBasladi = std::make_shared<bool>(false);
    auto sinyaliBaslat = [sinyalBasladi] {
      if (std::exchange(*sinyalBasladi, true) || !internetEslesme)
        return;
      arkaPlandaBaslat(
          []() -> QCoro::Task<void> {
            auto baslat = internetEslesme->baslat();
            co_await baslat;
            if (ayarlar && ayarlar->kurulumTamam() && ayarlar->hesapVar() && ayarlar->sozlesmeKabulSurumu() > 5) {
              hesapEslesmeServisleriniBaslat();
              iletisimBaslat();
              internetSenkronuBaslat();
              internetNatTestiBaslat();
              dosyaAktarimServisleriniBaslat();
              if (db && internetSenkron)
                agKomutlariniBaslat(*db, *internetSenkron); // only with KAVILO_AG_KOMUTLARI=1 (tests)
            }
          }(),
          QStringLiteral("InternetEslesme"));
    };
    yuzey->ilkKaredenSonra(sinyaliBaslat);
    QTimer::singleShot(3000, QCoreApplication::instance(), sinyaliBaslat);
  }

  // 19. Command interface: the key file and the handler of LIST and SEND
  //     (TekilCalismaServisi::komutIsleyici).
  arkaPlandaBaslat(KomutServisi::baslat(*db), QStringLiteral("KomutServisi"));

  // 20. Window. The host's window is ready; from now on SHOW and hand-overs bring it
  //     forward.
  QPointer<QWidget> pencere = yuzey->pencere();
  TekilCalismaServisi::pencereyiGoster = [pencere] { return _pencereyiOneGetir(pencere); };
  //     The system title bar gives way to the custom one (the window is still hidden,
  //     so the native window is made again without a frame before its first show).
  pencere->setWindowFlag(Qt::FramelessWindowHint, true);
  PencereOdakServisi::pencereAyarla(pencere);
  //     The window keeps at least 420×560; the host window's own larger minimum
  //     (960×600) stays in force.
  pencere->setMinimumSize(pencere->minimumSize().expandedTo(QSize(420, 560)));
  //     The tray (_trayKur) is made here and handed to the root view; its icon, tooltip
  //     and menu from the stored devices (which waits for the database's first answer)
  //     are set up after the first frame (step 21). From then on closing the window
  //     hides it; until then it minimises. FfmpegYoneticisi::ffmpegYolu() slots
  //     in here; the notifications start and their chosen sound is read now. Then the
  //     root view KaviloUygulamasi.
  //     The window's icon is drawn and set after the first frame with the tray's.
  BildirimSesiServisi::baslat(*nesneler->tercihler);
  BildirimServisi::baslat();
  auto *tepsi = new TepsiSimgesi(QCoreApplication::instance());
  //     Remote items' thumbnails come from the sync side (LAN road, failure memories).
  UzakThumbnailKaynakServisi::kur(*db);
  //     The shell's screens: the item tiles, the home dashboard as the first tab (its
  //     making starts the run's full scan), the album list and the tab requests.
  kabukEkranlariniKaydet();
  //     The root view is made in the host's drawing area (when it gives one), so the
  //     window's tree is styled once rather than again when it moves in.
  auto *kok = new KaviloUygulamasi(yuzey->kokEbeveyni());
  kok->tepsiBagla(tepsi);
  yuzey->kokGorunumuKoy(kok);

  // 21. After the first frame, what it does not show (_ilkKaredenSonra): the window's
  //     icon and the tray, the hidden start, the file-manager entry, the transfer
  //     queue's connectivity listener, the shell's first full scan and the start at
  //     login.
  //     A window that is never drawn (never exposed) holds them back for 3 s at most.
  auto basladi = std::make_shared<bool>(false);
  auto sonrakiler = [pencere, tepsi = QPointer<TepsiSimgesi>(tepsi), gizli = arg.gizli, basladi] {
    if (std::exchange(*basladi, true))
      return;
    arkaPlandaBaslat(_ilkKaredenSonra(pencere, tepsi, gizli), QStringLiteral("Baslangic"));
  };
  yuzey->ilkKaredenSonra(sonrakiler);
  QTimer::singleShot(3000, QCoreApplication::instance(), sonrakiler);
  //     The window's commands on standard input, only with KAVILO_EKRAN_KOMUTLARI=1 (the
  //     pictures of the setup's introduction pages).
  yuzey->ilkKaredenSonra([pencere] {
    if (pencere)
      ekranKomutlariniBaslat(pencere);
  });
}

} // namespace kavilo
