/*
 * Lets the user choose a country and joins its dialling code with a typed local number. The
 * starting country comes from the system locale. TelefonAlani holds the button and the number
 * field; its button opens ulkeKoduSec, a modal list narrowed by ulkeFiltrele, or the picker in
 * seciciDegistir when one is set. The choice goes out through ulkeSecildi_ and leaves the field's
 * own country as it was, so the button changes when ulkeAyarla is called.
 */
#include "widgets/kurulum/ulke_kodu_secici.h"

#include "l10n/app_l10n.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

// The last part of the locale name is the candidate: "tr_TR" gives "TR" and "zh_Hans_CN" gives
// "CN". A name with no separator, such as "C", or a last part of another length, as in "en_001",
// falls back to "TR".
const UlkeKodu &varsayilanUlkeAdindan(const QString &yerelAd) {
  QString parca;
  if (yerelAd.contains(u'_'))
    parca = yerelAd.section(u'_', -1);
  else if (yerelAd.contains(u'-'))
    parca = yerelAd.section(u'-', -1);
  return ulkeKoduBul(parca.size() == 2 ? parca : QStringLiteral("TR"));
}

const UlkeKodu &varsayilanUlke() { return varsayilanUlkeAdindan(QLocale::system().name()); }

QString e164Birlestir(const UlkeKodu &ulke, const QString &yerel) {
  QString rakamlar;
  for (const QChar c : yerel)
    if (c >= u'0' && c <= u'9')
      rakamlar += c;
  // Leading zeros are dropped before the dialling code goes in front: "0532 123 45 67" contributes
  // 5321234567. Input with no digits, or with zeros alone, leaves just the dialling code.
  qsizetype i = 0;
  while (i < rakamlar.size() && rakamlar.at(i) == u'0')
    ++i;
  return ulke.aramaKodu + rakamlar.mid(i);
}

const QRegularExpression &e164Deseni() {
  // A plus sign and 7 to 15 digits, the first of them not zero.
  static const QRegularExpression desen(QStringLiteral("^\\+[1-9]\\d{6,14}$"));
  return desen;
}

QString ulkeBayragi(const UlkeKodu &ulke) {
  if (ulke.kod.size() != 2)
    return {};
  QString bayrak;
  for (const QChar c : ulke.kod.toUpper()) {
    // Two regional indicator symbols make a flag, and they run in the order of the letters A to Z:
    // "T" is 19 after "A" and gives 0x1F1F9. The values do not fit in one QChar, hence the
    // conversion from UCS-4.
    const char32_t nokta = 0x1F1E6 + char32_t(c.unicode() - u'A');
    bayrak += QString::fromUcs4(&nokta, 1);
  }
  return bayrak;
}

QList<UlkeKodu> ulkeFiltrele(const QString &filtre) {
  const QString f = filtre.trimmed().toLower();
  QList<UlkeKodu> sonuc;
  // Names and dialling codes match on a part, while the country code must match in full.
  for (const UlkeKodu &u : ulkeKodlari())
    if (f.isEmpty() || u.ad.toLower().contains(f) || u.aramaKodu.contains(f) || u.kod.toLower() == f)
      sonuc.append(u);
  return sonuc;
}

std::optional<UlkeKodu> ulkeKoduSec(QWidget *baglam) {
  QDialog d(baglam);
  d.setObjectName(QStringLiteral("ulke_secici"));
  d.setWindowTitle(AppL10n::t(QStringLiteral("kurulum_ulke_ara")));
  // Seven tenths of the window's height, but at least 320: a window 1000 high gives 700, one of
  // 400 would give 280 and gets 320.
  d.resize(380, baglam && baglam->window() ? std::max(320, int(0.7 * baglam->window()->height())) : 480);
  auto *v = new QVBoxLayout(&d);
  auto *ara = new QLineEdit(&d);
  ara->setObjectName(QStringLiteral("ulke_ara"));
  ara->setPlaceholderText(QStringLiteral("🔍 ") + AppL10n::t(QStringLiteral("kurulum_ulke_ara")));
  auto *liste = new QListWidget(&d);
  liste->setObjectName(QStringLiteral("ulke_listesi"));
  v->addWidget(ara);
  v->addWidget(liste, 1);
  // Refilled together with the list and in the same order, so a row number is also an index into
  // it.
  QList<UlkeKodu> gosterilen;
  const auto doldur = [&] {
    gosterilen = ulkeFiltrele(ara->text());
    liste->clear();
    for (const UlkeKodu &u : gosterilen)
      liste->addItem(ulkeBayragi(u) + QStringLiteral("  ") + u.ad + QStringLiteral("   ") + u.aramaKodu);
  };
  doldur();
  QObject::connect(ara, &QLineEdit::textChanged, &d, doldur);
  // Stays empty when the dialog is closed without activating a row, which tells the caller that
  // nothing was chosen.
  std::optional<UlkeKodu> secilen;
  QObject::connect(liste, &QListWidget::itemActivated, &d, [&](QListWidgetItem *oge) {
    const int i = liste->row(oge);
    if (i >= 0 && i < gosterilen.size())
      secilen = gosterilen.at(i);
    d.accept();
  });
  ara->setFocus();
  d.exec();
  return secilen;
}

TelefonAlani::TelefonAlani(UlkeKodu ulke, std::function<void(const UlkeKodu &)> ulkeSecildi, QWidget *ust)
    : QWidget(ust), ulke_(std::move(ulke)), ulkeSecildi_(std::move(ulkeSecildi)) {
  setObjectName(QStringLiteral("telefon_alani"));
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  dugme_ = new QPushButton(this);
  dugme_->setObjectName(QStringLiteral("telefon_ulke"));
  dugme_->setCursor(Qt::PointingHandCursor);
  alan_ = new QLineEdit(this);
  alan_->setObjectName(QStringLiteral("telefon_metni"));
  alan_->setPlaceholderText(QStringLiteral("5xx xxx xx xx"));
  alan_->setToolTip(AppL10n::t(QStringLiteral("kurulum_telefon")));
  alan_->setAccessibleName(AppL10n::t(QStringLiteral("kurulum_telefon")));
  alan_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  h->addWidget(dugme_);
  h->addWidget(alan_, 1);
  ulkeAyarla(ulke_);
  connect(dugme_, &QPushButton::clicked, this, [this] {
    const std::optional<UlkeKodu> u = seciciDegistir ? seciciDegistir(this) : ulkeKoduSec(this);
    if (u && ulkeSecildi_)
      ulkeSecildi_(*u);
  });
}

void TelefonAlani::ulkeAyarla(const UlkeKodu &ulke) {
  ulke_ = ulke;
  dugme_->setText(ulkeBayragi(ulke_) + u' ' + ulke_.aramaKodu);
}

} // namespace kavilo
