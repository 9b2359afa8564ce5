#pragma once

// What the links screen shows, computed from the delivered link rows without any widget:
// the shown links (the top level, or every match of a search, children of folders
// included), the child counts of folders, the day groups, the open tabs worth a card,
// the targets of the selection's actions and the stale ids to drop from a selection.
// Plain values; any thread (the day titles are localised by the caller).

#include "ekranlar/galeri_duzeni.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace kavilo::baglantilar {

struct Icerik {
  std::vector<Baglanti> gosterilen;
  QHash<qint64, int> cocukSayisi; // folder id -> links in it
  galeri::Gruplar gruplar;        // local days of `olusturma`, newest first as delivered
  bool aramada = false;           // a query is in force
};

// The search's form of a typed text: trimmed and folded by aramaKatla ("" for none).
QString sorgu(const QString &metin);

// `satirlar` in the watch's order (newest first). Without a query the top level shows;
// with one every row whose title contains it, or, for a link that is not a folder, whose
// address does (a folder is never found by its address).
Icerik icerikKur(const std::vector<Baglanti> &satirlar, const QString &aramaMetni);

// Whether a shown link is a child a search brought up (it has no drag, a long press
// selects it).
inline bool aramaCocuguMu(const Baglanti &b) { return b.listeId.has_value(); }

// The ids of `secim` still among `satirlar`, in selection order.
std::vector<qint64> secimiBuda(const std::vector<qint64> &secim, const std::vector<Baglanti> &satirlar);

// The shown links that are selected, in display order; all shown links when nothing is.
std::vector<Baglanti> hedefListe(const std::vector<Baglanti> &gosterilen, const std::vector<qint64> &secim);

// The list's name: a single folder's stored title, else "KAVILO".
QString listeAdi(const std::vector<Baglanti> &hedef);

// One card of the open tabs: a tab whose address begins with "http", its index in the
// full list, and what the card shows.
struct SekmeKarti {
  int indeks = 0;
  Sekme sekme;
  QString baslik; // the title, or the host without its first "www."
  QString host;
  bool aktif = false;
};
std::vector<SekmeKarti> sekmeKartlari(const Sekmeler &s);

} // namespace kavilo::baglantilar
