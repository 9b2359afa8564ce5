#pragma once

// When the user last opened each device's screen or conversation, kept in the
// preference "cihaz_son_acilma" (a JSON object from device id to ms since the epoch).
// The device directory orders paired devices by it; the device screen and the
// conversation stamp it when they open. Process-wide, UI thread only.

#include "cekirdek/akis.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class TercihDeposu;

class CihazSonAcilma {
public:
  static constexpr const char *kTercih = "cihaz_son_acilma";
  using Harita = QHash<QString, qint64>;

  // The last-opened times; replaced by a new map on every change.
  static Gozlenebilir<Harita> &zamanlar();
  // The stored times were read (or reading was tried) in this process.
  static bool yuklendi();

  // Reads the stored times once per process: numbers as whole ms, any other value
  // dropped; a text that is not a JSON object leaves the map as it was.
  static QCoro::Task<void> yukle();
  // Records now as `cihazId`'s time and stores the map (a failed save is ignored). Loads
  // first, so an early stamp never drops the stored times. Nothing for an empty id.
  static QCoro::Task<void> isaretle(QString cihazId);
  // The time in ms, 0 when the device was never opened.
  static qint64 zaman(const QString &cihazId);

  // The store used; the settings service's when none is set (tests set their own).
  static void depoAyarla(TercihDeposu *depo);
  // Tests: forget what this process read.
  static void testIcinSifirla();
};

} // namespace kavilo
