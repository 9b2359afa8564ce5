#pragma once

// The folders the first-run setup collects: the chosen folders in the order chosen (no
// duplicates) and, for folders added through a social-app row, that app's key. Every
// key path is also a chosen folder; removing a folder removes it from both. The rows it
// writes sort nothing into a date tree (`kategorizeEt` false). Pure values.

#include "indeks/dosya_turleri.h"
#include "platform/kullanici_klasorleri.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo {

class KurulumKlasorModeli {
public:
  const QStringList &secilenler() const { return secilenler_; }
  bool seciliMi(const QString &yol) const { return secilenler_.contains(yol); }
  // Appends `yol` unless it is empty or chosen already; true when it was appended.
  bool ekle(const QString &yol);
  // Removes the chosen folder at `sira` (and its social-app record).
  void cikar(qsizetype sira);
  // Removes the first occurrence of `yol`, as the remove button of its row does.
  bool cikarYol(const QString &yol);

  // Social-app folders: `yol` recorded under `anahtar` and chosen.
  void sosyalEkle(const QString &anahtar, const QString &yol);
  // Removes every folder recorded for `anahtar` from the record and the chosen list.
  void sosyalCikar(const QString &anahtar);
  bool sosyalSeciliMi(const QString &anahtar) const;
  std::optional<QString> sosyalAnahtari(const QString &yol) const;
  const QHash<QString, QString> &sosyalKlasorler() const { return sosyal_; }

  // One folder row per chosen folder, in order.
  std::vector<KlasorlerCompanion> satirlar() const;

private:
  QStringList secilenler_;
  QHash<QString, QString> sosyal_; // path -> social-app key
};

// The standard folder rows of the setup: the five of `standartlar` in their order and
// with their titles, each at the known folder of the same kind (`bilinenler`, the
// user's desktop folders); a kind without a known folder gets no row.
QList<StandartKlasor> kurulumStandartKlasorleri(const QList<StandartKlasor> &standartlar,
                                                const QList<KullaniciKlasoru> &bilinenler);

} // namespace kavilo
