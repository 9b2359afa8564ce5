#pragma once

// The lock settings panel: the five delays as chips (off, at once, 15 s, 1 min, 10 min),
// their description and, while the lock is on, the switch of the platform's
// verification (disabled with "kilit_biyometri_yok" where the platform has none).
//
// `dogrulandi` true (the setup's lock page): changes need no password. Otherwise the
// first change asks `yetkiIste` (the security screen: `kilitSifreSor`); one yes covers
// every later change while the panel lives. Choosing the current delay again asks
// nothing. While no app password is stored the delays other than off are disabled, with
// a line that says why. Every change is stored at once through `UygulamaKilidiServisi`.
// UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kavilo {

class KilitAyarPaneli final : public QWidget {
  Q_OBJECT
public:
  using YetkiIstegi = std::function<QCoro::Task<bool>()>;
  explicit KilitAyarPaneli(bool dogrulandi, YetkiIstegi yetkiIste = {}, QWidget *ust = nullptr);
  ~KilitAyarPaneli() override;

  // The label key of a delay.
  static QString sureEtiketAnahtari(int sn);

  QPushButton *sureCipi(int sn) const;
  QCheckBox *biyometriAnahtari() const { return anahtar_; }
  QWidget *biyometriSatiri() const { return biyometriSatiri_; }
  QLabel *sifreYokEtiketi() const { return sifreYok_; }
  bool dogrulandi() const { return dogrulandi_; }
  // A change is being authorised or stored; taps meanwhile are ignored (the chips and
  // the switch keep showing the stored values).
  bool mesgul() const { return calisiyor_; }
  // Reads the service again (a password stored meanwhile, a change elsewhere).
  void tazele();

signals:
  void degisti();

protected:
  void showEvent(QShowEvent *olay) override;

private:
  QCoro::Task<void> hazirla();
  QCoro::Task<void> sureSec(int sn);
  QCoro::Task<void> anahtarDegisti(bool acik);
  QCoro::Task<bool> yetki();

  bool dogrulandi_;
  YetkiIstegi yetkiIste_;
  bool biyometriDestekli_ = false;
  bool yuzVar_ = false;
  bool calisiyor_ = false;
  std::map<int, QPushButton *> cipler_;
  QLabel *sifreYok_ = nullptr;
  QWidget *biyometriSatiri_ = nullptr;
  QLabel *biyometriAlt_ = nullptr;
  QLabel *biyometriSimge_ = nullptr;
  QCheckBox *anahtar_ = nullptr;
};

} // namespace kavilo
