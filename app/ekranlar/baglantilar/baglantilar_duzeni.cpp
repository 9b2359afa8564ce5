/*
 * Computes the links screen's content as plain values: icerikKur picks and groups the rows to
 * show, and the other functions work on its result, on the selection or on the open tabs.
 */
#include "ekranlar/baglantilar/baglantilar_duzeni.h"

#include "cekirdek/arama_katla.h"

#include <QUrl>

namespace kavilo::baglantilar {

QString sorgu(const QString &metin) { return aramaKatla(metin.trimmed()); }

Icerik icerikKur(const std::vector<Baglanti> &satirlar, const QString &aramaMetni) {
  Icerik ic;
  // Counted over the full row list before any filtering, so a folder found by a search still shows
  // its full number of links.
  for (const Baglanti &b : satirlar)
    if (b.listeId)
      ++ic.cocukSayisi[*b.listeId];
  const QString q = sorgu(aramaMetni);
  ic.aramada = !q.isEmpty();
  for (const Baglanti &b : satirlar) {
    if (!ic.aramada) {
      if (!b.listeId)
        ic.gosterilen.push_back(b);
      continue;
    }
    if (aramaKatla(b.baslik).contains(q) || (b.tur != u"liste" && aramaKatla(b.adres).contains(q)))
      ic.gosterilen.push_back(b);
  }
  const auto &g = ic.gosterilen;
  // The groups index into `gosterilen`, so its order must not change afterwards. Days are local:
  // at UTC+3, a link stored at 22:30 UTC belongs to the next day.
  ic.gruplar = galeri::gunGruplariniKur(int(g.size()), [&](int i) {
    return galeri::gunNumarasi(g[std::size_t(i)].olusturma.toLocalTime().date());
  });
  return ic;
}

std::vector<qint64> secimiBuda(const std::vector<qint64> &secim, const std::vector<Baglanti> &satirlar) {
  QSet<qint64> var;
  for (const Baglanti &b : satirlar)
    var.insert(b.id);
  std::vector<qint64> kalan;
  for (qint64 id : secim)
    if (var.contains(id))
      kalan.push_back(id);
  return kalan;
}

std::vector<Baglanti> hedefListe(const std::vector<Baglanti> &gosterilen, const std::vector<qint64> &secim) {
  if (secim.empty())
    return gosterilen;
  const QSet<qint64> s(secim.begin(), secim.end());
  std::vector<Baglanti> h;
  // Walking the shown links gives display order: shown 5, 3, 9 with selection 9, 5 yields 5, 9. A
  // selected link that a search hides is left out.
  for (const Baglanti &b : gosterilen)
    if (s.contains(b.id))
      h.push_back(b);
  return h;
}

QString listeAdi(const std::vector<Baglanti> &hedef) {
  if (hedef.size() == 1 && hedef.front().tur == u"liste")
    return hedef.front().baslik;
  return QStringLiteral("KAVILO");
}

std::vector<SekmeKarti> sekmeKartlari(const Sekmeler &s) {
  std::vector<SekmeKarti> k;
  for (int i = 0; i < int(s.sekmeler.size()); ++i) {
    const Sekme &t = s.sekmeler[std::size_t(i)];
    if (!t.adres.startsWith(u"http"))
      continue;
    QString host = QUrl(t.adres).host();
    if (const qsizetype w = host.indexOf(u"www."); w >= 0)
      host.remove(w, 4);
    k.push_back({i, t, t.baslik.isEmpty() ? host : t.baslik, host, i == s.aktif});
  }
  return k;
}

} // namespace kavilo::baglantilar
