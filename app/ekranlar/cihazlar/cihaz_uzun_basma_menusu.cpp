/*
 * Shows a bottom-sheet menu for one peer device or one group and carries out the chosen entry. For
 * each menu, one function builds the entry list from the current state, a shared sheet helper
 * returns the tapped entry's text code, and a coroutine branches on that code. The codes are plain
 * strings, so the builder and the branch must use the same spelling. Destructive device entries
 * ask for confirmation, and unpairing also asks for the application password. Widgets and the
 * group service can disappear during any wait, so they are held in QPointer and tested again
 * afterwards.
 */
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"

#include "cekirdek/denetim.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"
#include "ekranlar/cihazlar/eslesme_diyaloglari.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/iletisim_acici.h"
#include "l10n/app_l10n.h"
#include "servisler/grup/grup_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/alt_sayfa_kabi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/onay_dialogu.h"

#include <QFuture>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavilo {

namespace {

const QString kBilesen = QStringLiteral("CihazMenusu");

// Deletes the direct records with the peer for good (group records stay).
QCoro::Task<void> _iletisimGecmisiniSil(Veritabani &db, QString esCihazId) {
  try {
    IletisimSorgulari::IletisimSorgusu s;
    s.esCihazId = esCihazId;
    QCoro::Task<std::vector<IletisimKaydi>> okuma = db.iletisim().iletisimSorgu(s);
    const std::vector<IletisimKaydi> kayitlar = co_await std::move(okuma);
    QStringList idler;
    for (const IletisimKaydi &k : kayitlar)
      if (k.esCihazId == esCihazId && k.kumeId.isEmpty())
        idler << k.id;
    if (idler.isEmpty())
      co_return;
    QCoro::Task<qint64> silme = db.iletisim().iletisimSilKalici(idler);
    co_await std::move(silme);
  } catch (const std::exception &e) {
    qWarning().noquote() << kBilesen + QStringLiteral(": geçmiş silinemedi: ") + QString::fromUtf8(e.what());
  }
}

} // namespace

QLabel *altSayfaBasligi(QWidget *icerik, QVBoxLayout *duzen, const QString &baslik) {
  auto *b = new QLabel(baslik, icerik);
  b->setObjectName(QStringLiteral("baslik"));
  // The title can hold a device or group name, so it is shown as plain text; with Qt's automatic
  // detection, markup in a name would be rendered.
  b->setTextFormat(Qt::PlainText);
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  b->setContentsMargins(4, 8, 4, 8);
  duzen->addWidget(b);
  return b;
}

// Returns the `sonuc` code of the tapped entry, or nullopt when `baglam` is null or the sheet
// closes without a tap. The choice travels through `secim`, not through the sheet's own bool
// result, which is dropped here.
QCoro::Task<std::optional<QString>> altSayfaSec(QWidget *baglam, QString baslik, QList<AltSayfaGirdisi> girdiler) {
  if (!baglam)
    co_return std::nullopt;
  // The entries under a bold title; a tap closes the sheet with the entry's value.
  auto secim = std::make_shared<std::optional<QString>>();
  auto *icerik = new QWidget;
  auto *v = new QVBoxLayout(icerik);
  v->setContentsMargins(16, 0, 16, 16);
  altSayfaBasligi(icerik, v, baslik);
  for (const AltSayfaGirdisi &g : girdiler) {
    auto *d = new QPushButton(g.ikon + QStringLiteral("   ") + g.metin, icerik);
    // The entry's code doubles as the object name, which lets a button be found by code whatever
    // the language.
    d->setObjectName(g.sonuc);
    d->setAccessibleName(g.metin);
    d->setFlat(true);
    d->setMinimumHeight(44);
    d->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0 8px;border:none;border-radius:10px;"
                                    "background:transparent;color:%1;}"
                                    "QPushButton:hover,QPushButton:focus{background:palette(midlight);}")
                         .arg(g.kirmizi ? QStringLiteral("#D32F2F") : QStringLiteral("palette(window-text)")));
    const QString sonuc = g.sonuc;
    // The value is stored before the sheet is closed, because closing lets the waiting coroutine
    // go on and read it.
    QObject::connect(d, &QPushButton::clicked, icerik, [icerik, secim, sonuc] {
      *secim = sonuc;
      if (AltSayfaKabi *a = AltSayfaKabi::tasiyan(icerik))
        a->kapat(true);
    });
    v->addWidget(d);
  }
  QCoro::Task<bool> acilis = altSayfadaGoster(baglam, icerik, AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu::sigan));
  co_await std::move(acilis);
  co_return *secim;
}

// Unpairing is offered only for a known device that still has a trust token and whose pairing
// isn't marked as broken. A true result therefore also means that `cihaz` holds a value.
bool eslesmeKaldirilabilir(const std::optional<Cihaz> &cihaz) {
  return cihaz && !cihaz->guvenToken.isEmpty() && !cihaz->eslesmeKoptu;
}

// The list depends on what is available: without a chat opener and without a device row only "sil"
// is left, while a paired device with an opener gets all four entries. The codes are matched again
// in cihazMenusuGoster.
QList<AltSayfaGirdisi> cihazMenusuGirdileri(const std::optional<Cihaz> &cihaz) {
  QList<AltSayfaGirdisi> l;
  if (iletisimAciciVar())
    l.append({QStringLiteral("iletisim"), AppL10n::t(QStringLiteral("iletisim_baslik")), QStringLiteral("💬"), false});
  else
    birKezYaz(QStringLiteral("CihazMenusu: sohbet ekranı yok → menüde sohbet girdisi yok."));
  if (cihaz)
    l.append({QStringLiteral("dosyalar"), AppL10n::t(QStringLiteral("cihaz_menu_dosyalar")), QStringLiteral("🖼"), false});
  if (eslesmeKaldirilabilir(cihaz))
    l.append({QStringLiteral("kaldir"), AppL10n::t(QStringLiteral("senkron_eslesmeyi_kaldir_baslik")),
              QStringLiteral("⛓"), true});
  l.append({QStringLiteral("sil"), AppL10n::t(QStringLiteral("cihaz_menu_sil")), QStringLiteral("🗑"), true});
  return l;
}

// Each branch that waits for an answer tests `bag` again, so a screen closed meanwhile stops the
// action before it starts.
QCoro::Task<void> cihazMenusuGoster(QWidget *baglam, Veritabani &db, QString baslik, QString esCihazId,
                                    std::optional<Cihaz> cihaz) {
  QPointer<QWidget> bag(baglam);
  const bool kaldirilabilir = eslesmeKaldirilabilir(cihaz); // decided once, when the menu opens
  QCoro::Task<std::optional<QString>> secim = altSayfaSec(baglam, baslik, cihazMenusuGirdileri(cihaz));
  const std::optional<QString> s = co_await std::move(secim);
  if (!bag || !s)
    co_return;
  const AppL10n::Degistirmeler yer{{QStringLiteral("cihaz"), baslik}};
  if (*s == u"iletisim") {
    iletisimAc(bag, db, esCihazId);
  } else if (*s == u"dosyalar" && cihaz) {
    // The screen is created only when the hook is set, so no widget is made without a receiver.
    if (auto &it = ekranKancalari().it)
      it(new CihazDetayEkrani(db, *cihaz));
    else
      birKezYaz(QStringLiteral("CihazMenusu: gezgin yok → cihaz ekranı açılmadı."));
  } else if (*s == u"kaldir" && cihaz && kaldirilabilir) {
    QCoro::Task<bool> soru = onayDialogu(bag, AppL10n::t(QStringLiteral("senkron_eslesmeyi_kaldir_baslik")),
                                         AppL10n::t(QStringLiteral("senkron_eslesmeyi_kaldir_mesaj"), yer),
                                         AppL10n::t(QStringLiteral("iptal")), AppL10n::t(QStringLiteral("kaldir")));
    const bool evet = co_await std::move(soru);
    if (!evet || !bag)
      co_return;
    QCoro::Task<bool> kaldirma = eslesmeyiKaldir(bag, db, *cihaz);
    co_await std::move(kaldirma);
  } else if (*s == u"sil") {
    QCoro::Task<bool> soru = onayDialogu(bag, AppL10n::t(QStringLiteral("cihaz_menu_sil")),
                                         AppL10n::t(QStringLiteral("cihaz_sil_mesaj"), yer),
                                         AppL10n::t(QStringLiteral("iptal")), AppL10n::t(QStringLiteral("cihaz_menu_sil")));
    const bool evet = co_await std::move(soru);
    if (!evet || !bag)
      co_return;
    // A live pairing is removed first, and the history is deleted only if that succeeded: a wrong
    // password or failed removal leaves the records in place. Without a live pairing the deletion
    // follows the confirmation directly. `*cihaz` is valid here because `kaldirilabilir` implies a
    // value.
    if (kaldirilabilir) {
      QCoro::Task<bool> kaldirma = eslesmeyiKaldir(bag, db, *cihaz);
      const bool kaldirildi = co_await std::move(kaldirma);
      if (!kaldirildi || !bag)
        co_return;
    }
    QCoro::Task<void> silme = _iletisimGecmisiniSil(db, esCihazId);
    co_await std::move(silme);
  }
}

namespace {
// Function-local static, created on first use, so the opener can be set at any point during
// startup. Until one is set, choosing "uyeler" only writes a log line.
GrupUyeleriAcici &_grupUyeleriAcici() {
  static GrupUyeleriAcici a;
  return a;
}
} // namespace

void grupUyeleriAciciKur(GrupUyeleriAcici acici) { _grupUyeleriAcici() = std::move(acici); }

// Opening and the member list are always offered; the rest follows from `durum`. In an "aktif"
// group the founder gets "birak" and "sil", another member only "birak". A "bekliyor" group offers
// "birak" even to its founder, and any other state offers "arsiv" instead.
QList<AltSayfaGirdisi> grupMenusuGirdileri(const Grup &grup, const std::vector<GrupUyesi> &uyeler,
                                           const QString &kendiId) {
  // An empty own id matches no member, so without a group service nobody counts as founder and
  // "sil" is not offered.
  const auto kendi = std::find_if(uyeler.begin(), uyeler.end(), [&](const GrupUyesi &u) {
    return u.kumeId == grup.kumeId && !kendiId.isEmpty() && u.cihazId == kendiId;
  });
  const bool guncel = grup.durum == u"aktif" || grup.durum == u"bekliyor";
  const bool kapatabilir = kendi != uyeler.end() && kendi->rol == u"kurucu" && grup.durum == u"aktif";
  QList<AltSayfaGirdisi> l{
      {QStringLiteral("ac"), AppL10n::t(QStringLiteral("grup_menu_ac")), QStringLiteral("💬"), false},
      {QStringLiteral("uyeler"), AppL10n::t(QStringLiteral("grup_uyeler")), QStringLiteral("👥"), false}};
  if (guncel)
    l.append({QStringLiteral("birak"), AppL10n::t(QStringLiteral("grup_birak")), QStringLiteral("⇥"), true});
  if (kapatabilir)
    l.append({QStringLiteral("sil"), AppL10n::t(QStringLiteral("grup_sil")), QStringLiteral("🗑"), true});
  if (!guncel)
    l.append({QStringLiteral("arsiv"), AppL10n::t(QStringLiteral("grup_arsiv_sil")), QStringLiteral("🗑"), true});
  return l;
}

QCoro::Task<void> grupMenusuGoster(QWidget *baglam, Veritabani &db, Grup grup, std::vector<GrupUyesi> uyeler) {
  QPointer<QWidget> bag(baglam);
  GrupServisi *servis = GrupServisi::ornek();
  const QList<AltSayfaGirdisi> girdiler = grupMenusuGirdileri(grup, uyeler, servis ? servis->kendiId() : QString());
  QList<AltSayfaGirdisi> gosterilen = girdiler;
  // In a button text a single & marks a shortcut key and isn't drawn; doubled, it shows as one.
  // Only the shown texts change, the codes stay as they are.
  for (AltSayfaGirdisi &g : gosterilen)
    g.metin.replace(u'&', QStringLiteral("&&"));
  QCoro::Task<std::optional<QString>> secim =
      altSayfaSec(baglam, tekSatir(ilkGrafem(grup.simge) + u' ' + grup.ad), gosterilen);
  const std::optional<QString> s = co_await std::move(secim);
  if (!bag || !s)
    co_return;
  // Starts the question with the given text key and returns the task for the caller to await. It
  // holds `bag` by reference, so it must not outlive this coroutine.
  auto onay = [&bag](const char *anahtar) {
    return onayDialogu(bag, QString(), AppL10n::t(QString::fromLatin1(anahtar)), AppL10n::t(QStringLiteral("iptal")),
                       AppL10n::t(QStringLiteral("tamam")));
  };
  // The service is fetched again after the menu wait, since the earlier pointer may be stale by
  // now. "ac" and "uyeler" come before the null test because they work without it.
  QPointer<GrupServisi> sv(GrupServisi::ornek());
  if (*s == u"ac") {
    iletisimAc(bag, db, {}, grup.kumeId);
  } else if (*s == u"uyeler") {
    if (auto &ac = _grupUyeleriAcici())
      ac(db, grup.kumeId);
    else
      birKezYaz(QStringLiteral("GrupMenusu: üyeler ekranı yok → açılmadı."));
  } else if (!sv) {
    birKezYaz(QStringLiteral("GrupMenusu: grup servisi yok → işlem yapılmadı."));
  } else if (*s == u"birak") {
    QCoro::Task<bool> soru = onay("grup_birak_onay");
    // Only the service is tested after the question, not `bag`: a confirmed action still runs when
    // the screen behind it has closed.
    if (!co_await std::move(soru) || !sv)
      co_return;
    QCoro::Task<void> is = sv->ayril(grup.kumeId);
    co_await std::move(is);
  } else if (*s == u"sil") {
    QCoro::Task<bool> soru = onay("grup_sil_onay");
    if (!co_await std::move(soru) || !sv)
      co_return;
    QCoro::Task<GrupServisi::Hata> is = sv->grupSil(grup.kumeId);
    const GrupServisi::Hata hata = co_await std::move(is);
    // The error value completes a translation key, so each error code needs its own "grup_hata_"
    // text.
    if (hata && bag)
      KisaBildirim::goster(bag->window(), AppL10n::t(QStringLiteral("grup_hata_") + *hata));
  } else if (*s == u"arsiv") {
    QCoro::Task<void> is = sv->arsivSil(grup.kumeId);
    co_await std::move(is);
  }
}

// Returns true only when the removal itself succeeded. A refused password or a closed screen gives
// false without a notice from here; a failed removal also shows one if the screen still exists.
// Callers use the result to decide whether to go on.
QCoro::Task<bool> eslesmeyiKaldir(QWidget *baglam, Veritabani &db, Cihaz cihaz) {
  QPointer<QWidget> bag(baglam);
  QCoro::Task<bool> sifre = uygulamaSifresiDogrula(baglam, AppL10n::t(QStringLiteral("eslesme_kaldir_sifre")));
  const bool dogru = co_await std::move(sifre);
  if (!dogru || !bag)
    co_return false;
  QCoro::Task<bool> kaldirma = cihaziKaldir(db, std::move(cihaz));
  const bool tamam = co_await std::move(kaldirma);
  if (!tamam && bag)
    KisaBildirim::goster(bag->window(), AppL10n::t(QStringLiteral("eslesme_kaldirilamadi")));
  co_return tamam;
}

} // namespace kavilo
