#pragma once

// The transfer panel: a small card at the top of the application, over every page,
// while something moves. It comes up when a new kind of work starts or an event is
// posted, says that everything is complete when the work ends and goes away 5 s later;
// the close button, an upward flick or a tap put it away (a tap also opens the access
// history when that screen exists).
//
// Its sources: `olaylar()`, the recent events (kept 5 s, filled by `olay`), `islem()`,
// the progress of one long operation, the transfer queue (AktarimKuyrugu::ornek), and
// the transfer progress service (IndirmeIlerlemeServisi). Its rows are the live rows of
// `aktarim_satirlari::canli` in their banner form: the indexer's preparation notice
// while the first full pass has not been done (previews and signatures never show
// here), the current operation, the download and send rows (or the bulk send's), one
// row per recent event; then its own completion row. The bulk file send joins when its
// service exists. UI thread only.

#include "cekirdek/akis.h"
#include "cekirdek/saat.h"
#include "servisler/aktarim_olaylari.h"
#include "widgets/aktarim/aktarim_satirlari.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVBoxLayout;
class QLabel;

namespace kavilo {

class AktarimKuyrugu;

class AktarimPaneli final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kEnGenis = 520;

  static Gozlenebilir<QList<AktarimOlayi>> &olaylar();
  static Gozlenebilir<std::optional<AktarimIslemi>> &islem();
  // Drops the events older than 5 s, appends the new one and publishes the list.
  static void olay(const QString &metin, bool hata = false, bool medya = false);

  explicit AktarimPaneli(QWidget *ust = nullptr);
  ~AktarimPaneli() override;

  // Follows `kuyruk` instead of the program's queue (tests and screenshots).
  void kuyrukAyarla(AktarimKuyrugu &kuyruk);
  // Whether the indexer's first full pass is done (by default the program's indexer
  // says; without one, not done).
  void ilkGecisKaynagiAyarla(std::function<bool()> kaynak);

  // What the card shows now (for tests and the screenshots).
  bool acik() const { return acik_; }
  bool bitti() const { return bitti_; }
  bool gorunur() const { return gorunur_; }
  QString baslik() const;
  QStringList satirMetinleri() const;
  // Places the card centred at the top of `alan` (the page area of the parent).
  void yerlestir(const QRect &alan);

  // The rule that decides when the card comes and goes; changes only fields.
  void kuralUygula(const QSet<QString> &turler, int olaySayisi, int topluDosya);
  void paneliKapat();
  void paneliAc();

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;

private:
  void degerlendir();
  aktarim_satirlari::CanliGirdi girdi() const;
  bool medyaMi(const QSet<QString> &turler) const;
  void gorunurlukAyarla(bool gorunur);
  void yenidenKur();

  bool acik_ = false;
  bool bitti_ = false;
  bool gorunur_ = false;
  bool medya_ = false;
  std::unique_ptr<Zamanlayici> kapatZamanlayici_;
  std::unique_ptr<Zamanlayici> olayTemizleZamanlayici_;
  QSet<QString> oncekiTurler_;
  int oncekiOlaySayisi_ = 0;
  int oncekiToplam_ = 0;
  QList<AktarimSatiri> satirlar_;
  QRect alan_;
  QRect kapatAlani_;
  QPoint basmaNoktasi_;
  qint64 basmaMs_ = 0;
  QGraphicsOpacityEffect *saydamlik_ = nullptr;
  QPropertyAnimation *solma_ = nullptr;
  QPropertyAnimation *kayma_ = nullptr;
  AktarimKuyrugu *kuyruk_ = nullptr;
  std::unique_ptr<Zamanlayici> animasyon_, tazele_;
  std::function<bool()> ilkGecis_;
  Abonelik olayAboneligi_, islemAboneligi_, kuyrukAboneligi_;
  Abonelik tamBoyutAboneligi_, yedeklemeAboneligi_, hazirlikAboneligi_, thumbnailAboneligi_;
  Abonelik kameraAboneligi_;
};

} // namespace kavilo
