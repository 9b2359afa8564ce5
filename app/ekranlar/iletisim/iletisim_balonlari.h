#pragma once

// What each balloon of a conversation shows and offers, derived from its records
// without a widget: the status colour of outgoing records (a group send's over every
// member's copy), the icon, the texts, the buttons, the progress ring, the thumbnail
// grid of an item balloon; the album-invitation, expression, pairing-request and
// group-invitation balloons; the deletion trace. Peer texts come out plain and on one
// line, with direction controls shown as visible marks. Pure functions (texts through
// AppL10n).

#include "ekranlar/iletisim/iletisim_satirlari.h"
#include "veritabani/kayitlar.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kavilo {

namespace balon_renk {
inline constexpr QRgb kirmizi = 0xFFE53935;
inline constexpr QRgb yesil = 0xFF43A047;
inline constexpr QRgb mavi = 0xFF1E88E5;
inline constexpr QRgb gri = 0xFF78909C;
} // namespace balon_renk

enum class BalonIkonu {
  yok,
  indirildi,
  iletildi
};

// The buttons a balloon offers; `ad` names them for accessibility and tests.
enum class BalonDugmesi {
  indir,
  reddet,
  tekrarGonder,
  albumReddet,
  albumKabul,
  albumKapat,
  eslesmeEngelle,
  eslesmeReddet,
  eslesmeKabul,
  eslesmeGeriCek,
  grupKabul,
  grupReddet,
};
QString dugmeAdi(BalonDugmesi d);
// The button's localisation key.
QString dugmeAnahtari(BalonDugmesi d);

bool basarisizDurum(const QString &durum);
// One conversation's outgoing records.
QRgb gidenRengi(const std::vector<IletisimKaydi> &kayitlar);
// Every member's copy of a group send.
QRgb grupGidenRengi(const std::vector<IletisimKaydi> &kayitlar);
// "d/b" (recipients all downloaded / recipients), else "u/b" (recipients reached).
QString grupOzeti(const std::vector<IletisimKaydi> &kayitlar);

// A peer-given text for one line: line breaks become blanks, other control characters
// go, direction controls (U+202A–202E, U+2066–2069) become visible "‹U+202E›" marks.
QString guvenliSatir(const QString &metin);

struct OgeBalonBilgisi {
  std::optional<QRgb> renk; // none: the neutral background (incoming)
  BalonIkonu ikon = BalonIkonu::yok;
  QString altSatir; // "{n} {oge} · {size}"
  QString durumMetni;
  QList<BalonDugmesi> dugmeler;
  bool halka = false;
  std::optional<double> halkaDegeri; // none with the ring: it spins (undetermined)
  QString halkaMetni;                // "%{n}"
  int hucre = 0;                     // cells shown (at most 9)
  int sutun = 1;
  QString fazlasi; // "+{n}" on the last cell, or empty
  int enFazlaGenislik = 210;
  // Records that count: pending ids (download/decline), ready ids (open).
  QStringList bekleyenler;
  QStringList hazirlar;
  bool gruptaGiden = false;
};

// `hazir`: ids of the records whose files exist (worked out off the UI thread).
OgeBalonBilgisi ogeBalonu(const IletisimSatiri &satir, bool grup, const QHash<QString, double> &ilerleme,
                          const QSet<QString> &hazir);
// Whether a record's file counts: incoming needs `indirildi`; both need a path.
bool hazirAdayi(const IletisimKaydi &k);
// `tasinanYol`, else `yerelYol`.
QString kayitYolu(const IletisimKaydi &k);

struct TekBalonBilgisi {
  std::optional<QRgb> renk;
  bool zeminYok = false; // emoji: no background
  bool kart = false;     // pairing requests: a bordered card
  QString baslik;
  QString metin;
  QString altSatir;
  QString durumMetni;
  QList<BalonDugmesi> dugmeler;
  bool mesgul = false;
  int enFazlaGenislik = 300;
};

TekBalonBilgisi albumBalonu(const IletisimKaydi &k);
TekBalonBilgisi ifadeBalonu(const IletisimKaydi &k);
// The category label of a pairing request's `kategori`.
QString eslesmeKategorisi(const IletisimKaydi &k);
TekBalonBilgisi eslesmeBalonu(const IletisimKaydi &k, bool mesgul);
TekBalonBilgisi grupDavetBalonu(const IletisimKaydi &k, bool mesgul);
// The trace of a deleted record, lower case.
QString silindiIzi(const IletisimKaydi &k);
// The text of an expression code ("if_01" … "if_24"); unknown codes get
// `iletisim_ifade_bilinmeyen`.
QString ifadeMetni(const QString &kod);
// A date pill: "{day} {month} {year}".
QString tarihHapi(const QDate &gun);

} // namespace kavilo
