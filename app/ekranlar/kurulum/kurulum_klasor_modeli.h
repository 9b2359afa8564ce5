#pragma once

// The folders the first-run setup collects: the chosen folders in the order chosen (no
// duplicates), for folders added through a social-app row that app's key, and the
// categorising choice: a switch, the folders ticked to be sorted into a date tree, and
// whether new items are sorted after every scan as well. Every key path and every
// ticked folder is also a chosen folder; removing a folder removes it from all; a
// social-app folder is never ticked; nothing is ticked while the switch is off. Pure
// values.

#include "indeks/dosya_turleri.h"
#include "platform/kullanici_klasorleri.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QSet>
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

  // The categorise switch: turning it off clears every tick; turning it on ticks nothing.
  bool kategorizeAcik() const { return kategorizeAcik_; }
  void kategorizeAyarla(bool acik);
  // A chosen, non-social folder ticked for the date tree (only while the switch is on).
  bool kategorizeMi(const QString &yol) const { return kategorize_.contains(yol); }
  void kategorizeIsaretle(const QString &yol, bool isaretli);
  const QSet<QString> &kategorizeEdilecekler() const { return kategorize_; }
  bool yeniOtomatik() const { return yeniOtomatik_; }
  void yeniOtomatikAyarla(bool acik) { yeniOtomatik_ = acik; }

  // One folder row per chosen folder, in order: `kategorizeEt` for a ticked folder,
  // `otomatikSiniflandir` for a ticked folder when new items are sorted too.
  std::vector<KlasorlerCompanion> satirlar() const;

private:
  QStringList secilenler_;
  QHash<QString, QString> sosyal_; // path -> social-app key
  bool kategorizeAcik_ = false;
  QSet<QString> kategorize_;
  bool yeniOtomatik_ = false;
};

// The standard folder rows of the setup: the five of `standartlar` in their order and
// with their titles, each at the known folder of the same kind (`bilinenler`, the
// user's desktop folders); a kind without a known folder gets no row.
QList<StandartKlasor> kurulumStandartKlasorleri(const QList<StandartKlasor> &standartlar,
                                                const QList<KullaniciKlasoru> &bilinenler);

} // namespace kavilo
