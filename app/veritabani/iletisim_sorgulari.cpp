#include "veritabani/iletisim_sorgulari.h"
#include "cekirdek/saat.h"

#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kavilo {

using namespace vt;

namespace {

// `"sutun" IN (…)` for one run of keys.
Kosul icinde(const char *sutun, const std::vector<QString> &parca) {
  Kosul k{tirnakla(QString::fromUtf8(sutun)) + QStringLiteral(" IN (") + yerTutucular(qsizetype(parca.size())) + u')',
          {}};
  for (const auto &p : parca)
    k.degerler.push_back(p);
  return k;
}

std::vector<QString> vektor(const QStringList &l) { return {l.begin(), l.end()}; }

// The local date of a stored second, remembered by the worker thread that reads it: a
// conversation's watch reads the same thousands of times again after every write, and
// each new local date costs a time-zone look-up (with TZ unset glibc's mktime looks at
// /etc/localtime again each time). Bounded; the same value as saniyeTarih.
const QDateTime &_yerelTarih(qint64 sn) {
  thread_local std::unordered_map<qint64, QDateTime> bellek;
  if (bellek.size() > 200'000)
    bellek.clear();
  auto it = bellek.find(sn);
  if (it == bellek.end())
    it = bellek.emplace(sn, saniyeTarih(sn)).first;
  return it->second;
}

// The records in time order: every column read as the table's reader reads it, the two
// dates through _yerelTarih (selected apart; the reader gets a constant in their place).
std::vector<IletisimKaydi> zamanSirali(SqlBaglantisi &b, const Kosul &k, bool azalan) {
  static const QString kSecim = [] {
    QStringList l;
    vt::detail::herSutun<IletisimKayitlariTable>([&](const auto &c) {
      const QString ad = QString::fromUtf8(c.ad);
      const bool tarih = ad == u"zaman" || ad == u"guncelleme";
      l << (tarih ? QStringLiteral("0") : tirnakla(ad)) + QStringLiteral(" AS ") + tirnakla(QStringLiteral("k.") + ad);
    });
    return QStringLiteral("SELECT ") + l.join(QStringLiteral(", ")) +
           QStringLiteral(", \"zaman\" AS \"_zs\", \"guncelleme\" AS \"_gs\" FROM \"iletisim_kayitlari\"");
  }();
  QString sql = kSecim;
  if (!k.sql.isEmpty())
    sql += QStringLiteral(" WHERE ") + k.sql;
  // Read in row order and put in time order here (equal times in row order): SQLite
  // would sort whole rows, previews and all.
  std::vector<IletisimKaydi> okunan;
  std::vector<std::pair<qint64, std::size_t>> sira;
  std::optional<KayitOkuyucu<IletisimKayitlariTable>> okuyucu;
  int zs = -1, gs = -1;
  b.sorgu(sql, k.degerler, [&](const Satir &r) {
    if (!okuyucu) {
      okuyucu.emplace(r, QStringLiteral("k"));
      zs = r.indeks("_zs");
      gs = r.indeks("_gs");
    }
    IletisimKaydi &kayit = okunan.emplace_back();
    okuyucu->oku(r, kayit);
    const qint64 sn = r.tamsayi(zs);
    kayit.zaman = _yerelTarih(sn);
    kayit.guncelleme = _yerelTarih(r.tamsayi(gs));
    sira.emplace_back(sn, sira.size());
  });
  std::stable_sort(sira.begin(), sira.end(),
                   [azalan](const auto &x, const auto &y) { return azalan ? x.first > y.first : x.first < y.first; });
  std::vector<IletisimKaydi> l;
  l.reserve(okunan.size());
  for (const auto &[sn, i] : sira)
    l.push_back(std::move(okunan[i]));
  return l;
}

const QString kIletisim = QStringLiteral("iletisim_kayitlari");
const QString kGruplar = QStringLiteral("gruplar");
const QString kUyeler = QStringLiteral("grup_uyeleri");

} // namespace

// ---- Conversation records ----

QCoro::Task<void> IletisimSorgulari::iletisimKaydet(IletisimKayitlariCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<IletisimKaydi>> IletisimSorgulari::iletisimKaydiGetir(QString id) {
  return db_.calistir([id](SqlBaglantisi &b) -> std::optional<IletisimKaydi> {
    auto l = b.sec<IletisimKayitlariTable>(esittir("id", id));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<qint64> IletisimSorgulari::iletisimGuncelle(QStringList idler, IletisimKayitlariCompanion kayit) {
  kayit.guncelleme = saat().simdi();
  return db_.islem([idler, kayit](SqlBaglantisi &b) {
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500))
      n += b.guncelle(kayit, icinde("id", parca));
    return n;
  });
}

QCoro::Task<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimSorgu(IletisimSorgusu s) {
  return db_.islem([s](SqlBaglantisi &b) {
    if (s.durumlar && s.durumlar->isEmpty())
      return std::vector<IletisimKaydi>{};
    Kosul k;
    if (s.esCihazId)
      k = ve(k, esittir("es_cihaz_id", *s.esCihazId));
    if (s.yon)
      k = ve(k, esittir("yon", *s.yon));
    if (s.kumeId)
      k = ve(k, esittir("kume_id", *s.kumeId));
    else if (!s.grupDahil)
      k = ve(k, esittir("kume_id", QString()));
    if (!s.durumlar)
      return b.sec<IletisimKayitlariTable>(k, QStringLiteral("rowid"));
    // Long status lists are read in runs; a record matches at most one run, and the
    // runs are merged back into row order.
    std::map<qint64, IletisimKaydi> satirlar;
    for (const auto &parca : parcala(vektor(*s.durumlar), 500)) {
      const Kosul kk = ve(k, icinde("durum", parca));
      std::optional<KayitOkuyucu<IletisimKayitlariTable>> okuyucu;
      b.sorgu(QStringLiteral("SELECT rowid AS \"_sira\", * FROM \"iletisim_kayitlari\" WHERE ") + kk.sql, kk.degerler,
              [&](const Satir &r) {
                if (!okuyucu)
                  okuyucu.emplace(r);
                satirlar.emplace(r.tamsayi(0), okuyucu->oku(r));
              });
    }
    std::vector<IletisimKaydi> l;
    for (auto &p : satirlar)
      l.push_back(std::move(p.second));
    return l;
  });
}

QCoro::Task<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimSorgu() { return iletisimSorgu(IletisimSorgusu{}); }

QCoro::Task<qint64> IletisimSorgulari::iletisimSilKalici(QStringList idler) {
  return db_.islem([idler](SqlBaglantisi &b) {
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500))
      n += b.sil<IletisimKayitlariTable>(icinde("id", parca));
    return n;
  });
}

SonDegerAkisi<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimIzle(QString esCihazId) {
  return db_.izle<std::vector<IletisimKaydi>>({kIletisim}, [esCihazId](SqlBaglantisi &b) {
    return zamanSirali(b, ve(esittir("es_cihaz_id", esCihazId), esittir("kume_id", QString())), false);
  });
}

SonDegerAkisi<std::vector<IletisimKaydi>> IletisimSorgulari::iletisimKumeIzle(QString kumeId) {
  return db_.izle<std::vector<IletisimKaydi>>(
      {kIletisim}, [kumeId](SqlBaglantisi &b) { return zamanSirali(b, esittir("kume_id", kumeId), false); });
}

SonDegerAkisi<std::vector<IletisimKaydi>> IletisimSorgulari::tumIletisimIzle(bool grupDahil) {
  return db_.izle<std::vector<IletisimKaydi>>({kIletisim}, [grupDahil](SqlBaglantisi &b) {
    return zamanSirali(b, grupDahil ? Kosul{} : esittir("kume_id", QString()), true);
  });
}

KonusmaSayimi KonusmaSayimi::kayitlardan(const std::vector<IletisimKaydi> &kayitlar) {
  KonusmaSayimi s;
  QHash<QString, std::size_t> sira;
  for (const IletisimKaydi &k : kayitlar) {
    const bool gelen = k.yon == u"gelen" && k.durum != u"silindi";
    const qint64 ms = k.zaman.isValid() ? k.zaman.toMSecsSinceEpoch() : 0;
    if (!k.kumeId.isEmpty()) {
      if (gelen)
        s.grupGelenMs[k.kumeId].push_back(ms);
      continue;
    }
    if (k.esCihazId.isEmpty())
      continue;
    auto it = sira.find(k.esCihazId);
    if (it == sira.end()) {
      it = sira.insert(k.esCihazId, s.esler.size());
      s.esler.push_back({k.esCihazId, k.zaman, {}, {}});
    }
    Es &e = s.esler[*it];
    if (k.zaman > e.sonKayit)
      e.sonKayit = k.zaman;
    if (gelen)
      e.gelenMs.push_back(ms);
    if (k.tur == u"eslesme")
      e.eslesmeler.emplace_back(k.dosyaAdi, k.icerik);
  }
  return s;
}

namespace {

struct DizeHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};

// One pass over the columns the summary needs, in row order; the peers are then put
// newest first (ties in row order) and each one's pairing requests likewise.
KonusmaSayimi _konusmaSayimiOku(SqlBaglantisi &b) {
  struct Ara {
    qint64 sonSn = 0;
    std::vector<std::pair<qint64, std::pair<QString, QString>>> eslesmeler; // time → (name, content)
  };
  KonusmaSayimi s;
  std::vector<Ara> aralar;
  std::unordered_map<std::string, std::size_t, DizeHash, std::equal_to<>> esSira, grupSira;
  std::vector<std::pair<QString, std::vector<qint64>>> gruplar;
  b.sorgu(QStringLiteral("SELECT COALESCE(\"kume_id\", ''), COALESCE(\"es_cihaz_id\", ''), \"zaman\", "
                         "(\"yon\" = 'gelen' AND \"durum\" <> 'silindi'), \"tur\" = 'eslesme', "
                         "CASE WHEN \"tur\" = 'eslesme' THEN \"dosya_adi\" END, "
                         "CASE WHEN \"tur\" = 'eslesme' THEN \"icerik\" END FROM \"iletisim_kayitlari\" "
                         "ORDER BY rowid"),
          {}, [&](const Satir &r) {
            const qint64 sn = r.tamsayi(2);
            const bool gelen = r.tamsayi(3) != 0;
            const QByteArrayView kume = r.utf8(0);
            if (!kume.isEmpty()) {
              if (!gelen)
                return;
              const std::string_view a(kume.data(), std::size_t(kume.size()));
              auto it = grupSira.find(a);
              if (it == grupSira.end()) {
                it = grupSira.emplace(std::string(a), gruplar.size()).first;
                gruplar.push_back({QString::fromUtf8(kume), {}});
              }
              gruplar[it->second].second.push_back(sn * 1000);
              return;
            }
            const QByteArrayView es = r.utf8(1);
            if (es.isEmpty())
              return;
            const std::string_view a(es.data(), std::size_t(es.size()));
            auto it = esSira.find(a);
            if (it == esSira.end()) {
              it = esSira.emplace(std::string(a), s.esler.size()).first;
              s.esler.push_back({QString::fromUtf8(es), {}, {}, {}});
              aralar.push_back({sn, {}});
            }
            KonusmaSayimi::Es &e = s.esler[it->second];
            Ara &ara = aralar[it->second];
            ara.sonSn = std::max(ara.sonSn, sn);
            if (gelen)
              e.gelenMs.push_back(sn * 1000);
            if (r.tamsayi(4) != 0)
              ara.eslesmeler.push_back({sn, {r.bos(5) ? QString() : r.metin(5), r.bos(6) ? QString() : r.metin(6)}});
          });
  for (auto &g : gruplar)
    s.grupGelenMs.insert(g.first, std::move(g.second));
  std::vector<std::size_t> dizin(s.esler.size());
  for (std::size_t i = 0; i < dizin.size(); ++i) {
    dizin[i] = i;
    s.esler[i].sonKayit = _yerelTarih(aralar[i].sonSn);
    auto &l = aralar[i].eslesmeler;
    std::stable_sort(l.begin(), l.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    for (auto &p : l)
      s.esler[i].eslesmeler.push_back(std::move(p.second));
  }
  std::stable_sort(dizin.begin(), dizin.end(),
                   [&](std::size_t x, std::size_t y) { return aralar[x].sonSn > aralar[y].sonSn; });
  std::vector<KonusmaSayimi::Es> sirali;
  sirali.reserve(dizin.size());
  for (std::size_t i : dizin)
    sirali.push_back(std::move(s.esler[i]));
  s.esler = std::move(sirali);
  return s;
}

} // namespace

SonDegerAkisi<KonusmaSayimi> IletisimSorgulari::konusmaSayimiIzle() {
  return db_.izle<KonusmaSayimi>({kIletisim}, [](SqlBaglantisi &b) { return _konusmaSayimiOku(b); });
}

// ---- What peers report and offer ----

std::optional<int> IletisimSorgulari::durumSirasi(const QString &durum) {
  if (durum == u"gonderiliyor" || durum == u"bekliyor")
    return 0;
  if (durum == u"ulasti")
    return 1;
  if (durum == u"indiriliyor")
    return 2;
  if (durum == u"indirildi")
    return 3;
  return std::nullopt;
}

QCoro::Task<qint64> IletisimSorgulari::iletisimDurumBildir(QString esCihazId, QStringList idler, QString durum,
                                                           bool yalnizGiden, bool yalnizOge) {
  const std::optional<int> sira = durumSirasi(durum);
  if (durum == u"ulasti" || durum == u"indirildi")
    yalnizGiden = true;
  const qint64 simdi = tarihSaniye(saat().simdi());
  return db_.islem([=](SqlBaglantisi &b) {
    // The rank of the stored status, -1 for one without.
    static const QString kSira =
        QStringLiteral("COALESCE(CASE \"durum\" WHEN 'gonderiliyor' THEN 0 WHEN 'bekliyor' THEN 0 WHEN 'ulasti' THEN 1 "
                       "WHEN 'indiriliyor' THEN 2 WHEN 'indirildi' THEN 3 END, -1)");
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500)) {
      const Kosul k = icinde("id", parca);
      QString sql = QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = ?, \"guncelleme\" = ? WHERE ") +
                    k.sql + QStringLiteral(" AND \"es_cihaz_id\" = ?");
      SqlDegerler d{durum, simdi};
      d.insert(d.end(), k.degerler.begin(), k.degerler.end());
      d.push_back(esCihazId);
      if (yalnizGiden)
        sql += QStringLiteral(" AND \"yon\" = 'giden'");
      if (yalnizOge)
        sql += QStringLiteral(" AND \"tur\" = 'oge'");
      sql += QStringLiteral(" AND \"durum\" <> 'silindi' AND \"durum\" <> ?");
      d.push_back(durum);
      if (durum != u"silindi") {
        sql += QStringLiteral(" AND \"durum\" NOT IN ('reddedildi', 'kapatildi')");
        if (sira) {
          sql += QStringLiteral(" AND ") + kSira + QStringLiteral(" < ?");
          d.push_back(qint64(*sira));
        }
      }
      n += b.calistir(sql, d, {kIletisim});
    }
    return n;
  });
}

QCoro::Task<IletisimSorgulari::YoksaEkleSonucu>
IletisimSorgulari::iletisimYoksaEkle(std::vector<IletisimKayitlariCompanion> kayitlar) {
  return db_.islem([kayitlar = std::move(kayitlar)](SqlBaglantisi &b) {
    YoksaEkleSonucu r;
    QSet<QString> yeni;
    std::vector<QString> digerleri;
    for (const auto &k : kayitlar) {
      const Ifade e = eklemeIfadesi<IletisimKayitlariTable>(k, EklemeKipi::Duz);
      bool eklendi = false;
      b.sorgu(e.sql + QStringLiteral(" ON CONFLICT(\"id\") DO NOTHING RETURNING \"id\""), e.degerler,
              [&](const Satir &) { eklendi = true; });
      if (eklendi) {
        yeni.insert(*k.id);
        r.yeniler << *k.id;
      } else {
        digerleri.push_back(*k.id);
      }
    }
    if (!r.yeniler.isEmpty())
      b.degisti(kIletisim);
    // The stored peer and direction of the ids that were there already.
    QHash<QString, std::pair<QString, QString>> var;
    for (const auto &parca : parcala(digerleri, 500)) {
      const Kosul k = icinde("id", parca);
      b.sorgu(QStringLiteral("SELECT \"id\", \"es_cihaz_id\", \"yon\" FROM \"iletisim_kayitlari\" WHERE ") + k.sql,
              k.degerler, [&](const Satir &s) {
                var.insert(s.metin(0), {s.metin(1), s.metin(2)});
              });
    }
    QSet<QString> alinan;
    for (const auto &k : kayitlar) {
      const auto it = var.constFind(*k.id);
      const bool eslesti =
          yeni.contains(*k.id) || (it != var.constEnd() && it->first == *k.esCihazId && it->second == *k.yon);
      if (eslesti && !alinan.contains(*k.id)) {
        alinan.insert(*k.id);
        r.eslesenler << *k.id;
      }
    }
    return r;
  });
}

QCoro::Task<QStringList> IletisimSorgulari::iletisimDurumDegistir(DurumDegisimi d) {
  const qint64 simdi = tarihSaniye(saat().simdi());
  return db_.islem([d = std::move(d), simdi](SqlBaglantisi &b) {
    QStringList l;
    if (d.eskiDurumlar.isEmpty())
      return l;
    for (const auto &parca : parcala(vektor(d.idler), 500)) {
      const Kosul k = ve(icinde("id", parca), icinde("durum", vektor(d.eskiDurumlar)));
      QString sql =
          QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = ?, \"guncelleme\" = ? WHERE ") + k.sql;
      SqlDegerler v{d.durum, simdi};
      v.insert(v.end(), k.degerler.begin(), k.degerler.end());
      if (d.esCihazId) {
        sql += QStringLiteral(" AND \"es_cihaz_id\" = ?");
        v.push_back(*d.esCihazId);
      }
      if (d.yon) {
        sql += QStringLiteral(" AND \"yon\" = ?");
        v.push_back(*d.yon);
      }
      b.sorgu(sql + QStringLiteral(" RETURNING \"id\""), v, [&](const Satir &s) { l << s.metin(0); });
    }
    if (!l.isEmpty())
      b.degisti(kIletisim);
    return l;
  });
}

// ---- Groups ----

QCoro::Task<void> IletisimSorgulari::grupKaydet(GruplarCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<Grup>> IletisimSorgulari::grupGetir(QString kumeId) {
  return db_.calistir([kumeId](SqlBaglantisi &b) -> std::optional<Grup> {
    auto l = b.sec<GruplarTable>(esittir("kume_id", kumeId));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::vector<Grup>> IletisimSorgulari::tumGruplar() {
  return db_.calistir([](SqlBaglantisi &b) { return b.sec<GruplarTable>(); });
}

SonDegerAkisi<std::vector<Grup>> IletisimSorgulari::gruplariIzle() {
  return db_.izle<std::vector<Grup>>(
      {kGruplar}, [](SqlBaglantisi &b) { return b.sec<GruplarTable>({}, QStringLiteral("\"guncelleme\" DESC")); });
}

QCoro::Task<void> IletisimSorgulari::grupSil(QString kumeId) {
  return db_.islem([kumeId](SqlBaglantisi &b) {
    b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId));
    b.sil<GruplarTable>(esittir("kume_id", kumeId));
  });
}

QCoro::Task<void> IletisimSorgulari::grupUygula(GruplarCompanion satir, std::vector<GrupUyeleriCompanion> uyeler,
                                                std::vector<GrupUyeleriCompanion> davetliler) {
  return grupUygula(std::move(satir), std::move(uyeler), std::move(davetliler), GrupUygulamaEki{});
}

QCoro::Task<void> IletisimSorgulari::grupUygula(GruplarCompanion satir, std::vector<GrupUyeleriCompanion> uyeler,
                                                std::vector<GrupUyeleriCompanion> davetliler, GrupUygulamaEki ek) {
  const qint64 simdi = tarihSaniye(saat().simdi());
  return db_.islem([satir = std::move(satir), uyeler = std::move(uyeler), davetliler = std::move(davetliler),
                    ek = std::move(ek), simdi](SqlBaglantisi &b) {
    const QString kumeId = *satir.kumeId;
    b.ekle(satir, EklemeKipi::VarsaGuncelle);
    b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId));
    for (const GrupUyeleriCompanion &u : uyeler)
      b.ekle(u, EklemeKipi::VarsaGuncelle);
    for (const GrupUyeleriCompanion &u : davetliler)
      b.ekle(u, EklemeKipi::VarsaGuncelle);
    for (const IletisimKayitlariCompanion &k : ek.kayitlar)
      b.ekle(k, EklemeKipi::VarsaGuncelle);
    if (!ek.hepsiDustu && ek.dusenler.isEmpty())
      return;
    Kosul k = ve(esittir("kume_id", kumeId), esittir("yon", QStringLiteral("giden")));
    k = ve(k, icinde("durum", {QStringLiteral("gonderiliyor"), QStringLiteral("ulasti")}));
    if (!ek.hepsiDustu)
      k = ve(k, icinde("es_cihaz_id", vektor(ek.dusenler)));
    SqlDegerler v{QStringLiteral("suresi_doldu"), simdi};
    v.insert(v.end(), k.degerler.begin(), k.degerler.end());
    bool degisen = false;
    b.sorgu(QStringLiteral("UPDATE \"iletisim_kayitlari\" SET \"durum\" = ?, \"guncelleme\" = ? WHERE ") + k.sql +
                QStringLiteral(" RETURNING \"id\""),
            v, [&](const Satir &) { degisen = true; });
    if (degisen)
      b.degisti(kIletisim);
  });
}

// ---- Group members ----

QCoro::Task<void> IletisimSorgulari::grupUyesiKaydet(GrupUyeleriCompanion kayit) {
  return db_.calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::vector<GrupUyesi>> IletisimSorgulari::grupUyeleriGetir(QString kumeId) {
  return db_.calistir([kumeId](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

QCoro::Task<QHash<QString, std::vector<GrupUyesi>>> IletisimSorgulari::gruplarinUyeleriGetir(QStringList kumeIdler) {
  return db_.calistir([kumeIdler](SqlBaglantisi &b) {
    QHash<QString, std::vector<GrupUyesi>> uyeler;
    for (const QString &id : kumeIdler)
      if (!uyeler.contains(id))
        if (std::vector<GrupUyesi> u = b.sec<GrupUyeleriTable>(esittir("kume_id", id)); !u.empty())
          uyeler.insert(id, std::move(u));
    return uyeler;
  });
}

SonDegerAkisi<std::vector<GrupUyesi>> IletisimSorgulari::grupUyeleriIzle(QString kumeId) {
  return db_.izle<std::vector<GrupUyesi>>(
      {kUyeler}, [kumeId](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

SonDegerAkisi<std::vector<GrupUyesi>> IletisimSorgulari::tumGrupUyeleriIzle() {
  return db_.izle<std::vector<GrupUyesi>>({kUyeler}, [](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(); });
}

QCoro::Task<qint64> IletisimSorgulari::grupUyeleriniSil(QString kumeId) {
  return db_.calistir([kumeId](SqlBaglantisi &b) { return b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

QCoro::Task<qint64> IletisimSorgulari::grupUyesiSil(QString kumeId, QString cihazId) {
  return db_.calistir([kumeId, cihazId](SqlBaglantisi &b) {
    return b.sil<GrupUyeleriTable>(ve(esittir("kume_id", kumeId), esittir("cihaz_id", cihazId)));
  });
}

} // namespace kavilo
