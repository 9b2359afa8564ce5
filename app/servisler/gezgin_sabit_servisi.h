#pragma once

// The folders the user pinned (shown on the home dashboard, managed from the file
// browser) and the files the file browser opened last.
//
// Both lists are process-wide observable values, filled from the preferences store once
// per process by the first caller of `yukle`; callers that arrive while that load runs
// wait for it, so none of them works on the still empty lists. Every change publishes
// the new list at once and then rewrites it in full in the store (a failed write is
// logged; the lists keep the change for this run). Paths compare exactly
// (case-sensitive). All members static; UI thread only.

#include "cekirdek/akis.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class TercihDeposu;

class GezginSabitServisi {
public:
  GezginSabitServisi() = delete;

  static constexpr qsizetype kEnFazlaSabit = 10;
  static constexpr qsizetype kEnFazlaSonDosya = 30;
  // Preference keys (text lists).
  static inline const QString kSabitlerAnahtari = QStringLiteral("anasayfa_sabit_klasorler");
  static inline const QString kSonDosyalarAnahtari = QStringLiteral("gezgin_son_dosyalar");

  // Pinned folder paths, oldest first; at most 10.
  static Gozlenebilir<QStringList> &sabitler();
  // Recently opened file paths, newest first, without duplicates; at most 30.
  static Gozlenebilir<QStringList> &sonDosyalar();

  // Where the store comes from. It may suspend (the store may open later than the first
  // caller); it answers nullptr when there is none, and the lists then live only for
  // this run (logged once). The default source is the store of the global `ayarlar`.
  using DepoKaynagi = std::function<QCoro::Task<TercihDeposu *>()>;
  // Sets the source and forgets the loaded lists (they load again from it); a load
  // still running from the old source is not applied. An empty source restores the
  // default.
  static void kaynakAyarla(DepoKaynagi kaynak);
  // Shorthand for a source that answers `depo` at once (nullptr restores the default).
  static void depoAyarla(TercihDeposu *depo);

  // Fills both lists from the store, once per process; later calls return at once, and
  // calls during the load wait for it. A stored value that is not a text list is read
  // as empty; empty paths and repeats are dropped and each list is cut to its limit.
  static QCoro::Task<void> yukle();
  // Pins `yol` at the end. False when it is empty, already pinned, or 10 are pinned.
  static QCoro::Task<bool> ekle(QString yol);
  // Unpins every occurrence of `yol`.
  static QCoro::Task<void> kaldir(QString yol);
  // Whether `yol` is pinned now (reads the current list; does not load).
  static bool sabitMi(const QString &yol);
  // Records `yol` as the file opened last; an empty path is ignored, and so is the file
  // that is already first.
  static QCoro::Task<void> sonEkle(QString yol);
};

} // namespace kavilo
