#pragma once

// Blocking and reporting people.
//
// The blocked list (preference "engelli_kullanicilar": a compact JSON array of
// {"id","ad","t"}, oldest block first, `t` in ms) and the refused pairing requests per
// requester ("eslesme_red_sayilari": a JSON object of counts) are read once, when the
// service is made, and kept in memory; every change rewrites the whole stored value
// from that one copy, and the store saves in order, so overlapping changes lose
// nothing. A stored list that does not decode keeps its raw text once under
// "engelli_kullanicilar_bozuk" and its decodable elements stay blocked.
//
// A person is blocked by the account id of its paired-device row when the row has one,
// else by its device id; a device counts as blocked when either of the two is listed
// (`cihazEngelliMi`), so one blocked by its id stays blocked once its row gains a user
// id, and every device of a blocked account is covered.
//
// A report (`bildir`) sends the complaint to the signalling server with the 20 latest
// incoming records of the device conversation as evidence, and blocks the peer at
// once. Without a connection the complaint waits in "sikayet_bekleyenler" (at most 20,
// the oldest dropped) and goes after the next registration.
//
// `ornek()` is the process's instance, set at start-up; null before (callers skip the
// check, logged once). UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kavilo {

class IletisimSinyalYolu;
class TercihDeposu;
class Veritabani;

struct EngelliKullanici {
  QString id;
  QString ad;
  qint64 t = 0; // ms since the epoch
  bool operator==(const EngelliKullanici &) const = default;
};

class EngelServisi final : public QObject {
public:
  static constexpr const char *kListeAnahtari = "engelli_kullanicilar";
  static constexpr const char *kBozukAnahtari = "engelli_kullanicilar_bozuk";
  static constexpr const char *kRedAnahtari = "eslesme_red_sayilari";
  static constexpr const char *kBekleyenAnahtari = "sikayet_bekleyenler";
  static constexpr int kBekleyenSiniri = 20;
  static constexpr int kKanitSiniri = 20;

  // The reason codes of a report, in the order the dialog lists them.
  static const QStringList &sebepler();

  // `db` and `sinyal` may be null (reports then send nothing and queue nothing).
  EngelServisi(TercihDeposu &tercihler, Veritabani *db, IletisimSinyalYolu *sinyal, QObject *ebeveyn = nullptr);
  ~EngelServisi() override;

  static EngelServisi *ornek();
  static void ornekAyarla(EngelServisi *servis);

  // ---- The list ----
  const QList<EngelliKullanici> &liste() const { return liste_; }
  // False for an empty id.
  bool engelliMi(const QString &id) const;
  // The device, or the account of its row, is listed.
  bool cihazEngelliMi(const QString &cihazId, const std::optional<Cihaz> &satir) const;
  // Nothing for an empty id; else the entry moves to the end with `ad` and now. True when
  // stored.
  QCoro::Task<bool> engelle(QString id, QString ad);
  // Removes the id's entries and its refusal count.
  QCoro::Task<bool> engeliKaldir(QString id);
  // One more refused pairing request of `id`.
  QCoro::Task<bool> reddedildi(QString id);
  QHash<QString, qint64> redSayilari() const { return redler_; }
  // Published after every change of the list.
  const Akis<std::monostate> &degisimler() const { return degisimler_; }

  // ---- The conversation screen's actions, by the peer's device id ----
  // Blocks the peer: by its row's user id when it has one, else by `cihazId`, under `ad`
  // (empty: the row's display name, else the id).
  QCoro::Task<bool> kisiyiEngelle(QString cihazId, QString ad = {});
  enum class Bildirim {
    gecersiz, // not one of the reasons: nothing sent, nothing blocked
    gonderildi,
    sirada, // no connection: queued; the peer is blocked all the same
  };
  QCoro::Task<Bildirim> bildir(QString cihazId, QString sebep, QString ad = {});
  int bekleyenSikayetSayisi() const { return int(bekleyenler_.size()); }

private:
  void yukle();
  QCoro::Task<bool> listeyiYaz();
  QCoro::Task<bool> redleriYaz();
  QCoro::Task<bool> bekleyenleriYaz();
  // Sends the queued complaints (after each registration).
  QCoro::Task<void> bekleyenleriGonder();

  TercihDeposu &tercihler_;
  Veritabani *db_;
  IletisimSinyalYolu *sinyal_;
  QList<EngelliKullanici> liste_;
  QHash<QString, qint64> redler_;
  QJsonArray bekleyenler_;
  Akis<std::monostate> degisimler_;
  Abonelik baglanti_;
};

} // namespace kavilo
