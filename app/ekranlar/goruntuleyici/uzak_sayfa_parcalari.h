#pragma once

// The elements of the viewer's pages of a paired device's image or document that has no
// copy here: the page itself (a plain background with elements laid over it), the download
// indicator, the SD error card, the image's HD/SD pill, the blurred thumbnail behind a
// pending preview and the pull-to-refresh of the SD preview. They hold no state of the
// viewer: it builds them from its caches and hands them their actions. UI thread.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace kavilo {

class IlerlemeHalkasi;

// A page: its background colour, elements that fill it and elements placed by a function of
// the page's size.
class UzakSayfa : public QWidget {
  Q_OBJECT
public:
  UzakSayfa(QColor arka, QWidget *ust);
  // A transparent one lets what lies under it show.
  void arkaAyarla(QColor arka);
  void dolguEkle(QWidget *w);
  void ortaEkle(QWidget *w);
  void yerlesikEkle(QWidget *w, std::function<QRect(QSize sayfa, QSize parca)> yer);

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void yerlestir();
  QColor arka_;
  std::vector<std::pair<QWidget *, std::function<QRect(QSize, QSize)>>> parcalar_;
};

// The download indicator: a 64 px ring of stroke 4 (its track at 15 %, the ring at 70 %
// of the foreground), showing the share when it lies strictly between 0 and 1 and
// spinning otherwise, "%" and the share in percent in its middle once above 0, and
// "goruntuleyici_aciliyor" 12 px under it.
class IndirmeGostergesi : public QWidget {
  Q_OBJECT
public:
  IndirmeGostergesi(QColor on, std::optional<double> pay, QWidget *ust);
  void payAyarla(std::optional<double> pay);
  std::optional<double> pay() const { return pay_; }
  // The text in the ring's middle ("" when none).
  QString yuzdeMetni() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *) override { anim_.start(); }
  void hideEvent(QHideEvent *) override { anim_.stop(); }

private:
  QColor on_;
  std::optional<double> pay_;
  QVariantAnimation anim_;
};

// "Önizleme alınamadı. …" on a dark card (black at 62 %, corners of 18) with a text
// button "Tekrar dene" and a tonal button "HD indir".
class SdHataKarti : public QWidget {
  Q_OBJECT
public:
  static inline const QString kMetin =
      QStringLiteral("Önizleme alınamadı. Karşı cihaz meşgul ya da bağlantı yavaş.");
  explicit SdHataKarti(QWidget *ust);
  QPushButton *tekrarDugmesi() const { return tekrar_; }
  QPushButton *hdDugmesi() const { return hd_; }

signals:
  void tekrarDene();
  void hdIndir();

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QPushButton *tekrar_ = nullptr;
  QPushButton *hd_ = nullptr;
};

// A painted element that reports a left click released over it.
class TiklanirParca : public QWidget {
  Q_OBJECT
public:
  explicit TiklanirParca(QWidget *ust);

signals:
  void tiklandi();

protected:
  void mouseReleaseEvent(QMouseEvent *olay) override;
};

// The image's HD/SD pill: black at 45 %, corners of 20, the HD or SD mark and its text.
class HdSdDugmesi : public TiklanirParca {
  Q_OBJECT
public:
  HdSdDugmesi(bool hd, QWidget *ust);
  bool hd() const { return hd_; }
  QSize sizeHint() const override { return {76, 36}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  bool hd_;
};

// A tappable block with a refresh mark and a text (the failed download's retry).
class YenidenDeneBlogu : public TiklanirParca {
  Q_OBJECT
public:
  YenidenDeneBlogu(const QString &metin, QColor on, QWidget *ust);
  QString metin() const { return metin_; }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString metin_;
  QColor on_;
};

// A picture file shown whole (or filling the page), decoded once when built; with
// `bulanik` slightly blurred (the thumbnail behind a pending preview). Nothing when the
// file is missing or does not decode.
class DuzResim : public QWidget {
  Q_OBJECT
public:
  DuzResim(const QString &yol, bool doldur, bool bulanik, QWidget *ust);
  bool resimVar() const { return !resim_.isNull(); }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QImage resim_;
  bool doldur_;
};

// Pull-to-refresh over `hedef` (which keeps its own mouse handling): a drag down from
// where the button went down, mostly vertical, shows a ring (stroke 2.5) at the top that
// follows it; let go past kEsik px it calls `yenile` (the ring keeps turning), else the
// ring goes. While `kilitli` answers true nothing is pulled.
class CekYenile : public QObject {
  Q_OBJECT
public:
  static constexpr int kEsik = 80;
  CekYenile(QWidget *hedef, QColor renk, std::function<bool()> kilitli, std::function<void()> yenile);
  bool yenileniyor() const { return yenileniyor_; }
  IlerlemeHalkasi *halka() const { return halka_; }

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  QWidget *hedef_;
  IlerlemeHalkasi *halka_;
  std::function<bool()> kilitli_;
  std::function<void()> yenile_;
  std::optional<QPointF> bas_;
  qreal cekilen_ = 0;
  bool yenileniyor_ = false;
};

// A cloud with an arrow down, for the confirmation of a large download.
void buluttanIndirCiz(QPainter &p, const QRectF &alan, const QColor &renk);

} // namespace kavilo
