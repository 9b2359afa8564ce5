#include "servisler/lan/lan_senkron_istemcisi.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "indeks/medya_kategorize_servisi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/indeks_yaniti_cozucu.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "veritabani/yol_guvenligi.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTcpSocket>

#include <memory>
#include <utility>

namespace kavilo {

namespace ls = lan_senkron;

namespace {

// Closes the socket when the operation's frame ends, whatever the path.
struct SoketKapatici {
  QTcpSocket *s;
  ~SoketKapatici() { kapatVeSil(s); }
};

// The answer line read as an index answer, on a worker.
struct Cozum {
  bool indeksMi = false;
  ls::IndeksYaniti yanit;
};

Cozum yanitiCoz(const QByteArray &satir) {
  Cozum c;
  std::optional<ls::IndeksYaniti> y = ls::indexDataCoz(satir);
  if (!y)
    return c;
  c.indeksMi = true;
  c.yanit = std::move(*y);
  return c;
}

// What the merge will write, planned on a worker from the answer and the stored rows.
struct Plan {
  std::vector<OgelerCompanion> eklenenler, degisenler;
  QStringList silinenler;
  QStringList thumbnailTemizle;
  std::vector<std::pair<QString, QString>> paylasilan; // key -> shared album name
  QStringList canlilar;
  QHash<QString, std::optional<QString>> yeniAlbum; // new key -> album_adi
  std::vector<Oge> yeniOgeler;                      // the rows the new keys become
  int atlanan = 0;
};

Plan planla(const ls::IndeksYaniti &y, const std::vector<Oge> &kayitli, const QString &cihazId,
            const QDateTime &birlesmeZamani) {
  Plan p;
  p.atlanan = y.atlanan;
  QHash<QString, const Oge *> harita;
  harita.reserve(qsizetype(kayitli.size()));
  for (const Oge &o : kayitli)
    harita.insert(o.uuid, &o);
  // The listed keys matter only to a whole index over stored rows: what it leaves out
  // is deleted.
  const bool listeGerekli = y.tam && !kayitli.empty();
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
    if (!y.tam && harita.contains(u))
      p.silinenler << u;
  }
  for (const ls::IndeksGirdisi &g : y.canlilar) {
    if (!ls::ogeAnahtariMi(g.uuid)) {
      ++p.atlanan;
      continue;
    }
    if (listeGerekli)
      listelenen.insert(g.uuid);
    if (!g.goreliYol.isEmpty() && !guvenliGoreliYol(g.goreliYol)) {
      ++p.atlanan;
      continue;
    }
    p.canlilar << g.uuid;
    if (g.paylasilanAlbum && !g.paylasilanAlbum->isEmpty())
      p.paylasilan.emplace_back(g.uuid, *g.paylasilanAlbum);
    const auto i = harita.constFind(g.uuid);
    if (i == harita.constEnd()) {
      p.yeniAlbum.insert(g.uuid, g.albumAdi);
      OgelerCompanion c;
      c.uuid = g.uuid;
      c.cihazId = cihazId;
      c.klasorYolu = g.klasorYolu;
      c.dosyaAdi = g.dosyaAdi;
      c.goreliYol = g.goreliYol;
      c.tur = g.tur;
      c.boyut = g.boyut;
      c.tarih = g.tarih.value_or(birlesmeZamani);
      c.thumbnailYolu = QString();
      c.orijinalYerelMi = true;
      c.guncelleme = birlesmeZamani;
      c.silindi = false;
      c.sure = g.sure;
      c.icerikImzasi = g.imza;
      c.genislik = g.medya.genislik;
      c.yukseklik = g.medya.yukseklik;
      c.donus = g.medya.donus;
      c.faststart = g.medya.faststart;
      c.codec = g.medya.codec;
      p.eklenenler.push_back(std::move(c));
      Oge o;
      o.uuid = g.uuid;
      o.cihazId = cihazId;
      o.klasorYolu = g.klasorYolu;
      o.dosyaAdi = g.dosyaAdi;
      o.goreliYol = g.goreliYol;
      o.tur = g.tur;
      o.boyut = g.boyut;
      o.tarih = g.tarih.value_or(birlesmeZamani);
      o.orijinalYerelMi = true;
      o.guncelleme = birlesmeZamani;
      o.sure = g.sure;
      o.icerikImzasi = g.imza;
      o.genislik = g.medya.genislik;
      o.yukseklik = g.medya.yukseklik;
      o.donus = g.medya.donus;
      o.faststart = g.medya.faststart;
      o.codec = g.medya.codec;
      p.yeniOgeler.push_back(std::move(o));
      continue;
    }
    const Oge &k = **i;
    const bool boyutDegisti = g.boyut != k.boyut;
    const bool thumbYok = !k.thumbnailYolu.isEmpty() && !QFileInfo::exists(k.thumbnailYolu);
    const bool yolDegisti = g.goreliYol != k.goreliYol || g.klasorYolu != k.klasorYolu;
    const bool imzaDegisti = !g.imza.isEmpty() && g.imza != k.icerikImzasi;
    if (!boyutDegisti && !thumbYok && !yolDegisti && !imzaDegisti)
      continue;
    OgelerCompanion c;
    c.uuid = g.uuid;
    c.cihazId = cihazId;
    c.klasorYolu = g.klasorYolu;
    c.dosyaAdi = g.dosyaAdi;
    c.goreliYol = g.goreliYol;
    c.tur = g.tur;
    c.boyut = g.boyut;
    c.tarih = g.tarih.value_or(k.tarih);
    c.icerikImzasi = g.imza.isEmpty() ? k.icerikImzasi : g.imza;
    c.guncelleme = birlesmeZamani;
    if (boyutDegisti || thumbYok) {
      c.thumbnailYolu = QString();
      if (!k.thumbnailYolu.isEmpty())
        p.thumbnailTemizle << g.uuid;
    } else {
      c.thumbnailYolu = k.thumbnailYolu;
    }
    p.degisenler.push_back(std::move(c));
  }
  if (listeGerekli)
    for (const Oge &o : kayitli)
      if (!listelenen.contains(o.uuid))
        p.silinenler << o.uuid;
  return p;
}

template <typename F, typename... A>
void kanca(const F &f, A &&...a) {
  if (!f)
    return;
  try {
    f(std::forward<A>(a)...);
  } catch (const std::exception &e) {
    qWarning().noquote() << "Senkron: kanca hatası:" << e.what();
  }
}

} // namespace

LanSenkronIstemcisi::LanSenkronIstemcisi(Veritabani &db, LanIstemciKancalari kancalar)
    : db_(db), kancalar_(std::move(kancalar)), satirSiniri_(TcpCerceveOkuyucu::kVarsayilanSinir) {}

QCoro::Task<QList<YeniOge>> LanSenkronIstemcisi::indeksiAl(QString guvenToken, QString ip, QString cihazId,
                                                           bool tamZorla) {
  auto *s = new QTcpSocket;
  SoketKapatici kapatici{s};
  bool basladi = false;
  QList<YeniOge> sonuc;
  try {
    QCoro::Task<void> baglanma = senkronPortunaBaglan(*s, ip, kIndeksBaglantiMs);
    co_await std::move(baglanma);

    TcpCerceveOkuyucu okuyucu(s);
    QCoro::Task<bool> onaylama = tokenOnaylat(*s, okuyucu, guvenToken, kIndeksOnayMs);
    const bool onay = co_await std::move(onaylama);
    if (!onay) {
      qInfo().noquote() << "Senkron: auth reddedildi";
      s->abort();
      co_return sonuc;
    }
    basladi = true;
    kanca(kancalar_.indeksBasladi, cihazId);

    qint64 damga = 0;
    QCoro::Task<std::optional<Cihaz>> cihazOkuma = db_.cihazlar().cihazGetir(cihazId);
    const std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
    if (!tamZorla && cihaz)
      damga = cihaz->indeksDamgasi;
    tcpJsonGonder(*s, ls::indexRequest(damga));
    okuyucu.sinirAyarla(satirSiniri_);
    QCoro::Task<std::optional<QByteArray>> satirOkuma = okuyucu.satirOku(kIndeksYanitMs);
    std::optional<QByteArray> satir = co_await std::move(satirOkuma);
    if (!satir) {
      s->abort();
      kanca(kancalar_.indeksBitti, cihazId, qint64(0), false);
      co_return sonuc;
    }
    auto coz = [b = std::move(*satir)] { return yanitiCoz(b); };
    QCoro::Task<Cozum> cozme = isciyeVer(std::move(coz));
    Cozum cozum = co_await std::move(cozme);
    if (!cozum.indeksMi) {
      s->abort();
      kanca(kancalar_.indeksBitti, cihazId, qint64(0), false);
      co_return sonuc;
    }
    const qint64 yanitDamga = cozum.yanit.damga;
    const QList<ls::GunEtiketiGirdisi> gunEtiketleri = cozum.yanit.gunEtiketleri;
    kanca(kancalar_.indeksIlerleme, cihazId, qint64(cozum.yanit.canlilar.size() + cozum.yanit.silinenler.size()));

    // The peer's own name replaces only a name the user did not give.
    const QString gelenAd = cozum.yanit.cihazAdi.trimmed();
    if (!gelenAd.isEmpty() && cihaz && (cihaz->ad.isEmpty() || cihaz->ad == cihaz->kullaniciAdi) &&
        cihaz->ad != gelenAd) {
      CihazlarCompanion c;
      c.cihazId = cihazId;
      c.ad = gelenAd;
      QCoro::Task<qint64> adYazma = db_.cihazlar().cihazKaydet(std::move(c));
      co_await std::move(adYazma);
    }

    QCoro::Task<std::vector<Oge>> kayitliOkuma = db_.ogeler().uzakCihazOgeleri(cihazId);
    std::vector<Oge> kayitli = co_await std::move(kayitliOkuma);
    auto plani = [y = std::move(cozum.yanit), kayitli = std::move(kayitli), cihazId, zaman = saat().simdi()] {
      return planla(y, kayitli, cihazId, zaman);
    };
    QCoro::Task<Plan> planlama = isciyeVer(std::move(plani));
    Plan p = co_await std::move(planlama);
    if (p.atlanan > 0)
      qInfo().noquote() << "Senkron:" << p.atlanan << "girdi atlandı (geçersiz anahtar ya da yol)";

    // The rows the answer may give are made on a worker while the merge runs; only what
    // is a live row of the peer after the merge counts: a key another device holds was
    // not inserted, a deleted row of the peer came back.
    auto adayYap = [ogeler = std::move(p.yeniOgeler), albumler = std::move(p.yeniAlbum)]() mutable {
      QList<YeniOge> l;
      l.reserve(qsizetype(ogeler.size()));
      for (Oge &o : ogeler) {
        std::optional<QString> album = albumler.value(o.uuid);
        l << YeniOge{std::move(o), std::move(album)};
      }
      return l;
    };
    QCoro::Task<QList<YeniOge>> adaylar = isciyeVer(std::move(adayYap));
    QCoro::Task<QSet<QString>> birlestirme =
        db_.cihazlar().uzakIndeksFarkiUygula(cihazId, std::move(p.eklenenler), std::move(p.degisenler), p.silinenler);
    QSet<QString> canli = co_await std::move(birlestirme);
    QList<YeniOge> aday = co_await std::move(adaylar);
    if (!p.thumbnailTemizle.isEmpty()) {
      std::vector<std::pair<QString, OgeSorgulari::OgeAlanlari>> l;
      for (const QString &u : p.thumbnailTemizle) {
        OgeSorgulari::OgeAlanlari a;
        a.thumbnailYolu = QString();
        l.emplace_back(u, a);
      }
      QCoro::Task<void> temizleme = db_.ogeler().ogeleriGuncelle(std::move(l));
      co_await std::move(temizleme);
    }
    if (yanitDamga > 0) {
      QCoro::Task<qint64> damgaYazma = db_.cihazlar().cihazIndeksDamgasiGuncelle(cihazId, yanitDamga);
      co_await std::move(damgaYazma);
    }

    QList<UzakGunEtiketi> etiketler;
    for (const ls::GunEtiketiGirdisi &e : gunEtiketleri)
      etiketler << UzakGunEtiketi{e.klasor, e.gun, e.etiket, e.guncellemeMs};
    const QString eslesmeKoku = ayarlar ? ayarlar->eslesmeKlasoru().value_or(QString()) : QString();
    QCoro::Task<void> etiketYazma =
        MedyaKategorizeServisi::senkronGunEtiketleriniUygula(db_, cihazId, etiketler, eslesmeKoku);
    co_await std::move(etiketYazma);

    try {
      QString sahip = QStringLiteral("Cihaz");
      if (cihaz)
        sahip = !cihaz->kullaniciAdi.trimmed().isEmpty() ? u'@' + cihaz->kullaniciAdi.trimmed() : cihaz->ad;
      QCoro::Task<void> albumBaglama = db_.klasorler().uzakAlbumBagla(sahip, p.paylasilan, p.canlilar);
      co_await std::move(albumBaglama);
    } catch (const std::exception &e) {
      qWarning().noquote() << "Paylaşılan albüm bağlanamadı:" << e.what();
    }

    // Every added key live (the rule): the rows as they are, else those of live keys,
    // picked on a worker. The keys live are among the added ones, so as many of them as
    // rows means no row is left out (and no key came twice).
    if (canli.size() == aday.size()) {
      sonuc = std::move(aday);
    } else {
      auto ayikla = [aday = std::move(aday), canli = std::move(canli)]() mutable {
        QList<YeniOge> l;
        l.reserve(canli.size());
        for (YeniOge &o : aday)
          if (canli.contains(o.oge.uuid))
            l << std::move(o);
        return l;
      };
      QCoro::Task<QList<YeniOge>> ayiklama = isciyeVer(std::move(ayikla));
      sonuc = co_await std::move(ayiklama);
    }

    tcpJsonGonder(*s, ls::syncDone());
    qInfo().noquote() << "Senkron:" << sonuc.size() << "yeni öğe alındı (" + cihazId + ")";
    kanca(kancalar_.indeksBitti, cihazId, qint64(sonuc.size()), true);
    co_return sonuc;
  } catch (const ZamanAsimiHatasi &) {
    qWarning().noquote() << "Senkron zaman aşımı";
  } catch (const std::exception &e) {
    qWarning().noquote() << "Senkron hata:" << e.what();
  }
  s->abort();
  if (basladi)
    kanca(kancalar_.indeksBitti, cihazId, qint64(0), false);
  co_return QList<YeniOge>{};
}

} // namespace kavilo
