#pragma once

// The transfer rows: the transfer queue's jobs (and the download progress notices) turned
// into a short list of one-line rows, each with an icon, a text and, for work in
// progress, a thin bar. The transfer panel shows them as its banner.
//
// `gonderOzeti` and `indirOzeti` sum the unfinished jobs of one direction (paused and
// held jobs count; done and failed ones do not); `gonderSatiri` and `indirSatiri` make
// their rows; `kuyrukSatirlari` gives the kinds present ("indir", "gonder") and the rows
// in display order (download, then send). The progress notices of downloads, backups
// and remote thumbnails come from the transfer progress service (`indirmeDurumlari`),
// the preparation row (`hazirlikSatiri`) from its preparation notice.
//
// `canli` puts everything together: the preparation row, the current operation, the
// download row, the send row (or the bulk-send row while a bulk send runs) and one row
// per recent event. `canliGirdisi` reads its sources from the program and
// `dinlenecekler` follows them. Pure functions of their inputs apart from the texts,
// `indirmeDurumlari`, `canliGirdisi` and `dinlenecekler`; UI thread.

#include "cekirdek/akis.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QObject;
class QPainter;
class QRectF;

namespace kavilo {

struct Tema;

// The summary of one direction of transfer.
struct AktarimOzet {
  double oran = -1; // 0..1; below 0: no fraction
  qint64 tamam = 0;
  qint64 toplam = 0;
  qint64 tekil = 0; // units done in jobs without a total
  bool aktif = false;
  QString ad;       // target device names
  QString dosyaAdi; // file being sent
  bool yedek = false;
  bool bilgi = false; // every job only records browsing; no file moves
  bool sadeceOnizleme = false;
  bool operator==(const AktarimOzet &) const = default;
};

// The progress notices the download summary reads besides the queue.
struct IndirmeDurumlari {
  struct Thumbnail {
    qint64 tamamlanan = 0, toplam = 0;
  };
  struct TamBoyut {
    qint64 alinanBayt = 0;
    QString dosyaAdi;
    qint64 toplamBayt = 0;
  };
  struct Yedekleme {
    QString klasorAdi;
    qint64 tamamlanan = 0, toplam = 0;
  };
  std::optional<Thumbnail> thumbnail;
  std::optional<TamBoyut> tamBoyut;
  std::optional<Yedekleme> yedekleme;
};

// What the bulk-send row shows of the file-offer service's TopluGonderimGorunumu.
struct TopluGonderimGorunumu {
  qint64 toplam = 0;           // files
  qint64 tamamlanan = 0;       // files sent
  bool onayBekleniyor = false; // no recipient has answered yet
  double oran = 0;
  bool operator==(const TopluGonderimGorunumu &) const = default;
};

enum class AktarimSatirSimgesi {
  yukari,   // a send
  asagi,    // a download
  kumSaati, // waiting for an answer
  onay,     // an event
  hata,     // an error event
  islem,    // a long operation
  // The stages of preparation: sorting into days, previews, signatures, scanning.
  kategorize,
  onizleme,
  imza,
  tarama,
};

struct AktarimSatiri {
  AktarimSatirSimgesi simge = AktarimSatirSimgesi::onay;
  QString metin;
  bool hata = false;
  bool ilerleme = false; // a bar under the text
  double oran = -1;      // below 0 with `ilerleme`: a running bar
  bool operator==(const AktarimSatiri &) const = default;
};

namespace aktarim_satirlari {

AktarimOzet gonderOzeti(const QList<AktarimIsiPtr> &isler);
AktarimOzet indirOzeti(const QList<AktarimIsiPtr> &isler, const IndirmeDurumlari &d = {});
// The label, the count ("aktarim_sayi" a/b, or "aktarim_oge" n) and the percentage,
// joined by " · ".
QString ozetMetni(const QString &etiket, const AktarimOzet &o);
AktarimSatiri gonderSatiri(const AktarimOzet &o);
AktarimSatiri indirSatiri(const AktarimOzet &o, const IndirmeDurumlari &d = {});

// The notices the transfer progress service publishes now.
IndirmeDurumlari indirmeDurumlari();

// The preparation row: the stage's label and icon, "tamam/toplam" when there is a total,
// the percentage when there is a fraction, joined by " · ", then " — " and the detail.
AktarimSatiri hazirlikSatiri(const HazirlikDurumu &h);
// Whether the panel's banner shows a preparation notice: never for previews and
// signatures, and none once the indexer's first full pass is done.
bool bantHazirlikGosterir(const HazirlikDurumu &h, bool ilkGecisYapildi);

struct Satirlar {
  QSet<QString> turler;
  QList<AktarimSatiri> satirlar;
};
// The download row when the download summary is active, has a total or a fraction;
// then the send row under the same rule for sends.
Satirlar kuyrukSatirlari(const QList<AktarimIsiPtr> &isler, const IndirmeDurumlari &d = {});

// The bulk-send row: while no recipient has answered, "aktarim_onay_bekleniyor" with an
// hourglass and a running bar; otherwise the sending label, "done/total" and the
// percentage, with a bar at its fraction.
AktarimSatiri topluSatiri(const TopluGonderimGorunumu &t);
// The current operation: its text, " · ", done "/" total; a bar at the fraction, running
// while the total is below 1.
AktarimSatiri islemSatiri(const AktarimIslemi &i);
// A recent event: a check mark, or the error icon in the error colour; no bar.
AktarimSatiri olaySatiri(const AktarimOlayi &e);

// What the live rows are made of.
struct CanliGirdi {
  QList<AktarimIsiPtr> isler;
  IndirmeDurumlari notlar;
  std::optional<HazirlikDurumu> hazirlik;
  bool ilkGecisYapildi = false; // the indexer's first full pass is done
  std::optional<AktarimIslemi> islem;
  QList<AktarimOlayi> olaylar;
  std::optional<TopluGonderimGorunumu> toplu;
};
struct Canli {
  QSet<QString> turler; // "hazirlik", "islem", "indir", "gonder"
  int olaySayisi = 0;
  QList<AktarimSatiri> satirlar;
  std::optional<TopluGonderimGorunumu> toplu;
};
// The rows in display order. `bandMi`: for the transfer panel's banner, which shows a
// preparation notice only under `bantHazirlikGosterir`.
Canli canli(const CanliGirdi &g, bool bandMi = false);
// The program's values now: the queue's jobs, the progress notices, the recent events,
// the current operation, the indexer's first pass and the file-offer service's bulk
// send (none without that service, logged once).
CanliGirdi canliGirdisi();
// Follows every source of `canliGirdisi` and calls `degisti` on each change, while
// `baglam` lives and the handles are kept.
std::vector<Abonelik> dinlenecekler(QObject *baglam, std::function<void()> degisti);

// Draws one row into `alan` (26 high is enough): a 15 px icon in the primary colour (the
// error colour for `hata`), the text in one line, 12 px semi-bold, cut with an ellipsis,
// and with `ilerleme` a 3 px bar under it, running when there is no fraction. `faz`
// (0..1) places the running bar's segment.
void satirCiz(QPainter &p, const QRectF &alan, const AktarimSatiri &s, const Tema &t, double faz = 0);

} // namespace aktarim_satirlari
} // namespace kavilo
