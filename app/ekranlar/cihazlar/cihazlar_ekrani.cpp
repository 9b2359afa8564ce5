/*
 * Runs the pairing flows of the devices page from a hidden widget. It listens to the LAN and
 * internet services, keeps the paired rows and the discovered devices, and raises `degisim_` when
 * they change so the page redraws. `davetUret` makes an invitation, `davetYenile` numbers and
 * publishes it in `davet_`, and the code screen follows that value. A pasted invitation goes
 * through `davetMetniniKullan`, which tries the LAN and turns to `internetYolu` when no peer
 * answered. The flows are coroutines, so they hold a QPointer and test it after a wait before
 * touching members. Services may be null; given ones must outlive the screen.
 */
#include "ekranlar/cihazlar/cihazlar_ekrani.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "ekranlar/cihazlar/cihazlar_kurallari.h"
#include "ekranlar/cihazlar/davet_karti.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazlarEkrani");

} // namespace

// ---- The code screen -----------------------------------------------------------------

DavetKoduEkrani::DavetKoduEkrani(const Gozlenebilir<std::optional<DavetBilgisi>> &davet,
                                 std::function<void()> yeniKodIste, KodGecerli kodGecerli, QWidget *ust)
    : QDialog(ust) {
  setObjectName(QStringLiteral("davetKoduEkrani"));
  setWindowTitle(AppL10n::t(QStringLiteral("davet_baslik")));
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("#davetKoduEkrani{background:#000;} #davetKoduEkrani QLabel{color:#fff;}"));
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(32, 24, 32, 24);
  v->setSpacing(12);
  auto *baslik = davetEtiketi(QStringLiteral("baslik"), this, Qt::AlignHCenter, 1.4, true);
  baslik->setText(windowTitle());
  v->addWidget(baslik);
  kart_ = new DavetKarti(std::move(kodGecerli), false, this);
  v->addWidget(kart_, 1);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *kapat = davetDugmesi(QStringLiteral("kapat"), QStringLiteral("Kapat"), this);
  h->addWidget(kapat);
  h->addStretch(1);
  v->addLayout(h);
  connect(kapat, &QPushButton::clicked, this, &QDialog::reject);
  // The text is on its way to the other device: the screen has done its job. The code
  // stays valid on the pairing server (and on the page's card) until it expires.
  connect(kart_, &DavetKarti::kopyalandi, this, &QDialog::accept);
  // The card only reports the wish for a new code; the callback makes one and publishes it, and it
  // comes back through the subscription below. An empty callback is allowed and leaves the button
  // without effect.
  connect(kart_, &DavetKarti::yeniKodIstendi, this, [f = std::move(yeniKodIste)] {
    if (f)
      f();
  });
  // The card gets the invitation that exists now by hand, and the subscription hands it what is
  // published later, including none when a renewal fails. The subscription is a member, so it ends
  // with the dialog.
  kart_->goster(davet.deger());
  abonelik_ = davet.dinle(this, [this](const std::optional<DavetBilgisi> &d) { kart_->goster(d); });
}

DavetKoduEkrani::~DavetKoduEkrani() = default;

// Returns a reference, so a static empty invitation stands in when the card holds none; callers
// need no null check but get empty fields.
const DavetKoduEkrani::Davet &DavetKoduEkrani::davet() const {
  static const Davet bos;
  return kart_->davet() ? *kart_->davet() : bos;
}

// ---- The screen --------------------------------------------------------------------

CihazlarEkrani::CihazlarEkrani(AyarlarServisi *ayarlar, Veritabani &db, LanAgServisi *lan,
                               InternetEslesmeServisi *internet, QWidget *ust)
    : QWidget(ust), ayarlar_(ayarlar), db_(db), lan_(lan), internet_(internet) {
  setObjectName(QStringLiteral("cihazlarEkrani"));
  // The widget has no content of its own and stays hidden. It is still part of the widget tree, so
  // `window()` and its dialogs find the page's window.
  hide();
  adresZamanlayici_ = saat().zamanlayiciYap();
  adresZamanlayici_->baslat(kAdresTikiMs, true, [this] { adresTiki(); });
  QPointer<CihazlarEkrani> ben(this);
  if (lan_) {
    // This handler lives in the pairing server, which the screen does not own, so it holds a
    // QPointer instead of `this`; the destructor takes it out again.
    if (LanEslesmeSunucusu *s = lan_->eslesmeSunucusu())
      s->isleyiciler().adBildirimi = [ben](QString id, QString ad) {
        if (ben)
          arkaPlandaBaslat(ben->adBildirimiAlindi(std::move(id), std::move(ad)), kBilesen);
      };
    // The present list is taken first, then the stream is followed. A list equal to the one held
    // is dropped, so repeated discovery rounds do not make the page redraw.
    kesifler_ = lan_->kesif.anlikCihazlar();
    abonelikler_.push_back(lan_->kesif.cihazlarAkisi().dinle(this, [this](const QList<KesifCihaz> &l) {
      if (l == kesifler_)
        return;
      kesifler_ = l;
      degisti();
    }));
    // The LAN service proves addresses itself; the rows it changed are read again.
    abonelikler_.push_back(lan_->cevrimiciCihazlar().dinle(
        this, [this](const QSet<QString> &) { arkaPlandaBaslat(eslesmisleriYenile(), kBilesen); }));
    abonelikler_.push_back(lan_->lanEslesmeTamamlandi().dinle(this, [this](const QString &) {
      kodEkraniniKapat();
      arkaPlandaBaslat(eslesmisleriYenile(), kBilesen);
    }));
  }
  // An internet result closes the code screen first and is then handled, so a limit message is not
  // shown behind it. Name notices from this side take the same path as those from the LAN server.
  if (internet_) {
    abonelikler_.push_back(internet_->eslesmeSonuclari().dinle(this, [this](const EslesmeSonucInternet &s) {
      kodEkraniniKapat();
      internetSonucuGeldi(s);
    }));
    abonelikler_.push_back(
        internet_->gelenIstekler().dinle(this, [this](const GelenEslesmeIstegi &) { kodEkraniniKapat(); }));
    abonelikler_.push_back(internet_->adBildirimleri().dinle(this, [this](const AdBildirimi &a) {
      arkaPlandaBaslat(adBildirimiAlindi(a.gonderenCihazId, a.yeniAd), kBilesen);
    }));
  }
  birKezYaz(QStringLiteral("CihazlarEkrani: sohbet servisi yok → giden eşleşme istekleri sohbete yazılmıyor."));
  // The rows arrive later: until this first read ends, `eslesmisler_` is empty and `degisim_` has
  // not been raised for it.
  arkaPlandaBaslat(eslesmisleriYenile(), kBilesen);
}

// The code screen is a child and would go with the QWidget base anyway, but only after the members
// are destroyed. It subscribes to `davet_`, so it is deleted here while that value still exists.
CihazlarEkrani::~CihazlarEkrani() {
  if (lan_)
    if (LanEslesmeSunucusu *s = lan_->eslesmeSunucusu())
      s->isleyiciler().adBildirimi = {};
  if (kodEkrani_)
    delete kodEkrani_.data();
}

void CihazlarEkrani::uyar(const QString &metin, int sureMs) { KisaBildirim::goster(window(), metin, sureMs); }

// Only a real change raises `degisim_`; setting the same state twice costs no redraw.
void CihazlarEkrani::mesgulAyarla(bool m) {
  if (mesgul_ == m)
    return;
  mesgul_ = m;
  degisti();
}

// Reads all rows and replaces the list in one step. If the read fails, the old list stays and
// nothing is raised. The local copy is filled during the wait, and members are touched only once
// the screen is known to exist.
QCoro::Task<void> CihazlarEkrani::eslesmisleriYenile() {
  QPointer<CihazlarEkrani> ben(this);
  std::vector<Cihaz> l;
  try {
    QCoro::Task<std::vector<Cihaz>> okuma = db_.cihazlar().tumCihazlar();
    l = co_await std::move(okuma);
  } catch (const std::exception &e) {
    qWarning().noquote() << "CihazlarEkrani: cihazlar okunamadı: " + QString::fromUtf8(e.what());
    co_return;
  }
  if (!ben)
    co_return;
  eslesmisler_ = std::move(l);
  degisti();
}

// A name from a peer is cleaned before it is stored; one that cleaning rejects, or a notice
// without an id, is dropped without a trace. The list is not patched in memory but read again
// after the write, so the page shows what the database holds. A failed write ends before that
// reload.
QCoro::Task<void> CihazlarEkrani::adBildirimiAlindi(QString cihazId, QString ad) {
  const std::optional<QString> temiz = bildirilenAdTemizle(ad);
  if (!temiz || cihazId.isEmpty())
    co_return;
  QPointer<CihazlarEkrani> ben(this);
  try {
    QCoro::Task<qint64> yazma = db_.cihazlar().cihazAdGuncelle(cihazId, *temiz);
    co_await std::move(yazma);
  } catch (const std::exception &e) {
    qWarning().noquote() << "CihazlarEkrani: ad yazılamadı: " + QString::fromUtf8(e.what());
    co_return;
  }
  if (ben)
    co_await ben->eslesmisleriYenile();
}

// Only a result that is not "onaylandi" and carries the reason "limit" gets the message and no
// reload. A missing reason counts as an empty string, so a refusal without one takes the reload
// below, just as an approval does.
void CihazlarEkrani::internetSonucuGeldi(const EslesmeSonucInternet &s) {
  if (s.durum != u"onaylandi" && s.sebep.value_or(QString()) == u"limit") {
    if (lan_)
      lan_->istemciEslesmeBekliyorIptal();
    uyar(AppL10n::t(QStringLiteral("cihazlar_limit_doldu")));
    return;
  }
  // The pairing itself (row, user id, photo) is stored by the signalling side.
  QPointer<CihazlarEkrani> ben(this);
  // The pointer is passed as a parameter, not captured: the lambda object is a temporary that dies
  // at the end of this statement, and a coroutine resumed after the 400 ms would read captures
  // that no longer exist. Parameters are copied into the coroutine's frame.
  arkaPlandaBaslat(
      [](QPointer<CihazlarEkrani> b) -> QCoro::Task<void> {
        co_await bekle(400);
        if (b)
          co_await b->eslesmisleriYenile();
      }(ben),
      kBilesen);
}

void CihazlarEkrani::adresTiki() {
  if (!internet_ || !internet_->bagli())
    return; // nothing is queued for a closed socket
  // Devices count as on the LAN when discovery lists them or when the LAN service says so for a
  // paired id. With paired A, B and C, where A is discovered and B is in its cool-down, at most C
  // is asked for; an empty list sends nothing.
  QSet<QString> landa;
  for (const KesifCihaz &k : kesifler_)
    landa.insert(k.id);
  for (const Cihaz &c : eslesmisler_)
    if (LanAgServisi::cihazLanUzerindeMi(c.cihazId))
      landa.insert(c.cihazId);
  const QStringList idler =
      adresSorgulanacaklar(eslesmisler_, landa, [](const QString &id) { return BaglantiSorguServisi::sogumadaMi(id); });
  if (!idler.isEmpty())
    internet_->adresSorgulaToplu(idler);
}

// Rejecting ends the wait in `davetimiGoster`, which then disposes of the dialog. Without an open
// code screen this does nothing.
void CihazlarEkrani::kodEkraniniKapat() {
  if (kodEkrani_)
    kodEkrani_->reject();
}

QCoro::Task<void> CihazlarEkrani::eslestirSecenekGoster() {
  QPointer<CihazlarEkrani> ben(this);
  SecimDialogu s;
  s.ad = QStringLiteral("eslestirSecenekleri");
  s.baslik = AppL10n::t(QStringLiteral("cihazlar_eslestir"));
  s.secenekler = {{QStringLiteral("davet_kodu_goster"), AppL10n::t(QStringLiteral("davet_kodu_goster")),
                   AppL10n::t(QStringLiteral("davet_kodu_goster_alt"))},
                  {QStringLiteral("davet_kodu_okut"), AppL10n::t(QStringLiteral("davet_kodu_okut")),
                   AppL10n::t(QStringLiteral("davet_kodu_okut_alt"))}};
  QCoro::Task<std::optional<int>> secim = secimDialogu(this, std::move(s));
  const std::optional<int> i = co_await std::move(secim);
  if (!ben || !i)
    co_return;
  // The answer is the index into `secenekler` above: 0 shows this device's invitation, 1 uses
  // another's. The order of that list and this test have to change together.
  if (*i == 0)
    co_await ben->davetimiGoster();
  else
    co_await ben->davetiKullan();
}

// The internet service is required because it writes the invitation text; the LAN server is
// optional. Without LAN data the text is made with no extra fields, and the code, name and address
// of the result stay empty.
QCoro::Task<std::optional<DavetBilgisi>> CihazlarEkrani::davetUret() {
  QPointer<CihazlarEkrani> ben(this);
  if (!internet_) {
    birKezYaz(QStringLiteral("CihazlarEkrani: internet eşleşme servisi yok → davet üretilemedi."));
    co_return std::nullopt;
  }
  std::optional<lan_eslesme::QrEslesmeVerisi> qr;
  if (lan_ && lan_->eslesmeSunucusu()) {
    QCoro::Task<std::optional<lan_eslesme::QrEslesmeVerisi>> uretim = lan_->eslesmeSunucusu()->qrEslesmeVerisiUret();
    qr = co_await std::move(uretim);
  }
  if (!ben)
    co_return std::nullopt;
  DavetBilgisi d;
  QList<std::pair<QString, QJsonValue>> ek;
  if (qr) {
    // The same LAN values go two ways: into the text for the other device through `ek`, and into
    // the fields this device's card shows.
    ek = {{QStringLiteral("ip"), qr->ip},
          {QStringLiteral("port"), int(qr->port)},
          {QStringLiteral("sunucu_id"), qr->sunucuId},
          {QStringLiteral("sunucu_ad"), qr->sunucuAd},
          {QStringLiteral("qr_kod"), qr->qrKod},
          {QStringLiteral("gecerlilik_ms"), qr->gecerlilikMs}};
    d.kod = qr->qrKod;
    d.cihazAdi = qr->sunucuAd;
    d.adres = qr->ip;
    d.gecerlilikMs = qr->gecerlilikMs;
  }
  d.metin = internet_->davetMetniUret(ek);
  co_return d;
}

// A missing LAN service or pairing server counts as valid, because then there is no LAN code that
// could run out.
bool CihazlarEkrani::kodGecerli() const {
  return !lan_ || !lan_->eslesmeSunucusu() || lan_->eslesmeSunucusu()->kodGecerliMi();
}

QCoro::Task<void> CihazlarEkrani::davetYenile() {
  QPointer<CihazlarEkrani> ben(this);
  // Each request takes the next number before it waits. If requests 1 and 2 overlap and 2 ends
  // first, the published number is 2 and request 1 is dropped, as 1 < 2. If 1 ends first it is
  // shown, and 2 replaces it.
  const int sira = ++davetIstekSirasi_;
  QCoro::Task<std::optional<DavetBilgisi>> uretim = davetUret();
  std::optional<DavetBilgisi> d = co_await std::move(uretim);
  // The pairing server holds the code made last: an earlier request that ends later is
  // not shown over it.
  if (!ben || sira < davetYayinSirasi_)
    co_return;
  // `davetDenendi_` is set before the value is published, so a listener woken by `davet_` can
  // already tell a failed attempt from none yet. A failure publishes none and so takes the earlier
  // invitation away.
  davetYayinSirasi_ = sira;
  davetDenendi_ = true;
  davet_.ayarla(std::move(d));
  degisti();
}

QCoro::Task<void> CihazlarEkrani::davetimiGoster() {
  if (kodEkrani_) {
    // One code screen at a time: a second request brings the open one forward.
    kodEkrani_->raise();
    kodEkrani_->activateWindow();
    co_return;
  }
  QPointer<CihazlarEkrani> ben(this);
  QCoro::Task<void> uretim = davetYenile();
  co_await std::move(uretim);
  // `kodEkrani_` is tested a second time because another call may have passed the first test and
  // opened its screen while this one waited for the invitation.
  if (!ben || kodEkrani_)
    co_return;
  if (!davet_.deger()) {
    // Asked from a button: a plain line, not nothing.
    ben->uyar(AppL10n::t(QStringLiteral("cihazlar_davet_hazirlanamadi")));
    co_return;
  }
  auto yeniKod = [ben] {
    if (ben)
      arkaPlandaBaslat(ben->davetYenile(), kBilesen);
  };
  // Both callbacks hold the QPointer, as the dialog calls them at a time of its own. With the
  // screen gone, the code is reported valid and no new one is made.
  auto kodGecerli = [ben] { return !ben || ben->kodGecerli(); };
  auto *ekran = new DavetKoduEkrani(davet_, yeniKod, kodGecerli, this);
  kodEkrani_ = ekran;
  ekran->resize(420, 600);
  // After the wait the dialog is reached through this local pointer and not through `kodEkrani_`:
  // that member may have gone with the screen, and the destructor may have deleted the dialog
  // already.
  QPointer<DavetKoduEkrani> e(ekran);
  co_await dialogBekle(ekran);
  if (e)
    e->deleteLater();
}

QCoro::Task<void> CihazlarEkrani::davetiKullan() {
  QPointer<CihazlarEkrani> ben(this);
  birKezYaz(QStringLiteral("CihazlarEkrani: kamera yok → davet yalnızca yapıştırılarak okunur."));
  SecimDialogu s;
  s.ad = QStringLiteral("davetYontemi");
  s.baslik = AppL10n::t(QStringLiteral("davet_yontem_sec"));
  s.secenekler = {{QStringLiteral("davet_metni_yapistir_kisa"), AppL10n::t(QStringLiteral("davet_metni_yapistir_kisa")),
                   QString()}};
  QCoro::Task<std::optional<int>> yontem = secimDialogu(this, std::move(s));
  // The dialog has a single entry, so only whether something was chosen matters and the index is
  // not looked at.
  const std::optional<int> y = co_await std::move(yontem);
  if (!ben || !y)
    co_return;

  // The paste dialog.
  QPointer<QDialog> d = new QDialog(this);
  d->setObjectName(QStringLiteral("davetYapistir"));
  d->setWindowTitle(AppL10n::t(QStringLiteral("davet_metnini_yapistir")));
  auto *v = new QVBoxLayout(d);
  auto *b = new QLabel(d->windowTitle(), d);
  b->setTextFormat(Qt::PlainText);
  v->addWidget(b);
  auto *alan = new QPlainTextEdit(d);
  alan->setObjectName(QStringLiteral("davetMetni"));
  alan->setAccessibleName(d->windowTitle());
  alan->setPlaceholderText(QStringLiteral("{\"tip\":\"kavilo_davet_v2\",...}"));
  // Room for three lines of text plus 16 px for the frame and margins: with a line spacing of 17
  // px the field is 67 px high.
  alan->setFixedHeight(alan->fontMetrics().lineSpacing() * 3 + 16);
  alan->setMinimumWidth(360);
  v->addWidget(alan);
  auto *h = new QHBoxLayout;
  h->addStretch(1);
  auto *iptal = davetDugmesi(QStringLiteral("iptal"), AppL10n::t(QStringLiteral("iptal")), d);
  auto *devam = davetDugmesi(QStringLiteral("devam"), QStringLiteral("Devam"), d);
  devam->setDefault(true);
  h->addWidget(iptal);
  h->addWidget(devam);
  v->addLayout(h);
  connect(iptal, &QPushButton::clicked, d, &QDialog::reject);
  connect(devam, &QPushButton::clicked, d, &QDialog::accept);
  alan->setFocus();
  // The dialog is a child of the screen and may be deleted during the wait, and the field with it.
  // The text is read only after an accept and while the field exists; otherwise it stays empty and
  // the flow ends below.
  QPointer<QPlainTextEdit> alanP(alan);
  const int sonuc = co_await dialogBekle(d);
  QString metin;
  if (sonuc == QDialog::Accepted && alanP)
    metin = alanP->toPlainText().trimmed();
  if (d)
    d->deleteLater();
  if (!ben || metin.isEmpty())
    co_return;
  co_await ben->davetMetniniKullan(std::move(metin));
}

// Takes the text by value, since the coroutine outlives the caller's string, and trims it itself
// because the page calls it directly. The pasted text is cleared as soon as it is parsed; the
// later steps work from `davet`.
QCoro::Task<void> CihazlarEkrani::davetMetniniKullan(QString metin) {
  QPointer<CihazlarEkrani> ben(this);
  metin = metin.trimmed();
  if (metin.isEmpty())
    co_return;
  const QString kendiId = ayarlar_ ? ayarlar_->cihazId() : QString();
  const DavetOkumasi davet = davetOku(metin, kendiId);
  metin.clear();
  if (davet.durum == DavetOkumasi::Durum::gecersiz) {
    uyar(AppL10n::t(QStringLiteral("davet_gecersiz")));
    co_return;
  }
  if (davet.durum == DavetOkumasi::Durum::kendi) {
    uyar(AppL10n::t(QStringLiteral("davet_kendi")));
    co_return;
  }
  QCoro::Task<std::optional<int>> katmanSecimi =
      katmanDialogu(this, AppL10n::t(QStringLiteral("eslesme_katmani")), davet.cihazAdi, true);
  const std::optional<int> katman = co_await std::move(katmanSecimi);
  // `mesgul_` is tested after the dialog because another pairing may have begun while it was open;
  // this choice is then dropped silently. Once the flag is raised, each road below has to lower
  // it: `internetYolu`, the success branch and the refusal at the end.
  if (!ben || !katman || mesgul_)
    co_return;
  mesgulAyarla(true);

  if (!davet.lanYoluVar() || !lan_) {
    co_await internetYolu(davet.cihazId, davet.cihazAdi, *katman);
    co_return;
  }
  // The flag is shared between this coroutine and the callback, and tells afterwards whether the
  // peer got as far as waiting for its user. The exchange makes a repeated callback harmless. The
  // callback holds the service and the name, not the screen, so it still works when the screen is
  // gone.
  auto bekliyor = std::make_shared<bool>(false);
  LanAgServisi *lan = lan_;
  const QString ad = davet.cihazAdi;
  auto beklemede = [bekliyor, lan, ad] {
    if (std::exchange(*bekliyor, true))
      return;
    lan->istemciEslesmeBekliyor(ad);
  };
  const QString kendiAd =
      ayarlar_ ? ayarlar_->depo().metin(QStringLiteral("cihaz_adi")).value_or(QString()) : QString();
  // The address, code and port are dereferenced without a test here; `lanYoluVar` was checked
  // above for that purpose.
  QCoro::Task<EslesmeSonucu> eslesme =
      LanEslesmeIstemcisi::eslesKod(kendiAd, kendiId, *katman, *davet.ip, *davet.kod, beklemede, *davet.port);
  const EslesmeSonucu r = co_await std::move(eslesme);
  // A successful pairing is stored even if the screen went away meanwhile, which is why the local
  // `lan` is used instead of the member. What the server reported about itself wins over the name
  // and id in the invitation.
  if (r.basarili) {
    QCoro::Task<void> kayit =
        lan->istemciLanEslesmesiKaydet(r.sunucuAd.value_or(ad), r.sunucuId.value_or(davet.cihazId),
                                       r.guvenToken.value_or(QString()), *davet.ip, *katman);
    co_await std::move(kayit);
    if (ben) {
      ben->mesgulAyarla(false);
      co_await ben->eslesmisleriYenile();
    }
    co_return;
  }
  // Only silence on both counts leads to the server. A wrong code that was answered has
  // `yanitGeldi` set and is a refusal; so is a request that reached the waiting state and then
  // failed, even without a final answer.
  if (!*bekliyor && !r.yanitGeldi) {
    // Not reached, or a code that is not six digits: the server carries the request.
    if (ben)
      co_await ben->internetYolu(davet.cihazId, ad, *katman);
    co_return;
  }
  // The waiting state sits in the LAN service, so it is taken back before the test for the screen;
  // otherwise it would remain after the screen closed.
  if (*bekliyor)
    lan->istemciEslesmeBekliyorIptal();
  if (!ben)
    co_return;
  ben->uyar(AppL10n::t(QStringLiteral("eslesme_reddedildi")));
  ben->mesgulAyarla(false);
}

// Nothing in here waits, so no QPointer is needed; adding a wait would call for one. The busy flag
// goes down once the request is handed over, not when the peer answers: that answer arrives
// through `internetSonucuGeldi`.
QCoro::Task<void> CihazlarEkrani::internetYolu(QString id, QString ad, int katman) {
  if (internet_) {
    internet_->eslesmeIsteGonder(id, katman);
    gidenEslesmeyiSohbeteYaz(id, ad, katman);
  } else
    birKezYaz(QStringLiteral("CihazlarEkrani: internet eşleşme servisi yok → eşleşme isteği gönderilemedi."));
  if (lan_)
    lan_->istemciEslesmeBekliyor(ad);
  mesgulAyarla(false);
  co_return;
}

QCoro::Task<void> CihazlarEkrani::kullaniciEslestir(BulunanKullanici kisi) {
  QPointer<CihazlarEkrani> ben(this);
  QCoro::Task<std::optional<int>> katmanSecimi =
      katmanDialogu(this, u'@' + kisi.kullaniciAdi, AppL10n::t(QStringLiteral("cihazlar_eslestir")), false);
  const std::optional<int> katman = co_await std::move(katmanSecimi);
  if (!ben || !katman)
    co_return;
  std::optional<QString> sifre;
  // Layer 2 is asked for without a password, and `sifre` then stays unset. For the other layers an
  // unset answer means the dialog was cancelled, and no request is sent.
  if (*katman != 2) {
    QCoro::Task<std::optional<QString>> sor = eslesmeSifresiSor(this);
    sifre = co_await std::move(sor);
    if (!ben || !sifre)
      co_return;
  }
  if (!internet_) {
    birKezYaz(QStringLiteral("CihazlarEkrani: internet eşleşme servisi yok → eşleşme isteği gönderilemedi."));
    co_return;
  }
  // The label is "@" and the user name, or the plain display name when there is no user name:
  // "abc" gives "@abc". The same rule names the waiting state below.
  kullaniciyaEslesmeIste(*internet_, kisi.kullaniciId,
                         kisi.kullaniciAdi.isEmpty() ? kisi.isim : u'@' + kisi.kullaniciAdi, *katman, sifre);
  // The password is the user's to pass on; it is not shown again.
  if (sifre)
    uyar(AppL10n::t(QStringLiteral("eslesme_sifre_ilet")), 6000);
  if (lan_)
    lan_->istemciEslesmeBekliyor(kisi.kullaniciAdi.isEmpty() ? kisi.isim : u'@' + kisi.kullaniciAdi);
}

} // namespace kavilo
