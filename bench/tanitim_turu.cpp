// A guided tour's first card: from making the overlay over a 1280×800 window of 120
// buttons (one of them the target) to the end of the window's first paint with the
// darkened area, the hole and the card, against a plain widget of the same size painting
// the same 0.82 black over the same window. Alternating, median of 21; aim ≤ 2×. Offscreen
// platform.

#include "olay_dongusu.h"

#include "l10n/app_l10n.h"
#include "widgets/kurulum/tanitim_turu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

class DuzKatman : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(0.82 * 255)));
  }
};

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir ev;
  bench::evKur(ev);
  QApplication uygulama(argc, argv);
  bench::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  QWidget pencere;
  pencere.resize(1280, 800);
  auto *izgara = new QGridLayout(&pencere);
  QPushButton *hedef = nullptr;
  for (int i = 0; i < 120; ++i) {
    auto *d = new QPushButton(QStringLiteral("Düğme %1").arg(i), &pencere);
    izgara->addWidget(d, i / 10, i % 10);
    if (i == 57)
      hedef = d;
  }
  pencere.show();
  QApplication::processEvents();
  pencere.repaint();

  std::vector<double> tur, duz;
  for (int i = 0; i < 21; ++i) {
    QElapsedTimer t;
    t.start();
    auto *katman = new TurKatmani(&pencere, {TurKatmani::Hedef{hedef, QStringLiteral("Albümler"),
                                                              QStringLiteral("Fotoğraflarınızı albümlerde toplayın; "
                                                                             "bir albümü paylaşabilirsiniz."),
                                                              TanitimTuru::Sekil::yuvarlakDikdortgen}});
    katman->show();
    pencere.repaint();
    tur.push_back(t.nsecsElapsed() / 1e6);
    if (!katman->kart() || !katman->kart()->isVisible() || katman->delik().isEmpty()) {
      std::printf("tanıtım turu: kart ya da delik ilk karede yok, ölçülmedi\n");
      return 1;
    }
    delete katman;
    QApplication::processEvents();
    pencere.repaint();

    t.restart();
    auto *d = new DuzKatman(&pencere);
    d->setGeometry(pencere.rect());
    d->show();
    pencere.repaint();
    duz.push_back(t.nsecsElapsed() / 1e6);
    delete d;
    QApplication::processEvents();
    pencere.repaint();
  }
  std::printf("tanıtım turunun ilk kartı (1280×800, 120 düğme): kavilo %.2f ms, düz yarı saydam katman %.2f ms, oran "
              "%.2f× (hedef ≤ 2×)\n",
              ortanca(tur), ortanca(duz), ortanca(tur) / ortanca(duz));
  return 0;
}
