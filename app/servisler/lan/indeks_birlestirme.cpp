/*
 * Turns a peer's index answer into database writes in two stages: a planning pass that only
 * compares values and fills lists, and a coroutine that runs it on a worker and then awaits the
 * writes one by one. The plan is all that passes between the two, so a rule about which rows
 * change belongs in the first and the order of writes in the second. The keys the merge reports as
 * live then decide which planned rows the caller hears about as new.
 */
#include "servisler/lan/indeks_birlestirme.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/medya_kategorize_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/paylasim_etiketi.h"
#include "veritabani/veritabani.h"
#include "veritabani/yol_guvenligi.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <memory>
#include <utility>

namespace kavilo {

namespace ls = lan_senkron;

// Trimming comes before the control character test, so a line break at the edge is dropped while
// one inside refuses the name: " Ali\n" gives "Ali", "A\nli" gives none.
std::optional<QString> gelenCihazAdi(const QString &ad) {
  const QString t = ad.trimmed();
  if (t.isEmpty())
    return std::nullopt;
  for (const QChar c : t)
    if (c.category() == QChar::Other_Control)
      return std::nullopt;
  return t;
}

// Reads only its arguments and, for stored thumbnails, the disk, which lets it run off the UI
// thread. Each accepted entry ends as an insert, a change or nothing.
IndeksPlani indeksPlanla(const ls::IndeksYaniti &y, bool tam, const std::vector<Oge> &kayitli, const QString &cihazId,
                         const QDateTime &birlesmeZamani, const BirlesmeKurallari &kurallar) {
  using G = ls::IndeksGirdisi;
  IndeksPlani p;
  p.atlanan = y.atlanan;
  // The map points into `kayitli`, which must not be altered while the plan is being made.
  QHash<QString, const Oge *> harita;
  harita.reserve(qsizetype(kayitli.size()));
  for (const Oge &o : kayitli)
    harita.insert(o.uuid, &o);
  // The listed keys matter only to a whole index over stored rows: what it leaves out
  // is deleted.
  const bool listeGerekli = tam && !kayitli.empty();
  QSet<QString> listelenen;
  if (listeGerekli)
    listelenen.reserve(y.canlilar.size() + y.silinenler.size());
  // A first pull makes every entry a new row: room for all of them at once.
  const qsizetype yeniEnFazla = y.canlilar.size();
  p.eklenenler.reserve(std::size_t(yeniEnFazla));
  p.yeniOgeler.reserve(std::size_t(yeniEnFazla));
  p.canlilar.reserve(yeniEnFazla);
  p.yeniAlbum.reserve(yeniEnFazla);

  for (const QString &u : y.silinenler) {
    if (!ls::ogeAnahtariMi(u)) {
      ++p.atlanan;
      continue;
    }
    if (listeGerekli)
      listelenen.insert(u);
    // A delta may name a key that has no stored row; there is nothing to remove, so it stays out
    // of the plan.
    if (!tam && harita.contains(u))
      p.silinenler << u;
  }
  for (const G &g : y.canlilar) {
    if (!ls::ogeAnahtariMi(g.uuid)) {
      ++p.atlanan;
      continue;
    }
    // Noted before the path check, so an entry refused for its path still counts as named and a
    // whole answer does not delete its stored row.
    if (listeGerekli)
      listelenen.insert(g.uuid);
    if (!g.goreliYol.isEmpty() && !guvenliGoreliYol(g.goreliYol)) {
      ++p.atlanan;
      continue;
    }
    // Every accepted key goes in, also when its row turns out unchanged: the album binding takes
    // the whole list, not just the written rows.
    p.canlilar << g.uuid;
    if (g.paylasilanAlbum && !g.paylasilanAlbum->isEmpty())
      p.paylasilan.emplace_back(g.uuid, *g.paylasilanAlbum);
    const auto i = harita.constFind(g.uuid);
    if (i == harita.constEnd()) {
      p.yeniAlbum.insert(g.uuid, g.albumAdi);
      Oge o;
      o.uuid = g.uuid;
      o.cihazId = cihazId;
      o.klasorYolu = g.klasorYolu;
      o.dosyaAdi = g.dosyaAdi;
      o.goreliYol = g.goreliYol;
      // The road's fallback applies only when the entry left the kind out and the road has one;
      // otherwise the entry's own value stands.
      o.tur = g.eksikMi(G::eksikTur) && !kurallar.eksikTur.isEmpty() ? kurallar.eksikTur : g.tur;
      o.boyut = g.boyut;
      o.tarih = g.tarih.value_or(birlesmeZamani);
      o.orijinalYerelMi = true;
      o.guncelleme = birlesmeZamani;
      // A new row takes duration and media on both roads; `sureVeMedya` governs only rows already
      // stored.
      o.sure = g.sure;
      o.icerikImzasi = g.imza;
      o.genislik = g.medya.genislik;
      o.yukseklik = g.medya.yukseklik;
      o.donus = g.medya.donus;
      o.faststart = g.medya.faststart;
      o.codec = g.medya.codec;
      // The same row again in the form that is written; `o` goes to the caller. A field added to
      // one must be added to the other, and `o` has to be filled first because the values are
      // copied from it.
      OgelerCompanion c;
      c.uuid = o.uuid;
      c.cihazId = cihazId;
      c.klasorYolu = o.klasorYolu;
      c.dosyaAdi = o.dosyaAdi;
      c.goreliYol = o.goreliYol;
      c.tur = o.tur;
      c.boyut = o.boyut;
      c.tarih = o.tarih;
      c.thumbnailYolu = QString();
      c.orijinalYerelMi = true;
      c.guncelleme = birlesmeZamani;
      c.silindi = false;
      c.sure = o.sure;
      c.icerikImzasi = o.icerikImzasi;
      c.genislik = o.genislik;
      c.yukseklik = o.yukseklik;
      c.donus = o.donus;
      c.faststart = o.faststart;
      c.codec = o.codec;
      p.eklenenler.push_back(std::move(c));
      p.yeniOgeler.push_back(std::move(o));
      continue;
    }
    const Oge &k = **i;
    // A member the entry left out counts as unchanged and keeps the row's value.
    const qint64 boyut = g.eksikMi(G::eksikBoyut) ? k.boyut : g.boyut;
    const QString klasorYolu = g.eksikMi(G::eksikKlasorYolu) ? k.klasorYolu : g.klasorYolu;
    const QString goreliYol = g.eksikMi(G::eksikGoreliYol) ? k.goreliYol : g.goreliYol;
    const bool boyutDegisti = boyut != k.boyut;
    // A recorded thumbnail whose file is gone counts as a change, so the row is rewritten even
    // when the entry matches it.
    const bool thumbYok = !k.thumbnailYolu.isEmpty() && !QFileInfo::exists(k.thumbnailYolu);
    const bool yolDegisti = goreliYol != k.goreliYol || klasorYolu != k.klasorYolu;
    const bool imzaDegisti = !g.imza.isEmpty() && g.imza != k.icerikImzasi;
    const bool sureGeldi = kurallar.sureVeMedya && k.sure == 0 && g.sure > 0;
    // Only a gap triggers a write: a stored width of 0 with 1920 arriving does, a stored 1280 with
    // 1920 arriving does not. If something else causes the write, the 1920 is still taken below.
    const bool medyaGeldi = kurallar.sureVeMedya && ((k.genislik == 0 && g.medya.genislik > 0) ||
                                                     (k.faststart == -1 && g.medya.faststart >= 0) ||
                                                     (k.codec.isEmpty() && !g.medya.codec.isEmpty()));
    // A differing file name, kind or date does not cause a write by itself; it is carried along
    // when one of these tests does.
    if (!boyutDegisti && !thumbYok && !yolDegisti && !imzaDegisti && !sureGeldi && !medyaGeldi)
      continue;
    OgelerCompanion c;
    c.uuid = g.uuid;
    c.cihazId = cihazId;
    c.klasorYolu = klasorYolu;
    c.dosyaAdi = g.eksikMi(G::eksikDosyaAdi) ? k.dosyaAdi : g.dosyaAdi;
    c.goreliYol = goreliYol;
    c.tur = g.eksikMi(G::eksikTur) ? k.tur : g.tur;
    c.boyut = boyut;
    c.tarih = g.tarih.value_or(k.tarih);
    c.icerikImzasi = g.imza.isEmpty() ? k.icerikImzasi : g.imza;
    c.guncelleme = birlesmeZamani;
    if (kurallar.sureVeMedya) {
      c.silindi = false;
      c.sure = g.sure > 0 ? g.sure : k.sure;
      c.genislik = g.medya.genislik > 0 ? g.medya.genislik : k.genislik;
      c.yukseklik = g.medya.yukseklik > 0 ? g.medya.yukseklik : k.yukseklik;
      // Rotation has no test of its own and follows the fast-start flag: with a flag of -1 and a
      // rotation of 90, the row's rotation stays.
      c.donus = g.medya.faststart >= 0 ? g.medya.donus : k.donus;
      c.faststart = g.medya.faststart >= 0 ? g.medya.faststart : k.faststart;
      c.codec = g.medya.codec.isEmpty() ? k.codec : g.medya.codec;
    }
    // A new path or signature alone keeps the thumbnail; only a new size or a missing file drops
    // it.
    if (boyutDegisti || thumbYok) {
      c.thumbnailYolu = QString();
      if (!k.thumbnailYolu.isEmpty())
        p.thumbnailTemizle << g.uuid;
    } else {
      c.thumbnailYolu = k.thumbnailYolu;
    }
    p.degisenler.push_back(std::move(c));
  }
  // A whole answer that lists nothing therefore plans the deletion of every stored row.
  if (listeGerekli)
    for (const Oge &o : kayitli)
      if (!listelenen.contains(o.uuid))
        p.silinenler << o.uuid;
  return p;
}

// All arguments but `db` are taken by value because they must outlast the suspensions; `db` has to
// outlive the task. Nothing here rolls back an earlier step when a later one throws.
QCoro::Task<IndeksBirlesmesi> uzakIndeksiBirlestir(Veritabani &db, QString cihazId, ls::IndeksYaniti yanit, bool tam,
                                                   BirlesmeKurallari kurallar, QString eslesmeKoku) {
  IndeksBirlesmesi sonuc;
  QCoro::Task<std::optional<Cihaz>> cihazOkuma = db.cihazlar().cihazGetir(cihazId);
  std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);

  // The peer's own name replaces only a name the user did not give.
  const std::optional<QString> gelenAd = gelenCihazAdi(yanit.cihazAdi);
  // With `kullaniciAdi` "Ali", a stored "Ali" gives way to an arriving "Ofis", while a stored "Ev"
  // stays. The last test spares a write of the same name.
  if (gelenAd && cihaz && (cihaz->ad.isEmpty() || cihaz->ad == cihaz->kullaniciAdi) && cihaz->ad != *gelenAd) {
    CihazlarCompanion c;
    c.cihazId = cihazId;
    c.ad = *gelenAd;
    QCoro::Task<qint64> adYazma = db.cihazlar().cihazKaydet(std::move(c));
    co_await std::move(adYazma);
    // The share label below is made from this copy, so it must match what was just stored.
    cihaz->ad = *gelenAd;
  }

  // Stamp and day labels are copied out here because the answer is moved into the planning step
  // below and must not be read after that.
  const qint64 yanitDamga = yanit.damga;
  QList<UzakGunEtiketi> etiketler;
  etiketler.reserve(yanit.gunEtiketleri.size());
  for (const ls::GunEtiketiGirdisi &e : std::as_const(yanit.gunEtiketleri))
    etiketler << UzakGunEtiketi{e.klasor, e.gun, e.etiket, e.guncellemeMs};

  QCoro::Task<std::vector<Oge>> kayitliOkuma = db.ogeler().uzakCihazOgeleri(cihazId);
  std::vector<Oge> kayitli = co_await std::move(kayitliOkuma);
  // The lambda owns all it reads, so the worker shares nothing with this coroutine. The clock is
  // read once, here, and every planned row gets that same time.
  auto plani = [y = std::move(yanit), tam, kayitli = std::move(kayitli), cihazId, zaman = saat().simdi(), kurallar] {
    return indeksPlanla(y, tam, kayitli, cihazId, zaman, kurallar);
  };
  QCoro::Task<IndeksPlani> planlama = isciyeVer(std::move(plani));
  IndeksPlani p = co_await std::move(planlama);
  sonuc.atlanan = p.atlanan;

  // The rows the answer may give are made on a worker while the merge runs; only what
  // is a live row of the peer after the merge counts: a key another device holds was
  // not inserted, a deleted row of the peer came back.
  auto adayYap = [ogeler = std::move(p.yeniOgeler), albumler = std::move(p.yeniAlbum)]() mutable {
    QList<YeniOge> l;
    l.reserve(qsizetype(ogeler.size()));
    for (Oge &o : ogeler) {
      // Looked up before the row is moved into the result, as the lookup needs its key.
      std::optional<QString> album = albumler.value(o.uuid);
      l << YeniOge{std::move(o), std::move(album)};
    }
    return l;
  };
  QCoro::Task<QList<YeniOge>> adaylar = isciyeVer(std::move(adayYap));
  // Only the two row lists are moved out; the plan's key lists are still read by the steps below.
  QCoro::Task<QSet<QString>> birlestirme =
      db.cihazlar().uzakIndeksFarkiUygula(cihazId, std::move(p.eklenenler), std::move(p.degisenler), p.silinenler);
  QSet<QString> canli = co_await std::move(birlestirme);
  QList<YeniOge> aday = co_await std::move(adaylar);
  if (!p.thumbnailTemizle.isEmpty()) {
    std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>> l;
    for (const QString &u : std::as_const(p.thumbnailTemizle)) {
      OgeSorgulari::OgeAlanlari a;
      a.thumbnailYolu = QString();
      l.emplace_back(u, a);
    }
    QCoro::Task<void> temizleme = db.ogeler().ogeleriGuncelle(std::move(l));
    co_await std::move(temizleme);
  }

  try {
    // Without a device row the label falls back to a fixed word, so the albums are still bound.
    const QString etiket = cihaz ? paylasimEtiketi(*cihaz) : QStringLiteral("Cihaz");
    QCoro::Task<void> albumBaglama = db.klasorler().uzakAlbumBagla(etiket, p.paylasilan, p.canlilar);
    co_await std::move(albumBaglama);
  } catch (const std::exception &e) {
    qWarning().noquote() << kurallar.albumHataOneki + QString::fromUtf8(e.what());
  }

  QCoro::Task<void> etiketYazma =
      MedyaKategorizeServisi::senkronGunEtiketleriniUygula(db, cihazId, etiketler, eslesmeKoku);
  co_await std::move(etiketYazma);

  // A stamp of 0 or less is not stored, and the earlier one stands.
  if (yanitDamga > 0) {
    QCoro::Task<qint64> damgaYazma = db.cihazlar().cihazIndeksDamgasiGuncelle(cihazId, yanitDamga);
    co_await std::move(damgaYazma);
  }

  // Every added key live (the rule): the rows as they are, else those of live keys,
  // picked on a worker. The keys live are among the added ones, so as many of them as
  // rows means no row is left out (and no key came twice).
  if (canli.size() == aday.size()) {
    sonuc.yeniler = std::move(aday);
  } else {
    // With 3 rows planned and 1 key held by another device, `canli` has 2 keys, the sizes differ
    // and that row is dropped here; the others keep their order.
    auto ayikla = [aday = std::move(aday), canli = std::move(canli)]() mutable {
      QList<YeniOge> l;
      l.reserve(canli.size());
      for (YeniOge &o : aday)
        if (canli.contains(o.oge.uuid))
          l << std::move(o);
      return l;
    };
    QCoro::Task<QList<YeniOge>> ayiklama = isciyeVer(std::move(ayikla));
    sonuc.yeniler = co_await std::move(ayiklama);
  }
  // A whole index's plan holds tens of thousands of keys: freed on a worker.
  isciyeBirak(std::move(p), std::move(canli));
  co_return sonuc;
}

} // namespace kavilo
