#pragma once

// The change notes: once after an update, a dialog with the notes of the builds since the
// last one the user had ("degisiklik_son_kod", absent 416), at most the three newest up to
// this build (417), from "assets/degisiklikler.json" (build code → language → lines). A
// fresh installation records 417 at the end of its setup (`tabanAyarla`) and never sees
// its own build's notes. The dialog waits while a tour is on screen or the app lock is on.
// UI thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kavilo {

class DegisiklikNotlari {
public:
  DegisiklikNotlari() = delete;

  static constexpr int kKod = 417;
  static constexpr int kVarsayilanSon = 416;
  static inline const QString kTercih = QStringLiteral("degisiklik_son_kod");

  using Notlar = QList<QPair<int, QStringList>>;
  // The notes to show from the asset's bytes, newest first: codes above `sonKod` and at most
  // 417, the three newest, each with the lines of `dil`, else "en", else "tr"; a code written
  // otherwise than in plain decimal, or whose lines are no list or empty, is left out.
  static Notlar coz(const QByteArray &json, const QString &dil, int sonKod);

  static QCoro::Task<void> goster(QWidget *baglam);
  static void tabanAyarla();
  // The dialog itself (for `goster` and the screenshots).
  static QCoro::Task<void> dialogGoster(QWidget *ust, Notlar notlar);
};

} // namespace kavilo
