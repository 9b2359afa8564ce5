/*
 * Keeps a stack of full-size pages above one home page and turns each push into a task that ends
 * with the page's closing value. The constructor installs process-wide hooks through which screens
 * push and close, and the page hooks reach the stack through a weak pointer to the newest
 * navigator. A push adds an entry holding the page and a promise; closing the page, its
 * destruction elsewhere or the navigator's own end finishes that promise once. Closing takes the
 * entry off the stack before the page has faded out.
 */
#include "kabuk/gezgin.h"

#include "cekirdek/gorev.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/grup_ekranlari/grup_uyeleri_ekrani.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "ekranlar/iletisim_acici.h"
#include "kabuk/baslik_cubugu.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/solukla_gecis.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFuture>
#include <QPromise>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <qcoro/qcorofuture.h>

namespace kavilo {

namespace {
// A QPointer turns null when the navigator is deleted, so the hooks can outlive it and find
// nothing instead of a dangling pointer.
QPointer<Gezgin> &_ornek() {
  static QPointer<Gezgin> g;
  return g;
}
} // namespace

struct Gezgin::Girdi {
  QPointer<QWidget> sayfa;
  QPromise<QVariant> vaat;
  QMetaObject::Connection yokOldu;
  bool bitti = false;

  // A second call is ignored, so the first closing value stands when several ways of ending a page
  // meet.
  void bitir(const QVariant &deger) {
    if (bitti)
      return;
    bitti = true;
    vaat.addResult(deger);
    vaat.finish();
  }
};

Gezgin::Gezgin(QWidget *ust) : QWidget(ust) {
  _ornek() = this;
  // Screens push, close and go full screen through the newest navigator.
  auto &k = ekranKancalari();
  // The hook owns the page from here on: without a navigator it is deleted. The coroutine lambda
  // takes its values as parameters, which are copied into the coroutine's frame; captures would
  // die with the temporary lambda.
  k.it = [](QWidget *sayfa) {
    if (Gezgin *g = _ornek())
      arkaPlandaBaslat([](QPointer<Gezgin> g, QWidget *s) -> QCoro::Task<void> { co_await g->it(s); }(g, sayfa),
                       QStringLiteral("Gezgin"));
    else
      delete sayfa;
  };
  k.kapat = [](QWidget *sayfa) { return _ornek() && _ornek()->kapat(sayfa); };
  iletisimAciciKur([](QWidget *baglam, Veritabani &db, QString cihazId, QString kumeId) {
    if (kumeId.isEmpty())
      iletisimEkraniniAc(baglam, db, cihazId);
    else
      grupIletisiminiAc(baglam, db, kumeId);
  });
  grupUyeleriAciciKur([](Veritabani &db, QString kumeId) {
    if (Gezgin *g = _ornek())
      arkaPlandaBaslat([](QPointer<Gezgin> g, QWidget *s) -> QCoro::Task<void> { co_await g->it(s); }(
                           g, new GrupUyeleriEkrani(db, kumeId)),
                       QStringLiteral("Gezgin"));
  });
  k.tamEkranDegistir = [](bool acik) { return pencereTamEkranDegistir(acik); };
  k.tamEkran = &pencereTamEkran();
}

Gezgin::~Gezgin() {
  for (auto &g : sayfalar_) {
    // The QWidget destructor deletes the child pages after sayfalar_ is gone, so the handler is
    // cut first or it would touch a dead vector.
    QObject::disconnect(g->yokOldu);
    g->bitir({});
  }
}

Gezgin *Gezgin::ornek() { return _ornek(); }

QWidget *Gezgin::kullanilabilirBaglam() {
  Gezgin *g = _ornek();
  if (!g || !g->window() || QCoreApplication::closingDown())
    return nullptr;
  // Nothing stands on the shell while the app is locked.
  if (UygulamaKilidiServisi::ornek().kilitli().deger())
    return nullptr;
  return g->ustSayfa();
}

void Gezgin::kokKoy(QWidget *kok) {
  // Closed from the top down and without a fade; each waiting push ends with an empty value.
  while (!sayfalar_.empty())
    sonlandir(sayfalar_.size() - 1, {}, false);
  if (kok_ && kok_ != kok)
    kok_->deleteLater();
  kok_ = kok;
  if (kok) {
    if (kok->parentWidget() != this)
      kok->setParent(this);
    kok->setGeometry(rect());
    // setParent hides a widget, so it has to be shown again.
    kok->show();
  }
  emit yiginDegisti();
}

QCoro::Task<int> Gezgin::dialogBekle(QDialog *dialog) {
  return kavilo::dialogBekle(dialog);
}

QWidget *Gezgin::ustSayfa() const {
  for (auto it = sayfalar_.rbegin(); it != sayfalar_.rend(); ++it)
    if ((*it)->sayfa)
      return (*it)->sayfa;
  return kok_;
}

QCoro::Task<QVariant> Gezgin::it(QWidget *sayfa) {
  auto g = std::make_shared<Girdi>();
  g->sayfa = sayfa;
  g->vaat.start();
  QFuture<QVariant> gelecek = g->vaat.future();
  sayfa->setParent(this);
  sayfa->setAutoFillBackground(true);
  sayfa->setGeometry(rect());
  // A page deleted by someone else ends its push without a value.
  std::weak_ptr<Girdi> zayif = g;
  g->yokOldu = connect(sayfa, &QObject::destroyed, this, [this, zayif] {
    auto girdi = zayif.lock();
    if (!girdi)
      return;
    girdi->bitir({});
    std::erase(sayfalar_, girdi);
    emit yiginDegisti();
  });
  sayfalar_.push_back(g);
  sayfa->show();
  sayfa->raise();
  sayfa->setFocus();
  soluklaGecis(sayfa, GecisYonu::acilis)->start(QAbstractAnimation::DeleteWhenStopped);
  emit yiginDegisti();
  QVariant deger = co_await gelecek;
  co_return deger;
}

// A second close of a page that is still fading returns false and its value is dropped, because
// the entry is already off the stack.
bool Gezgin::kapat(QWidget *sayfa, QVariant deger) {
  for (std::size_t i = 0; i < sayfalar_.size(); ++i)
    if (sayfalar_[i]->sayfa == sayfa) {
      sonlandir(i, std::move(deger), true);
      return true;
    }
  return false;
}

bool Gezgin::geriAl(QVariant deger) {
  if (sayfalar_.empty())
    return false;
  sonlandir(sayfalar_.size() - 1, std::move(deger), true);
  return true;
}

bool Gezgin::geriIstegi() {
  if (auto *y = dynamic_cast<GeriYakalayan *>(ustSayfa()); y && y->geriYakala())
    return true;
  return geriAl();
}

// Needs a valid index. With pages A and B and i = 1, B leaves the vector at once, A gets the focus
// while B still fades above it, then B's push completes. The local copy of the entry keeps its
// promise alive after the erase.
void Gezgin::sonlandir(std::size_t i, QVariant deger, bool soldur) {
  auto g = sayfalar_[i];
  sayfalar_.erase(sayfalar_.begin() + static_cast<std::ptrdiff_t>(i));
  QObject::disconnect(g->yokOldu);
  QPointer<QWidget> sayfa = g->sayfa;
  if (sayfa) {
    sayfa->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (soldur && isVisible()) {
      QPropertyAnimation *a = soluklaGecis(sayfa, GecisYonu::kapanis);
      connect(a, &QAbstractAnimation::finished, sayfa, [sayfa] {
        if (sayfa)
          sayfa->deleteLater();
      });
      a->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      sayfa->hide();
      sayfa->deleteLater();
    }
  }
  if (QWidget *ust = ustSayfa())
    ust->setFocus();
  // The waiting task resumes after the stack is consistent again.
  g->bitir(deger);
  emit yiginDegisti();
}

void Gezgin::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  if (kok_)
    kok_->setGeometry(rect());
  // Covered pages are resized too, since nothing else sets their geometry when they come back to
  // the top.
  for (auto &g : sayfalar_)
    if (g->sayfa)
      g->sayfa->setGeometry(rect());
}

} // namespace kavilo
