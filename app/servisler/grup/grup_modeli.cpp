#include "servisler/grup/grup_modeli.h"

#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace kavilo {

namespace {

// A present value that must be a JSON string: its text, "" when absent, none otherwise.
std::optional<QString> metinAlani(const QJsonObject &o, const QString &anahtar, const QString &yoksa = {}) {
  const auto it = o.constFind(anahtar);
  if (it == o.constEnd())
    return yoksa;
  if (!it->isString())
    return std::nullopt;
  return it->toString();
}

// A present value that must be a JSON integer in 0 … 2^53−1: 0 when absent.
std::optional<qint64> tamsayiAlani(const QJsonObject &o, const QString &anahtar) {
  const auto it = o.constFind(anahtar);
  if (it == o.constEnd())
    return qint64(0);
  if (!it->isDouble())
    return std::nullopt;
  // Qt keeps a number written without fraction or exponent that fits 64 bits as an
  // integer; every other number is a double and is refused, whatever its value.
  const QVariant v = it->toVariant();
  if (v.typeId() != QMetaType::LongLong)
    return std::nullopt;
  const qint64 n = v.toLongLong();
  if (n < 0 || n > GrupDurumu::kEnBuyukTamsayi)
    return std::nullopt;
  return n;
}

void tamsayiYaz(QByteArray &o, qint64 n) { o += QByteArray::number(n); }

void uyeYaz(QByteArray &o, const GrupUyesiDurum &u, bool bom) {
  o += "{\"c\":";
  grup_json::metinYaz(o, u.c, bom);
  o += ",\"k\":";
  grup_json::metinYaz(o, u.k, bom);
  o += ",\"u\":";
  grup_json::metinYaz(o, u.u, bom);
  o += ",\"a\":";
  grup_json::metinYaz(o, u.a, bom);
  o += ",\"r\":";
  grup_json::metinYaz(o, u.r, bom);
  o += ",\"p\":";
  grup_json::metinYaz(o, u.p, bom);
  o += '}';
}

// QString's operator< compares UTF-16 code units.
bool cihazSirasi(const GrupUyesiDurum &a, const GrupUyesiDurum &b) { return a.c < b.c; }

std::vector<GrupUyesiDurum> siraliUyeler(const std::vector<GrupUyesiDurum> &uyeler) {
  std::vector<GrupUyesiDurum> l = uyeler;
  std::stable_sort(l.begin(), l.end(), cihazSirasi);
  return l;
}

// An upper bound of the canonical bytes: no UTF-16 unit takes more than six ("\u001f").
qint64 kanonikUstSinir(const GrupDurumu &d) {
  qint64 n = 160 + 6 * (d.kume.size() + d.ad.size() + d.simge.size() + d.tur.size() + d.durum.size() +
                        d.imzalayan.size());
  for (const GrupUyesiDurum &u : d.uyeler)
    n += 48 + 6 * (u.c.size() + u.k.size() + u.u.size() + u.a.size() + u.r.size() + u.p.size());
  return n;
}

void durumYaz(QByteArray &o, const GrupDurumu &d, bool bom) {
  o.reserve(o.size() + 256 + int(d.uyeler.size()) * 160);
  o += "{\"kume\":";
  grup_json::metinYaz(o, d.kume, bom);
  o += ",\"surum\":";
  tamsayiYaz(o, d.surum);
  o += ",\"ad\":";
  grup_json::metinYaz(o, d.ad, bom);
  o += ",\"simge\":";
  grup_json::metinYaz(o, d.simge, bom);
  o += ",\"tur\":";
  grup_json::metinYaz(o, d.tur, bom);
  o += ",\"durum\":";
  grup_json::metinYaz(o, d.durum, bom);
  o += ",\"uyeler\":[";
  bool ilk = true;
  // A state as read is sorted already: no copy then.
  std::vector<GrupUyesiDurum> kopya;
  const std::vector<GrupUyesiDurum> *l = &d.uyeler;
  if (!std::is_sorted(d.uyeler.begin(), d.uyeler.end(), cihazSirasi)) {
    kopya = siraliUyeler(d.uyeler);
    l = &kopya;
  }
  for (const GrupUyesiDurum &u : *l) {
    if (!ilk)
      o += ',';
    ilk = false;
    uyeYaz(o, u, bom);
  }
  o += "],\"imzalayan\":";
  grup_json::metinYaz(o, d.imzalayan, bom);
  o += ",\"zaman\":";
  tamsayiYaz(o, d.zaman);
  o += '}';
}

} // namespace

namespace grup_json {

void metinYaz(QByteArray &o, const QString &s, bool bomKacis) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto kacis = [&o](char16_t c) {
    o += "\\u";
    o += kHex[(c >> 12) & 0xF];
    o += kHex[(c >> 8) & 0xF];
    o += kHex[(c >> 4) & 0xF];
    o += kHex[c & 0xF];
  };
  o += '"';
  const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
  const qsizetype n = s.size();
  qsizetype kosu = 0; // start of the run written as UTF-8 unchanged
  if (bomKacis && n > 0 && p[0] == 0xFEFF) {
    kacis(0xFEFF);
    kosu = 1;
  }
  const auto kosuyuYaz = [&](qsizetype son) {
    if (son > kosu)
      o += QStringView(p + kosu, son - kosu).toUtf8();
  };
  for (qsizetype j = kosu; j < n; ++j) {
    const char16_t c = p[j];
    if (QChar::isHighSurrogate(c) && j + 1 < n && QChar::isLowSurrogate(p[j + 1])) {
      ++j;
      continue;
    }
    const bool yalnizVekil = QChar::isSurrogate(c);
    if (c >= 0x20 && c != u'"' && c != u'\\' && !yalnizVekil)
      continue;
    kosuyuYaz(j);
    kosu = j + 1;
    switch (c) {
    case u'"':
      o += "\\\"";
      break;
    case u'\\':
      o += "\\\\";
      break;
    case 0x08:
      o += "\\b";
      break;
    case 0x09:
      o += "\\t";
      break;
    case 0x0A:
      o += "\\n";
      break;
    case 0x0C:
      o += "\\f";
      break;
    case 0x0D:
      o += "\\r";
      break;
    default:
      kacis(c);
      break;
    }
  }
  kosuyuYaz(n);
  o += '"';
}

std::optional<QByteArray> base64Coz(const QString &metin, int bayt) {
  const QByteArray ascii = metin.toLatin1();
  if (metin.size() != ((bayt + 2) / 3) * 4)
    return std::nullopt;
  auto sonuc =
      QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!sonuc || sonuc.decoded.size() != bayt)
    return std::nullopt;
  // One text per byte string: unused bits of the last character must be zero.
  if (sonuc.decoded.toBase64() != ascii)
    return std::nullopt;
  return sonuc.decoded;
}

} // namespace grup_json

// ---- GrupUyesiDurum ----

QJsonObject GrupUyesiDurum::toJson() const {
  return {{QStringLiteral("c"), c}, {QStringLiteral("k"), k}, {QStringLiteral("u"), u},
          {QStringLiteral("a"), a}, {QStringLiteral("r"), r}, {QStringLiteral("p"), p}};
}

std::optional<GrupUyesiDurum> GrupUyesiDurum::fromJson(const QJsonObject &o) {
  GrupUyesiDurum u;
  QString *alanlar[] = {&u.c, &u.k, &u.u, &u.a, &u.r, &u.p};
  static const QString kAdlar[] = {QStringLiteral("c"), QStringLiteral("k"), QStringLiteral("u"),
                                   QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("p")};
  for (int j = 0; j < 6; ++j) {
    auto m = metinAlani(o, kAdlar[j]);
    if (!m)
      return std::nullopt;
    *alanlar[j] = std::move(*m);
  }
  if (u.r != kKurucu && u.r != kYonetici)
    u.r = kUye;
  return u;
}

// ---- GrupDurumu ----

std::optional<GrupUyesiDurum> GrupDurumu::uye(const QString &cihazId) const {
  for (const GrupUyesiDurum &u : uyeler)
    if (u.c == cihazId)
      return u;
  return std::nullopt;
}

std::optional<QString> GrupDurumu::kurucuCihazId() const {
  for (const GrupUyesiDurum &u : uyeler)
    if (u.r == GrupUyesiDurum::kKurucu)
      return u.c;
  return std::nullopt;
}

int GrupDurumu::kurucuSayisi() const {
  return int(std::count_if(uyeler.begin(), uyeler.end(),
                           [](const GrupUyesiDurum &u) { return u.r == GrupUyesiDurum::kKurucu; }));
}

QJsonObject GrupDurumu::toJson() const {
  // QJsonObject sorts its keys; the fixed order lives in kanonik().
  QJsonArray l;
  for (const GrupUyesiDurum &u : siraliUyeler(uyeler))
    l.append(u.toJson());
  return {{QStringLiteral("kume"), kume},  {QStringLiteral("surum"), surum},
          {QStringLiteral("ad"), ad},      {QStringLiteral("simge"), simge},
          {QStringLiteral("tur"), tur},    {QStringLiteral("durum"), durum},
          {QStringLiteral("uyeler"), l},   {QStringLiteral("imzalayan"), imzalayan},
          {QStringLiteral("zaman"), zaman}};
}

std::optional<GrupDurumu> GrupDurumu::fromJson(const QJsonObject &o) {
  GrupDurumu d;
  auto kume = metinAlani(o, QStringLiteral("kume"));
  auto ad = metinAlani(o, QStringLiteral("ad"));
  auto simge = metinAlani(o, QStringLiteral("simge"), kVarsayilanSimge);
  auto imzalayan = metinAlani(o, QStringLiteral("imzalayan"));
  auto surum = tamsayiAlani(o, QStringLiteral("surum"));
  auto zaman = tamsayiAlani(o, QStringLiteral("zaman"));
  if (!kume || !ad || !simge || !imzalayan || !surum || !zaman)
    return std::nullopt;
  d.kume = *kume;
  d.ad = *ad;
  d.simge = *simge;
  d.imzalayan = *imzalayan;
  d.surum = *surum;
  d.zaman = *zaman;
  d.tur = o.value(QStringLiteral("tur")) == QJsonValue(QStringLiteral("aile")) ? QStringLiteral("aile")
                                                                               : QStringLiteral("arkadas");
  d.durum = o.value(QStringLiteral("durum")) == QJsonValue(QStringLiteral("kapali")) ? QStringLiteral("kapali")
                                                                                     : QStringLiteral("aktif");
  const auto uyelerIt = o.constFind(QStringLiteral("uyeler"));
  if (uyelerIt != o.constEnd()) {
    if (!uyelerIt->isArray())
      return std::nullopt;
    const QJsonArray l = uyelerIt->toArray();
    QSet<QString> gorulen;
    for (const QJsonValue &e : l) {
      if (!e.isObject())
        continue;
      if (int(d.uyeler.size()) >= kEnCokUye)
        return std::nullopt;
      auto u = GrupUyesiDurum::fromJson(e.toObject());
      if (!u || gorulen.contains(u->c))
        return std::nullopt;
      gorulen.insert(u->c);
      d.uyeler.push_back(std::move(*u));
    }
  }
  // Members are kept in the order of the JSON form.
  if (!std::is_sorted(d.uyeler.begin(), d.uyeler.end(), cihazSirasi))
    d.uyeler = siraliUyeler(d.uyeler);
  if (kanonikUstSinir(d) > kEnCokBayt && d.kanonik().size() > kEnCokBayt)
    return std::nullopt;
  return d;
}

QByteArray GrupDurumu::kanonik() const {
  QByteArray o;
  durumYaz(o, *this, false);
  return o;
}

QString GrupDurumu::ozet() const { return kripto::sha256Hex(kanonik()); }

std::optional<GrupDurumu> GrupDurumu::yeniSurum(const QString &yeniImzalayan, Degisiklik degisiklik) const {
  if (surum < 0 || surum >= kEnBuyukTamsayi)
    return std::nullopt;
  GrupDurumu y = *this;
  y.surum = surum + 1;
  y.imzalayan = yeniImzalayan;
  y.zaman = std::clamp<qint64>(saat().simdiMs(), 0, kEnBuyukTamsayi);
  if (degisiklik.ad)
    y.ad = *degisiklik.ad;
  if (degisiklik.durum)
    y.durum = *degisiklik.durum;
  if (degisiklik.simge)
    y.simge = *degisiklik.simge;
  if (degisiklik.uyeler)
    y.uyeler = std::move(*degisiklik.uyeler);
  return y;
}

// ---- ImzaliGrupDurumu ----

QJsonObject ImzaliGrupDurumu::toJson() const { return {{QStringLiteral("d"), d.toJson()}, {QStringLiteral("i"), i}}; }

QByteArray ImzaliGrupDurumu::json() const {
  QByteArray o = "{\"d\":";
  durumYaz(o, d, true);
  o += ",\"i\":";
  grup_json::metinYaz(o, i);
  o += '}';
  return o;
}

std::optional<ImzaliGrupDurumu> ImzaliGrupDurumu::coz(const QByteArray &metin) {
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(metin, &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    return std::nullopt;
  return coz(QJsonValue(belge.object()));
}

std::optional<ImzaliGrupDurumu> ImzaliGrupDurumu::coz(const QJsonValue &deger) {
  if (deger.isString())
    return coz(deger.toString().toUtf8());
  if (!deger.isObject())
    return std::nullopt;
  const QJsonObject o = deger.toObject();
  const QJsonValue dv = o.value(QStringLiteral("d"));
  if (!dv.isObject())
    return std::nullopt;
  auto d = GrupDurumu::fromJson(dv.toObject());
  if (!d)
    return std::nullopt;
  const QJsonValue iv = o.value(QStringLiteral("i"));
  if (!iv.isString() || !grup_json::base64Coz(iv.toString(), 64))
    return std::nullopt;
  return ImzaliGrupDurumu{std::move(*d), iv.toString()};
}

} // namespace kavilo
