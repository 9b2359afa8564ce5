#pragma once

// Conversation records, groups and their members.
//
// Reached through the database object (Veritabani::iletisim()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;

class IletisimSorgulari {
public:
  explicit IletisimSorgulari(Veritabani &db) : db_(db) {}
  IletisimSorgulari(const IletisimSorgulari &) = delete;
  IletisimSorgulari &operator=(const IletisimSorgulari &) = delete;

  // ---- Conversation records (iletisim_sorgulari) ----
  struct IletisimSorgusu {
    std::optional<QString> esCihazId;
    std::optional<QString> yon;
    std::optional<QStringList> durumlar;
    std::optional<QString> kumeId;
    bool grupDahil = false;
  };
  QCoro::Task<void> iletisimKaydet(IletisimKayitlariCompanion kayit);
  QCoro::Task<std::optional<IletisimKaydi>> iletisimKaydiGetir(QString id);
  // Writes the present values and guncelleme = now on every listed record.
  QCoro::Task<qint64> iletisimGuncelle(QStringList idler, IletisimKayitlariCompanion kayit);
  QCoro::Task<std::vector<IletisimKaydi>> iletisimSorgu(IletisimSorgusu secenekler);
  QCoro::Task<std::vector<IletisimKaydi>> iletisimSorgu();
  QCoro::Task<qint64> iletisimSilKalici(QStringList idler);
  SonDegerAkisi<std::vector<IletisimKaydi>> iletisimIzle(QString esCihazId);
  SonDegerAkisi<std::vector<IletisimKaydi>> iletisimKumeIzle(QString kumeId);
  SonDegerAkisi<std::vector<IletisimKaydi>> tumIletisimIzle(bool grupDahil = false);

  // ---- Groups and members ----
  QCoro::Task<void> grupKaydet(GruplarCompanion kayit);
  QCoro::Task<std::optional<Grup>> grupGetir(QString kumeId);
  QCoro::Task<std::vector<Grup>> tumGruplar();
  SonDegerAkisi<std::vector<Grup>> gruplariIzle();
  QCoro::Task<void> grupSil(QString kumeId);
  QCoro::Task<void> grupUyesiKaydet(GrupUyeleriCompanion kayit);
  QCoro::Task<std::vector<GrupUyesi>> grupUyeleriGetir(QString kumeId);
  SonDegerAkisi<std::vector<GrupUyesi>> grupUyeleriIzle(QString kumeId);
  SonDegerAkisi<std::vector<GrupUyesi>> tumGrupUyeleriIzle();
  QCoro::Task<qint64> grupUyeleriniSil(QString kumeId);
  QCoro::Task<qint64> grupUyesiSil(QString kumeId, QString cihazId);

private:
  Veritabani &db_;
};

} // namespace kavilo
