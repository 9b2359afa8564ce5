/*
 * Builds two small dialogs, a question and a text prompt, each as a coroutine that opens its
 * dialog through `dialogBekle` and turns the result code into an answer. The dialog is a child of
 * the context's window, which may destroy it during the wait, so it is held in a `QPointer` and
 * checked before any use afterwards.
 */
#include "widgets/dialoglar/onay_dialogu.h"

#include "widgets/cizgi_simgeleri.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/tema_renkleri.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kavilo {

// The texts are taken by value so that they live in the coroutine's own frame. `baglam` is used
// only before the wait and may be gone after it.
QCoro::Task<bool> onayDialogu(QWidget *baglam, QString baslik, QString metin, QString iptalMetni, QString onayMetni,
                              bool tehlikeli) {
  if (!baglam)
    co_return false;
  QPointer<QDialog> d = new QDialog(baglam->window());
  d->setObjectName(QStringLiteral("onayDialogu"));
  d->setWindowTitle(baslik);
  d->setWindowModality(Qt::WindowModal);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(baslik, d);
  QFont kalin = b->font();
  kalin.setBold(true);
  b->setFont(kalin);
  b->setTextFormat(Qt::PlainText);
  v->addWidget(b);
  auto *m = new QLabel(metin, d);
  m->setWordWrap(true);
  // The text shows literally, so markup inside it is not interpreted.
  m->setTextFormat(Qt::PlainText);
  m->setMinimumWidth(320);
  v->addWidget(m);
  auto *h = new QHBoxLayout;
  auto *iptal = new QPushButton(iptalMetni, d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *onay = new QPushButton(onayMetni, d);
  onay->setObjectName(QStringLiteral("onay"));
  // Enter confirms unless another button has the focus, also when the question is `tehlikeli`.
  onay->setDefault(true);
  if (tehlikeli) {
    temaliStil(onay, [] {
      const RenkSemasi &r = widgets::tema().renkler;
      return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;"
                            "padding:6px 16px;}QPushButton:hover{background:%3;}")
          .arg(r.error.name(), r.onError.name(), r.error.lighter(112).name());
    });
  }
  h->addStretch(1);
  h->addWidget(iptal);
  h->addWidget(onay);
  v->addLayout(h);
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(onay, &QPushButton::clicked, d, &QDialog::accept);
  const int sonuc = co_await dialogBekle(d);
  // `dialogBekle` does not delete the dialog, and a finished one would otherwise stay with its
  // window. The pointer is null when the dialog was destroyed unanswered; the result is then
  // Rejected, hence false.
  if (d)
    d->deleteLater();
  co_return sonuc == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> metinDialogu(QWidget *baglam, MetinDialogu m) {
  if (!baglam)
    co_return std::nullopt;
  QPointer<QDialog> d = new QDialog(baglam->window());
  d->setObjectName(QStringLiteral("metinDialogu"));
  d->setWindowTitle(m.baslik);
  d->setWindowModality(Qt::WindowModal);
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(m.baslik, d);
  QFont kalin = b->font();
  kalin.setBold(true);
  b->setFont(kalin);
  v->addWidget(b);
  if (!m.etiket.isEmpty())
    v->addWidget(new QLabel(m.etiket, d));
  auto *alan = new QLineEdit(m.baslangic, d);
  alan->setMinimumWidth(320);
  v->addWidget(alan);
  auto *hata = new QLabel(d);
  hata->setObjectName(QStringLiteral("hata"));
  hata->setWordWrap(true);
  hata->setTextFormat(Qt::PlainText);
  hata->setStyleSheet(QStringLiteral("color:#B3261E;"));
  v->addWidget(hata);
  if (!m.aciklama.isEmpty()) {
    auto *a = new QLabel(m.aciklama, d);
    a->setWordWrap(true);
    a->setTextFormat(Qt::PlainText);
    v->addWidget(a);
  }
  auto *h = new QHBoxLayout;
  auto *iptal = new QPushButton(m.iptalMetni, d);
  iptal->setObjectName(QStringLiteral("iptal"));
  auto *onay = new QPushButton(m.onayMetni, d);
  onay->setObjectName(QStringLiteral("onay"));
  onay->setDefault(true);
  h->addStretch(1);
  h->addWidget(iptal);
  h->addWidget(onay);
  v->addLayout(h);
  // An empty `hata` function accepts any text. Otherwise it judges the trimmed text: with a rule
  // that refuses empty input, a field of three spaces shows the reason and disables the button.
  auto denetle = [alan, hata, onay, dogrula = m.hata] {
    const QString neden = dogrula ? dogrula(alan->text().trimmed()) : QString();
    hata->setText(neden);
    hata->setVisible(!neden.isEmpty());
    onay->setEnabled(neden.isEmpty());
  };
  // Run once by hand, since the initial text raises no `textChanged` here; an unacceptable
  // `baslangic` starts with the button disabled.
  denetle();
  QObject::connect(alan, &QLineEdit::textChanged, d, denetle);
  // The field sends `returnPressed` whatever the button's state, so the check is repeated here.
  QObject::connect(alan, &QLineEdit::returnPressed, d, [d, onay] {
    if (onay->isEnabled())
      d->accept();
  });
  QObject::connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  QObject::connect(onay, &QPushButton::clicked, d, &QDialog::accept);
  // Runs from the event loop, after `dialogBekle` below has opened the dialog, and is dropped if
  // the field is gone by then.
  QTimer::singleShot(0, alan, [alan] { alan->setFocus(); });
  const int sonuc = co_await dialogBekle(d);
  std::optional<QString> metin;
  // The field dies with the dialog, so it is read only while `d` lives. Accepting an empty text
  // returns an empty string, which differs from the `nullopt` of a cancelled prompt.
  if (d && sonuc == QDialog::Accepted)
    metin = alan->text().trimmed();
  if (d)
    d->deleteLater();
  co_return metin;
}

} // namespace kavilo
