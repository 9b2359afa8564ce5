#include "veritabani/ozet_sorgulari.h"
#include "cekirdek/saat.h"
#include "platform/bellek_tavsiyesi.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <algorithm>

namespace kavilo {

namespace {

const QString kOgeler = QStringLiteral("ogeler");
const QString kUygulamaKlasoruDisi =
    QStringLiteral("klasor_yolu NOT IN (SELECT yol FROM klasorler WHERE kaynak_uygulama IS NOT NULL)");

constexpr qsizetype kOrtaSinir = 2000;
constexpr qsizetype kBuyukSinir = 8000;
// Above this many folders a card's newest rows are read in one statement.
constexpr qsizetype kEnCokKlasor = 64;

qint64 tamsayiYa(const vt::SqlDeger &d) {
  if (const auto *n = std::get_if<qint64>(&d))
    return *n;
  if (const auto *x = std::get_if<double>(&d))
    return static_cast<qint64>(*x);
  return 0;
}

// The gallery's rows (tens of thousands), read into a list made ready for all of them
// before the first: room for as many as the table holds (SQLite counts them from the
// pages of its smallest index, without reading a row), so the list is never moved while
// it grows, and that room advised as large pages. A list far smaller than the table
// (one folder, one kind) gives the spare room back.
std::vector<Oge> galeriSatirlari(vt::SqlBaglantisi &b, const vt::Kosul &k) {
  std::vector<Oge> l;
  const auto toplam = b.tekDeger(QStringLiteral("SELECT count(*) FROM ogeler"));
  if (const qint64 n = toplam ? tamsayiYa(*toplam) : 0; n > 0) {
    l.reserve(static_cast<std::size_t>(n));
    platform::buyukSayfaOner(l.data(), l.capacity() * sizeof(Oge));
  }
  std::optional<vt::KayitOkuyucu<OgelerTable>> okuyucu;
  b.sorgu(QStringLiteral("SELECT * FROM \"ogeler\" WHERE ") + k.sql +
              QStringLiteral(" ORDER BY tarih DESC, dosya_adi, uuid"),
          k.degerler, [&](const vt::Satir &s) {
            if (!okuyucu)
              okuyucu.emplace(s);
            okuyucu->oku(s, l.emplace_back());
          });
  if (l.size() < l.capacity() / 2)
    l.shrink_to_fit();
  return l;
}

} // namespace

// ---- Throttled watch ----

struct OzetSorgulari::SeyrekIzleme {
  std::function<std::vector<Oge>(vt::SqlBaglantisi &)> sorgu;
  Akis<std::vector<Oge>>::Zayif hedef;
  Abonelik degisim;
  std::unique_ptr<Zamanlayici> zamanlayici;
  bool zamanlayiciBekliyor = false;
  bool calisiyor = false;
  bool tekrar = false;
  bool dinleniyor = false;
  qsizetype sonSayi = 0;
  qint64 sonCalisma = 0; // ms since the epoch; the epoch itself before the first run
  qint64 sonSure = 0;    // how long the last successful run took
  qint64 baslangic = 0;
};

SonDegerAkisi<std::vector<Oge>> OzetSorgulari::ogeleriIzle(OgeFiltresi f) {
  QStringList p{QStringLiteral("silindi = 0"), QStringLiteral("cihaz_id = ?")};
  vt::SqlDegerler d{f.cihazId.value_or(QString())};
  if (f.tur) {
    p << QStringLiteral("tur = ?");
    d.emplace_back(*f.tur);
  }
  if (f.klasorYolu) {
    p << QStringLiteral("klasor_yolu = ?");
    d.emplace_back(*f.klasorYolu);
  }
  if (!f.cihazId || f.cihazId->isEmpty()) {
    p << QStringLiteral("yedekleyen_cihaz_id = ''");
    if (!f.klasorYolu)
      p << kUygulamaKlasoruDisi;
  }
  vt::Kosul k{p.join(QStringLiteral(" AND ")), std::move(d)};
  return seyrekIzle([k](vt::SqlBaglantisi &b) { return galeriSatirlari(b, k); });
}

SonDegerAkisi<std::vector<Oge>> OzetSorgulari::seyrekIzle(std::function<std::vector<Oge>(vt::SqlBaglantisi &)> sorgu) {
  SonDegerAkisi<std::vector<Oge>> akis;
  auto s = std::make_shared<SeyrekIzleme>();
  s->sorgu = std::move(sorgu);
  s->hedef = Akis<std::vector<Oge>>::Zayif(akis);
  QPointer<Veritabani> ben(&db_);
  akis.tembelKaynak(
      [ben, s] {
        if (!ben)
          return;
        s->dinleniyor = true;
        ben->ozetler().seyrekYenile(s);
        std::weak_ptr<SeyrekIzleme> zayif = s;
        s->degisim = ben->degisiklikler_.dinle(ben, [ben, zayif](const QSet<QString> &tablolar) {
          auto s = zayif.lock();
          if (s && ben && tablolar.contains(kOgeler))
            ben->ozetler().seyrekPlanla(s);
        });
      },
      [s] {
        s->dinleniyor = false;
        s->degisim.birak();
        if (s->zamanlayici)
          s->zamanlayici->durdur();
        s->zamanlayiciBekliyor = false;
      });
  return akis;
}

void OzetSorgulari::seyrekPlanla(const std::shared_ptr<SeyrekIzleme> &s) {
  if (!s->dinleniyor || s->zamanlayiciBekliyor)
    return;
  qint64 aralik = s->sonSayi > kBuyukSinir ? 6000 : s->sonSayi > kOrtaSinir ? 2500 : 500;
  // While the indexer is busy, a list that takes long to read takes at most a fifth of
  // the database's worker.
  if (mesgulMu())
    aralik = std::max(aralik, std::min(4 * s->sonSure, 3 * kMesgulTavanMs));
  const qint64 bekleme = std::max<qint64>(0, aralik - (saat().simdiMs() - s->sonCalisma));
  if (!s->zamanlayici)
    s->zamanlayici = saat().zamanlayiciYap();
  s->zamanlayiciBekliyor = true;
  std::weak_ptr<SeyrekIzleme> zayif = s;
  QPointer<Veritabani> ben(&db_);
  s->zamanlayici->baslat(bekleme, false, [ben, zayif] {
    auto s = zayif.lock();
    if (!s)
      return;
    s->zamanlayiciBekliyor = false;
    if (ben && s->dinleniyor)
      ben->ozetler().seyrekYenile(s);
  });
}

void OzetSorgulari::seyrekYenile(const std::shared_ptr<SeyrekIzleme> &s) {
  if (s->calisiyor) {
    s->tekrar = true;
    return;
  }
  s->calisiyor = true;
  seyrekCalistir(s);
}

void OzetSorgulari::seyrekCalistir(const std::shared_ptr<SeyrekIzleme> &s) {
  s->tekrar = false;
  s->baslangic = saat().simdiMs();
  auto sonuc = std::make_shared<std::optional<std::vector<Oge>>>();
  QPointer<Veritabani> ben(&db_);
  db_.isGonder([sonuc, sorgu = s->sorgu](vt::SqlBaglantisi &b) { sonuc->emplace(sorgu(b)); }, false,
               [ben, s, sonuc](std::exception_ptr e) {
                 if (e || !sonuc->has_value()) {
                   // A pending repeat is dropped; the next change starts a new cycle.
                   s->calisiyor = false;
                   if (e && s->dinleniyor)
                     s->hedef.hataYayinla(e);
                   return;
                 }
                 s->sonSayi = static_cast<qsizetype>((*sonuc)->size());
                 s->sonCalisma = saat().simdiMs();
                 s->sonSure = s->sonCalisma - s->baslangic;
                 if (s->dinleniyor)
                   s->hedef.yayinla(std::move(**sonuc));
                 if (s->tekrar && s->dinleniyor && ben)
                   ben->ozetler().seyrekCalistir(s);
                 else
                   s->calisiyor = false;
               });
}

// ---- Card and kind summaries ----

struct OzetSorgulari::KartSorgusu {
  vt::Kosul ogeler;
  vt::Kosul ozet;
  qint64 limit = 0;
  bool turlu = false;
};

namespace {

// The live rows' count and bytes per (device, folder, kind, backup copy or not), kept by
// this connection's own triggers as its writes go, so that a card's figures cost a few
// rows whatever the size of the library. Temporary: nothing of it is stored in the file,
// and it is made on the first card read of a connection. A missing value of a key column
// becomes X'00', which no condition of a card matches, as none matches the NULL itself.
const QString kOzetTablosu = QStringLiteral(
    "CREATE TEMP TABLE IF NOT EXISTS oge_ozeti (cihaz_id, klasor_yolu, tur, yedekli INTEGER, sayi INTEGER NOT NULL, "
    "boyut INTEGER NOT NULL, PRIMARY KEY (cihaz_id, klasor_yolu, tur, yedekli))");

QString ozetAnahtari(const char *r) {
  return QStringLiteral("ifnull(%1.cihaz_id, X'00'), ifnull(%1.klasor_yolu, X'00'), ifnull(%1.tur, X'00'), "
                        "ifnull(%1.yedekleyen_cihaz_id <> '', 1)")
      .arg(QLatin1String(r));
}

QString ozetEkle(const char *r) {
  return QStringLiteral("INSERT INTO oge_ozeti VALUES (%1, 1, ifnull(%2.boyut, 0)) ON CONFLICT DO UPDATE SET "
                        "sayi = sayi + 1, boyut = boyut + excluded.boyut;")
      .arg(ozetAnahtari(r), QLatin1String(r));
}

QString ozetCikar(const char *r) {
  return QStringLiteral("UPDATE oge_ozeti SET sayi = sayi - 1, boyut = boyut - ifnull(%1.boyut, 0) WHERE "
                        "(cihaz_id, klasor_yolu, tur, yedekli) = (%2);")
      .arg(QLatin1String(r), ozetAnahtari(r));
}

// Makes the summary when this connection has none, and again from the table when
// another connection (another program, a second database object) committed since it
// was last found current: their writes did not pass through these triggers.
void ogeOzetiHazirla(vt::SqlBaglantisi &b) {
  const qint64 surum = b.veriSurumu();
  std::optional<qint64> yapilan;
  if (b.tekDeger(QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE name = 'oge_ozeti_surumu'"))) {
    if (const auto v = b.tekDeger(QStringLiteral("SELECT v FROM oge_ozeti_surumu")))
      yapilan = tamsayiYa(*v);
    if (yapilan && *yapilan == surum)
      return;
  } else {
    b.calistir(kOzetTablosu);
    b.calistir(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS oge_ozeti_surumu (v INTEGER)"));
    b.calistir(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS oge_ozeti_ekle AFTER INSERT ON main.ogeler "
                              "WHEN NEW.silindi = 0 BEGIN ") +
               ozetEkle("NEW") + QStringLiteral(" END"));
    b.calistir(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS oge_ozeti_sil AFTER DELETE ON main.ogeler "
                              "WHEN OLD.silindi = 0 BEGIN ") +
               ozetCikar("OLD") + QStringLiteral(" END"));
    const QString alanlar = QStringLiteral("silindi, cihaz_id, klasor_yolu, tur, yedekleyen_cihaz_id, boyut");
    QStringList farkli;
    for (const QString &a : alanlar.split(QStringLiteral(", ")))
      farkli << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(a);
    b.calistir(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS oge_ozeti_cikar AFTER UPDATE OF ") + alanlar +
               QStringLiteral(" ON main.ogeler WHEN OLD.silindi = 0 AND (") + farkli.join(QStringLiteral(" OR ")) +
               QStringLiteral(") BEGIN ") + ozetCikar("OLD") + QStringLiteral(" END"));
    b.calistir(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS oge_ozeti_koy AFTER UPDATE OF ") + alanlar +
               QStringLiteral(" ON main.ogeler WHEN NEW.silindi = 0 AND (") + farkli.join(QStringLiteral(" OR ")) +
               QStringLiteral(") BEGIN ") + ozetEkle("NEW") + QStringLiteral(" END"));
  }
  b.islem([&] {
    b.calistir(QStringLiteral("DELETE FROM oge_ozeti"));
    b.calistir(
        QStringLiteral("INSERT INTO oge_ozeti SELECT ") + ozetAnahtari("ogeler") +
        QStringLiteral(", count(*), sum(ifnull(boyut, 0)) FROM main.ogeler WHERE silindi = 0 GROUP BY 1, 2, 3, 4"));
    b.calistir(QStringLiteral("DELETE FROM oge_ozeti_surumu"));
    b.calistir(QStringLiteral("INSERT INTO oge_ozeti_surumu VALUES (?)"), {surum});
  });
}

} // namespace

OzetSorgulari::KartSorgusu OzetSorgulari::kosul(const KartFiltresi &f) {
  // The same condition twice: over the rows (the newest ones) and over the summary (the
  // figures), which keeps live rows only and a flag for backup copies.
  QStringList p{QStringLiteral("silindi = 0"), QStringLiteral("cihaz_id = ?")};
  QStringList o{QStringLiteral("cihaz_id = ?")};
  vt::SqlDegerler d{f.cihazId.value_or(QString())};
  const bool yerel = !f.cihazId || f.cihazId->isEmpty();
  auto ikisine = [&](const QString &k) {
    p << k;
    o << k;
  };
  if (f.tur) {
    ikisine(QStringLiteral("tur = ?"));
    d.emplace_back(*f.tur);
  }
  if (f.klasorYollari) {
    if (f.klasorYollari->isEmpty()) {
      ikisine(QStringLiteral("0"));
    } else {
      ikisine(QStringLiteral("klasor_yolu IN (") + vt::yerTutucular(f.klasorYollari->size()) + u')');
      for (const auto &y : *f.klasorYollari)
        d.emplace_back(y);
    }
  } else if (f.klasorYolu) {
    ikisine(QStringLiteral("klasor_yolu = ?"));
    d.emplace_back(*f.klasorYolu);
  } else if (yerel) {
    ikisine(kUygulamaKlasoruDisi);
  }
  if (yerel) {
    p << QStringLiteral("yedekleyen_cihaz_id = ''");
    o << QStringLiteral("yedekli = 0");
  }
  return {{p.join(QStringLiteral(" AND ")), d}, {o.join(QStringLiteral(" AND ")), d}, f.limit, f.tur.has_value()};
}

OzetSorgulari::KartOzeti OzetSorgulari::kartOzetiOku(vt::SqlBaglantisi &b, const KartSorgusu &k) {
  // The figures and the newest rows are read in one job, so they describe one state.
  ogeOzetiHazirla(b);
  KartOzeti o;
  QStringList klasorler;
  b.sorgu(QStringLiteral("SELECT klasor_yolu, sum(sayi), sum(boyut) FROM oge_ozeti WHERE ") + k.ozet.sql +
              QStringLiteral(" GROUP BY klasor_yolu HAVING sum(sayi) > 0"),
          k.ozet.degerler, [&](const vt::Satir &s) {
            klasorler << s.metin(0);
            o.sayi += tamsayiYa(s.deger(1));
            o.boyut += tamsayiYa(s.deger(2));
          });
  if (o.sayi == 0 || k.limit == 0)
    return o;
  const QString sira = QStringLiteral("tarih DESC, dosya_adi, uuid");
  if (k.turlu || klasorler.size() > kEnCokKlasor) {
    // A kind's rows newest first from its own index (ogeler_tur_sira_idx).
    o.ilkler = b.sec<OgelerTable>(k.ogeler, sira, k.limit);
    return o;
  }
  // The newest rows of each folder that has any, each from the start of the folder's
  // index (ogeler_klasor_sira_idx), then the newest of all of them: a device's few rows
  // among a large library, or an app folder among the photos, cost their own rows only.
  for (const QString &klasor : std::as_const(klasorler)) {
    vt::SqlDegerler d{klasor};
    d.insert(d.end(), k.ogeler.degerler.begin(), k.ogeler.degerler.end());
    for (Oge &x : b.sec<OgelerTable>({QStringLiteral("klasor_yolu = ? AND ") + k.ogeler.sql, d}, sira, k.limit))
      o.ilkler.push_back(std::move(x));
  }
  if (klasorler.size() > 1) {
    // The database's order: the date, then the name's and the key's bytes.
    std::sort(o.ilkler.begin(), o.ilkler.end(), [](const Oge &a, const Oge &c) {
      const qint64 ta = a.tarih.toMSecsSinceEpoch(), tc = c.tarih.toMSecsSinceEpoch();
      if (ta != tc)
        return ta > tc;
      if (const int n = a.dosyaAdi.toUtf8().compare(c.dosyaAdi.toUtf8()); n != 0)
        return n < 0;
      return a.uuid.toUtf8() < c.uuid.toUtf8();
    });
    if (k.limit >= 0 && qint64(o.ilkler.size()) > k.limit)
      o.ilkler.resize(std::size_t(k.limit));
  }
  return o;
}

const QStringList &OzetSorgulari::kartOzetiTablolari() {
  static const QStringList t{kOgeler, QStringLiteral("klasorler")};
  return t;
}

SonDegerAkisi<OzetSorgulari::KartOzeti> OzetSorgulari::kartOzetiIzle(KartFiltresi f) {
  return db_.izle<KartOzeti>(kartOzetiTablolari(), [k = kosul(f)](vt::SqlBaglantisi &b) { return kartOzetiOku(b, k); });
}

QCoro::Task<OzetSorgulari::KartOzeti> OzetSorgulari::kartOzeti(KartFiltresi f) {
  return db_.calistir([k = kosul(f)](vt::SqlBaglantisi &b) { return kartOzetiOku(b, k); });
}

SonDegerAkisi<OzetSorgulari::TurOzeti> OzetSorgulari::cihazTurOzetiIzle(QString cihazId, bool esitlenen) {
  const vt::Kosul k = esitlenen
                          ? vt::Kosul{QStringLiteral("silindi = 0 AND (yedekleyen_cihaz_id = ? OR (cihaz_id = '' AND "
                                                     "kaynak_cihaz_id = ? AND kaynak_uuid <> ''))"),
                                      {cihazId, cihazId}}
                          : vt::Kosul{QStringLiteral("silindi = 0 AND cihaz_id = ?"), {cihazId}};
  return db_.izle<TurOzeti>({kOgeler}, [k](vt::SqlBaglantisi &b) {
    TurOzeti t;
    b.sorgu(QStringLiteral("SELECT tur, boyut FROM ogeler WHERE ") + k.sql, k.degerler, [&](const vt::Satir &s) {
      const QString tur = s.metin(0);
      auto it = std::find_if(t.begin(), t.end(), [&](const auto &g) { return g.first == tur; });
      if (it == t.end())
        it = t.insert(t.end(), {tur, OgeSorgulari::OgeOzeti{}});
      it->second.adet += 1;
      it->second.boyut += s.tamsayi(1);
    });
    return t;
  });
}

// ---- Shared replay-last streams ----

template <typename K, typename T>
SonDegerAkisi<T> OzetSorgulari::sonDegerliYayin(SonDegerAkisi<K> kaynak, std::function<T(const K &)> donustur) {
  struct Durum {
    SonDegerAkisi<K> kaynak;
    std::function<T(const K &)> donustur;
    Abonelik abonelik;
    std::optional<T> son;
    bool dinleniyor = false;
    bool tekrarPenceresi = false;
  };
  SonDegerAkisi<T> akis;
  auto d = std::make_shared<Durum>(Durum{std::move(kaynak), std::move(donustur), {}, std::nullopt, false, false});
  typename Akis<T>::Zayif hedef(akis);
  std::weak_ptr<Durum> zayif = d;
  auto baglan = [zayif, hedef] {
    auto d = zayif.lock();
    if (!d || !d->dinleniyor || d->abonelik.aktifMi())
      return;
    // The source hands a new listener its last value first; that value is one this
    // stream holds already unless the source moved on meanwhile. It arrives before the
    // marker queued below.
    d->tekrarPenceresi = d->son.has_value();
    d->abonelik = d->kaynak.dinle(
        nullptr,
        [zayif, hedef](const K &k) {
          auto d = zayif.lock();
          if (!d)
            return;
          T t = d->donustur(k);
          if (d->tekrarPenceresi && d->son && *d->son == t)
            return;
          d->son = t;
          hedef.yayinla(t);
        },
        [hedef](std::exception_ptr e) { hedef.hataYayinla(e); });
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [zayif] {
          if (auto d = zayif.lock())
            d->tekrarPenceresi = false;
        },
        Qt::QueuedConnection);
  };
  akis.tembelKaynak(
      [d, baglan] {
        d->dinleniyor = true;
        // Attach on the next turn, so a new listener gets this stream's last value
        // before anything of the re-attached source.
        QMetaObject::invokeMethod(QCoreApplication::instance(), baglan, Qt::QueuedConnection);
      },
      [d] {
        d->dinleniyor = false;
        d->abonelik.birak();
      });
  return akis;
}

SonDegerAkisi<OzetSorgulari::KartOzeti> OzetSorgulari::cihazOzetiIzle(const QString &cihazId) {
  if (auto it = ozetAkislari_.constFind(cihazId); it != ozetAkislari_.cend())
    return *it;
  KartFiltresi f;
  f.cihazId = cihazId;
  auto akis = sonDegerliYayin<KartOzeti, KartOzeti>(kartOzetiIzle(f), [](const KartOzeti &o) { return o; });
  ozetAkislari_.insert(cihazId, akis);
  return akis;
}

SonDegerAkisi<std::vector<Oge>> OzetSorgulari::cihazKapakIzle(const QString &cihazId) {
  if (auto it = kapakAkislari_.constFind(cihazId); it != kapakAkislari_.cend())
    return *it;
  auto akis = sonDegerliYayin<KartOzeti, std::vector<Oge>>(cihazOzetiIzle(cihazId),
                                                           [](const KartOzeti &o) { return o.ilkler; });
  kapakAkislari_.insert(cihazId, akis);
  return akis;
}

} // namespace kavilo
