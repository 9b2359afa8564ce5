/*
 * Decides what the link player may open, which request headers go with an entry, when a position
 * is resumable or due for saving, and how times read. No state is kept between calls: results
 * follow from the arguments and from the address helpers of BaglantiServisi.
 */
#include "ekranlar/baglantilar/baglanti_oynatici_kurallari.h"

#include "servisler/baglantilar/baglanti_servisi.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

bool _basliktaYasakVar(const QString &s) {
  for (const QChar c : s)
    if (c == u'\r' || c == u'\n' || c == QChar(0))
      return true;
  return false;
}

QString _ikiHane(qint64 n) { return QString::number(n).rightJustified(2, u'0'); }

} // namespace

std::optional<OynatmaListesi> oynatmaListesi(const Baglanti &baslangic, const std::vector<Baglanti> &liste) {
  OynatmaListesi o;
  const std::vector<Baglanti> kaynak = liste.empty() ? std::vector<Baglanti>{baslangic} : liste;
  for (const Baglanti &b : kaynak)
    if (b.tur != u"sayfa" && BaglantiServisi::guvenliAdresMi(b.adres))
      o.parcalar.push_back(b);
  if (o.parcalar.empty()) {
    // The start link alone, and only through the gate: a stale row's "file:" address
    // never reaches the player.
    if (!BaglantiServisi::guvenliAdresMi(baslangic.adres))
      return std::nullopt;
    o.parcalar.push_back(baslangic);
  }
  // The search runs after filtering, so the index fits parcalar and not the given list: with ids
  // 4, 7 and 9 where 4 was dropped, starting at 9 gives 1.
  for (int i = 0; i < int(o.parcalar.size()); ++i)
    if (o.parcalar[std::size_t(i)].id == baslangic.id) {
      o.baslangic = i;
      break;
    }
  return o;
}

IstekBasliklari kaynakBasliklari(const Baglanti &baglanti, const IstekBasliklari &verilen) {
  IstekBasliklari r;
  if (!verilen.isEmpty()) {
    r = verilen;
  } else if (baglanti.tur != u"liste" && baglanti.kaynak.startsWith(u"http"_s)) {
    const QUrl u(baglanti.kaynak, QUrl::StrictMode);
    if (u.isValid() && !u.host().isEmpty()) {
      QUrl referer(BaglantiServisi::kimliksiz(baglanti.kaynak));
      referer.setFragment({});
      QString origin = u.scheme() + u"://"_s + u.host(QUrl::FullyEncoded);
      if (u.port() >= 0)
        origin += u':' + QString::number(u.port());
      r = {{u"Referer"_s, referer.toString(QUrl::FullyEncoded)}, {u"Origin"_s, origin}};
    }
  }
  // Given and derived headers both pass here. A line break would end the header line early and a
  // colon would end the name early, so such a pair is dropped whole.
  r.removeIf([](const QPair<QString, QString> &b) {
    return b.first.trimmed().isEmpty() || _basliktaYasakVar(b.first) || _basliktaYasakVar(b.second) ||
           b.first.contains(u':');
  });
  return r;
}

// The limit itself is excluded: of 600,000 ms, 569,999 is resumed and 570,000 is not.
bool devamEdilirMi(qint64 kayitliMs, qint64 sureMs) { return sureMs <= 0 || kayitliMs < sureMs - 30'000; }

bool konumSaklanirMi(bool hataVar, bool tvBagli, qint64 sureMs, qint64 simdiMs, qint64 sonKayitMs) {
  if (hataVar || tvBagli || sureMs < 120'000)
    return false;
  // Integer division drops the part second: 9,999 ms counts as 9 and waits, 10,000 ms saves.
  return (simdiMs - sonKayitMs) / 1000 >= 10;
}

QString sureYaz(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms) / 1000;
  const qint64 saat = s / 3600, dakika = (s / 60) % 60, saniye = s % 60;
  if (saat == 0)
    return _ikiHane(dakika) + u':' + _ikiHane(saniye);
  return QString::number(saat) + u':' + _ikiHane(dakika) + u':' + _ikiHane(saniye);
}

// Minutes run on past the hour: 3,787,000 ms gives "63:07" where sureYaz gives "1:03:07".
QString devamZamani(qint64 ms) {
  const qint64 s = std::max<qint64>(0, ms) / 1000;
  return QString::number(s / 60) + u':' + _ikiHane(s % 60);
}

} // namespace kavilo
