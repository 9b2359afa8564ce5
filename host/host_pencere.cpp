#include "host_pencere.h"

#include "baslangic/uygulama_baslangici.h"
#include "cekirdek/gorev.h"
#include "kabuk/pencere_odak_servisi.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

HostPencere::HostPencere(Proje proje) : proje_(std::move(proje)) {}

HostPencere::~HostPencere() {
  // The channel goes with the window: the service stops calling it, the bus name is let go.
  kavilo::MedyaTuslariServisi::ornek().kanalAyarla(nullptr);
  medyaTuslariKanali_.reset();
}

bool HostPencere::olusturuldu() {
  if (!UstDuzeyPencere::olusturuldu())
    return false;
  gorunum_ = new QWidget(this);
  auto *yerlesim = new QVBoxLayout(gorunum_);
  yerlesim->setContentsMargins(0, 0, 0, 0);
  icerikKoy(gorunum_);
  medyaTuslariKanali_ = std::make_unique<MedyaTuslariKanaliMpris>([this] { kavilo::PencereOdakServisi::oneGetir(this); });
  kavilo::MedyaTuslariServisi::ornek().kanalAyarla(medyaTuslariKanali_.get());
  // The application starts on the event loop's first turn, so that a refused start can
  // end that loop.
  QTimer::singleShot(0, this, [this] {
    kavilo::arkaPlandaBaslat(kavilo::uygulamaMain(proje_.argumanlar, this), QStringLiteral("Baslangic"));
  });
  return true;
}

void HostPencere::kokGorunumuKoy(QWidget *kok) {
  gorunum_->layout()->addWidget(kok);
  kokVar_ = true;
  goster();
  qInfo().noquote() << QStringLiteral("Kavilo: pencere gösterildi (%1×%2).").arg(width()).arg(height());
}

void HostPencere::ilkKaredenSonra(std::function<void()> f) {
  if (ilkKare_)
    QTimer::singleShot(0, this, std::move(f));
  else
    ilkKareBekleyenler_.push_back(std::move(f));
}

void HostPencere::paintEvent(QPaintEvent *olay) {
  UstDuzeyPencere::paintEvent(olay);
  if (kokVar_ && !ilkKare_) {
    ilkKare_ = true;
    // After this paint has reached the screen.
    QTimer::singleShot(0, this, [this] { ilkKareCizildi(); });
  }
}

void HostPencere::ilkKareCizildi() {
  qInfo().noquote() << QStringLiteral("Kavilo: ilk kare çizildi.");
  auto bekleyenler = std::move(ilkKareBekleyenler_);
  ilkKareBekleyenler_.clear();
  for (auto &f : bekleyenler)
    f();
}
