#include "servisler/baglantilar/baglanti_esitleme_plani.h"

#include "cekirdek/json_metni.h"
#include "servisler/baglantilar/baglanti_servisi.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QSet>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace kavilo::baglanti_esitleme {

namespace {

const QString kListe = QStringLiteral("liste");

qint64 ms(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : 0; }

// Decimal, as QByteArray::number writes it, without a buffer of its own per number.
void sayiEkle(QByteArray &o, qint64 n) {
  char b[24];
  const auto [son, hata] = std::to_chars(b, b + sizeof b, n);
  o.append(b, son - b);
}

void ogeYaz(QByteArray &o, const BaglantiAktarimOgesi &e) {
  o += "{\"u\":";
  jsonMetniEkle(o, e.uuid);
  o += ",\"a\":";
  jsonMetniEkle(o, e.adres);
  o += ",\"b\":";
  jsonMetniEkle(o, e.baslik);
  o += ",\"t\":";
  jsonMetniEkle(o, e.tur);
  o += ",\"l\":";
  jsonMetniEkle(o, e.logo);
  o += ",\"k\":";
  jsonMetniEkle(o, e.kaynak);
  o += ",\"o\":";
  sayiEkle(o, e.olusturmaMs);
  o += ",\"p\":";
  if (e.ust)
    jsonMetniEkle(o, *e.ust);
  else
    o += "null";
  o += ",\"m\":";
  sayiEkle(o, e.degisimMs);
  o += '}';
}

// ---- Reading a peer's values ----

enum class Tur {
  yok,
  gecersiz,
  tamam
};

// A text member: absent or null counts as absent; any other kind is refused.
Tur metinOku(const QJsonObject &o, QLatin1StringView anahtar, QString &hedef) {
  const QJsonValue v = o.value(anahtar);
  if (v.isUndefined() || v.isNull())
    return Tur::yok;
  if (!v.isString())
    return Tur::gecersiz;
  hedef = v.toString();
  return Tur::tamam;
}

// A time member: a number within ±2^53 cut towards zero; a number outside it is refused;
// absent or of another kind counts as absent.
Tur zamanOku(const QJsonObject &o, QLatin1StringView anahtar, qint64 &hedef) {
  const QJsonValue v = o.value(anahtar);
  if (!v.isDouble())
    return Tur::yok;
  const double d = v.toDouble();
  if (!std::isfinite(d) || std::abs(d) > double(kZamanSiniri))
    return Tur::gecersiz;
  hedef = qint64(std::trunc(d));
  return Tur::tamam;
}

bool bilinenTur(const QString &t) {
  return t == u"canli" || t == u"video" || t == u"ses" || t == u"sayfa" || t == kListe;
}

// One element of `ogeler`, read whole.
struct Girdi {
  QString u, a, b, t, l, k;
  std::optional<qint64> o;
  qint64 m = 0;
  std::optional<QString> p;
};

// `yerelBul`: what this device holds under an element's uuid; a value equal to it passed
// the gates when it was written here and is not parsed again.
std::optional<Girdi> girdiOku(const QJsonObject &e,
                              const std::function<const BaglantiAlanlari *(const QString &uuid)> &yerelBul) {
  Girdi g;
  if (metinOku(e, QLatin1StringView("u"), g.u) != Tur::tamam || !BaglantiServisi::dosyaAdiOlurMu(g.u))
    return std::nullopt;
  if (zamanOku(e, QLatin1StringView("m"), g.m) == Tur::gecersiz)
    return std::nullopt;
  qint64 o = 0;
  const Tur ot = zamanOku(e, QLatin1StringView("o"), o);
  if (ot == Tur::gecersiz)
    return std::nullopt;
  if (ot == Tur::tamam)
    g.o = o;
  g.t = QStringLiteral("sayfa");
  QString l, k;
  for (auto [anahtar, hedef] :
       {std::pair{"a", &g.a}, std::pair{"b", &g.b}, std::pair{"t", &g.t}, std::pair{"l", &l}, std::pair{"k", &k}})
    if (metinOku(e, QLatin1StringView(anahtar), *hedef) == Tur::gecersiz)
      return std::nullopt;
  QString p;
  switch (metinOku(e, QLatin1StringView("p"), p)) {
  case Tur::gecersiz:
    return std::nullopt;
  case Tur::tamam:
    g.p = p;
    break;
  case Tur::yok:
    break;
  }
  if (!bilinenTur(g.t))
    return std::nullopt;
  const BaglantiAlanlari *y = yerelBul(g.u);
  if (!(y && y->tur == g.t && y->adres == g.a) &&
      (g.t == kListe ? !klasorAdresiMi(g.a) : !BaglantiServisi::guvenliAdresMi(g.a)))
    return std::nullopt;
  g.l = y && y->logo == l ? l : guvenliLogo(l);
  g.k = y && y->kaynak == k ? k : guvenliKaynak(k);
  return g;
}

// A local link as the plan sees it while it goes.
struct Yerel {
  qint64 id = 0; // 0: inserted by this merge
  BaglantiAlanlari alanlar;
  std::optional<QString> ust; // the folder's uuid
  bool yetim = false;         // its folder id names no link
  qint64 olusturmaMs = 0;
};

QString ayniKlasorAnahtari(const std::optional<QString> &ust, const QString &adres) {
  return ust.value_or(QString()) + u'\n' + adres;
}

} // namespace

bool klasorAdresiMi(const QString &adres) {
  static const QString onEk = QStringLiteral("liste:");
  if (!adres.startsWith(onEk) || adres.size() != onEk.size() + 36)
    return false;
  return !QUuid::fromString(QStringView(adres).sliced(onEk.size())).isNull();
}

QString guvenliLogo(const QString &logo) {
  if (logo.size() > BaglantiServisi::kLogoSiniri || !BaglantiServisi::guvenliAdresMi(logo))
    return {};
  // The gate parsed it with one of its schemes: the scheme is the text before the first ':'.
  const QString sema = logo.left(logo.indexOf(u':')).toLower();
  return sema == u"http" || sema == u"https" ? logo : QString();
}

QString guvenliKaynak(const QString &kaynak) { return BaglantiServisi::guvenliAdresMi(kaynak) ? kaynak : QString(); }

BaglantiDisaAktarimi disaAktarimKur(const std::vector<Baglanti> &satirlar, const QHash<QString, qint64> &degisim,
                                    const QHash<QString, qint64> &silinen,
                                    const std::function<bool(const QString &uuid)> &esitlenir) {
  QHash<qint64, QString> uuidler;
  QSet<qint64> kaynakli, haric;
  uuidler.reserve(qsizetype(satirlar.size()));
  for (const Baglanti &b : satirlar) {
    uuidler.insert(b.id, b.uuid);
    if (b.tur == kListe) {
      if (!b.kaynak.isEmpty())
        kaynakli.insert(b.id);
      if (esitlenir && !esitlenir(b.uuid))
        haric.insert(b.id);
    }
  }
  BaglantiDisaAktarimi d;
  d.ogeler.reserve(std::min<std::size_t>(satirlar.size(), kOgeSiniri));
  for (const Baglanti &b : satirlar) {
    if (d.ogeler.size() >= std::size_t(kOgeSiniri))
      break;
    if (haric.contains(b.id))
      continue;
    if (b.listeId && (haric.contains(*b.listeId) || kaynakli.contains(*b.listeId)))
      continue;
    BaglantiAktarimOgesi e{b.uuid, b.adres, b.baslik, b.tur, b.logo, b.kaynak, ms(b.olusturma), std::nullopt, 0};
    if (b.listeId)
      if (const auto u = uuidler.constFind(*b.listeId); u != uuidler.constEnd())
        e.ust = *u;
    e.degisimMs = degisim.value(b.uuid, e.olusturmaMs);
    d.ogeler.push_back(std::move(e));
  }
  d.silinen.reserve(silinen.size());
  for (auto i = silinen.begin(); i != silinen.end(); ++i)
    d.silinen.emplace_back(i.key(), i.value());
  // By uuid in UTF-16 code units, QString's order; the keys are unique, so the times never
  // decide, and the comparison is inlined rather than a call per pair.
  std::sort(d.silinen.begin(), d.silinen.end(), [](const auto &a, const auto &b) {
    return std::u16string_view(reinterpret_cast<const char16_t *>(a.first.constData()), std::size_t(a.first.size())) <
           std::u16string_view(reinterpret_cast<const char16_t *>(b.first.constData()), std::size_t(b.first.size()));
  });
  return d;
}

namespace {

qsizetype uyeTahmini(const BaglantiDisaAktarimi &d) {
  qsizetype tahmin = 32 + qsizetype(d.silinen.size()) * 56;
  for (const auto &e : d.ogeler)
    tahmin += 96 + e.uuid.size() + e.adres.size() * 2 + e.baslik.size() * 2 + e.logo.size() + e.kaynak.size();
  return tahmin;
}

void uyeleriEkle(QByteArray &o, const BaglantiDisaAktarimi &d) {
  o += "\"ogeler\":[";
  for (std::size_t i = 0; i < d.ogeler.size(); ++i) {
    if (i)
      o += ',';
    ogeYaz(o, d.ogeler[i]);
  }
  o += "],\"silinen\":[";
  for (std::size_t i = 0; i < d.silinen.size(); ++i) {
    if (i)
      o += ',';
    o += "{\"u\":";
    jsonMetniEkle(o, d.silinen[i].first);
    o += ",\"m\":";
    sayiEkle(o, d.silinen[i].second);
    o += '}';
  }
  o += ']';
}

} // namespace

QByteArray uyeleriYaz(const BaglantiDisaAktarimi &d) {
  QByteArray o;
  o.reserve(uyeTahmini(d));
  uyeleriEkle(o, d);
  return o;
}

QByteArray belgeYaz(const BaglantiDisaAktarimi &d) {
  QByteArray o;
  o.reserve(uyeTahmini(d) + 2);
  o += '{';
  uyeleriEkle(o, d);
  o += '}';
  return o;
}

BirlesmePlani planKur(const std::vector<Baglanti> &anlik, const QHash<QString, qint64> &degisimIlk,
                      const QHash<QString, qint64> &silinenIlk, const QJsonObject &veri) {
  BirlesmePlani plan;
  // The maps as this merge changes them, so that later steps see the earlier ones.
  QHash<QString, qint64> degisim = degisimIlk;
  QHash<QString, qint64> silinen = silinenIlk;
  const QJsonValue silinenDegeri = veri.value(QLatin1StringView("silinen"));
  const QJsonArray silinenler = silinenDegeri.isArray() ? silinenDegeri.toArray() : QJsonArray();
  const QJsonValue ogeDegeri = veri.value(QLatin1StringView("ogeler"));
  const QJsonArray ogeler = ogeDegeri.isArray() ? ogeDegeri.toArray() : QJsonArray();
  // Room for what the merge may add, so that the maps do not grow step by step.
  silinen.reserve(silinen.size() + silinenler.size());
  degisim.reserve(degisim.size() + std::min<qsizetype>(ogeler.size(), kOgeSiniri));

  QHash<qint64, QString> idUuid;
  idUuid.reserve(qsizetype(anlik.size()));
  for (const Baglanti &b : anlik)
    idUuid.insert(b.id, b.uuid);
  QHash<QString, Yerel> dizin;
  QHash<qint64, std::vector<QString>> cocuklar; // folder id → children's uuids, ascending id
  dizin.reserve(qsizetype(anlik.size()));
  for (const Baglanti &b : anlik) {
    Yerel y;
    y.id = b.id;
    y.alanlar = {b.adres, b.baslik, b.tur, b.logo, b.kaynak, b.listeId};
    y.olusturmaMs = ms(b.olusturma);
    if (b.listeId) {
      if (const auto u = idUuid.constFind(*b.listeId); u != idUuid.constEnd())
        y.ust = *u;
      else
        y.yetim = true;
      cocuklar[*b.listeId].push_back(b.uuid);
    }
    dizin.insert(b.uuid, std::move(y));
  }
  auto yerelZaman = [&degisim](const QString &u, const Yerel &y) { return degisim.value(u, y.olusturmaMs); };

  // ---- Deletions ----
  for (const QJsonValue &v : silinenler) {
    if (!v.isObject()) {
      ++plan.atlanan;
      continue;
    }
    const QJsonObject e = v.toObject();
    QString u;
    qint64 m = 0;
    if (metinOku(e, QLatin1StringView("u"), u) == Tur::gecersiz || u.isEmpty() || !BaglantiServisi::dosyaAdiOlurMu(u) ||
        zamanOku(e, QLatin1StringView("m"), m) == Tur::gecersiz) {
      ++plan.atlanan;
      continue;
    }
    bool kaldi = false;
    if (const auto y = dizin.constFind(u); y != dizin.constEnd() && y->id != 0) {
      if (yerelZaman(u, *y) < m) {
        BaglantiBirlesimi::Silme s{y->id, y->alanlar, {}};
        std::vector<QString> cocukUuid;
        static const std::vector<QString> kCocuksuz;
        const auto cs = cocuklar.constFind(y->id);
        for (const QString &cu : cs == cocuklar.constEnd() ? kCocuksuz : *cs) {
          const auto c = dizin.find(cu);
          if (c == dizin.end())
            continue;
          // A child changed here at or after the deletion stays, at the top level.
          const bool kalir = yerelZaman(cu, *c) >= m;
          s.cocuklar.push_back({c->id, c->alanlar, kalir});
          cocukUuid.push_back(cu);
          if (kalir) {
            c->ust.reset();
            c->alanlar.listeId.reset();
          } else {
            dizin.erase(c);
          }
        }
        plan.yazim.silmeler.push_back(std::move(s));
        plan.cocukUuidleri.push_back(std::move(cocukUuid));
        plan.silmeKayitlari.emplace_back(u, m);
        dizin.remove(u);
      } else {
        kaldi = true;
      }
    }
    if (!kaldi && silinen.value(u, 0) < m) {
      const bool yazimla = !plan.silmeKayitlari.empty() && plan.silmeKayitlari.back().first == u;
      if (!yazimla)
        plan.yalnizKayitlar.emplace_back(u, m);
      silinen.insert(u, m);
      degisim.remove(u);
    }
  }

  // ---- Inserts and updates ----
  std::vector<Girdi> kalan;
  kalan.reserve(std::min<std::size_t>(std::size_t(ogeler.size()), kOgeSiniri));
  const auto yerelBul = [&dizin](const QString &u) -> const BaglantiAlanlari * {
    const auto y = dizin.constFind(u);
    return y == dizin.constEnd() ? nullptr : &y->alanlar;
  };

  for (qsizetype i = 0; i < ogeler.size(); ++i) {
    if (i >= kOgeSiniri) {
      plan.kesilen = int(ogeler.size() - i);
      break;
    }
    const QJsonValue v = ogeler.at(i);
    std::optional<Girdi> g = v.isObject() ? girdiOku(v.toObject(), yerelBul) : std::nullopt;
    if (!g) {
      ++plan.atlanan;
      continue;
    }
    kalan.push_back(std::move(*g));
  }
  // What counts as already here: the links as the step starts, and those it inserts.
  QHash<QString, std::vector<QString>> ayniKlasorde;
  for (auto y = dizin.begin(); y != dizin.end(); ++y)
    if (!y->yetim)
      ayniKlasorde[ayniKlasorAnahtari(y->ust, y->alanlar.adres)].push_back(y.key());
  auto cocukVar = [&dizin](const QString &klasor) {
    for (const Yerel &y : std::as_const(dizin))
      if (y.ust == klasor)
        return true;
    return false;
  };

  QSet<QString> yazilan; // one write per link: a repeated element is not written twice
  yazilan.reserve(qsizetype(kalan.size()));
  for (int gecis = 0; gecis < 3 && !kalan.empty(); ++gecis) {
    std::vector<Girdi> sonraki;
    for (Girdi &g : kalan) {
      if (yazilan.contains(g.u))
        continue;
      if (const auto s = silinen.constFind(g.u); s != silinen.constEnd() && *s >= g.m)
        continue; // the deletion wins, on equal times too
      if (g.p) {
        // Another top-level folder, and a folder never goes into one.
        const auto ust = dizin.constFind(*g.p);
        if (*g.p == g.u || g.t == kListe || ust == dizin.constEnd() || ust->alanlar.tur != kListe || ust->ust ||
            ust->yetim) {
          sonraki.push_back(std::move(g));
          continue;
        }
      }
      const BaglantiAlanlari yeni{g.a, g.b, g.t, g.l, g.k, std::nullopt};
      const auto y = dizin.find(g.u);
      if (y == dizin.end()) {
        bool var = false;
        for (const QString &d : ayniKlasorde.value(ayniKlasorAnahtari(g.p, g.a))) {
          const auto o = dizin.constFind(d);
          if (o != dizin.constEnd() && o->alanlar.tur == g.t && (g.t != kListe || o->alanlar.baslik == g.b)) {
            var = true;
            break;
          }
        }
        if (var)
          continue;
        const qint64 olusturma = g.o.value_or(g.m);
        plan.yazim.eklemeler.push_back({g.u, yeni, g.p, QDateTime::fromMSecsSinceEpoch(olusturma)});
        plan.eklemeKayitlari.emplace_back(g.u, g.m);
        Yerel n;
        n.alanlar = yeni;
        n.ust = g.p;
        n.olusturmaMs = olusturma;
        dizin.insert(g.u, n);
        yazilan.insert(g.u);
        ayniKlasorde[ayniKlasorAnahtari(g.p, g.a)].push_back(g.u);
        degisim.insert(g.u, g.m);
        silinen.remove(g.u);
        continue;
      }
      if (yerelZaman(g.u, *y) >= g.m)
        continue; // the local version stays, on equal times too
      if (y->alanlar.tur == kListe && g.t != kListe && cocukVar(g.u)) {
        ++plan.atlanan; // a folder with links in it does not become a link
        continue;
      }
      plan.yazim.guncellemeler.push_back({y->id, y->alanlar, yeni, g.p});
      plan.guncellemeKayitlari.emplace_back(g.u, g.m);
      yazilan.insert(g.u);
      y->alanlar = yeni;
      y->ust = g.p;
      y->yetim = false;
      degisim.insert(g.u, g.m);
      silinen.remove(g.u);
    }
    kalan = std::move(sonraki);
  }
  plan.dusen = int(kalan.size());
  return plan;
}

} // namespace kavilo::baglanti_esitleme
