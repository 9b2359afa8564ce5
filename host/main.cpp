// The kavilo program: opens the settings store and the database, then shows the main
// window. The full start-up sequence and the shell replace the plain window later.

#include "cekirdek/gorev.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "veritabani/veritabani.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

namespace {

// `depo` and `servis` belong to main() and outlive the event loop.
QCoro::Task<void> temelServisleriAc(kavilo::TercihDeposu *depo, std::unique_ptr<kavilo::AyarlarServisi> *servis,
                                    QPointer<QLabel> durum) {
  using namespace kavilo;
  *servis = co_await AyarlarServisi::yukle(*depo);
  ayarlar = servis->get();

  db = new Veritabani(qApp);
  QString metin;
  try {
    const int surum = co_await db->kullaniciSurumu();
    const QString yol = co_await db->acikDosyaYolu();
    metin = QStringLiteral("Kavilo\n\nVeritabanı: %1 (sürüm %2)\nCihaz: %3").arg(yol).arg(surum).arg(ayarlar->cihazId());
  } catch (const std::exception &e) {
    metin = QStringLiteral("Kavilo\n\nVeritabanı açılamadı: %1").arg(QString::fromUtf8(e.what()));
  }
  qInfo().noquote() << QStringLiteral("Kavilo: ") + metin.simplified();
  if (durum)
    durum->setText(metin);
}

} // namespace

int main(int argc, char **argv) {
  QApplication uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();

  QMainWindow pencere;
  pencere.setWindowTitle(QStringLiteral("Kavilo"));
  pencere.setMinimumSize(960, 600);
  pencere.resize(1280, 720);
  auto *durum = new QLabel(QStringLiteral("Kavilo açılıyor…"), &pencere);
  durum->setAlignment(Qt::AlignCenter);
  durum->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pencere.setCentralWidget(durum);
  pencere.show();

  kavilo::TercihDeposu depo(kavilo::TercihDeposu::varsayilanYol());
  std::unique_ptr<kavilo::AyarlarServisi> servis;
  kavilo::arkaPlandaBaslat(temelServisleriAc(&depo, &servis, durum), QStringLiteral("Kavilo"));
  const int sonuc = uygulama.exec();
  kavilo::ayarlar = nullptr;
  return sonuc;
}
