#pragma once

// The pairing wizard's pages: by the peer's layer, this device's folders (backed up to
// an own device and in which direction, or what a family device may do with them), the
// albums shared with a family or friend device, and a summary with the peer's own
// folders. The pages slide (280 ms), follow a drag over a quarter of their width, and
// show a row of dots. "sihirbaz_bitir" saves once (CihazAyarKaydi: one transaction,
// then the notices), owned by the application so that a wizard closed meanwhile cuts
// nothing. UI thread only.

#include "cekirdek/akis.h"
#include "ekranlar/cihazlar/cihaz_ayar_kaydi.h"

#include <QJsonValue>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace kavilo {

class EslesmeSihirbazi;
class SihirbazNoktalari;

// The wizard's steps.
enum class SihirbazAdimi {
  klasorler,
  albumler,
  ozet
};
std::vector<SihirbazAdimi> sihirbazAdimlari(EslesmeKatmani k);

// The summary lines (icon aside) of the choices, in order.
QStringList sihirbazOzetSatirlari(const SihirbazSecimleri &s);
// How the peer's direction reads from this device: a folder it only sends is received
// here ("sihirbaz_yon_al"), one it only receives is sent ("sihirbaz_yon_gonder").
QString karsiYonMetni(const QJsonValue &yon);

class SihirbazSayfalari final : public QWidget {
  Q_OBJECT
public:
  explicit SihirbazSayfalari(EslesmeSihirbazi &sihirbaz);

  int adim() const { return adim_; }
  const std::vector<SihirbazAdimi> &adimlar() const { return adimlar_; }
  const SihirbazSecimleri &secimler() const { return s_; }
  bool kaydediliyor() const { return kaydediliyor_; }
  QPushButton *solDugme() const { return sol_; }
  QPushButton *sagDugme() const { return sag_; }

  void ileri();
  void geri();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void yuklendi();
  void sayfalariKur();
  void sayfaKur(int i);
  void dugmeleriGuncelle();
  void git(int yeni);
  void kaydet();
  void gelismis();
  QWidget *kendiKlasorleri();
  QWidget *aileKlasorleri();
  QWidget *albumSayfasi();
  QWidget *ozet();
  QString kim() const;

  EslesmeSihirbazi &sz_;
  SihirbazSecimleri s_;
  std::vector<SihirbazAdimi> adimlar_;
  int adim_ = 0;
  bool hazir_ = false;
  bool kaydediliyor_ = false;
  QLabel *yukleniyor_ = nullptr;
  SihirbazNoktalari *noktalar_ = nullptr;
  QStackedWidget *yigin_ = nullptr;
  QPushButton *sol_ = nullptr;
  QPushButton *sag_ = nullptr;
  QWidget *altCubuk_ = nullptr;
  int surukBas_ = -1;
  Abonelik abonelik_;
};

// The wizard's default page factory.
QWidget *sihirbazSayfalariniYap(EslesmeSihirbazi &sihirbaz);

} // namespace kavilo
