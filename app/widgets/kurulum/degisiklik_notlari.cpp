/*
 * Compares the stored build number with this build and, when it is behind, shows the bundled
 * notes. The asset is parsed and filtered first, then the new number is recorded, and only after
 * that does the flow wait for a free screen and open the dialog. A separate path records the
 * number without showing anything. Both paths go through the shared settings service and do
 * nothing while it is null.
 */
#include "widgets/kurulum/degisiklik_notlari.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/kurulum/tanitim_turu.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace kavilo {

namespace {

QStringList _satirlar(const QJsonValue &v) {
  QStringList l;
  // An entry that is not a string is shown as its JSON text: 12 is wrapped and written as "[12]",
  // then loses its first and last character. A value that is no array yields no lines.
  for (const QJsonValue &s : v.toArray())
    l << (s.isString() ? s.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
  return l;
}

} // namespace

DegisiklikNotlari::Notlar DegisiklikNotlari::coz(const QByteArray &json, const QString &dil, int sonKod) {
  const QJsonDocument d = QJsonDocument::fromJson(json);
  if (!d.isObject())
    return {};
  const QJsonObject o = d.object();
  QList<int> kodlar;
  for (const QString &k : o.keys()) {
    bool tamam = false;
    const int kod = k.toInt(&tamam);
    // Different keys can parse to the same number, such as "417" and "0417"; the duplicate check
    // keeps them from taking two of the three places.
    if (tamam && kod > sonKod && kod <= kKod && !kodlar.contains(kod))
      kodlar << kod;
  }
  std::sort(kodlar.begin(), kodlar.end(), std::greater<int>());
  // The cut comes before the entries are checked, so an unusable one still takes a place: with
  // codes 417 to 414 and 416 empty, only 417 and 415 remain.
  kodlar = kodlar.mid(0, 3);
  Notlar notlar;
  for (int kod : kodlar) {
    // Looked up under the code written in decimal: "0417" parses, but is no entry of 417.
    const QJsonValue v = o.value(QString::number(kod));
    if (!v.isObject())
      continue;
    const QJsonObject diller = v.toObject();
    QJsonValue satirlar;
    // The first language present wins, even if its value is unusable: an empty list under dil
    // drops the build instead of falling back to "en".
    for (const QString &aday : {dil, QStringLiteral("en"), QStringLiteral("tr")})
      if (diller.contains(aday)) {
        satirlar = diller.value(aday);
        break;
      }
    if (!satirlar.isArray() || satirlar.toArray().isEmpty())
      continue;
    notlar.append({kod, _satirlar(satirlar)});
  }
  return notlar;
}

void DegisiklikNotlari::tabanAyarla() {
  if (!ayarlar)
    return;
  // The lambda captures nothing because the closure is destroyed at the end of this statement,
  // while its coroutine may still be suspended.
  arkaPlandaBaslat(
      []() -> QCoro::Task<void> {
        if (!ayarlar)
          co_return;
        auto yaz = ayarlar->depo().tamsayiYaz(kTercih, kKod);
        co_await std::move(yaz);
      }(),
      QStringLiteral("DegisiklikNotlari"));
}

QCoro::Task<void> DegisiklikNotlari::goster(QWidget *baglam) {
  if (!ayarlar)
    co_return;
  // The widget can be destroyed during any of the awaits below, so it is held weakly and tested
  // again after them.
  QPointer<QWidget> b(baglam);
  const qint64 son = ayarlar->depo().tamsayi(kTercih).value_or(kVarsayilanSon);
  if (son >= kKod)
    co_return;
  QFile f(QStringLiteral(":/assets/degisiklikler.json"));
  if (!f.open(QIODevice::ReadOnly))
    co_return;
  const QByteArray json = f.readAll();
  if (!QJsonDocument::fromJson(json).isObject())
    co_return; // nothing stored: the next start tries again
  const Notlar notlar = coz(json, AppL10n::mevcutDil().kod, int(son));
  // Recorded before the wait and the dialog, so closing the app in between does not bring the
  // notes back. A build without usable notes is recorded too.
  auto yaz = ayarlar->depo().tamsayiYaz(kTercih, kKod);
  co_await std::move(yaz);
  if (notlar.isEmpty() || !b || !b->isVisible())
    co_return;
  // Checks once a second; a destroyed widget ends the loop, and the test after it also catches one
  // hidden in the meantime.
  while (b && (TanitimTuru::ekranda() || UygulamaKilidiServisi::ornek().kilitli().deger())) {
    auto bekleme = bekle(1000);
    co_await std::move(bekleme);
  }
  if (!b || !b->isVisible())
    co_return;
  auto d = dialogGoster(b, notlar);
  co_await std::move(d);
}

QCoro::Task<void> DegisiklikNotlari::dialogGoster(QWidget *ust, Notlar notlar) {
  // The dialog is a child of ust and may be destroyed along with it during the await, hence the
  // weak pointer and the test before deleteLater.
  QPointer<QDialog> d = new QDialog(ust);
  d->setObjectName(QStringLiteral("degisiklik_notlari"));
  const QString baslik = AppL10n::t(QStringLiteral("yenilikler_baslik")) + QStringLiteral(" · beta 417");
  d->setWindowTitle(baslik);
  auto *v = new QVBoxLayout(d);
  auto *ustSatir = new QHBoxLayout;
  auto *simge = new QLabel(QStringLiteral("✨"), d);
  simge->setStyleSheet(QStringLiteral("font-size: 26px;"));
  auto *b = new QLabel(baslik, d);
  b->setObjectName(QStringLiteral("baslik"));
  b->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  ustSatir->addWidget(simge);
  ustSatir->addWidget(b, 1);
  v->addLayout(ustSatir);
  auto *alan = new QScrollArea(d);
  alan->setWidgetResizable(true);
  alan->setFrameShape(QFrame::NoFrame);
  auto *icerik = new QWidget(alan);
  auto *iv = new QVBoxLayout(icerik);
  for (const auto &[kod, satirlar] : std::as_const(notlar)) {
    // A single build needs no heading of its own, as the title already names the current one.
    if (notlar.size() > 1) {
      auto *h = new QLabel(QStringLiteral("beta ") + QString::number(kod), icerik);
      h->setObjectName(QStringLiteral("surum_basligi"));
      h->setStyleSheet(QStringLiteral("font-weight: 700;"));
      iv->addWidget(h);
    }
    for (const QString &s : satirlar) {
      auto *satir = new QHBoxLayout;
      auto *nokta = new QLabel(QStringLiteral("•"), icerik);
      auto *m = new QLabel(s, icerik);
      m->setObjectName(QStringLiteral("satir"));
      // Plain text keeps characters such as < in a note from being read as markup.
      m->setTextFormat(Qt::PlainText);
      m->setWordWrap(true);
      satir->addWidget(nokta, 0, Qt::AlignTop);
      satir->addWidget(m, 1);
      iv->addLayout(satir);
    }
  }
  iv->addStretch(1);
  alan->setWidget(icerik);
  v->addWidget(alan, 1);
  auto *tamam = new QPushButton(AppL10n::t(QStringLiteral("yenilikler_anladim")), d);
  tamam->setObjectName(QStringLiteral("anladim"));
  tamam->setDefault(true);
  QObject::connect(tamam, &QPushButton::clicked, d, &QDialog::accept);
  v->addWidget(tamam, 0, Qt::AlignRight);
  // The height limit is 60% of the window but at least 240: a window of 1000 allows 600, while one
  // of 300 would give 180 and is raised to 240. Longer notes scroll.
  if (ust && ust->window())
    d->setMaximumSize(480, std::max(240, int(ust->window()->height() * 0.6)));
  d->resize(480, std::min(d->maximumHeight(), d->sizeHint().height()));
  // open() returns at once; the await on finished is what holds the coroutine until the dialog
  // closes, by the button or otherwise.
  d->open();
  co_await qCoro(d.data(), &QDialog::finished);
  if (d)
    d->deleteLater();
}

} // namespace kavilo
