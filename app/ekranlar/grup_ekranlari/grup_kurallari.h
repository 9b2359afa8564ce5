#pragma once

// What the group screens and the group menu decide, as pure functions over rows: the
// founding screen's icons and candidates, the members screen's order, views and menus,
// the invite sheet's candidates.

#include "veritabani/kayitlar.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo {

inline constexpr int kGrupAdSiniri = 40;  // UTF-16 units
inline constexpr int kGrupUyeSiniri = 8;  // this device included

// The 96 icons of the founding screen, in order (duplicates included).
const QStringList &grupSimgeleri();

// A name edit is taken only while it stays within 40 UTF-16 units (an emoji that would
// pass it is refused whole, never cut).
bool grupAdiSigar(const QString &ad);

// A paired, unbroken row (`guvenToken` set, `eslesmeKoptu` false).
bool grupIcinEslesik(const Cihaz &c);
int grupKatmani(const QString &tur);

// The founding screen's candidates: rows of the kind's layer that are paired, in order.
std::vector<Cihaz> kurmaAdaylari(const std::vector<Cihaz> &cihazlar, const QString &tur);
// The kind and the chosen device for a preselected device (none: nothing changes).
std::optional<QString> onSeciliTur(const std::vector<Cihaz> &cihazlar, const QString &cihazId);

// A person's title: "@handle", else the device name.
QString grupKisiBasligi(const QString &kullaniciAdi, const QString &ad);

struct GrupGorunumu {
  QString kendiId;
  std::optional<GrupUyesi> kendi;
  bool yonetici = false; // own row kurucu/yonetici and the group `aktif`
  bool kurucu = false;   // own row kurucu and the group `aktif`
};
GrupGorunumu grupGorunumu(const std::optional<Grup> &grup, const std::vector<GrupUyesi> &uyeler,
                          const QString &kendiId);

// Founder 0, yonetici 1, others 2, any `davetli` row 3; ties by title in code-unit order.
std::vector<GrupUyesi> uyeleriSirala(std::vector<GrupUyesi> uyeler);

// The menu on one member row: "geri" (invitation), or "yon", "kurucu", "cikar" in order;
// empty for none.
QStringList uyeMenusu(const GrupGorunumu &g, const GrupUyesi &u);
// The title-bar menu: "ad" in admin view, "sil" in founder view.
QStringList baslikMenusu(const std::optional<Grup> &grup, const GrupGorunumu &g);
// Whether the group is current (`aktif` or `bekliyor`): the leave row, else the archive row.
bool grupGuncel(const Grup &g);

// The invite sheet's candidates: paired rows of the group's layer with no member row.
std::vector<Cihaz> davetAdaylari(const std::vector<Cihaz> &cihazlar, const Grup &grup,
                                 const std::vector<GrupUyesi> &uyeler);

// Peer text for one line: controls removed, "&" doubled when `dugme` (buttons, menus).
QString grupDuzMetin(const QString &metin, bool dugme = false);
// The first grapheme of a peer's icon.
QString grupIlkGrafem(const QString &simge);

} // namespace kavilo
