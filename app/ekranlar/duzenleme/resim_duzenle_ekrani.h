#pragma once

// The full-screen photo editor over a `ResimDuzenleOturumu`: the top bar (close, title,
// save), the text tool's style strip or the drawing tools' colour and thickness rows, the
// canvas (a graphics view whose scene holds the picture and one item per text box, zoomed
// and panned about the canvas's top-left), the strip of the set's pictures, the view panel
// (filters, effects, adjustments) and the toolbar (or, in crop mode, "Kırp" and "İptal").
//
// Input takes one road: the left mouse button is one finger, touch brings more, and the
// routing decides between drawing, cropping, panning, pinching and the text boxes.
// Ctrl+wheel zooms about the pointer, a middle drag pans, Ctrl+Z / Ctrl+Shift+Z undo and
// redo, Escape closes with no result as the close button does.
//
// It is pushed with the navigator's hook; `resimDuzenleAc` completes with what it wrote.
// UI thread.

#include "ekranlar/ekran_kancalari.h"
#include "turev/duzenleme/resim_duzenle_oturumu.h"
#include "widgets/duzenleme/metin_kutu_geometrisi.h"
#include "widgets/duzenleme/metin_serit.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGraphicsScene;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace kavilo {

class FiltreSeridi;
class MetinKutuOgesi;
class ResimTuvali;
class ResimTuvalOgesi;

// The screen's result once saved: the files written (normal mode) or one path per
// picture (path-return mode).
struct ResimDuzenleEkraniSonucu {
  QList<ResimDuzenleSonuc> sonuclar;
  QStringList yollar;
};

// Keeping the display awake while editing: start-up installs it; `baslat` gets the screen
// whose pointer activity keeps it awake, its key and the reason the desktop shows; `durdur`
// that key. Absent, the screen logs once and goes on.
struct EkranUyanikKancasi {
  std::function<void(QObject *ekran, const QString &anahtar, const QString &sebep)> baslat;
  std::function<void(const QString &anahtar)> durdur;
};
EkranUyanikKancasi &ekranUyanikKancasi();

class ResimDuzenleEkrani final : public QWidget, public GeriYakalayan {
  Q_OBJECT
public:
  explicit ResimDuzenleEkrani(ResimDuzenleOturumu::Ayarlar ayarlar, QWidget *ust = nullptr);
  ~ResimDuzenleEkrani() override;

  ResimDuzenleOturumu &oturum() { return *oturum_; }
  std::shared_ptr<std::optional<ResimDuzenleEkraniSonucu>> sonuc() const { return sonuc_; }
  bool geriYakala() override;

  // ---- tools, fitting, canvas placement ----
  void aracDegistir(AracTip arac);
  void resimEkranaSigdir(bool kirpmaCercevesi = false);
  double olcek() const { return olcek_; }
  QPointF pan() const { return pan_; }
  QSizeF alanBoyutu() const;
  QPointF tuvalSolUst() const;
  // A point of the canvas area in picture coordinates.
  QPointF donustur(QPointF alanNoktasi) const;
  QPointF alandan(QPointF resimNoktasi) const;
  void gorunumSekmeAc(int n);
  int gorunumSekmesi() const { return gorunumSekmesi_; }

  // ---- pointers on the canvas area (mouse = id -1; touch ids as they come) ----
  void isaretciBas(int id, QPointF alanNoktasi);
  void isaretciSurukle(int id, QPointF alanNoktasi);
  void isaretciBirak(int id, bool iptal = false);
  void tekerlek(QPointF alanNoktasi, QPoint aci, QPoint piksel, bool ctrl);
  void yakinlastir(double carpan, QPointF alanNoktasi);
  bool cokParmak() const { return cokParmak_; }

  // ---- text boxes ----
  struct MetinDurumu {
    std::optional<QString> secili, duzenlenen, uzunBasilan, duzenlemeOncesiSecili;
    std::optional<DraggedTextBox> duzenlemeOncesi;
    bool yerlestirme = false, secim = true;
  };
  const MetinDurumu &metinDurumu() const { return metin_; }
  const MetinSeritDegerleri &metinStili() const { return stil_; }
  void metinKutuTekDokunus(QPointF resimNoktasi);
  void metinKutuDokunus(const QString &id);
  void metinKutuUzunBas(const QString &id);
  void metinFabDuzenle(const QString &id);
  void metinDuzenlemeOnay();
  void metinDuzenlemeIptal();
  QCoro::Task<void> metinKutuSilOnay(QString id);
  void metinKutuCizimBaslat();
  void metinSecimDugmesi();
  void metinKutuCanliGuncelle(DraggedTextBox kutu);
  void stilDegistir(const std::function<void(MetinSeritDegerleri &)> &degisim);
  void metinKutuFontOverlayGoster(QWidget *dugme);
  FontSecici *fontSecici() const { return fontSecici_; }
  MetinKutuOgesi *kutuOgesi(const QString &id) const { return kutuOgeleri_.value(id); }
  bool metinJestKosulu() const;

  // Undo and redo (the toolbar, Ctrl+Z, Ctrl+Shift+Z): a text-box step clears the
  // selected, edited and long-pressed box.
  void geriAl();
  void ileriAl();

  // ---- saving ----
  QCoro::Task<void> kaydetVeDon();

  // ---- parts (tests, the walk) ----
  QToolButton *aracDugmesi(const QString &etiket) const;
  QList<QToolButton *> gorunenAracDugmeleri() const;
  QWidget *kaydetDugmesi() const { return kaydet_; }
  QToolButton *kapatDugmesi() const { return kapat_; }
  MetinSerit *metinSerit() const { return serit_; }
  QWidget *renkSatiri() const { return renkSatiri_; }
  QSlider *kalinlikKaydirici() const { return kalinlik_; }
  QLabel *kalinlikEtiketi() const { return kalinlikEtiketi_; }
  QWidget *resimSeridi() const { return resimSeridi_; }
  QWidget *gorunumPaneli() const { return panel_; }
  FiltreSeridi *filtreSeridi() const { return filtreSeridi_; }
  QSlider *ayarKaydirici(int i) const;
  QLabel *ayarDegeri(int i) const;
  QPushButton *sifirlaDugmesi() const { return sifirla_; }
  QCheckBox *tumuneUygulaAnahtari() const { return tumune_; }
  ResimTuvali *tuval() const { return tuval_; }
  QLabel *hataEtiketi() const { return hata_; }

signals:
  void kapandi();

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  friend class ResimTuvali;
  void arayuzuKur();
  QWidget *ustCubukKur();
  QWidget *cizimSatirlariKur();
  QWidget *gorunumPaneliKur();
  QWidget *aracCubuguKur();
  void guncelle();
  void yerleriYaz();
  void aracCubugunuGuncelle();
  void kutulariEsitle();
  void gorunumPaneliniGuncelle();
  void resimSeridiniGuncelle();
  void tuvaliGuncelle();
  void olcekAyarla(double olcek, QPointF pan);
  void kapat(std::optional<ResimDuzenleEkraniSonucu> s);
  void sigdirSonra(bool kirpma);
  QCoro::Task<void> rotasyon();
  QCoro::Task<void> kirpmaUygula();
  QCoro::Task<void> resmeGec(int i);

  // the canvas's gesture (Part of the routing)
  void jestBasla(QPointF odak, int sayi);
  void jestGuncelle(QPointF odak, double carpan, int sayi);
  void jestBitir(bool iptal);
  void resimOnTapUp(QPointF alanNoktasi);
  void metinKutuTuvalIkiParmakJest();
  std::optional<QString> metinJestKutuId() const;
  bool metinKatmaniEtkin() const;
  MetinKutuOgesi *kutuAt(QPointF alanNoktasi) const;
  QPointF odak() const;
  double aciklik() const;
  void metinKutuSil(const QString &id);
  void seciliKutuyaStiliUygula();
  void odagiBirak();
  void fontSeciciKapat();

  std::unique_ptr<ResimDuzenleOturumu> oturum_;
  bool yollariDondur_ = false;
  std::shared_ptr<std::optional<ResimDuzenleEkraniSonucu>> sonuc_ =
      std::make_shared<std::optional<ResimDuzenleEkraniSonucu>>();
  bool kapaniyor_ = false;

  // canvas navigation
  double olcek_ = 1.0;
  QPointF pan_;
  QPointF odakBaslangic_, panBaslangic_;
  double olcekBaslangic_ = 1.0, aciklikBaslangic_ = 0;
  bool cokParmak_ = false, cizimSuruyor_ = false, tuvalJesti_ = false;
  NotCizimYardimcisi::Isaretciler isaretciler_;
  QPointer<MetinKutuOgesi> kutuHedefi_;
  bool dokunmaAdayi_ = false;
  QPointF dokunmaNoktasi_;
  IkiParmakKutuJesti ikiParmak_;
  bool ortaSurukleme_ = false;

  int gorunumSekmesi_ = 0;

  // text boxes
  MetinDurumu metin_;
  MetinSeritDegerleri stil_;
  QPointer<FontSecici> fontSecici_;
  QHash<QString, MetinKutuOgesi *> kutuOgeleri_;

  // widgets
  QToolButton *kapat_ = nullptr;
  QWidget *kaydet_ = nullptr;
  QWidget *mesgul_ = nullptr;
  QWidget *bosluk_ = nullptr;
  MetinSerit *serit_ = nullptr;
  QWidget *cizimSatirlari_ = nullptr;
  QWidget *renkSatiri_ = nullptr;
  QSlider *kalinlik_ = nullptr;
  QLabel *kalinlikEtiketi_ = nullptr;
  ResimTuvali *tuval_ = nullptr;
  QGraphicsScene *sahne_ = nullptr;
  ResimTuvalOgesi *resimOgesi_ = nullptr;
  QWidget *yukleniyor_ = nullptr;
  QLabel *hata_ = nullptr;
  QWidget *resimSeridi_ = nullptr;
  QList<QToolButton *> seritKareleri_;
  QHash<QString, QImage> seritOnizlemeleri_;
  QWidget *panel_ = nullptr;
  QStackedWidget *panelSayfalari_ = nullptr;
  FiltreSeridi *filtreSeridi_ = nullptr;
  qint64 filtreSeridiAnahtari_ = -1;
  int filtreSeridiSekmesi_ = 0;
  QList<QSlider *> ayarKaydiricilari_;
  QList<QLabel *> ayarDegerleri_;
  QCheckBox *tumune_ = nullptr;
  QPushButton *sifirla_ = nullptr;
  QStackedWidget *araclar_ = nullptr;
  QHash<QString, QToolButton *> aracDugmeleri_;
  QList<QToolButton *> kirpmaDugmeleri_;
  bool guncelleniyor_ = false;
  QString sonYerler_;
};

// Pushes the editor and completes with its result, or none when the user left it (or
// there is no navigator: one log line).
QCoro::Task<std::optional<ResimDuzenleEkraniSonucu>> resimDuzenleAc(ResimDuzenleOturumu::Ayarlar ayarlar);

} // namespace kavilo
