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
  const qint64 aralik = s->sonSayi > kBuyukSinir ? 6000 : s->sonSayi > kOrtaSinir ? 2500 : 500;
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
                 if (s->dinleniyor)
                   s->hedef.yayinla(std::move(**sonuc));
                 if (s->tekrar && s->dinleniyor && ben)
                   ben->ozetler().seyrekCalistir(s);
                 else
                   s->calisiyor = false;
               });
}

// ---- Card and kind summaries ----

vt::Kosul OzetSorgulari::kosul(const KartFiltresi &f) {
  QStringList p{QStringLiteral("silindi = 0"), QStringLiteral("cihaz_id = ?")};
  vt::SqlDegerler d{f.cihazId.value_or(QString())};
  const bool yerel = !f.cihazId || f.cihazId->isEmpty();
  if (f.tur) {
    p << QStringLiteral("tur = ?");
    d.emplace_back(*f.tur);
  }
  if (f.klasorYollari) {
    if (f.klasorYollari->isEmpty()) {
      p << QStringLiteral("0");
    } else {
      p << QStringLiteral("klasor_yolu IN (") + vt::yerTutucular(f.klasorYollari->size()) + u')';
      for (const auto &y : *f.klasorYollari)
        d.emplace_back(y);
    }
  } else if (f.klasorYolu) {
    p << QStringLiteral("klasor_yolu = ?");
    d.emplace_back(*f.klasorYolu);
  } else if (yerel) {
    p << kUygulamaKlasoruDisi;
  }
  if (yerel)
    p << QStringLiteral("yedekleyen_cihaz_id = ''");
  return {p.join(QStringLiteral(" AND ")), std::move(d)};
}

OzetSorgulari::KartOzeti OzetSorgulari::kartOzetiOku(vt::SqlBaglantisi &b, const vt::Kosul &k, qint64 limit) {
  // The count and the newest rows are read in one job, so they describe one state.
  KartOzeti o;
  b.sorgu(QStringLiteral("SELECT count(uuid), sum(boyut) FROM ogeler WHERE ") + k.sql, k.degerler,
          [&](const vt::Satir &s) {
            o.sayi = tamsayiYa(s.deger(0));
            o.boyut = tamsayiYa(s.deger(1));
          });
  o.ilkler = b.sec<OgelerTable>(k, QStringLiteral("tarih DESC, dosya_adi, uuid"), limit);
  return o;
}

const QStringList &OzetSorgulari::kartOzetiTablolari() {
  static const QStringList t{kOgeler, QStringLiteral("klasorler")};
  return t;
}

SonDegerAkisi<OzetSorgulari::KartOzeti> OzetSorgulari::kartOzetiIzle(KartFiltresi f) {
  const vt::Kosul k = kosul(f);
  const qint64 limit = f.limit;
  return db_.izle<KartOzeti>(kartOzetiTablolari(),
                             [k, limit](vt::SqlBaglantisi &b) { return kartOzetiOku(b, k, limit); });
}

QCoro::Task<OzetSorgulari::KartOzeti> OzetSorgulari::kartOzeti(KartFiltresi f) {
  const vt::Kosul k = kosul(f);
  const qint64 limit = f.limit;
  return db_.calistir([k, limit](vt::SqlBaglantisi &b) { return kartOzetiOku(b, k, limit); });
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
