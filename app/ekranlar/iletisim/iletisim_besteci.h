#pragma once

// The composer at the foot of a conversation: the expressions and emoji buttons, the
// one-line summary of what was received, the add and send buttons, above them the strip
// of what was picked and below them the open panel (24 expressions or 84 emoji). A send
// hands the picks to the conversation service one call after the other, each call
// caught on its own: a failing one is logged and reported, the rest still go. Emoji of
// one send stay within the 64 UTF-16 units every receiver takes. UI thread only.

#include "veritabani/kayitlar.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavilo {

class Veritabani;

// The 84 emoji of the panel, each sequence whole, in panel order.
const QStringList &besteciEmojileri();
// The 24 expression codes "if_01" … "if_24".
QStringList ifadeKodlari();
inline constexpr int kEmojiSiniri = 64;
// Whether `yeni` still fits after the picked emoji (joined, in UTF-16 units).
bool emojiSigarMi(const QStringList &secilen, const QString &yeni);
// The expression list after a tap on `kod`: removed when present, else appended.
QStringList ifadeDegistir(QStringList secilen, const QString &kod);
// The strip's header: "{n} {oge} · {size}{emoji}{ifade}".
QString seritBasligi(int dosyaSayisi, qint64 toplamBoyut, const QStringList &emojiler, int ifadeSayisi);
// The received summary: "{alinan}: {n} · {size}".
QString alinanOzeti(const std::vector<IletisimKaydi> &kayitlar);

struct SeciliDosya {
  QString yol;
  std::optional<Oge> oge;
};

class IletisimBesteci final : public QWidget {
  Q_OBJECT
public:
  enum class Panel {
    yok,
    ifade,
    emoji
  };

  // `es` for a device conversation, `kumeId` for a group's.
  IletisimBesteci(Veritabani &db, QString es, QString kumeId, QWidget *ust = nullptr);

  // Appends an entry unless its path is there already.
  void dosyaEkle(SeciliDosya d);
  // False (and the notice) when it would pass 64 units.
  bool emojiEkle(const QString &emoji);
  void ifadeDokun(const QString &kod);
  void panelDegistir(Panel p);
  void kayitlariAyarla(const std::vector<IletisimKaydi> &kayitlar);
  // Takes the picks and hands them on (not awaited by the screen).
  QCoro::Task<void> gonder();

  bool dolu() const { return !dosyalar_.empty() || !emojiler_.isEmpty() || !ifadeler_.isEmpty(); }
  Panel panel() const { return panel_; }
  const std::vector<SeciliDosya> &dosyalar() const { return dosyalar_; }
  const QStringList &emojiler() const { return emojiler_; }
  const QStringList &ifadeler() const { return ifadeler_; }
  QString seritMetni() const;
  QString ozetMetni() const;

  // Shows a short notice at the foot of the screen.
  std::function<void(const QString &)> bildir;

private:
  QCoro::Task<void> ogeEkle();
  void yenile();

  Veritabani &db_;
  QString es_, kumeId_;
  std::vector<SeciliDosya> dosyalar_;
  QStringList emojiler_;
  QStringList ifadeler_;
  Panel panel_ = Panel::yok;
  QWidget *serit_ = nullptr;
  QLabel *seritBaslik_ = nullptr;
  QWidget *seritSatiri_ = nullptr;
  QToolButton *ifadeDugmesi_ = nullptr;
  QToolButton *emojiDugmesi_ = nullptr;
  QLabel *ozet_ = nullptr;
  QToolButton *ekleDugmesi_ = nullptr;
  QPushButton *gonderDugmesi_ = nullptr;
  QWidget *ifadePaneli_ = nullptr;
  QWidget *emojiPaneli_ = nullptr;
  QList<QToolButton *> ifadeSatirlari_;
};

} // namespace kavilo
