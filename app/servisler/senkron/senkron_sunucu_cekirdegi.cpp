/*
 * Answers the requests of a paired device from one permission context: builds the index, lists
 * folders and keys, and applies incoming setting changes and deletions. izinBaglamiOku loads that
 * context first, and the rules here work on it rather than reading the permissions again. For an
 * index, indeksHazirla gathers the stamp, the visible folders and the labels, then hands an
 * IndeksGirdiYazici to the database worker, which filters each row and lets the road's callbacks
 * append the bytes. A deletion is only decided here and passed to a hook. A setting change ends in
 * klasorAyariniDegistir, which queues per device and folder through a static table that every
 * instance shares.
 */
#include "servisler/senkron/senkron_sunucu_cekirdegi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/kodlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDebug>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace kavilo {

using lan_kural::IzinBaglami;

namespace {

// Only sends or only receives.
bool tekYonluMu(SenkronTuru t) { return t == SenkronTuru::sadeceGiden || t == SenkronTuru::sadeceGelen; }

// The permission a notice gives a setting it creates.
IzinTuru yeniAyarIzni(const Cihaz &c) { return c.katman == 0 ? IzinTuru::tumu : IzinTuru::yok; }

// The entries of an index answer, written as the database worker reads the local rows:
// a row hidden from the asker, or of a kind it did not ask for, is left out; a deleted
// or hidden row is listed as deleted in a delta. Lookups by a row's texts are kept by
// their bytes, so a folder or a kind repeated from row to row is decided once.
class IndeksGirdiYazici {
public:
  IndeksGirdiYazici(SenkronSunucuCekirdegi::GirdiYazici yazici, QSet<QString> gorunen,
                    QHash<QString, QString> paylasilan, QHash<QString, QString> albumAdlari, QStringList kategoriler,
                    bool tam)
      : yazici_(std::move(yazici)), gorunen_(std::move(gorunen)), paylasilan_(std::move(paylasilan)),
        albumAdlari_(std::move(albumAdlari)), kategoriler_(std::move(kategoriler)), tam_(tam) {
    // Takes 1,048,576 bytes at once, so that a long answer does not start with many small
    // regrowths; a longer one still grows.
    ogeler.reserve(1 << 20);
  }

  // Runs on the database worker, once per row. A live row that passes both filters is written
  // whole. A row that is deleted or hidden becomes a deleted entry, but only in a delta, because a
  // whole index simply omits it.
  void ekle(const CihazSorgulari::YerelIndeksSatiri &o) {
    ++okunan;
    const bool ayiklandi = !kategoriler_.isEmpty() &&
                           !bayt(turIstendi_, o.tur, [this](const QString &t) { return kategoriler_.contains(t); });
    const QString *paylasim = nullptr;
    QString uuid;
    // The key is turned into a QString only when one of the two maps can need it; with both empty
    // the row stays raw bytes.
    if (!paylasilan_.isEmpty() || !albumAdlari_.isEmpty())
      uuid = QString::fromUtf8(o.uuid);
    if (!paylasilan_.isEmpty())
      if (const auto i = paylasilan_.constFind(uuid); i != paylasilan_.constEnd())
        paylasim = &*i;
    // A shared album wins over the folder: a row found in paylasilan_ is visible even when its
    // folder is not, and the folder is then not looked up at all.
    const bool gizli = paylasim == nullptr &&
                       !bayt(klasorGorunur_, o.klasorYolu, [this](const QString &k) { return gorunen_.contains(k); });
    if (!o.silindi && !ayiklandi && !gizli) {
      const QString *album = nullptr;
      if (!albumAdlari_.isEmpty())
        if (const auto a = albumAdlari_.constFind(uuid); a != albumAdlari_.constEnd())
          album = &*a;
      ayir();
      yazici_.canli(ogeler, o, album, paylasim);
    } else if (!tam_ && !ayiklandi) {
      // A row of a kind not asked for gives no entry here either, not even a deleted one; the
      // asker's filter leaves it out of both kinds of answer.
      ayir();
      yazici_.silinmis(ogeler, o.uuid);
    }
  }

  QByteArray ogeler; // the entries, comma-separated
  qsizetype girdi = 0;
  qsizetype okunan = 0;

private:
  // Must run once before each entry is appended, since it also does the counting: with girdi at 0
  // it writes no comma and leaves 1, and with 1 it writes a comma and leaves 2.
  void ayir() {
    if (girdi++ > 0)
      ogeler += ',';
  }
  // The answer of `karar` for the text whose UTF-8 is `metin`, asked once per text.
  template <typename F>
  bool bayt(std::unordered_map<std::string, bool> &bilinen, QByteArrayView metin, const F &karar) {
    // Reuses one string as the lookup key, so a text already known costs no conversion to QString.
    // The map keeps its own copy, as the view's bytes belong to the row being read.
    anahtar_.assign(metin.data(), std::size_t(metin.size()));
    if (const auto i = bilinen.find(anahtar_); i != bilinen.end())
      return i->second;
    const bool k = karar(QString::fromUtf8(metin));
    bilinen.emplace(anahtar_, k);
    return k;
  }

  // These stay constant for the writer's life: ekle points into the two maps, and the answers
  // remembered in klasorGorunur_ and turIstendi_ hold only while the sets they came from do not
  // change.
  const SenkronSunucuCekirdegi::GirdiYazici yazici_;
  const QSet<QString> gorunen_;
  const QHash<QString, QString> paylasilan_, albumAdlari_;
  const QStringList kategoriler_;
  const bool tam_;
  std::string anahtar_;
  // Kept apart because the same text could be asked as a folder and as a kind, with different
  // answers.
  std::unordered_map<std::string, bool> klasorGorunur_, turIstendi_;
};

// The last replacement started per device and folder, for every road: the next one
// waits for it.
QHash<std::pair<QString, qint64>, std::shared_ptr<TekSeferlikBitis>> &sonAyarDegisimleri() {
  // Has no lock, so it may be touched on the UI thread only. An entry is taken out again by the
  // replacement that put it in, unless a later one has taken its place.
  static QHash<std::pair<QString, qint64>, std::shared_ptr<TekSeferlikBitis>> h;
  return h;
}

} // namespace

QCoro::Task<IzinBaglami> izinBaglamiOku(Veritabani &db, std::optional<Cihaz> cihaz, bool albumlerle) {
  IzinBaglami b;
  b.cihaz = std::move(cihaz);
  QCoro::Task<std::vector<Klasor>> klasorOkuma = db.klasorler().aktifKlasorler();
  b.klasorler = co_await std::move(klasorOkuma);
  // Without a device the context holds just the active folders; settings and albums stay empty.
  if (!b.cihaz)
    co_return b;
  QCoro::Task<std::vector<SenkronAyari>> ayarOkuma = db.cihazlar().senkronAyarlariGetir({b.cihaz->cihazId, {}, {}});
  std::vector<SenkronAyari> ayarlar = co_await std::move(ayarOkuma);
  b.klasorAyari = lan_kural::klasorAyarlari(std::move(ayarlar));
  if (albumlerle && b.katman() != 0) {
    SenkronAyarlariServisi ayarServisi(db);
    QCoro::Task<QHash<QString, PaylasilanAlbumOgesi>> albumOkuma = ayarServisi.paylasilanAlbumOgeleri(b.cihaz->cihazId);
    const QHash<QString, PaylasilanAlbumOgesi> albumler = co_await std::move(albumOkuma);
    b.paylasilanAlbum.reserve(albumler.size());
    for (auto i = albumler.cbegin(); i != albumler.cend(); ++i)
      b.paylasilanAlbum.insert(i.key(), i->ad);
  }
  co_return b;
}

SenkronSunucuCekirdegi::SenkronSunucuCekirdegi(Yol yol) : yol_(std::move(yol)) {}

template <typename F, typename... A>
void SenkronSunucuCekirdegi::kanca(const F LanSunucuKancalari::*uye, A &&...a) const {
  // Looked up at the moment of the call, so a hook emptied while the request was waiting is
  // skipped.
  const F &f = yol_.kancalar().*uye;
  if (!f)
    return;
  try {
    f(std::forward<A>(a)...);
  } catch (const std::exception &e) {
    qWarning().noquote() << yol_.bilesen + QStringLiteral(": kanca hatası:") << e.what();
  }
}

QCoro::Task<SenkronSunucuCekirdegi::Indeks>
SenkronSunucuCekirdegi::indeksHazirla(IzinBaglami b, std::optional<qint64> sinceMs, QStringList kategoriler,
                                      GirdiYazici yazici, bool albumAdlariyla) {
  Indeks sonuc;
  // A sinceMs of 0 is still a delta: it reads from 0 just as a whole index does, but tam is false,
  // so deleted and hidden rows are listed as deleted.
  sonuc.tam = !sinceMs;
  // The stamp is read before the rows. A row changed in between may then be sent although it is
  // newer than the stamp, but a later delta asked from this stamp cannot miss it; with the order
  // reversed it could.
  QCoro::Task<qint64> damgaOkuma = yol_.db().cihazlar().yerelIndeksDamgasi();
  sonuc.damga = co_await std::move(damgaOkuma);
  const lan_kural::IndeksKumeleri kumeler = lan_kural::indeksKumeleri(b);
  QHash<QString, QString> albumAdlari;
  if (albumAdlariyla) {
    QCoro::Task<QHash<QString, QString>> albumOkuma = yol_.db().klasorler().ogeAlbumAdlari();
    albumAdlari = co_await std::move(albumOkuma);
  }
  if (!kumeler.etiketli.isEmpty()) {
    QCoro::Task<std::vector<GunEtiketi>> etiketOkuma = yol_.db().gunEtiketleri().tumGunEtiketleri();
    std::vector<GunEtiketi> etiketler = co_await std::move(etiketOkuma);
    for (GunEtiketi &e : etiketler)
      if (kumeler.etiketli.contains(e.klasorYolu))
        sonuc.etiketler.push_back(std::move(e));
  }
  // The entries are written on the database worker while the rows are read: only the
  // columns sent, from their stored bytes straight into one buffer.
  auto girdiler = std::make_shared<IndeksGirdiYazici>(std::move(yazici), kumeler.gorunen, b.paylasilanAlbum,
                                                      std::move(albumAdlari), std::move(kategoriler), sonuc.tam);
  // The callback holds its own share of the writer, so the writer lives as long as the worker may
  // call it. Its results are read only after the await, when no more rows come.
  QCoro::Task<void> satirOkuma = yol_.db().cihazlar().yerelIndeksSatirlari(
      sinceMs.value_or(0), [girdiler](const CihazSorgulari::YerelIndeksSatiri &o) { girdiler->ekle(o); });
  co_await std::move(satirOkuma);
  yol_.db(); // the road may be gone meanwhile
  sonuc.ogeler = std::exchange(girdiler->ogeler, {});
  sonuc.girdi = girdiler->girdi;
  sonuc.okunan = girdiler->okunan;
  co_return sonuc;
}

// Takes the result of indeksHazirla once the answer has gone. Deltas and empty whole answers leave
// no access row, so routine polling does not fill the log.
void SenkronSunucuCekirdegi::indeksVerildi(const IzinBaglami &b, const Indeks &indeks) const {
  if (!b.cihaz || !indeks.tam || indeks.girdi == 0)
    return;
  kanca(&LanSunucuKancalari::erisim,
        LanSunucuKancalari::Erisim{
            b.cihaz->cihazId, cihazGorunenAd(b.cihaz), LanSunucuKancalari::ErisimTuru::meta, 0, {}});
}

QCoro::Task<QStringList> SenkronSunucuCekirdegi::yedekListesi(IzinBaglami b) {
  // Only the keys of the offered folders are read.
  QCoro::Task<QStringList> okuma =
      yol_.db().ogeler().klasorlerdekiYerelAnahtarlar(lan_kural::yedekIcinSunulanKlasorler(b));
  co_return co_await std::move(okuma);
}

QCoro::Task<std::vector<Oge>> SenkronSunucuCekirdegi::esitlenenler(QString cihazId) {
  QCoro::Task<std::vector<Oge>> okuma = yol_.db().ogeler().esitlenenOgeler(cihazId);
  co_return co_await std::move(okuma);
}

QCoro::Task<QStringList> SenkronSunucuCekirdegi::eksikAnahtarlar(IzinBaglami b, QStringList uuidler) {
  // Only item keys are looked up; anything else is not held.
  QStringList anahtarlar;
  // yerler[n] is the place in uuidler of the n-th valid key. For {bad, A, B} the keys asked are
  // {A, B} and yerler is {1, 2}; if only A is live, canliMi becomes {false, true, false}.
  std::vector<qsizetype> yerler;
  for (qsizetype i = 0; i < uuidler.size(); ++i)
    if (ogeAnahtariMi(uuidler[i])) {
      anahtarlar << uuidler[i];
      yerler.push_back(i);
    }
  std::vector<bool> canliMi(std::size_t(uuidler.size()), false);
  // For no device or a friend nothing is looked up and every flag stays false, so the answer does
  // not reveal what is held here.
  if (b.cihaz && b.katman() != 2 && !anahtarlar.isEmpty()) {
    QCoro::Task<std::vector<bool>> okuma = yol_.db().ogeler().canliYerelMi(anahtarlar);
    const std::vector<bool> bulunan = co_await std::move(okuma);
    // Bounded by both lists: a key without an answer keeps its false and counts as not held.
    for (std::size_t i = 0; i < bulunan.size() && i < yerler.size(); ++i)
      canliMi[std::size_t(yerler[i])] = bulunan[i];
  }
  co_return lan_kural::eksikAnahtarlar(b, uuidler, canliMi);
}

std::vector<SunulanKlasor> SenkronSunucuCekirdegi::klasorListesi(const IzinBaglami &b) {
  std::vector<SunulanKlasor> l;
  if (b.cihaz && b.katman() == 2)
    return l;
  // Without a device the folders are still listed, each with the defaults of SunulanKlasor.
  for (const Klasor &k : b.klasorler) {
    SunulanKlasor g;
    g.ad = klasorSonAd(k.yol);
    if (const auto a = b.klasorAyari.constFind(k.id); b.cihaz && a != b.klasorAyari.constEnd()) {
      g.yon = a->senkronTuru;
      g.otomatikYedek = a->otomatikYedek;
      g.sadeceWifi = a->sadeceWifi;
      g.izinTuru = a->izinTuru;
    }
    l.push_back(std::move(g));
  }
  return l;
}

QCoro::Task<QStringList> SenkronSunucuCekirdegi::senkronTetikleAlindi(std::optional<Cihaz> cihaz,
                                                                      QStringList otoKabul) const {
  QStringList adlar;
  if (!cihaz)
    co_return adlar;
  for (const QString &k : std::as_const(otoKabul))
    if (!k.isEmpty())
      adlar << k;
  if (cihaz->katman == 0 && !adlar.isEmpty()) {
    // kanca would skip an empty hook silently; testing it here leaves a log line saying that the
    // list was not recorded.
    if (yol_.kancalar().otoKabulKaydet)
      kanca(&LanSunucuKancalari::otoKabulKaydet, cihaz->cihazId, adlar);
    else
      birKezYaz(yol_.bilesen + QStringLiteral(": otomatik yedek kabulü bu sürümde yok, liste kaydedilmedi"));
  }
  co_return adlar;
}

QCoro::Task<std::optional<SenkronAyari>> SenkronSunucuCekirdegi::karsiKlasorYonAyarla(IzinBaglami b, KarsiAyar ayar,
                                                                                      bool aileYeniAyarKurmaz) {
  if (ayar.klasorAdi.isEmpty() || !b.cihaz || b.katman() == 2)
    co_return std::nullopt;
  const std::optional<Klasor> klasor = adIleKlasor(b.klasorler, ayar.klasorAdi);
  if (!klasor)
    co_return std::nullopt;
  if (aileYeniAyarKurmaz && b.katman() != 0 && !b.klasorAyari.contains(klasor->id))
    co_return std::nullopt;
  // Unset fields mean "keep what is there", and an empty direction word counts as unset. izinTuru
  // is left unset on purpose: a peer cannot change its own permission this way, and
  // klasorAyariniDegistir fills it in for a new setting only.
  SenkronAyarlariServisi::KlasorAyari yeni;
  // The word comes as seen from this device: not mirrored.
  if (ayar.yon && !ayar.yon->isEmpty())
    yeni.senkronTuru = senkronTuruOku(*ayar.yon);
  yeni.otomatikYedek = ayar.otomatikYedek;
  yeni.sadeceWifi = ayar.sadeceWifi;
  QCoro::Task<SenkronAyari> degisim = klasorAyariniDegistir(*b.cihaz, *klasor, yeni);
  co_return co_await std::move(degisim);
}

// Looks for two rows: this device's own item with the key, and a backup copy whose kaynakUuid is
// the key. An own row that is already deleted or that the peer may not delete ends the request
// before the copy is looked for; a missing row, or one of another device, does not.
QCoro::Task<void> SenkronSunucuCekirdegi::ogeSilAlindi(IzinBaglami b, QString uuid) {
  if (!ogeAnahtariMi(uuid) || !b.cihaz || b.katman() == 2)
    co_return;
  const QString cihazId = b.cihaz->cihazId;
  QList<Oge> silinecek;
  QCoro::Task<std::optional<Oge>> okuma = yol_.db().ogeler().ogeGetir(uuid);
  const std::optional<Oge> o = co_await std::move(okuma);
  // Only this device's own rows: a row it keeps of another device's index (the asker's
  // or a third device's) is that device's to delete, never the asker's.
  if (o && o->cihazId.isEmpty()) {
    if (o->silindi)
      co_return;
    // Both tests must pass, for own devices too: ogeTamIzinliMi lets layer 0 through for any item,
    // yet a one-way folder still stops the deletion.
    if (!ogeTamIzinliMi(b, *o)) {
      qInfo().noquote() << yol_.ogeSilOneki + QStringLiteral("oge_sil reddedildi: ") + cihazId +
                               QStringLiteral(" tam izinli değil.");
      co_return;
    }
    if (tekYonluArsivMi(b, *o)) {
      qInfo().noquote() << yol_.ogeSilOneki + QStringLiteral("oge_sil atlandı: klasör tek yönlü arşiv (") + cihazId +
                               QStringLiteral(").");
      co_return;
    }
    silinecek << *o;
  }
  QCoro::Task<std::vector<Oge>> yedekOkuma = yol_.db().ogeler().yedeklenmisOgeler(cihazId);
  const std::vector<Oge> yedekler = co_await std::move(yedekOkuma);
  yol_.db(); // the road may be gone meanwhile
  // A backup copy is a local row; a row of the asker's index that is being backed up
  // carries the same marks and stays.
  const auto kopya = std::find_if(yedekler.begin(), yedekler.end(),
                                  [&](const Oge &y) { return y.cihazId.isEmpty() && y.kaynakUuid == uuid; });
  // Only the first matching copy is taken, so at most two rows reach the hook, the own one first.
  if (kopya != yedekler.end())
    silinecek << *kopya;
  if (silinecek.isEmpty())
    co_return;
  if (!yol_.kancalar().gelenSilme) {
    birKezYaz(yol_.bilesen + QStringLiteral(": gelen silmeleri uygulayan yok, oge_sil uygulanmadı"));
    co_return;
  }
  for (const Oge &s : std::as_const(silinecek))
    kanca(&LanSunucuKancalari::gelenSilme, cihazId, s);
}

QCoro::Task<SenkronAyari> SenkronSunucuCekirdegi::klasorAyariniDegistir(Cihaz cihaz, Klasor klasor,
                                                                        SenkronAyarlariServisi::KlasorAyari ayar) {
  const std::pair<QString, qint64> anahtar{cihaz.cihazId, klasor.id};
  // Replacements of one device and folder run one after another, in arrival order.
  auto &tablo = sonAyarDegisimleri();
  // Reading the predecessor and entering our own marker happen with no co_await between them, so
  // no other call can slip in. With calls A, B and C in a row, B waits for A and C waits for B,
  // not for A.
  const std::shared_ptr<TekSeferlikBitis> onceki = tablo.value(anahtar);
  const auto bu = std::make_shared<TekSeferlikBitis>();
  tablo.insert(anahtar, bu);
  struct Birak {
    std::pair<QString, qint64> anahtar;
    std::shared_ptr<TekSeferlikBitis> bu;
    // Runs on every way out, an exception included; otherwise the next replacement would wait
    // forever. The entry is removed only while it is still ours: if a later call has replaced it,
    // removing it would let a newcomer skip the queue.
    ~Birak() {
      bu->tamamla();
      auto &t = sonAyarDegisimleri();
      if (t.value(anahtar) == bu)
        t.remove(anahtar);
    }
  } birak{anahtar, bu};
  if (onceki) {
    QCoro::Task<void> sira = onceki->bekle();
    co_await std::move(sira);
  }
  // Read only after the wait, so that the checks below see what the previous replacement wrote.
  QCoro::Task<std::vector<SenkronAyari>> okuma =
      yol_.db().cihazlar().senkronAyarlariGetir({cihaz.cihazId, klasor.id, {}});
  const std::vector<SenkronAyari> satirlar = co_await std::move(okuma);
  // The row the replacement starts from: the oldest one, as SenkronAyarlariServisi reads it.
  const auto ilk = std::min_element(satirlar.begin(), satirlar.end(),
                                    [](const SenkronAyari &a, const SenkronAyari &b) { return a.id < b.id; });
  const std::optional<SenkronAyari> eski = ilk == satirlar.end() ? std::nullopt : std::optional<SenkronAyari>(*ilk);
  if (!eski && !ayar.izinTuru)
    ayar.izinTuru = yeniAyarIzni(cihaz);
  // For a device that is not an own one, a refused field is reset rather than the whole request.
  // Example: the old direction is sadeceGelen and the peer asks for ciftYonlu with a new Wi-Fi
  // flag; the direction stays sadeceGelen and the flag is still applied.
  if (cihaz.katman != 0) {
    const QString onEk = yol_.bilesen + QStringLiteral(": ") + cihaz.ad + QStringLiteral(" → \"") +
                         klasorSonAd(klasor.yol) + QStringLiteral("\" ");
    if (ayar.senkronTuru == SenkronTuru::ciftYonlu && eski && tekYonluMu(senkronTuruOku(eski->senkronTuru))) {
      ayar.senkronTuru.reset();
      qInfo().noquote() << onEk + QStringLiteral("tek yönlü ayar çift yönlüye çevrilmedi, ") + eski->senkronTuru +
                               QStringLiteral(" kaldı");
    }
    // Only switching on is held back: false, unset, or true where it is already on passes
    // unchanged.
    if (ayar.otomatikYedek.value_or(false) && !(eski && eski->otomatikYedek)) {
      ayar.otomatikYedek.reset();
      qInfo().noquote() << onEk + QStringLiteral("otomatik yedek açılmadı");
    }
  }
  SenkronAyarlariServisi servis(yol_.db());
  QCoro::Task<SenkronAyari> yazma = servis.klasorAyariniKaydet(cihaz.cihazId, klasor.id, ayar);
  // Awaiting here keeps servis and birak alive until the write is done, so the next in line is
  // released only afterwards.
  co_return co_await std::move(yazma);
}

bool SenkronSunucuCekirdegi::ogeTamIzinliMi(const IzinBaglami &b, const Oge &o) {
  if (!b.cihaz || b.katman() == 2)
    return false;
  if (b.katman() == 0)
    return true;
  // For family the item must lie in an active folder that has a setting; a missing folder or
  // setting refuses.
  const std::optional<Klasor> k = lan_kural::ogeninKlasoru(b.klasorler, o.klasorYolu);
  if (!k)
    return false;
  const auto a = b.klasorAyari.constFind(k->id);
  return a != b.klasorAyari.constEnd() && izinTuruOku(a->izinTuru) == IzinTuru::tumu;
}

// Here false means "no obstacle", so an item without a known folder or setting is not an archive;
// refusing such items is left to ogeTamIzinliMi.
bool SenkronSunucuCekirdegi::tekYonluArsivMi(const IzinBaglami &b, const Oge &o) {
  const std::optional<Klasor> k = lan_kural::ogeninKlasoru(b.klasorler, o.klasorYolu);
  if (!k)
    return false;
  const auto a = b.klasorAyari.constFind(k->id);
  if (a == b.klasorAyari.constEnd())
    return false;
  return tekYonluMu(senkronTuruOku(a->senkronTuru));
}

// The comparison is exact, letter case included. When two folders end in the same name, the
// earlier one in the list is always the one answered, so the later cannot be reached by name.
std::optional<Klasor> SenkronSunucuCekirdegi::adIleKlasor(const std::vector<Klasor> &klasorler, const QString &ad) {
  for (const Klasor &k : klasorler)
    if (klasorSonAd(k.yol) == ad)
      return k;
  return std::nullopt;
}

} // namespace kavilo
