#pragma once

// The rules of the send screen, apart from its widgets: recipients and their keys, the
// groups offered, the command recipient of `--kisi`, the item summary, the selection's
// flattening into targets and the send of one batch of files to those targets.
// UI thread only (the send awaits the services it is given).

#include "servisler/iletisim/paylasim_alici_servisi.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "veritabani/kayitlar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

namespace gonderim_bicim {

// One recipient: a found user, a paired device or a group (exactly one).
struct Alici {
  std::optional<BulunanKullanici> kullanici;
  std::optional<Cihaz> cihaz;
  std::optional<Grup> grup;
  QString gorunenAd;
  std::vector<Cihaz> grupCihazlari;

  // "grup:" + group id, the device id, or the user id.
  QString anahtar() const;
  static Alici cihazdan(const Cihaz &c);
  static Alici gruptan(const Grup &g, std::vector<Cihaz> cihazlar);
  static Alici kullanicidan(const BulunanKullanici &k);
};

// A paired device that can be used: pairing not broken, a trust token.
bool kullanilabilir(const Cihaz &c);
// "@" + user name, else the device name.
QString cihazAdi(const Cihaz &c);

// The group recipients: active groups with at least one active member whose device is
// a usable paired device, in database order (members in member-row order).
std::vector<Alici> grupAlicilari(const std::vector<Cihaz> &cihazlar, const std::vector<Grup> &gruplar,
                                 const std::function<std::vector<GrupUyesi>(const QString &)> &uyeler);

// The separator of a command recipient: the first "\", else the first "/".
std::optional<qsizetype> ayirac(const QString &metin);
// Trimmed, its first "@" removed, lower-cased.
QString sade(const QString &metin);

// What the command recipient asks for.
struct KomutCozumu {
  std::optional<Cihaz> cihaz; // the device to preselect
  bool hemenGonder = false;   // only when exactly one device matched a non-empty device part
  QString arama;              // the text to search for instead ("" none)
  int eslesen = 0;
};
// `hemen` is the immediate-send flag of the command.
KomutCozumu komutAliciyiCoz(const QString &komut, bool hemen, const std::vector<Cihaz> &cihazlar);

// "{n} öğe · {size}" is made by the screen; these give its parts.
qint64 toplamBoyut(const std::vector<PaylasilanOge> &ogeler);
// The first name for one item; two names joined by ", " and " +{n−2}" for more.
QString ozetAdlari(const std::vector<PaylasilanOge> &ogeler);

// One target of a send.
struct Hedef {
  std::optional<Cihaz> cihaz;
  std::optional<BulunanKullanici> kullanici;
  QString gorunenAd;
};
// The selection in order, groups into their devices; a device once only.
std::vector<Hedef> duzlestir(const std::vector<Alici> &secim);

// What the send needs of the services; each may be unset (then that step is skipped,
// logged once, and the target counts as failed).
struct GonderimServisleri {
  std::function<QCoro::Task<bool>(QStringList, QString)> topluGonder;      // files, device id
  std::function<QCoro::Task<bool>(BekleyenGonderim)> bekleyenEkle;          // pending send
  std::function<bool(const Cihaz &)> ulasilabilir;                          // not `yok`
  std::function<bool()> sunucuBagli;
  std::function<void(QString)> eslesmeIste;                                 // user id
  std::function<std::optional<Cihaz>(const QString &)> eslesikCihaz;       // by user id
};

struct GonderimSonucu {
  int baslayan = 0;
  int bekleyen = 0;
  int basarisiz = 0;
};

// Sends `dosyalar` to every target, one after another; a failing target is counted and
// logged and the rest go on. `simdi` is the time in microseconds (ids).
QCoro::Task<GonderimSonucu> gonder(QStringList dosyalar, std::vector<Hedef> hedefler, GonderimServisleri s,
                                   qint64 simdiUs, QDateTime olusturma);

} // namespace gonderim_bicim

} // namespace kavilo
