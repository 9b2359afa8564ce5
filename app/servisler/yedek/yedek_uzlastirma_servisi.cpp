/*
 * Reconciles the backup copies kept here with the paired devices they came from, and tells those
 * devices about items deleted here. A pass reads one device's copies, checks their files on a
 * worker while the device is asked which source keys it no longer has, and then sorts each copy
 * into keep, delete or download again. Deletions run before downloads, and an unanswered question
 * changes nothing. Passes and LAN notices run as background tasks on the shared state in Ic, which
 * they own jointly with the service. That state also records what is running, which prevents two
 * passes for one device and lets bitisiBekle wait for the end.
 */
#include "servisler/yedek/yedek_uzlastirma_servisi.h"
#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/kucuk_resim_uretici.h"
#include "platform/kok_icinde_dosya.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ag_baglanti_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/cihaz_yedek_sirasi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
#include "servisler/senkron/lan_senkron_kurallari.h"
#include "servisler/senkron/senkron_hedef_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "servisler/senkron/yedek_uzlastirma_kurallari.h"
#include "servisler/yedek/kopya_tablosu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

using namespace Qt::StringLiterals;
using namespace yedek_kopya;

namespace {

namespace yk = yedek_kural;

QString _ad(const Cihaz &c) { return cihazGorunenAd(c); }

// Gate for passes and deletion notices alike. The token is sent along with the LAN requests, so a
// device without one is skipped before a request is made.
bool _uygunMu(const Cihaz &c) { return !c.eslesmeKoptu && !c.guvenToken.isEmpty() && c.katman != 2; }

QString _hataMetni(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The key a deletion is announced with: an own item's own key, a backup copy's source
// key; empty when that is not an item key.
QString _duyuruAnahtari(const Oge &o) {
  const QString k = o.yedekleyenCihazId.isEmpty() ? o.uuid : o.kaynakUuid;
  // Callers take the empty result as "nothing to announce" and skip the item.
  return lan_senkron::ogeAnahtariMi(k) ? k : QString();
}

// Removes the files of `yollar` that lie inside `kok` (the pairing root or the thumbnail
// folder it was chosen under), walked from the root without following a link on the way;
// one that leads out stays, logged. Worker pool.
void _dosyalariKaldir(const QList<std::pair<QString, QString>> &yollar) {
  for (const auto &[kok, yol] : yollar)
    if (const KokIcindeSonuc s = kokIcindeSil(kok, yol); s == KokIcindeSonuc::disarida)
      qInfo().noquote() << u"YedekUzlastirma: "_s + yol + u": "_s + kokIcindeMetni(s);
}

} // namespace

// Holds the state and the work of the service. Background tasks keep a shared pointer to it, so
// deleting the service in mid-pass leaves this object alive until the last task lets go.
struct YedekUzlastirmaServisi::Ic : std::enable_shared_from_this<Ic> {
  // Held by reference, so the database must outlive the running tasks too, not just the service
  // object.
  Veritabani &db;
  YedekUzlastirmaBaglantilari b;
  // Device id to the time its last pass began, in ms. It is written at the start, so a pass that
  // fails also counts towards the waiting time in denetle.
  QHash<QString, qint64> sonBaslangic;
  // Devices with a pass running. denetle adds the id before it starts the task, and the task's
  // Bitis guard takes it out.
  QSet<QString> calisanlar;
  int bildirimler = 0; // delete notices running
  // Waiting in bitisiBekle: finished once nothing runs.
  std::vector<std::shared_ptr<QPromise<void>>> bekleyenler;

  // Called after a pass or a notice has signed off. It wakes the waiters only when both kinds of
  // work are at zero.
  void bittiyseHaberVer() {
    if (!calisanlar.isEmpty() || bildirimler > 0)
      return;
    // The list is emptied before the first finish(): a woken waiter may find new work and add
    // itself to bekleyenler again, which must not disturb this loop.
    const std::vector<std::shared_ptr<QPromise<void>>> l = std::exchange(bekleyenler, {});
    for (const std::shared_ptr<QPromise<void>> &p : l)
      p->finish();
  }

  Ic(Veritabani &d, YedekUzlastirmaBaglantilari bb) : db(d), b(std::move(bb)) {}

  // Settings handed in with the connections win over the global ones.
  AyarlarServisi *ayarlarServisi() const { return b.ayarlar ? b.ayarlar : ayarlar; }

  // Returns an empty path when there are no settings. Callers then act cautiously: kopyalariSil
  // removes no copy file and kayitYoluEski calls no path outdated.
  QString eslesmeKoku() const {
    AyarlarServisi *a = ayarlarServisi();
    if (!a) {
      birKezYaz(QStringLiteral("YedekUzlastirma: ayarlar yok, eşleşme klasörü okunamıyor"));
      return {};
    }
    return yk::kanonikYol(a->eslesmeKlasoru().value_or(QString()));
  }

  LanSenkronIstemcisi istemci() {
    LanSenkronIstemcisi i(db);
    i.medyaPortuAyarla(b.medyaPortu);
    return i;
  }

  static void internetYok(const QString &ne) { birKezYaz(u"YedekUzlastirma: internet yolu bu sürümde yok, "_s + ne); }

  // ---- folder tests

  // The first setting of the device for the first active folder holding `klasorYolu`.
  struct KlasorOkuma {
    std::vector<Klasor> klasorler;
    QHash<qint64, std::optional<SenkronAyari>> ayarlar;
  };

  QCoro::Task<std::optional<SenkronAyari>> klasorAyari(KlasorOkuma &k, QString cihazId, QString klasorYolu) {
    const Klasor *bulunan = nullptr;
    for (const Klasor &f : k.klasorler)
      if (yk::klasorIcerir(f.yol, klasorYolu)) {
        bulunan = &f;
        break;
      }
    if (!bulunan)
      co_return std::nullopt;
    const qint64 id = bulunan->id;
    if (!k.ayarlar.contains(id)) {
      QCoro::Task<std::vector<SenkronAyari>> okuma = db.cihazlar().senkronAyarlariGetir({cihazId, id, {}});
      const std::vector<SenkronAyari> l = co_await std::move(okuma);
      k.ayarlar.insert(id, l.empty() ? std::nullopt : std::optional<SenkronAyari>(l.front()));
    }
    co_return k.ayarlar.value(id);
  }

  QCoro::Task<KlasorOkuma> klasorOku() {
    KlasorOkuma k;
    QCoro::Task<std::vector<Klasor>> okuma = db.klasorler().aktifKlasorler();
    k.klasorler = co_await std::move(okuma);
    co_return k;
  }

  // A path under no active folder, or a folder without a setting, has no direction: the answer is
  // false whichever `tur` is asked about.
  QCoro::Task<bool> yonuMu(KlasorOkuma &k, QString cihazId, QString klasorYolu, SenkronTuru tur) {
    QCoro::Task<std::optional<SenkronAyari>> okuma = klasorAyari(k, std::move(cihazId), std::move(klasorYolu));
    const std::optional<SenkronAyari> a = co_await std::move(okuma);
    co_return a &&senkronTuruOku(a->senkronTuru) == tur;
  }

  // The device's row of its item `kaynakUuid`, as its index listed it.
  QCoro::Task<std::optional<Oge>> cihazOgesi(QString cihazId, QString kaynakUuid) {
    QCoro::Task<std::optional<Oge>> okuma = db.ogeler().ogeGetir(kaynakUuid);
    std::optional<Oge> o = co_await std::move(okuma);
    // A row with this key that belongs to another device counts as not found.
    if (o && o->cihazId != cihazId)
      o.reset();
    co_return o;
  }

  // Tells whether a missing file may be fetched without Wi-Fi. The source folder lies on the other
  // device, so it is matched to an active folder here by klasorSonParca alone, not by the whole
  // path. Anything unknown gives false, which makes the file wait.
  QCoro::Task<bool> klasorMobilIzinli(KlasorOkuma &k, Cihaz c, QString kaynakUuid) {
    QCoro::Task<std::optional<Oge>> okuma = cihazOgesi(c.cihazId, kaynakUuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    if (!o || o->klasorYolu.isEmpty())
      co_return false;
    const QString son = klasorSonParca(o->klasorYolu);
    for (const Klasor &f : k.klasorler) {
      if (klasorSonParca(f.yol) != son)
        continue;
      QCoro::Task<std::vector<SenkronAyari>> ayarOkuma = db.cihazlar().senkronAyarlariGetir({c.cihazId, f.id, {}});
      const std::vector<SenkronAyari> l = co_await std::move(ayarOkuma);
      // The first folder with a matching last part decides, even if a later one would allow it. No
      // setting counts as Wi-Fi only.
      co_return !l.empty() && !l.front().sadeceWifi;
    }
    co_return false;
  }

  // Works out the folder a copy of this item would get today and compares it with the folder its
  // row names. True means the root, the device name or the source folder has changed since, so the
  // file should not be fetched to the old place. With no root or no source row the answer is
  // false.
  QCoro::Task<bool> kayitYoluEski(Cihaz c, QString kaynakUuid, QString kopyaKlasoru) {
    const QString kok = eslesmeKoku();
    if (kok.isEmpty())
      co_return false;
    QCoro::Task<std::optional<Oge>> okuma = cihazOgesi(c.cihazId, kaynakUuid);
    const std::optional<Oge> o = co_await std::move(okuma);
    if (!o)
      co_return false;
    HedefKlasorSecenekleri h;
    h.kaynakKlasorYolu = o->klasorYolu;
    h.goreliYol = o->goreliYol;
    const QString olmasi = yk::kanonikYol(hedefKlasorHesapla(kok, _ad(c), c.cihazId, h));
    const QString olan = yk::kanonikYol(kopyaKlasoru);
    // A path that cannot be compared is no proof of anything.
    co_return !olmasi.isEmpty() && !olan.isEmpty() && olmasi != olan;
  }

  // ---- deleting copies

  // Marks the rows deleted; removes a copy's file when it lies inside the pairing root
  // and no other live row names it, and its thumbnail under the same rule in "thumbs".
  QCoro::Task<void> kopyalariSil(std::vector<Oge> ogeler) {
    if (ogeler.empty())
      co_return;
    const QString kok = eslesmeKoku();
    const QString destek = klasorler::destek();
    const QString thumbKoku = destek.isEmpty() ? QString() : yk::kanonikYol(destek + u"/thumbs"_s);
    QStringList anahtarlar, adaylar;
    QList<std::pair<QString, QString>> kokluAdaylar;
    // Collects paths that may be removed, each with the root it was found under, since the removal
    // walks from that root. A path outside both roots is left out here: its row is still marked
    // deleted, but the file stays.
    for (const Oge &o : ogeler) {
      anahtarlar << o.uuid;
      if (const std::optional<QString> y = OgeSorgulari::yerelDosyaYolu(o)) {
        const QString d = yk::kanonikYol(*y);
        if (!kok.isEmpty() && yk::kokIcindeMi(kok, d))
          kokluAdaylar.push_back({kok, d});
      }
      const QString t = yk::kanonikYol(o.thumbnailYolu);
      if (!thumbKoku.isEmpty() && yk::kokIcindeMi(thumbKoku, t))
        kokluAdaylar.push_back({thumbKoku, t});
    }
    for (const auto &[k, y] : std::as_const(kokluAdaylar))
      adaylar << y;
    QSet<QString> baskasinin;
    if (!adaylar.isEmpty()) {
      // The keys of this batch go along with the question, because its own rows name these files
      // and must not count as other holders.
      QCoro::Task<QSet<QString>> okuma = db.ogeler().baskaSatirinYollari(adaylar, anahtarlar);
      baskasinin = co_await std::move(okuma);
    }
    // The rows are marked before the files go. If this step throws, no file has been touched; the
    // other order could leave live rows naming removed files.
    QCoro::Task<void> isaret = db.ogeler().ogeleriSil(anahtarlar);
    co_await std::move(isaret);
    QList<std::pair<QString, QString>> silinecek;
    for (const auto &p : std::as_const(kokluAdaylar))
      if (!baskasinin.contains(p.second))
        silinecek << p;
    if (silinecek.isEmpty())
      co_return;
    QCoro::Task<void> kaldirma = isciyeVer([silinecek] { _dosyalariKaldir(silinecek); });
    co_await std::move(kaldirma);
  }

  // ---- one device

  QCoro::Task<bool> yenidenIndir(Cihaz c, QString kaynakUuid, Oge oge) {
    // Tries the LAN first and, if that brings nothing, the internet hook within the same call.
    // True means the file is in place; a std::exception on the way is logged and gives false, so
    // the caller goes on with its next file.
    try {
      // The target is built by joining folder and name, so the name must be a single path part.
      // "a.jpg" passes, while "../a.jpg" fails on the slash and ".." on its own test.
      if (!QDir::isAbsolutePath(oge.klasorYolu) || oge.dosyaAdi.isEmpty() || oge.dosyaAdi.contains(u'/') ||
          oge.dosyaAdi == u"."_s || oge.dosyaAdi == u".."_s)
        co_return false;
      const QString klasor = QDir::cleanPath(oge.klasorYolu);
      QString hedef = klasor + u'/' + oge.dosyaAdi;
      bool tamam = false;
      // An address that recently failed may be marked for skipping; then the LAN is not tried and
      // the internet road is next.
      if (LanAgServisi::lanYoluVar(c) && !UzakLanErisimDurumu::lanAtlanmali(c.cihazId, c.sonIp)) {
        DosyaIndirSecenekleri s;
        s.sessizIlerleme = true;
        s.yedek = true;
        s.yedekleyenCihazId = c.cihazId;
        LanSenkronIstemcisi ist = istemci();
        QCoro::Task<std::optional<QString>> indirme = ist.dosyaIndir(c.guvenToken, klasor, c.sonIp, kaynakUuid, s);
        const std::optional<QString> yazilan = co_await std::move(indirme);
        if (yazilan) {
          UzakLanErisimDurumu::lanBasariliIsaretle(c.cihazId, c.sonIp);
          tamam = true;
          // The download may have taken a free name beside a file another row holds:
          // the row names the file as it is.
          const QFileInfo f(*yazilan);
          if (QDir::cleanPath(f.path()) == klasor && f.fileName() != oge.dosyaAdi) {
            OgeSorgulari::OgeAlanlari a;
            a.dosyaAdi = f.fileName();
            a.goreliYol = f.fileName();
            QCoro::Task<qint64> ad = db.ogeler().ogeGuncelle(oge.uuid, a);
            co_await std::move(ad);
            // The target follows the new name, so the file check and the thumbnail below work on
            // what was really written.
            hedef = klasor + u'/' + f.fileName();
          }
        } else {
          UzakLanErisimDurumu::lanBasarisizIsaretle(c.cihazId, c.sonIp);
        }
      }
      if (!tamam) {
        if (!b.internet.dosyaIndir) {
          internetYok(u"eksik dosyalar yalnız LAN'dan indirilir"_s);
          co_return false;
        }
        QCoro::Task<bool> indirme = b.internet.dosyaIndir(c.cihazId, c.guvenToken, kaynakUuid, hedef);
        tamam = co_await std::move(indirme);
        if (!tamam)
          co_return false;
      }
      // A reported success is not enough: the file must exist at the target before it gets a
      // thumbnail and is counted.
      if (!QFileInfo(hedef).isFile())
        co_return false;
      QString thumb;
      if (b.kucukResim) {
        // Has its own try block because a failed thumbnail must not turn a finished download into
        // a failure.
        try {
          QCoro::Task<QString> uretim = b.kucukResim->uret(hedef, oge.tur, oge.uuid, false);
          thumb = co_await std::move(uretim);
        } catch (const std::exception &) {
          thumb.clear();
        }
      } else {
        birKezYaz(
            QStringLiteral("YedekUzlastirma: küçük resim servisi yok, yeniden indirilenlere küçük resim yapılmıyor"));
      }
      // An empty result is not written, so a thumbnail path already in the row is kept.
      if (!thumb.isEmpty()) {
        OgeSorgulari::OgeAlanlari a;
        a.thumbnailYolu = thumb;
        QCoro::Task<qint64> yazma = db.ogeler().ogeGuncelle(oge.uuid, a);
        co_await std::move(yazma);
      }
      co_return true;
    } catch (const std::exception &e) {
      qWarning().noquote() << u"YedekUzlastirma yenidenIndir hata: "_s + _hataMetni(e);
    }
    co_return false;
  }

  // Outer edge of a pass: a std::exception from any step ends this device's pass with a warning
  // and does not reach the background task.
  QCoro::Task<void> cihazDenetle(Cihaz c) {
    try {
      QCoro::Task<void> is = cihazDenetleIc(c);
      co_await std::move(is);
    } catch (const std::exception &e) {
      qWarning().noquote() << u"YedekUzlastirma hata: "_s + _hataMetni(e);
    }
  }

  // The pass for one device. Up to the check of the answer it only reads and asks; rows and files
  // change after that. Tasks started early are awaited on the early exits too.
  QCoro::Task<void> cihazDenetleIc(Cihaz c) {
    const QString ad = _ad(c);
    QCoro::Task<Kopyalar> okuma = db.ogeler().yedekKopyalari(c.cihazId);
    auto okunan = std::make_shared<const Kopyalar>(co_await std::move(okuma));
    if (okunan->satirlar.empty())
      co_return;
    // The files are checked on a worker while the table is made and the device answers
    // both questions.
    QCoro::Task<std::vector<char>> dosyaDenetimi = isciyeVer([o = okunan] { return dosyalariDenetle(*o); });
    // A copy with an item key makes a table that is not empty: then the LAN connection
    // is opened and approved while the table and its question are made.
    const bool lan = LanAgServisi::lanYoluVar(c);
    const bool anahtarli = std::any_of(okunan->satirlar.begin(), okunan->satirlar.end(), [&](const Kopyalar::Satir &k) {
      return anahtarBitleri(okunan->gorunum(k.kaynakUuid)).has_value();
    });
    // The question opened below runs on this client, so the client has to stay alive until that
    // question has been awaited.
    LanSenkronIstemcisi ist = istemci();
    std::shared_ptr<QPromise<QByteArray>> soruSozu;
    std::optional<QCoro::Task<std::optional<QSet<QString>>>> lanSorusu;
    if (lan && anahtarli) {
      soruSozu = std::make_shared<QPromise<QByteArray>>();
      soruSozu->start();
      // The request starts with a future in place of its body; the body follows through soruSozu
      // once the table is ready.
      lanSorusu.emplace(ist.yedekEksikleriSorgula(c.guvenToken, c.sonIp, soruSozu->future()));
    }
    // Moves this function's reference to the rows into the worker, so `okunan` must not be used
    // from here on. The file check holds a reference of its own.
    QCoro::Task<KopyaTablosu> tablo =
        isciyeVer([o = std::move(okunan)]() mutable { return kopyaTablosu(std::move(o)); });
    KopyaTablosu t;
    std::exception_ptr tabloHatasi;
    try {
      t = co_await std::move(tablo);
    } catch (...) {
      // The error is kept and thrown again later, because the other tasks must be awaited first
      // and C++ allows no co_await inside a catch handler.
      tabloHatasi = std::current_exception();
    }
    // Two questions, on one road chosen once.
    const bool yolYok = !lan && !b.internet.yedekEksikleriSorgula;
    if (tabloHatasi || t.kopyalar.empty() || yolYok) {
      if (!tabloHatasi && !t.kopyalar.empty())
        internetYok(u"LAN'da olmayan cihazların yedekleri denetlenmiyor"_s);
      // A promise dropped unkept ends the opened question without asking anything.
      soruSozu.reset();
      if (lanSorusu)
        co_await std::move(*lanSorusu);
      co_await std::move(dosyaDenetimi);
      if (tabloHatasi)
        std::rethrow_exception(tabloHatasi);
      co_return;
    }
    std::optional<QSet<QString>> yanit;
    if (lan) {
      if (soruSozu) {
        soruSozu->addResult(std::move(t.soru));
        soruSozu->finish();
      } else {
        // No connection was opened ahead because no copy had an item key in the earlier test, so
        // the question goes out now with its body ready.
        lanSorusu.emplace(ist.yedekEksikleriSorgula(c.guvenToken, c.sonIp, QtFuture::makeReadyFuture(t.soru)));
      }
      yanit = co_await std::move(*lanSorusu);
    } else {
      QCoro::Task<std::optional<QSet<QString>>> soru =
          b.internet.yedekEksikleriSorgula(c.cihazId, c.guvenToken, t.anahtarlar());
      yanit = co_await std::move(soru);
    }
    const std::vector<char> dosyaVar = co_await std::move(dosyaDenetimi);
    // The results of the file check follow the rows as read, not the table, hence the index
    // `satir`.
    for (Kopya &k : t.kopyalar)
      k.dosyaVar = dosyaVar[k.satir] != 0;
    // No answer is not the same as "nothing is missing": the pass ends without deleting or
    // downloading.
    if (!yanit)
      co_return;

    // Only keys that were really asked about are accepted, so an answer naming others cannot
    // delete their copies.
    const QSet<QString> yok = yk::gecerliYokAnahtarlari(*yanit, [&t](const QString &k) { return t.soruldu(k); });
    AnahtarKumesi yokBitleri;
    for (const QString &k : yok)
      if (const std::optional<AnahtarBitleri> a = anahtarBitleri(k))
        yokBitleri.insert(*a);
    const qint64 soruSayisi = qint64(t.yer.boyut());
    // Guards against a device that suddenly reports too much as gone, for instance after losing
    // its own index. Only deletions resting on this answer are held back; copies with a lost file
    // are still handled below.
    const bool supheli = yk::topluSilmeSupheli(soruSayisi, yok.size());
    if (supheli)
      qWarning().noquote() << u"YedekUzlastirma[%1]: cihaz %2 sorulan %3 kopyanın %4 tanesini yok dedi; toplu silme "
                              u"şüphesi, hiçbiri silinmedi."_s.arg(ad, c.cihazId)
                                  .arg(soruSayisi)
                                  .arg(yok.size());

    // The backup list decides only for a copy whose source is still there and whose
    // file is gone, so it is asked for only when there is such a copy (a list of
    // every offered key is long).
    std::optional<QSet<QString>> liste;
    const bool listeGerekli = std::any_of(t.kopyalar.begin(), t.kopyalar.end(), [&](const Kopya &k) {
      return !k.dosyaVar && !yokBitleri.contains(k.anahtar);
    });
    if (listeGerekli && lan) {
      LanSenkronIstemcisi ist = istemci();
      QCoro::Task<std::optional<QSet<QString>>> listeSorusu = ist.yedekListesiAl(c.guvenToken, c.sonIp);
      liste = co_await std::move(listeSorusu);
    } else if (listeGerekli && b.internet.yedekListesiAl) {
      QCoro::Task<std::optional<QSet<QString>>> listeSorusu = b.internet.yedekListesiAl(c.cihazId, c.guvenToken);
      liste = co_await std::move(listeSorusu);
    }

    QCoro::Task<KlasorOkuma> klasorOkuma = klasorOku();
    KlasorOkuma klasor = co_await std::move(klasorOkuma);

    qint64 silinen = 0, indirilen = 0, korunan = 0;
    QStringList silinecekler, eksikAnahtarlar;
    // The order of the tests decides. A key reported gone is left alone under suspicion, kept if
    // its file is here and the folder only receives, and deleted otherwise. For a source that
    // still exists, a present file needs nothing; a lost one means deletion if the device no
    // longer offers it or its folder is outdated, and a download in the remaining cases.
    for (const Kopya &kopya : t.kopyalar) {
      const Kopyalar::Satir &k = t.satir(kopya);
      if (yokBitleri.contains(kopya.anahtar)) {
        if (supheli)
          continue;
        // Only a copy with its file can be worth keeping after the source is gone; a row without
        // one is deleted whatever the folder's direction.
        if (kopya.dosyaVar) {
          QCoro::Task<bool> soru = yonuMu(klasor, c.cihazId, t.metin(k.klasorYolu), SenkronTuru::sadeceGelen);
          const bool sadeceGelen = co_await std::move(soru);
          if (sadeceGelen) {
            ++korunan;
            continue;
          }
        }
        silinecekler << t.metin(k.uuid);
        continue;
      }
      if (kopya.dosyaVar)
        continue;
      const QString anahtar = t.metin(k.kaynakUuid);
      // Without a list, because it was not asked for or did not arrive, nothing is deleted on this
      // ground.
      if (liste && !liste->contains(anahtar)) {
        silinecekler << t.metin(k.uuid);
        continue;
      }
      QCoro::Task<bool> eskiSoru = kayitYoluEski(c, anahtar, t.metin(k.klasorYolu));
      const bool eski = co_await std::move(eskiSoru);
      // The file is already gone, so only the outdated row is dropped instead of being filled
      // again at the old place.
      if (eski) {
        silinecekler << t.metin(k.uuid);
        continue;
      }
      eksikAnahtarlar << t.metin(k.uuid);
    }
    // Only the rows acted on are read whole, in the walk's order.
    std::vector<Oge> silinecek;
    if (!silinecekler.isEmpty()) {
      QCoro::Task<std::vector<Oge>> satirOkuma = db.ogeler().ogeleriGetir(silinecekler);
      silinecek = co_await std::move(satirOkuma);
    }
    std::vector<Oge> eksikSatirlar;
    if (!eksikAnahtarlar.isEmpty()) {
      QCoro::Task<std::vector<Oge>> satirOkuma = db.ogeler().ogeleriGetir(eksikAnahtarlar);
      eksikSatirlar = co_await std::move(satirOkuma);
      // The query's order is not relied on; positions from the key list put the rows back into the
      // walk's order.
      QHash<QString, qsizetype> sira;
      for (qsizetype i = 0; i < eksikAnahtarlar.size(); ++i)
        sira.insert(eksikAnahtarlar[i], i);
      std::sort(eksikSatirlar.begin(), eksikSatirlar.end(),
                [&](const Oge &x, const Oge &y) { return sira.value(x.uuid) < sira.value(y.uuid); });
    }
    // Points into eksikSatirlar, which must not be changed or moved while these pointers are in
    // use.
    std::vector<const Oge *> eksikler;
    for (const Oge &o : eksikSatirlar)
      eksikler.push_back(&o);
    silinen = qint64(silinecek.size());
    // Needs no transfer, so it is done whatever the network and before any waiting for Wi-Fi or
    // for the device's turn.
    QCoro::Task<void> silme = kopyalariSil(std::move(silinecek));
    co_await std::move(silme);

    if (!eksikler.empty()) {
      QCoro::Task<bool> agSorusu = AgBaglantiServisi::wifiYaDaEthernetVarMi();
      const bool wifi = co_await std::move(agSorusu);
      // Without Wi-Fi or Ethernet only files whose folder allows mobile data go on. With 5 missing
      // and 2 allowed, 3 are logged as waiting and the progress session below counts 2. The
      // waiting ones are not stored: a later pass finds them missing again.
      if (!wifi) {
        std::vector<const Oge *> izinli;
        for (const Oge *k : eksikler) {
          QCoro::Task<bool> soru = klasorMobilIzinli(klasor, c, k->kaynakUuid);
          const bool mobil = co_await std::move(soru);
          if (mobil)
            izinli.push_back(k);
        }
        const qsizetype bekleyen = qsizetype(eksikler.size() - izinli.size());
        if (bekleyen > 0)
          qDebug().noquote()
              << u"YedekUzlastirma[%1]: %2 eksik dosya Wi-Fi bekliyor (klasör \"sadece Wi-Fi\")."_s.arg(ad).arg(
                     bekleyen);
        eksikler = std::move(izinli);
      }
    }
    if (!eksikler.empty()) {
      // One backup of a device at a time: a pass running now may bring these files itself.
      QCoro::Task<CihazYedekSirasi::Sira> alma = CihazYedekSirasi::al(c.cihazId);
      // Kept in a named variable so that the turn lasts for the whole loop below.
      CihazYedekSirasi::Sira sira = co_await std::move(alma);
      const QString oturum = ad + u" · eksikler"_s;
      IndirmeIlerlemeServisi::yedeklemeOturumBaslat(oturum, qint64(eksikler.size()));
      for (const Oge *k : eksikler) {
        const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(*k);
        // Looked at again because the file may have arrived while this pass waited its turn. It
        // advances the progress but is not counted as downloaded.
        if (yol && QFileInfo(*yol).isFile()) {
          IndirmeIlerlemeServisi::yedeklemeDosyaTamam(oturum);
          continue;
        }
        QCoro::Task<bool> indirme = yenidenIndir(c, k->kaynakUuid, *k);
        const bool oldu = co_await std::move(indirme);
        // Failed files advance the progress too, so the session still reaches the total it was
        // started with.
        IndirmeIlerlemeServisi::yedeklemeDosyaTamam(oturum);
        if (oldu)
          ++indirilen;
      }
    }
    if (silinen + indirilen + korunan > 0)
      qDebug().noquote()
          << u"YedekUzlastirma[%1]: sil=%2, indir=%3, koru=%4."_s.arg(ad).arg(silinen).arg(indirilen).arg(korunan);
  }

  // ---- notices

  void lanBildir(const Cihaz &c, QStringList uuidler) {
    // Counted before the task starts, so a bitisiBekle called right after this already sees the
    // notice.
    ++bildirimler;
    // Everything is passed as parameters, not captured: a coroutine's parameters live in its
    // frame, while captures would vanish with this temporary lambda at the first suspension.
    arkaPlandaBaslat(
        [](std::shared_ptr<Ic> ic, QString token, QString ip, QStringList l) -> QCoro::Task<void> {
          // Signs off in its destructor, so the count also drops when a request throws. The plain
          // pointer is valid because the coroutine's `ic` parameter outlives this local.
          struct Bitis {
            Ic *ic;
            ~Bitis() {
              --ic->bildirimler;
              ic->bittiyseHaberVer();
            }
          } bitis{ic.get()};
          LanSenkronIstemcisi ist = ic->istemci();
          if (l.size() == 1) {
            QCoro::Task<bool> t = ist.ogeSilBildir(token, ip, l.front());
            co_await std::move(t);
          } else {
            QCoro::Task<bool> t = ist.ogeleriSilBildir(token, ip, l);
            co_await std::move(t);
          }
        }(shared_from_this(), c.guvenToken, c.sonIp, std::move(uuidler)),
        u"YedekUzlastirma"_s);
  }

  // False means there is no internet hook at all, so trying further items is pointless. True says
  // only that the signal was handed over, not that it arrived.
  bool sinyalGonder(const QString &cihazId, const QString &uuid) {
    if (!b.internet.sinyalGonder) {
      internetYok(u"LAN'da olmayan cihazlara silme bildirilmiyor"_s);
      return false;
    }
    b.internet.sinyalGonder(cihazId, ogeSilSinyali(uuid));
    return true;
  }
};

namespace {
std::shared_ptr<YedekUzlastirmaServisi::Ic> gIc;
// The single instance, created by baslat and deleted by testIcinSifirla; null before and after.
YedekUzlastirmaServisi *gOrnek = nullptr;
} // namespace

YedekUzlastirmaServisi::YedekUzlastirmaServisi(Veritabani &db, YedekUzlastirmaBaglantilari b)
    : ic_(std::make_shared<Ic>(db, std::move(b))) {}

// Only the first call builds the service. Later calls return the same instance and ignore their
// arguments.
YedekUzlastirmaServisi &YedekUzlastirmaServisi::baslat(Veritabani &db, YedekUzlastirmaBaglantilari b) {
  if (!gOrnek)
    gOrnek = new YedekUzlastirmaServisi(db, std::move(b));
  return *gOrnek;
}

YedekUzlastirmaServisi *YedekUzlastirmaServisi::ornek() { return gOrnek; }

// Tasks still running keep their own hold on the state and go on after this.
void YedekUzlastirmaServisi::testIcinSifirla() {
  delete gOrnek;
  gOrnek = nullptr;
}

// Passes already running are affected as well, since they look at the hooks at the moment they
// need them.
void YedekUzlastirmaServisi::internetAyarla(YedekUzlastirmaInterneti internet) {
  ic_->b.internet = std::move(internet);
}

QJsonObject YedekUzlastirmaServisi::ogeSilSinyali(const QString &uuid) {
  // QJsonObject keeps its keys sorted, which is already the fixed order.
  return QJsonObject{{QStringLiteral("asama"), QStringLiteral("oge_sil")}, {QStringLiteral("uuid"), uuid}};
}

// Empty when no pass for the device has been started by this instance.
std::optional<qint64> YedekUzlastirmaServisi::sonBaslangicMs(const QString &cihazId) const {
  const auto it = ic_->sonBaslangic.constFind(cihazId);
  if (it == ic_->sonBaslangic.constEnd())
    return std::nullopt;
  return *it;
}

QCoro::Task<void> YedekUzlastirmaServisi::bitisiBekle() {
  std::shared_ptr<Ic> ic = ic_;
  // Checked again after each wake-up, because new work may have started between the signal and the
  // moment this coroutine resumes.
  while (!ic->calisanlar.isEmpty() || ic->bildirimler > 0) {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    // The future must be taken before the promise is moved into the list.
    QFuture<void> bitis = p->future();
    ic->bekleyenler.push_back(std::move(p));
    co_await bitis;
  }
}

// Starts the passes and returns without waiting for them; bitisiBekle does the waiting. An id
// without a stored device does nothing.
QCoro::Task<void> YedekUzlastirmaServisi::denetle(std::optional<QString> cihazId) {
  std::shared_ptr<Ic> ic = ic_;
  std::vector<Cihaz> cihazlar;
  if (cihazId) {
    QCoro::Task<std::optional<Cihaz>> okuma = ic->db.cihazlar().cihazGetir(*cihazId);
    const std::optional<Cihaz> c = co_await std::move(okuma);
    if (!c)
      co_return;
    cihazlar.push_back(*c);
  } else {
    QCoro::Task<std::vector<Cihaz>> okuma = ic->db.cihazlar().tumCihazlar();
    cihazlar = co_await std::move(okuma);
  }
  for (const Cihaz &c : cihazlar) {
    if (!_uygunMu(c) || ic->calisanlar.contains(c.cihazId))
      continue;
    const qint64 simdi = saat().simdiMs();
    // The waiting time also holds when one device is named explicitly: a call within
    // kYenidenDenetimMs of the last start is skipped without notice.
    const auto son = ic->sonBaslangic.constFind(c.cihazId);
    if (son != ic->sonBaslangic.constEnd() && simdi - *son < kYenidenDenetimMs)
      continue;
    // There is no co_await between the test above and this mark, so two overlapping calls on one
    // thread cannot both start a pass for the device.
    ic->calisanlar.insert(c.cihazId);
    ic->sonBaslangic.insert(c.cihazId, simdi);
    arkaPlandaBaslat(
        [](std::shared_ptr<Ic> ic, Cihaz c) -> QCoro::Task<void> {
          // Clears the running mark on every way out of the task, and only then wakes those who
          // wait. It keeps its own copy of the id.
          struct Bitis {
            Ic *ic;
            QString id;
            ~Bitis() {
              ic->calisanlar.remove(id);
              ic->bittiyseHaberVer();
            }
          } bitis{ic.get(), c.cihazId};
          QCoro::Task<void> is = ic->cihazDenetle(c);
          co_await std::move(is);
        }(ic, c),
        u"YedekUzlastirma"_s);
  }
}

QCoro::Task<void> YedekUzlastirmaServisi::silmeyiYay(Oge oge) {
  std::shared_ptr<Ic> ic = ic_;
  const QString anahtar = _duyuruAnahtari(oge);
  if (anahtar.isEmpty())
    co_return;
  // A backup copy concerns only the device it came from, while an own item may be announced to
  // several devices.
  const bool kopya = !oge.yedekleyenCihazId.isEmpty();
  QCoro::Task<std::vector<Cihaz>> okuma = ic->db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  QCoro::Task<Ic::KlasorOkuma> klasorOkuma = ic->klasorOku();
  Ic::KlasorOkuma klasor = co_await std::move(klasorOkuma);
  for (const Cihaz &c : cihazlar) {
    if (!_uygunMu(c) || (kopya && c.cihazId != oge.yedekleyenCihazId))
      continue;
    QCoro::Task<bool> soru = ic->yonuMu(klasor, c.cihazId, oge.klasorYolu, SenkronTuru::ciftYonlu);
    const bool cift = co_await std::move(soru);
    if (!cift)
      continue;
    // The road is picked here per device. LAN notices go on in the background after this method
    // has returned.
    if (LanAgServisi::lanYoluVar(c))
      ic->lanBildir(c, {anahtar});
    else
      ic->sinyalGonder(c.cihazId, anahtar);
  }
}

// Bulk form of silmeyiYay: a device on the LAN gets all its keys in one request, while the
// internet road takes one signal per item.
QCoro::Task<void> YedekUzlastirmaServisi::silmeyiYayToplu(std::vector<Oge> ogeler) {
  std::shared_ptr<Ic> ic = ic_;
  if (ogeler.empty())
    co_return;
  QCoro::Task<std::vector<Cihaz>> okuma = ic->db.cihazlar().tumCihazlar();
  const std::vector<Cihaz> cihazlar = co_await std::move(okuma);
  QCoro::Task<Ic::KlasorOkuma> klasorOkuma = ic->klasorOku();
  Ic::KlasorOkuma klasor = co_await std::move(klasorOkuma);
  QHash<QString, bool> ciftYonlu; // device id + "|" + folder
  for (const Cihaz &c : cihazlar) {
    if (!_uygunMu(c))
      continue;
    QStringList anahtarlar;
    for (const Oge &o : ogeler) {
      const QString anahtar = _duyuruAnahtari(o);
      // Own items are considered for each device, a backup copy only for the one it was made from.
      if (anahtar.isEmpty() || (!o.yedekleyenCihazId.isEmpty() && o.yedekleyenCihazId != c.cihazId))
        continue;
      const QString hafiza = c.cihazId + u'|' + o.klasorYolu;
      if (!ciftYonlu.contains(hafiza)) {
        QCoro::Task<bool> soru = ic->yonuMu(klasor, c.cihazId, o.klasorYolu, SenkronTuru::ciftYonlu);
        const bool cift = co_await std::move(soru);
        ciftYonlu.insert(hafiza, cift);
      }
      if (ciftYonlu.value(hafiza))
        anahtarlar << anahtar;
    }
    if (anahtarlar.isEmpty())
      continue;
    if (LanAgServisi::lanYoluVar(c)) {
      ic->lanBildir(c, std::move(anahtarlar));
      continue;
    }
    // Paced: a pause after every 25th signal, which also holds back the next devices.
    qint64 gonderilen = 0;
    for (const QString &a : std::as_const(anahtarlar)) {
      if (!ic->sinyalGonder(c.cihazId, a))
        break;
      // The count starts anew for each device. With groups of 25, 60 signals pause after the 25th
      // and the 50th; exactly 25 also end in a pause, which delays the next device.
      if (++gonderilen % kSinyalGrubu == 0) {
        QCoro::Task<void> ara = bekle(kSinyalAraMs);
        co_await std::move(ara);
      }
    }
  }
}

} // namespace kavilo
