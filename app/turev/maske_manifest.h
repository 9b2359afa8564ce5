#pragma once

// The manifest of a mask pack ("manifest.json") read into a `Maske`, and the rule for the
// names of the entries a pack may carry. Plain values; any thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace kavilo {

using BasGeometri = QMap<QString, std::array<double, 3>>;

struct SerbestKatman {
  QString ad;
  std::array<double, 3> m{}, u{}, v{};
  bool operator==(const SerbestKatman &) const = default;
};

struct Maske {
  QString id;
  QString ad;
  QString klasor;
  std::optional<QString> onizleme;
  bool cizim = false;
  std::optional<QString> lisans;
  int surum = 1;
  QString tur;
  BasGeometri geometri;
  QList<SerbestKatman> serbest;
  QMap<QString, QString> parcalar; // part name → texture path
};

// Whether `ad` may be written out of a pack: 1 to 40 letters, digits, "_" or "-", then
// ".png", ".json" or ".jpg" (no folders, no separators).
bool maskeGirdiAdiGecerli(const QString &ad);

// The mask of the folder `klasor` from its manifest's bytes; none when the manifest is
// unreadable. `onizleme` is left for the caller (it asks the file system).
std::optional<Maske> maskeManifestiOku(const QByteArray &json, const QString &klasor, bool cizim);

} // namespace kavilo
