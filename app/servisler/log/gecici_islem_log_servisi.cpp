#include "servisler/log/gecici_islem_log_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/atomik_dosya.h"
#include "platform/surec_bilgisi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/log/islem_log_bicim.h"
#include "servisler/log/islem_log_kare_izleyici.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

// Recording a line, step by step (lengths in UTF-16 code units):
// 1. Nothing while recording is off.
// 2. A message over 4000 keeps 4000 and gets "…"; extra data over 6000 keeps 6000, is
//    masked, and past 4000 keeps 4000 followed by "\n… (kısaltıldı)".
// 3. The key is "<level>|<label>|<masked message>". The same key less than 10 s after the
//    last one only counts a repeat and moves the last time on: nothing is added or saved.
// 4. Otherwise a pending repeat count first becomes a "tekrar" record ("Önceki kayıt N kez
//    daha tekrarlandı (<level>/<label>)"), then the record joins the front of a new list,
//    cut to 1500, which is published. An error or a screen opening starts a save.
//
// Log lines reach the service through Qt's message handler on any thread. They are
// prepared on that thread and queued; the UI thread records the queue on its next turn
// and publishes one list per turn, so a flood of lines costs one list copy per turn, not
// per line. Identical lines in a row are folded already in the queue. A line produced
// while the log itself is at work (inside the handler or while recording) goes only to
// the handlers installed before, never into the log, so the log cannot recurse.

namespace kavilo {

namespace {

thread_local bool t_icerde = false;

struct IcerdeKapsami {
  bool onceki;
  IcerdeKapsami() : onceki(t_icerde) { t_icerde = true; }
  ~IcerdeKapsami() { t_icerde = onceki; }
  IcerdeKapsami(const IcerdeKapsami &) = delete;
  IcerdeKapsami &operator=(const IcerdeKapsami &) = delete;
};

// A prepared line (shortened and masked) on its way to the UI thread.
struct Girdi {
  qint64 zamanMs = 0;
  IslemLogSeviye seviye = IslemLogSeviye::bilgi;
  QString etiket;
  QString mesaj;
  std::optional<QString> ekVeri;
  std::optional<qint64> sureMs;
  int tekrar = 0; // identical lines folded into this one, each < 10 s after the one before
  qint64 sonZamanMs = 0;
};

// State that other threads touch: each part under its own lock or atomic.
struct Ortak {
  std::atomic<bool> aktif{false};
  std::atomic<QtMessageHandler> oncekiIsleyici{nullptr};
  std::atomic<bool> bosaltmaPlanli{false};
  std::atomic<QThread *> uiIs{nullptr};

  std::mutex kuyrukKilidi;
  std::deque<Girdi> kuyruk;
  qint64 dusen = 0;

  // The last published list and the file, for the save at std::terminate.
  std::mutex anlikKilidi;
  IslemLogListesi anlik;
  std::optional<QString> dosya;

  // Writes of the file, one at a time; a write older than the one on disk is skipped.
  std::timed_mutex yazmaKilidi;
  quint64 yazilanSira = 0;
  std::atomic<quint64> sira{0};
  std::atomic<int> yazimSayisi{0};

  std::terminate_handler oncekiSonlandirma = nullptr;
  GorevHatasiDinleyicisi oncekiGorevDinleyicisi = nullptr;
};

Ortak &ortak() {
  static Ortak *o = new Ortak; // never torn down: the hooks may run until the very end
  return *o;
}

// State of the UI thread.
struct Durum {
  Gozlenebilir<IslemLogListesi> kayitlar{std::make_shared<const QList<IslemLogKaydi>>()};
  Gozlenebilir<bool> kayitAktif{false};
  std::optional<QString> dosya;
  IslemLogListesi sonKaydedilen;
  std::optional<QString> ekran;
  std::optional<QString> yasamDurumu;

  std::optional<QString> sonAnahtar;
  std::optional<qint64> sonZamanMs;
  int tekrarSayisi = 0;

  qint64 sayilanSaniye = -1;
  int saniyedekiYavasKare = 0;

  std::unique_ptr<Zamanlayici> kayitZamanlayici;
  std::unique_ptr<Zamanlayici> bellekZamanlayici;
  QPointer<IslemLogKareIzleyici> kareIzleyici;
  bool kareIzlemeAcik = true;

  bool baslatildi = false;
  bool islemde = false;

  bool kayitSuruyor = false;
  bool tekrarIstendi = false;
  bool yazmaHatasiBildirildi = false;
  std::vector<std::shared_ptr<QPromise<bool>>> kayitBekleyenler;

  std::function<std::optional<GoruntuOnbellegiDurumu>()> onbellekOkuyucu;
  bool onbellekYokBildirildi = false;
};

Durum &durum() {
  static Durum *d = new Durum;
  return *d;
}

bool uiIsParcacigi() {
  QThread *ui = ortak().uiIs.load();
  if (!ui) {
    auto *uygulama = QCoreApplication::instance();
    ui = uygulama ? uygulama->thread() : nullptr;
  }
  return ui == QThread::currentThread();
}

Girdi hazirla(const QString &etiket, const QString &mesaj, IslemLogSeviye seviye, std::optional<QString> ekVeri,
              std::optional<qint64> sureMs) {
  Girdi g;
  g.seviye = seviye;
  g.etiket = etiket;
  g.mesaj = islemLogMaskele(islemLogMesajKisalt(mesaj));
  if (ekVeri)
    g.ekVeri = islemLogEkVeriHazirla(std::move(*ekVeri));
  g.sureMs = sureMs;
  return g;
}

IslemLogKaydi kayitYap(const Girdi &g) {
  IslemLogKaydi k;
  k.zamanUs = g.zamanMs * 1000;
  k.seviye = g.seviye;
  k.etiket = g.etiket;
  k.mesaj = g.mesaj;
  k.sureMs = g.sureMs;
  k.ekVeri = g.ekVeri;
  return k;
}

QString anahtarYap(IslemLogSeviye s, const QString &etiket, const QString &mesaj) {
  return islemLogSeviyeAdi(s) + u'|' + etiket + u'|' + mesaj;
}

void bosaltmayiPlanla() {
  auto *uygulama = QCoreApplication::instance();
  if (!uygulama) {
    ortak().bosaltmaPlanli = false;
    return;
  }
  QMetaObject::invokeMethod(
      uygulama, [] { GeciciIslemLogServisi::bekleyenleriIsle(); }, Qt::QueuedConnection);
}

void sirayaKoy(Girdi g) {
  auto &o = ortak();
  bool planla = false;
  {
    std::lock_guard kilit(o.kuyrukKilidi);
    g.zamanMs = saat().simdiMs();
    bool katlandi = false;
    if (!o.kuyruk.empty()) {
      Girdi &son = o.kuyruk.back();
      const qint64 sonZaman = son.tekrar > 0 ? son.sonZamanMs : son.zamanMs;
      if (son.seviye == g.seviye && son.etiket == g.etiket && son.mesaj == g.mesaj &&
          g.zamanMs - sonZaman < GeciciIslemLogServisi::kTekrarAraligiMs) {
        ++son.tekrar;
        son.sonZamanMs = g.zamanMs;
        katlandi = true;
      }
    }
    if (!katlandi) {
      o.kuyruk.push_back(std::move(g));
      if (o.kuyruk.size() > std::size_t(GeciciIslemLogServisi::kEnFazlaBekleyen)) {
        o.dusen += 1 + o.kuyruk.front().tekrar;
        o.kuyruk.pop_front();
      }
    }
    planla = !o.bosaltmaPlanli.exchange(true);
  }
  if (planla)
    bosaltmayiPlanla();
}

// Steps 3 and 4 of recording for one prepared line; new records go to `yeniler`
// (oldest first).
void girdiIsle(const Girdi &g, QList<IslemLogKaydi> &yeniler, bool &hemenKaydet) {
  auto &d = durum();
  QString anahtar = anahtarYap(g.seviye, g.etiket, g.mesaj);
  if (d.sonAnahtar && *d.sonAnahtar == anahtar && d.sonZamanMs &&
      g.zamanMs - *d.sonZamanMs < GeciciIslemLogServisi::kTekrarAraligiMs) {
    ++d.tekrarSayisi;
    d.sonZamanMs = g.zamanMs;
  } else {
    if (d.tekrarSayisi > 0 && d.sonAnahtar) {
      Girdi ozet;
      ozet.zamanMs = g.zamanMs;
      ozet.seviye = IslemLogSeviye::bilgi;
      ozet.etiket = QStringLiteral("tekrar");
      ozet.mesaj = QStringLiteral("Önceki kayıt %1 kez daha tekrarlandı (%2/%3)")
                       .arg(d.tekrarSayisi)
                       .arg(d.sonAnahtar->section(u'|', 0, 0), d.sonAnahtar->section(u'|', 1, 1));
      yeniler.push_back(kayitYap(ozet));
      d.tekrarSayisi = 0;
    }
    d.sonAnahtar = std::move(anahtar);
    d.sonZamanMs = g.zamanMs;
    yeniler.push_back(kayitYap(g));
    if (g.seviye == IslemLogSeviye::hata || g.etiket == u"ekran")
      hemenKaydet = true;
  }
  if (g.tekrar > 0) { // the folded copies repeat the line just handled, each within 10 s
    d.tekrarSayisi += g.tekrar;
    d.sonZamanMs = g.sonZamanMs;
  }
}

void listeYayinla(IslemLogListesi liste) {
  {
    auto &o = ortak();
    std::lock_guard kilit(o.anlikKilidi);
    o.anlik = liste;
  }
  durum().kayitlar.ayarla(std::move(liste));
}

// The new records (oldest first) go to the front of a new list, cut to the limit.
void yeniKayitlariYayinla(const QList<IslemLogKaydi> &yeniler) {
  if (yeniler.isEmpty())
    return;
  const auto &eski = *durum().kayitlar.deger();
  QList<IslemLogKaydi> liste;
  const qsizetype hedef = std::min<qsizetype>(GeciciIslemLogServisi::kEnFazlaKayit, yeniler.size() + eski.size());
  liste.reserve(hedef);
  for (qsizetype i = yeniler.size() - 1; i >= 0 && liste.size() < hedef; --i)
    liste.push_back(yeniler[i]);
  for (qsizetype i = 0; i < eski.size() && liste.size() < hedef; ++i)
    liste.push_back(eski[i]);
  listeYayinla(std::make_shared<const QList<IslemLogKaydi>>(std::move(liste)));
}

// Writes `liste` to `yol` unless a newer list reached the file first. Any thread.
QString dosyayaYaz(const QString &yol, const QList<IslemLogKaydi> &liste, quint64 sira) {
  const QByteArray veri = islemLogJsonYaz(liste);
  const QString klasor = QFileInfo(yol).absolutePath();
  if (!QFileInfo::exists(klasor) && !QDir().mkpath(klasor))
    return QStringLiteral("klasör oluşturulamadı: ") + klasor;
  auto &o = ortak();
  // A write on a worker takes milliseconds; the wait is bounded only for the save at the
  // very end, which must not hang on a lock its own thread may hold.
  std::unique_lock kilit(o.yazmaKilidi, std::defer_lock);
  if (!kilit.try_lock_for(std::chrono::seconds(2)))
    return QStringLiteral("dosya başka bir yazımda kilitli kaldı");
  if (sira <= o.yazilanSira)
    return QString();
  QString hata;
  if (!atomikYaz(yol, veri, true, &hata))
    return hata.isEmpty() ? QStringLiteral("bilinmeyen hata") : hata;
  o.yazilanSira = sira;
  ++o.yazimSayisi;
  return QString();
}

// Takes `m` within a short while; false when it stays held (the process may have ended
// up here while this very thread holds it).
bool kisaSuredeKilitle(std::mutex &m) {
  for (int i = 0; i < 50; ++i) {
    if (m.try_lock())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  return false;
}

// The save before the process ends: the last published list, the lines still queued and
// `ek` are written at once on the calling thread. Touches no UI-thread state, and skips
// what it cannot lock in time rather than hang the ending process.
void acilKaydet(const std::optional<IslemLogKaydi> &ek) {
  auto &o = ortak();
  if (!o.aktif.load())
    return;
  QList<IslemLogKaydi> liste;
  if (ek)
    liste.push_back(*ek);
  if (kisaSuredeKilitle(o.kuyrukKilidi)) {
    std::lock_guard kilit(o.kuyrukKilidi, std::adopt_lock);
    for (auto it = o.kuyruk.rbegin(); it != o.kuyruk.rend(); ++it)
      liste.push_back(kayitYap(*it));
    o.kuyruk.clear();
  }
  IslemLogListesi anlik;
  std::optional<QString> dosya;
  if (kisaSuredeKilitle(o.anlikKilidi)) {
    std::lock_guard kilit(o.anlikKilidi, std::adopt_lock);
    anlik = o.anlik;
    dosya = o.dosya;
  }
  if (!dosya)
    return;
  if (anlik)
    for (const auto &k : *anlik) {
      if (liste.size() >= GeciciIslemLogServisi::kEnFazlaKayit)
        break;
      liste.push_back(k);
    }
  if (liste.size() > GeciciIslemLogServisi::kEnFazlaKayit)
    liste.resize(GeciciIslemLogServisi::kEnFazlaKayit);
  dosyayaYaz(*dosya, liste, ++o.sira);
}

void mesajIsleyici(QtMsgType tur, const QMessageLogContext &baglam, const QString &mesaj) {
  auto &o = ortak();
  const bool kaydedilecek = !t_icerde && o.aktif.load(std::memory_order_relaxed) && !mesaj.isEmpty();
  if (kaydedilecek && tur == QtFatalMsg) {
    // The process ends right after this line: keep it on disk first.
    IcerdeKapsami kapsam;
    sirayaKoy(hazirla(QStringLiteral("debugPrint"), mesaj, IslemLogSeviye::bilgi, std::nullopt, std::nullopt));
    acilKaydet(std::nullopt);
  }
  if (auto onceki = o.oncekiIsleyici.load())
    onceki(tur, baglam, mesaj);
  if (!kaydedilecek || tur == QtFatalMsg)
    return;
  IcerdeKapsami kapsam;
  sirayaKoy(hazirla(QStringLiteral("debugPrint"), mesaj, IslemLogSeviye::bilgi, std::nullopt, std::nullopt));
}

void gorevHatasi(const QString &bilesen, const QString &hata) {
  GeciciIslemLogServisi::platformHatasi(bilesen + QStringLiteral(": ") + hata, yiginIzi(1));
  if (auto onceki = ortak().oncekiGorevDinleyicisi)
    onceki(bilesen, hata);
}

[[noreturn]] void sonlandirmaIsleyicisi() {
  static std::atomic<bool> girildi{false};
  if (!girildi.exchange(true)) {
    try {
      QString metin = QStringLiteral("std::terminate (etkin hata yok)");
      if (auto e = std::current_exception())
        metin = hataMetni(e);
      Girdi g = hazirla(QStringLiteral("PlatformError"), metin, IslemLogSeviye::hata, yiginIzi(1), std::nullopt);
      g.zamanMs = saat().simdiMs();
      acilKaydet(kayitYap(g));
    } catch (...) {
    }
  }
  if (auto onceki = ortak().oncekiSonlandirma)
    onceki();
  std::abort();
}

QCoro::Task<void> kayitDongusu() {
  auto &d = durum();
  d.kayitSuruyor = true;
  do {
    d.tekrarIstendi = false;
    auto bekleyenler = std::move(d.kayitBekleyenler);
    d.kayitBekleyenler.clear();
    const IslemLogListesi liste = d.kayitlar.deger();
    bool basarili = d.dosya.has_value();
    if (d.dosya && liste != d.sonKaydedilen) {
      const QString yol = *d.dosya;
      const quint64 sira = ++ortak().sira;
      QString hata;
      try {
        auto is = isciyeVer([liste, yol, sira] { return dosyayaYaz(yol, *liste, sira); });
        hata = co_await is;
      } catch (const std::exception &e) { // out of memory while encoding: the loop must go on
        hata = QString::fromUtf8(e.what());
      }
      basarili = hata.isEmpty();
      if (basarili) {
        d.sonKaydedilen = liste;
        d.yazmaHatasiBildirildi = false;
      } else if (!d.yazmaHatasiBildirildi) {
        d.yazmaHatasiBildirildi = true;
        qWarning().noquote() << QStringLiteral("GeciciIslemLogServisi: %1 yazılamadı: %2").arg(yol, hata);
      }
    }
    for (auto &soz : bekleyenler) {
      soz->addResult(basarili);
      soz->finish();
    }
  } while (d.tekrarIstendi);
  d.kayitSuruyor = false;
}

void dosyayiBelirle() {
  auto &d = durum();
  const QString belgeler = klasorler::belgeler();
  d.dosya =
      belgeler.isEmpty() ? std::nullopt : std::optional(QDir(belgeler).filePath(QStringLiteral("islem_loglari.json")));
  auto &o = ortak();
  std::lock_guard kilit(o.anlikKilidi);
  o.dosya = d.dosya;
}

void periyodikKaydiBaslat() {
  auto &d = durum();
  d.kayitZamanlayici = saat().zamanlayiciYap();
  d.kayitZamanlayici->baslat(GeciciIslemLogServisi::kKayitAraligiMs, true, [] {
    if (durum().kayitAktif.deger())
      GeciciIslemLogServisi::kaydetmeyiBaslat();
  });
}

} // namespace

QCoro::Task<void> GeciciIslemLogServisi::baslat() {
  auto &d = durum();
  if (d.baslatildi)
    co_return;
  d.baslatildi = true;
  ortak().uiIs = QThread::currentThread();
  dosyayiBelirle();
  try {
    auto yukleme = dosyadanYukle();
    co_await yukleme;
  } catch (...) {
  }

  auto &o = ortak();
  o.oncekiIsleyici = qInstallMessageHandler(mesajIsleyici);
  // Event-handler errors arrive through KaviloUygulamaNesnesi::notify.
  o.oncekiGorevDinleyicisi = gorevHatasiDinleyicisiAyarla(gorevHatasi);
  o.oncekiSonlandirma = std::set_terminate(sonlandirmaIsleyicisi);
  if (auto *uygulama = QCoreApplication::instance()) {
    d.kareIzleyici = new IslemLogKareIzleyici(uygulama);
    d.kareIzleyici->calistir(d.kayitAktif.deger() && d.kareIzlemeAcik);
  }
  periyodikKaydiBaslat();
}

const Gozlenebilir<IslemLogListesi> &GeciciIslemLogServisi::kayitlar() { return durum().kayitlar; }
const Gozlenebilir<bool> &GeciciIslemLogServisi::kayitAktif() { return durum().kayitAktif; }

void GeciciIslemLogServisi::kaydet(const QString &etiket, const QString &mesaj, IslemLogSeviye seviye,
                                   std::optional<QString> ekVeri, std::optional<qint64> sureMs) {
  if (!ortak().aktif.load())
    return;
  IcerdeKapsami kapsam;
  Girdi g = hazirla(etiket, mesaj, seviye, std::move(ekVeri), sureMs);
  auto &d = durum();
  if (!uiIsParcacigi() || d.islemde) {
    sirayaKoy(std::move(g));
    return;
  }
  bekleyenleriIsle(); // lines handed over earlier come first
  if (!ortak().aktif.load())
    return;
  d.islemde = true;
  g.zamanMs = saat().simdiMs();
  QList<IslemLogKaydi> yeniler;
  bool hemenKaydet = false;
  girdiIsle(g, yeniler, hemenKaydet);
  yeniKayitlariYayinla(yeniler);
  d.islemde = false;
  if (hemenKaydet)
    kaydetmeyiBaslat();
}

void GeciciIslemLogServisi::bekleyenleriIsle() {
  auto &d = durum();
  if (!uiIsParcacigi() || d.islemde)
    return;
  auto &o = ortak();
  o.bosaltmaPlanli = false;
  std::deque<Girdi> alinan;
  qint64 dusen = 0;
  {
    std::lock_guard kilit(o.kuyrukKilidi);
    alinan.swap(o.kuyruk);
    dusen = std::exchange(o.dusen, 0);
  }
  if ((alinan.empty() && dusen == 0) || !o.aktif.load())
    return;
  IcerdeKapsami kapsam;
  d.islemde = true;
  QList<IslemLogKaydi> yeniler;
  bool hemenKaydet = false;
  if (dusen > 0) {
    Girdi not_;
    not_.zamanMs = alinan.empty() ? saat().simdiMs() : alinan.front().zamanMs;
    not_.etiket = QStringLiteral("debugPrint");
    not_.mesaj = QStringLiteral("GeciciIslemLogServisi: yoğunluk yüzünden %1 satır kayda geçmeden atıldı").arg(dusen);
    girdiIsle(not_, yeniler, hemenKaydet);
  }
  for (const Girdi &g : alinan)
    girdiIsle(g, yeniler, hemenKaydet);
  yeniKayitlariYayinla(yeniler);
  d.islemde = false;
  if (hemenKaydet)
    kaydetmeyiBaslat();
}

void GeciciIslemLogServisi::kaydiBaslat() {
  auto &d = durum();
  ortak().aktif = true;
  d.kayitAktif.ayarla(true);
  periyodikKaydiBaslat();
  d.bellekZamanlayici = saat().zamanlayiciYap();
  d.bellekZamanlayici->baslat(kBellekAraligiMs, true, [] {
    if (durum().kayitAktif.deger())
      bellekOrnegiAl();
  });
  if (d.kareIzleyici)
    d.kareIzleyici->calistir(d.kareIzlemeAcik);
  bellekOrnegiAl();
}

void GeciciIslemLogServisi::kaydiDurdur() {
  auto &d = durum();
  ortak().aktif = false;
  d.kayitAktif.ayarla(false);
  d.bellekZamanlayici.reset();
  if (d.kareIzleyici)
    d.kareIzleyici->calistir(false);
}

void GeciciIslemLogServisi::temizle() {
  auto &d = durum();
  {
    auto &o = ortak();
    std::lock_guard kilit(o.kuyrukKilidi);
    o.kuyruk.clear();
    o.dusen = 0;
  }
  listeYayinla(std::make_shared<const QList<IslemLogKaydi>>());
  d.sonAnahtar.reset();
  d.sonZamanMs.reset();
  d.tekrarSayisi = 0;
  d.kayitZamanlayici.reset();
}

void GeciciIslemLogServisi::ekranAcildi(const QString &ad) {
  durum().ekran = ad;
  kaydet(QStringLiteral("ekran"), ad + QStringLiteral(" açıldı"), IslemLogSeviye::islem);
}

void GeciciIslemLogServisi::gecerliEkraniAyarla(std::optional<QString> ad) { durum().ekran = std::move(ad); }

void GeciciIslemLogServisi::yasamDongusu(const QString &d) {
  durum().yasamDurumu = d;
  kaydet(QStringLiteral("uygulama"), QStringLiteral("Uygulama durumu: ") + d, IslemLogSeviye::islem);
}

std::optional<QString> GeciciIslemLogServisi::gecerliEkran() { return durum().ekran; }
std::optional<QString> GeciciIslemLogServisi::gecerliDurum() { return durum().yasamDurumu; }
std::optional<QString> GeciciIslemLogServisi::dosyaYolu() { return durum().dosya; }

void GeciciIslemLogServisi::kaydetmeyiBaslat() {
  auto &d = durum();
  if (d.kayitSuruyor) {
    d.tekrarIstendi = true;
    return;
  }
  arkaPlandaBaslat(kayitDongusu(), QStringLiteral("GeciciIslemLogServisi"));
}

QCoro::Task<bool> GeciciIslemLogServisi::dosyayiKaydet() {
  auto soz = std::make_shared<QPromise<bool>>();
  soz->start();
  QFuture<bool> sonuc = soz->future();
  durum().kayitBekleyenler.push_back(soz);
  kaydetmeyiBaslat();
  const bool basarili = co_await sonuc;
  co_return basarili;
}

QCoro::Task<bool> GeciciIslemLogServisi::dosyadanYukle() {
  const auto yol = durum().dosya;
  if (!yol)
    co_return false;
  // No file kept yet (the usual start: recording is off until asked): nothing to read,
  // and no round trip through a worker before the window.
  if (!QFileInfo::exists(*yol))
    co_return false;
  auto is = isciyeVer([y = *yol]() -> std::optional<QList<IslemLogKaydi>> {
    QFile f(y);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
      return std::nullopt;
    return islemLogJsonOku(f.readAll());
  });
  auto okunan = co_await is;
  if (!okunan)
    co_return false;
  listeYayinla(std::make_shared<const QList<IslemLogKaydi>>(std::move(*okunan)));
  co_return true;
}

void GeciciIslemLogServisi::kareZamanlariniIsle(const QList<KareZamani> &kareler) {
  if (!ortak().aktif.load())
    return;
  auto &d = durum();
  for (const KareZamani &k : kareler) {
    const qint64 toplam = (k.rasterBitis - k.vsyncBaslangic) / 1000;
    if (toplam < kYavasKareMs)
      continue;
    // Counted by whole second of the clock, so frames a minute apart never share a count.
    const qint64 ms = saat().simdiMs();
    const qint64 saniye = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (saniye != d.sayilanSaniye) {
      d.sayilanSaniye = saniye;
      d.saniyedekiYavasKare = 0;
    }
    if (++d.saniyedekiYavasKare > kSaniyedeEnFazlaYavasKare)
      continue;
    const qint64 build = (k.buildBitis - k.buildBaslangic) / 1000;
    const qint64 raster = (k.rasterBitis - k.rasterBaslangic) / 1000;
    const qint64 vsync = (k.buildBaslangic - k.vsyncBaslangic) / 1000;
    kaydet(QStringLiteral("jank"),
           QStringLiteral("UI takılması %1ms (build %2 · raster %3 · vsync %4)")
                   .arg(toplam)
                   .arg(build)
                   .arg(raster)
                   .arg(vsync) +
               islemLogBaglamEki(d.ekran, d.yasamDurumu),
           IslemLogSeviye::uyari, std::nullopt, toplam);
  }
}

void GeciciIslemLogServisi::cerceveHatasi(const QString &aciklama, std::optional<QString> yigin) {
  kaydet(QStringLiteral("FrameworkError"), aciklama, IslemLogSeviye::hata, yigin ? std::move(yigin) : yiginIzi(1));
}

void GeciciIslemLogServisi::platformHatasi(const QString &metin, std::optional<QString> yigin) {
  kaydet(QStringLiteral("PlatformError"), metin, IslemLogSeviye::hata, std::move(yigin));
}

void GeciciIslemLogServisi::bellekOrnegiAl() {
  if (!ortak().aktif.load())
    return;
  auto &d = durum();
  const auto rss = surecYerlesikBellek();
  if (!rss)
    return;
  GoruntuOnbellegiDurumu onbellek;
  if (d.onbellekOkuyucu) {
    const auto okunan = d.onbellekOkuyucu();
    if (!okunan)
      return;
    onbellek = *okunan;
  } else if (!d.onbellekYokBildirildi) {
    d.onbellekYokBildirildi = true;
    qInfo().noquote() << QStringLiteral("GeciciIslemLogServisi: görüntü önbelleği yok; bellek kayıtlarında 0 görünür");
  }
  kaydet(QStringLiteral("bellek"),
         QStringLiteral("rss %1MB · imgCache %2MB/%3 adet (canlı %4)")
             .arg(*rss / 1048576)
             .arg(onbellek.bayt / 1048576)
             .arg(onbellek.adet)
             .arg(onbellek.canli),
         IslemLogSeviye::bilgi);
}

void GeciciIslemLogServisi::goruntuOnbellegiOkuyucusuAyarla(
    std::function<std::optional<GoruntuOnbellegiDurumu>()> okuyucu) {
  durum().onbellekOkuyucu = std::move(okuyucu);
}

void GeciciIslemLogServisi::testIcinSifirla() {
  auto &d = durum();
  kaydiDurdur();
  d.kayitZamanlayici.reset();
  temizle();
  d.sonKaydedilen.reset();
  d.ekran.reset();
  d.yasamDurumu.reset();
  d.sayilanSaniye = -1;
  d.saniyedekiYavasKare = 0;
  d.yazmaHatasiBildirildi = false;
  d.onbellekYokBildirildi = false;
  d.onbellekOkuyucu = nullptr;
  dosyayiBelirle();
}

void GeciciIslemLogServisi::testIcinKareIzleme(bool acik) {
  auto &d = durum();
  d.kareIzlemeAcik = acik;
  if (d.kareIzleyici)
    d.kareIzleyici->calistir(acik && d.kayitAktif.deger());
}

int GeciciIslemLogServisi::tamamlananYazimSayisi() { return ortak().yazimSayisi.load(); }

void GeciciIslemLogServisi::konsolaYaz(QtMsgType tur, const QString &satir) {
  IcerdeKapsami kapsam;
  switch (tur) {
  case QtDebugMsg:
    qDebug().noquote() << satir;
    break;
  case QtInfoMsg:
    qInfo().noquote() << satir;
    break;
  case QtWarningMsg:
    qWarning().noquote() << satir;
    break;
  default:
    qCritical().noquote() << satir;
    break;
  }
}

// --- GeciciIslemLogRotaGozlemcisi ---

std::optional<QString> GeciciIslemLogRotaGozlemcisi::adAl(const QObject *rota) {
  if (!rota)
    return std::nullopt;
  if (!rota->objectName().isEmpty())
    return rota->objectName();
  const QString sinif = QString::fromLatin1(rota->metaObject()->className());
  return sinif.section(QStringLiteral("::"), -1);
}

void GeciciIslemLogRotaGozlemcisi::itildi(const QObject *rota) {
  if (const auto ad = adAl(rota))
    GeciciIslemLogServisi::ekranAcildi(*ad);
}

void GeciciIslemLogRotaGozlemcisi::cikarildi(const QObject *ustteKalan) {
  GeciciIslemLogServisi::gecerliEkraniAyarla(adAl(ustteKalan));
}

void GeciciIslemLogRotaGozlemcisi::degistirildi(const QObject *yeni) {
  GeciciIslemLogServisi::gecerliEkraniAyarla(adAl(yeni));
}

void GeciciIslemLogRotaGozlemcisi::kaldirildi(const QObject *) {}

// --- GeciciIslemLogYasamDongusu ---

GeciciIslemLogYasamDongusu::GeciciIslemLogYasamDongusu(QObject *ebeveyn) : QObject(ebeveyn) {
  if (auto *g = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    connect(g, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) { durumDegisti(durumAdi(s)); });
  if (auto *c = QCoreApplication::instance())
    connect(c, &QCoreApplication::aboutToQuit, this, [this] { durumDegisti(QStringLiteral("detached")); });
}

QString GeciciIslemLogYasamDongusu::durumAdi(Qt::ApplicationState durum) {
  switch (durum) {
  case Qt::ApplicationActive:
    return QStringLiteral("resumed");
  case Qt::ApplicationInactive:
    return QStringLiteral("inactive");
  case Qt::ApplicationHidden:
    return QStringLiteral("hidden");
  case Qt::ApplicationSuspended:
    return QStringLiteral("paused");
  }
  return QStringLiteral("inactive");
}

void GeciciIslemLogYasamDongusu::durumDegisti(const QString &durum) {
  GeciciIslemLogServisi::yasamDongusu(durum);
  if (durum == u"paused" || durum == u"inactive")
    GeciciIslemLogServisi::kaydetmeyiBaslat();
}

} // namespace kavilo
