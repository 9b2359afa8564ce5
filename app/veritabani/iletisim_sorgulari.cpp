#include "cekirdek/saat.h"
#include "veritabani/veritabani.h"

#include <map>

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

std::vector<IletisimKaydi> zamanSirali(SqlBaglantisi &b, const Kosul &k, bool azalan) {
  return b.sec<IletisimKayitlariTable>(k, azalan ? QStringLiteral("\"zaman\" DESC") : QStringLiteral("\"zaman\" ASC"));
}

const QString kIletisim = QStringLiteral("iletisim_kayitlari");
const QString kGruplar = QStringLiteral("gruplar");
const QString kUyeler = QStringLiteral("grup_uyeleri");

} // namespace

// ---- Conversation records ----

QCoro::Task<void> Veritabani::iletisimKaydet(IletisimKayitlariCompanion kayit) {
  return calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<IletisimKaydi>> Veritabani::iletisimKaydiGetir(QString id) {
  return calistir([id](SqlBaglantisi &b) -> std::optional<IletisimKaydi> {
    auto l = b.sec<IletisimKayitlariTable>(esittir("id", id));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<qint64> Veritabani::iletisimGuncelle(QStringList idler, IletisimKayitlariCompanion kayit) {
  kayit.guncelleme = saat().simdi();
  return islem([idler, kayit](SqlBaglantisi &b) {
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500))
      n += b.guncelle(kayit, icinde("id", parca));
    return n;
  });
}

QCoro::Task<std::vector<IletisimKaydi>> Veritabani::iletisimSorgu(IletisimSorgusu s) {
  return islem([s](SqlBaglantisi &b) {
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

QCoro::Task<std::vector<IletisimKaydi>> Veritabani::iletisimSorgu() { return iletisimSorgu(IletisimSorgusu{}); }

QCoro::Task<qint64> Veritabani::iletisimSilKalici(QStringList idler) {
  return islem([idler](SqlBaglantisi &b) {
    qint64 n = 0;
    for (const auto &parca : parcala(vektor(idler), 500))
      n += b.sil<IletisimKayitlariTable>(icinde("id", parca));
    return n;
  });
}

SonDegerAkisi<std::vector<IletisimKaydi>> Veritabani::iletisimIzle(QString esCihazId) {
  return izle<std::vector<IletisimKaydi>>({kIletisim}, [esCihazId](SqlBaglantisi &b) {
    return zamanSirali(b, ve(esittir("es_cihaz_id", esCihazId), esittir("kume_id", QString())), false);
  });
}

SonDegerAkisi<std::vector<IletisimKaydi>> Veritabani::iletisimKumeIzle(QString kumeId) {
  return izle<std::vector<IletisimKaydi>>(
      {kIletisim}, [kumeId](SqlBaglantisi &b) { return zamanSirali(b, esittir("kume_id", kumeId), false); });
}

SonDegerAkisi<std::vector<IletisimKaydi>> Veritabani::tumIletisimIzle(bool grupDahil) {
  return izle<std::vector<IletisimKaydi>>({kIletisim}, [grupDahil](SqlBaglantisi &b) {
    return zamanSirali(b, grupDahil ? Kosul{} : esittir("kume_id", QString()), true);
  });
}

// ---- Groups ----

QCoro::Task<void> Veritabani::grupKaydet(GruplarCompanion kayit) {
  return calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::optional<Grup>> Veritabani::grupGetir(QString kumeId) {
  return calistir([kumeId](SqlBaglantisi &b) -> std::optional<Grup> {
    auto l = b.sec<GruplarTable>(esittir("kume_id", kumeId));
    if (l.empty())
      return std::nullopt;
    return l.front();
  });
}

QCoro::Task<std::vector<Grup>> Veritabani::tumGruplar() {
  return calistir([](SqlBaglantisi &b) { return b.sec<GruplarTable>(); });
}

SonDegerAkisi<std::vector<Grup>> Veritabani::gruplariIzle() {
  return izle<std::vector<Grup>>(
      {kGruplar}, [](SqlBaglantisi &b) { return b.sec<GruplarTable>({}, QStringLiteral("\"guncelleme\" DESC")); });
}

QCoro::Task<void> Veritabani::grupSil(QString kumeId) {
  return calistir([kumeId](SqlBaglantisi &b) {
    b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId));
    b.sil<GruplarTable>(esittir("kume_id", kumeId));
  });
}

// ---- Group members ----

QCoro::Task<void> Veritabani::grupUyesiKaydet(GrupUyeleriCompanion kayit) {
  return calistir([kayit](SqlBaglantisi &b) { b.ekle(kayit, EklemeKipi::VarsaGuncelle); });
}

QCoro::Task<std::vector<GrupUyesi>> Veritabani::grupUyeleriGetir(QString kumeId) {
  return calistir([kumeId](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

SonDegerAkisi<std::vector<GrupUyesi>> Veritabani::grupUyeleriIzle(QString kumeId) {
  return izle<std::vector<GrupUyesi>>(
      {kUyeler}, [kumeId](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

SonDegerAkisi<std::vector<GrupUyesi>> Veritabani::tumGrupUyeleriIzle() {
  return izle<std::vector<GrupUyesi>>({kUyeler}, [](SqlBaglantisi &b) { return b.sec<GrupUyeleriTable>(); });
}

QCoro::Task<qint64> Veritabani::grupUyeleriniSil(QString kumeId) {
  return calistir([kumeId](SqlBaglantisi &b) { return b.sil<GrupUyeleriTable>(esittir("kume_id", kumeId)); });
}

QCoro::Task<qint64> Veritabani::grupUyesiSil(QString kumeId, QString cihazId) {
  return calistir([kumeId, cihazId](SqlBaglantisi &b) {
    return b.sil<GrupUyeleriTable>(ve(esittir("kume_id", kumeId), esittir("cihaz_id", cihazId)));
  });
}

} // namespace kavilo
