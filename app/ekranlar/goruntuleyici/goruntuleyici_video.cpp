/*
 * Runs the videos of a paged media viewer: at most one session per page index, opened when a page
 * becomes current or shortly ahead of it, and given up once the page is further than one step
 * away. videoYukle chooses between a local file and a paired device's video; both roads end in
 * oturumAcDene, which builds the player, stores the session and seeks to the remembered position.
 * Session changes come back through durumDegisti and sayfaBagla, which bring the page, the
 * controls and the layout in line. Openings are coroutines, so after each wait they check again
 * that the viewer lives and that the page still holds their session. kapanis ends it all once, and
 * its flag kapandi_ stops whatever is still waiting.
 */
#include "ekranlar/goruntuleyici/goruntuleyici_video.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "platform/ekran_uyanik_tutucu.h"
#include "platform/mpv_oynatici.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/medya/video_motoru.h"
#include "servisler/medya/video_oturumu.h"
#include "turev/parcali_video_kaynagi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/yerel_akis_sunucusu.h"
#include "servisler/medya/yayin_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/video/uzak_parcali_video.h"
#include "widgets/video/video_kontrolleri.h"
#include "widgets/video/video_sayfasi.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

// The controls get callbacks instead of a pointer to this class, so every button press reads the
// current page at that moment. Sessions are not made here: the first one comes with videoYukle.
GoruntuleyiciVideo::GoruntuleyiciVideo(Baglam b, QWidget *ekran) : QObject(ekran), b_(std::move(b)), ekran_(ekran) {
  VideoKontrolBaglantilari k;
  k.sesSeviyesi = [this] { return b_.sesSeviyesi(); };
  k.sesDegisti = [this](double v) {
    b_.sesSeviyesiAyarla(v);
    sesUygula();
  };
  k.dondur = [this] { dondur(); };
  k.otomatikSonraki = [] { return YayinServisi::ornek().otomatikSonraki(); };
  k.otomatikDegistir = [this] { otomatikGecisDegistir(); };
  k.tamEkran = [this] { return b_.tamEkran(); };
  k.tamEkranDegistir = [this] { b_.tamEkranAyarla(!b_.tamEkran()); };
  k.geri = [this] { b_.kapat(); };
  k.gizlemeyiBaslat = [this] { gizlemeyiBaslat(); };
  k.gizlemeyiDurdur = [this] { gizlemeyiDurdur(); };
  // An item without a device id has no SD/HD choice, which nullopt tells the controls; an index
  // outside the list gives the same answer.
  k.hd = [this]() -> std::optional<bool> {
    const int i = b_.guncel();
    if (i < 0 || i >= b_.sayi || b_.oge(i).cihazId.isEmpty())
      return std::nullopt;
    return hdMi(b_.oge(i).uuid);
  };
  k.hdDegistir = [this] {
    const int i = b_.guncel();
    if (i >= 0 && i < b_.sayi)
      hdAyarla(i, !hdMi(b_.oge(i).uuid));
  };
  kontroller_ = new VideoKontrolleri(std::move(k), ekran);
  // Brightness: a black layer over the pages, (1 − p) × 0.85 opaque.
  karartma_ = new QWidget(ekran);
  karartma_->setObjectName(u"videoKarartma"_s);
  karartma_->setAttribute(Qt::WA_TransparentForMouseEvents);
  karartma_->setAutoFillBackground(true);
  karartma_->hide();
  connect(&YayinServisi::ornek(), &YayinServisi::degisti, this, [this] { kontroller_->tazele(); });
  arkaPlandaBaslat(YayinServisi::ornek().ayarlariYukle(), u"MedyaGoruntuleyici"_s);
  if (internetSenkron)
    degisimAboneligi_ = internetSenkron->degisenDosyalar().dinle(this, [this](const QString &uuid) {
      // Handled on the next turn of the event loop, because uzakDosyaDegisti lets go of the cache
      // the notice is about, and that should not happen while the notifier is still on the stack.
      QTimer::singleShot(0, this, [this, uuid] { uzakDosyaDegisti(uuid); });
    });
  ekran->installEventFilter(this);
}

// kapanis may have run already; its flag makes the second call do nothing.
GoruntuleyiciVideo::~GoruntuleyiciVideo() { kapanis(); }

// The pointer is borrowed: the map owns the session, and birak or oturumuAt destroys it. Don't
// keep it across a co_await without comparing it again.
VideoOturumu *GoruntuleyiciVideo::oturum(int i) const {
  const auto it = oturumlar_.find(i);
  return it == oturumlar_.end() ? nullptr : it->second.get();
}

// A copy of the keys, so that callers can loop over it while birak erases from the map.
QList<int> GoruntuleyiciVideo::oturumIndeksleri() const {
  QList<int> l;
  for (const auto &[i, o] : oturumlar_)
    l << i;
  return l;
}

VideoSayfasi *GoruntuleyiciVideo::videoSayfasi(int i) const { return qobject_cast<VideoSayfasi *>(b_.sayfa(i)); }

bool GoruntuleyiciVideo::kontrollerVar() const {
  VideoOturumu *o = guncelOturum();
  return o && o->hazir();
}

bool GoruntuleyiciVideo::seritiGizler() const {
  VideoOturumu *o = guncelOturum();
  return o && o->oynuyorGibi();
}

QWidget *GoruntuleyiciVideo::sayfaKur(int indeks, QWidget *ust) {
  auto *s = new VideoSayfasi(indeks, ust);
  // A lost page needs its mark taken away before videoYukle, which refuses a remote page that is
  // still in koptu_. Any other tap switches the controls, and they hide by themselves again only
  // while the video plays.
  connect(s, &VideoSayfasi::dokunuldu, this, [this, indeks] {
    if (indeks != b_.guncel())
      return;
    // The owner was gone: a tap tries again from where the page stood.
    if (koptu_.remove(indeks)) {
      if (VideoSayfasi *sayfa = videoSayfasi(indeks))
        sayfa->hataAyarla({});
      videoYukle(indeks);
      return;
    }
    gizlemeyiDurdur();
    b_.kontrollerGorunurAyarla(!b_.kontrollerGorunur());
    VideoOturumu *o = oturum(indeks);
    if (b_.kontrollerGorunur() && o && o->durum().oynuyor())
      gizlemeyiBaslat();
  });
  connect(s, &VideoSayfasi::ciftDokunuldu, this, [this, indeks] {
    VideoOturumu *o = oturum(indeks);
    if (!o || indeks != b_.guncel())
      return;
    if (o->oynatmaNiyeti()) {
      o->duraklat();
      b_.kontrollerGorunurAyarla(true);
      gizlemeyiDurdur();
    } else {
      o->oynat();
      gizlemeyiBaslat();
    }
    durumDegisti(indeks);
  });
  // 300 units of dy cover the whole range on either side, and a negative dy raises the value: -60
  // adds 0.2, so a volume of 0.5 becomes 0.7. The clamp keeps both values within 0 to 1.
  connect(s, &VideoSayfasi::dikeySurukleme, this, [this, indeks](qreal dy, bool sagda) {
    VideoOturumu *o = oturum(indeks);
    if (!o || !o->oynuyorGibi())
      return;
    if (sagda) {
      b_.sesSeviyesiAyarla(std::clamp(b_.sesSeviyesi() - dy / 300, 0.0, 1.0));
      sesUygula();
      b_.gosterge(
          AppL10n::t(u"goruntuleyici_ses_yuzde"_s, {{u"n"_s, QString::number(std::lround(b_.sesSeviyesi() * 100))}}));
    } else {
      parlaklik_ = std::clamp(parlaklik_ - dy / 300, 0.0, 1.0);
      b_.gosterge(
          AppL10n::t(u"goruntuleyici_parlaklik_yuzde"_s, {{u"n"_s, QString::number(std::lround(parlaklik_ * 100))}}));
      b_.yerlesim();
    }
  });
  // The two factors undo each other (1.25 × 0.8 = 1), so one step in and one step out lead back to
  // the same zoom.
  connect(s, &VideoSayfasi::yakinlastir, this, [this, indeks](int adim) {
    if (indeks == b_.guncel())
      zoomAyarla(zoom_ * (adim > 0 ? 1.25 : 0.8));
  });
  connect(s, &VideoSayfasi::sikistir, this, [this, indeks](qreal oran) {
    if (indeks == b_.guncel())
      zoomAyarla(zoom_ * oran);
  });
  connect(s, &VideoSayfasi::oncekiIstendi, this, [this] { b_.sayfayaGit(-1); });
  connect(s, &VideoSayfasi::sonrakiIstendi, this, [this] { b_.sayfayaGit(1); });
  connect(s, &VideoSayfasi::geriSarIstendi, this, [this] { saniyeAtla(-10); });
  connect(s, &VideoSayfasi::ileriSarIstendi, this, [this] { saniyeAtla(10); });
  connect(s, &VideoSayfasi::oynatDuraklatIstendi, this, [this, indeks] {
    VideoOturumu *o = oturum(indeks);
    if (!o)
      return;
    o->oynatDuraklat();
    if (o->oynatmaNiyeti()) {
      gizlemeyiBaslat();
    } else {
      gizlemeyiDurdur();
      b_.yerlesim();
    }
    durumDegisti(indeks);
  });
  // Queued, because sayfaBagla finds the page through b_.sayfa, and the caller can register the
  // page only after this method has returned it.
  QMetaObject::invokeMethod(
      this, [this, indeks] { sayfaBagla(indeks); }, Qt::QueuedConnection);
  return s;
}

// Brings a page in line with what is known of its index and may be called at any time. A session
// wins over both failure texts, and a lost owner wins over a failed opening. The middle buttons
// stay visible unless a video is playing with the controls hidden.
void GoruntuleyiciVideo::sayfaBagla(int i) {
  VideoSayfasi *s = videoSayfasi(i);
  if (!s)
    return;
  if (VideoOturumu *o = oturum(i))
    s->oturumAyarla(o);
  else if (koptu_.contains(i))
    s->hataAyarla(AppL10n::t(u"goruntuleyici_uzak_koptu"_s));
  else if (acilamayan_.contains(i))
    s->hataAyarla(AppL10n::t(u"goruntuleyici_video_acilamadi"_s));
  VideoOturumu *o = oturum(i);
  const bool ortaGorunur = !o || !o->oynuyorGibi() || b_.kontrollerGorunur();
  s->ortaAyarla(ortaGorunur, i > 0, i + 1 < b_.sayi);
}

// Only the current page drives the shared controls, the layout and the screen lock; for a
// neighbour this is sayfaBagla alone.
void GoruntuleyiciVideo::durumDegisti(int i) {
  sayfaBagla(i);
  if (i == b_.guncel()) {
    kontroller_->oturumAyarla(oturum(i));
    b_.yerlesim();
    uyanikGuncelle();
  }
}

// Safe to call repeatedly: a page with a session, or a remote opening already under way, is left
// alone. A copy here comes first, with a full download of this viewer preferred to it; only
// without a file does an item of another device take the remote road. Lengths are stored in
// milliseconds and passed on in microseconds, so 90 500 becomes 90 500 000.
void GoruntuleyiciVideo::videoYukle(int i) {
  if (kapandi_ || i < 0 || i >= b_.sayi || oturum(i))
    return;
  const Oge &o = b_.oge(i);
  if (o.tur != u"video"_s)
    return;
  std::optional<QString> yol = b_.yerelYol(o);
  // A full download of this viewer plays from where it was written.
  if (const QString d = indirilenler_.value(o.uuid); !d.isEmpty() && QFileInfo(d).isFile())
    yol = d;
  if (!o.cihazId.isEmpty() && (!yol || !QFileInfo(*yol).isFile())) {
    // A page whose owner offered nothing keeps its failure text while the viewer is open;
    // one whose owner went waits for a tap.
    if (!uzakAciliyor_.contains(i) && !acilamayan_.contains(i) && !koptu_.contains(i)) {
      // Marked before the coroutine starts, so that a second call cannot open the same page twice.
      // uzakOturumAc removes the mark on every way out, through the destructor of its guard.
      uzakAciliyor_.insert(i);
      arkaPlandaBaslat(uzakOturumAc(i, o.sure >= 1 ? std::optional<qint64>(o.sure * 1000) : std::nullopt),
                       u"MedyaGoruntuleyici"_s);
    }
    return;
  }
  if (!yol || !QFileInfo(*yol).isFile())
    return;
  // A page that failed tries again on its next visit.
  if (acilamayan_.remove(i))
    if (VideoSayfasi *s = videoSayfasi(i))
      s->hataAyarla({});
  std::optional<qint64> bilinen;
  if (o.sure >= 1)
    bilinen = o.sure * 1000;
  arkaPlandaBaslat(oturumAc(i, *yol, bilinen), u"MedyaGoruntuleyici"_s);
}

// The local road has nothing to fall back on, so a real failure goes straight to the page. The
// remote roads call oturumAcDene themselves and use its answer to choose the next road.
QCoro::Task<void> GoruntuleyiciVideo::oturumAc(int i, QString yol, std::optional<qint64> bilinen) {
  QPointer<GoruntuleyiciVideo> ben(this);
  QCoro::Task<QString> deneme = oturumAcDene(i, yol, bilinen, 20000, {});
  const QString hata = co_await std::move(deneme);
  if (ben && !hata.isEmpty() && hata != kVazgecildi)
    acilamadi(i, nullptr, hata);
}

// Answers with an empty string when the video is open, kVazgecildi when the attempt no longer
// matters (viewer gone, page taken by another session), and otherwise the reason of the failure.
// Callers must keep the last two apart: a reason lets the next road be tried, kVazgecildi ends the
// attempt without an error on the page.
QCoro::Task<QString> GoruntuleyiciVideo::oturumAcDene(int i, QString yol, std::optional<qint64> bilinen, qint64 sinirMs,
                                                      QString lanSahibi) {
  QPointer<GoruntuleyiciVideo> ben(this);
  const QString uuid = b_.oge(i).uuid;
  if (!bilinen && b_.db) {
    try {
      auto g = b_.db->ogeler().ogeGetir(uuid);
      const std::optional<Oge> r = co_await std::move(g);
      if (r && r->sure > 0)
        bilinen = r->sure * 1000;
    } catch (...) { // the length stays unknown
    }
    if (!ben || kapandi_)
      co_return kVazgecildi;
  }
  // Looked at after the database wait, since another opening may have filled the page during it;
  // storing over that session would destroy it without saving its position.
  if (oturum(i))
    co_return kVazgecildi;
  auto motor = std::make_unique<MpvMotor>();
  MpvMotor *m = motor.get();
  m->lanSahibiAyarla(lanSahibi);
  auto oturumu = std::make_unique<VideoOturumu>(std::move(motor), bilinen);
  VideoOturumu *o = oturumu.get();
  // Stored before the file is open, so that leaving the page or closing the viewer can already
  // dispose of it. From here on o and m are only borrowed.
  oturumlar_[i] = std::move(oturumu);
  o->onBitti = [this, i] { videoBitti(i); };
  o->onNiyet = [this, i](bool oynat) {
    uyanikGuncelle();
    // A page playing from a sparse cache: paused by intent, the cache fetches nothing
    // from the owner; playing, it fetches again.
    if (auto u = uzaklar_.find(i); u != uzaklar_.end() && u->second.kaynak && !u->second.kaynak->kapaliMi())
      oynat ? u->second.kaynak->devam() : u->second.kaynak->duraklat();
  };
  connect(&o->durum(), &VideoDurum::degisti, this, [this, i] {
    if (i == b_.guncel())
      durumDegisti(i);
    else
      sayfaBagla(i);
  });
  // Each session plays at the viewer's volume from its first frame.
  m->sesAyarla(b_.sesSeviyesi() * 100);
  if (int q = donusler_.value(i, 0); q != 0)
    m->donusAyarla(q);
  sayfaBagla(i);

  // Shared between the timer and this coroutine. The timer removes the session, which afterwards
  // looks the same as a page that was left; the flag alone tells the two apart.
  auto zamanAsimi = std::make_shared<bool>(false);
  std::unique_ptr<Zamanlayici> sinir = saat().zamanlayiciYap();
  sinir->baslat(sinirMs, false, [ben, i, o, zamanAsimi] {
    *zamanAsimi = true;
    if (ben)
      ben->oturumuAt(i, o);
  });
  auto g = m->ac(yol);
  QString hata = co_await std::move(g);
  sinir->durdur();
  if (!ben)
    co_return kVazgecildi;
  // Must come before the comparison below: after a timeout oturum(i) is no longer o, so the other
  // order would report kVazgecildi and the remaining remote roads would not be tried.
  if (*zamanAsimi)
    co_return u"%1 s içinde açılmadı"_s.arg(sinirMs / 1000);
  // o is only compared here, not followed, because the session may have been destroyed during the
  // wait.
  if (ben->kapandi_ || oturum(i) != o) // closed meanwhile, or replaced
    co_return kVazgecildi;
  if (!hata.isEmpty()) {
    oturumuAt(i, o);
    co_return hata;
  }
  // A position saved during this viewing wins over the one the item was loaded with. It is in
  // milliseconds while the seek takes microseconds; a result of 0 leaves the video at its start.
  const qint64 kayitli = sonKonumlar_.value(uuid, b_.oge(i).sonKonumMs);
  if (const qint64 k = video_kurallari::acilisKonumuUs(kayitli, o->durum().sureUs()); k > 0)
    m->git(k);
  durumDegisti(i);
  co_return QString();
}

// Removes a session whose opening failed. The comparison with o keeps a late timer or failure from
// removing a successor on the same page. Unlike birak it saves no position, so a failed opening
// cannot overwrite a good one, and it leaves the remote source to the caller.
void GoruntuleyiciVideo::oturumuAt(int i, VideoOturumu *o) {
  if (!o || oturum(i) != o)
    return;
  auto it = oturumlar_.find(i);
  std::unique_ptr<VideoOturumu> eski = std::move(it->second);
  oturumlar_.erase(it);
  if (VideoSayfasi *s = videoSayfasi(i))
    s->oturumAyarla(nullptr);
  eski->dispose();
}

// The final failure of a page. o may be null when no session is left to remove, as in the remote
// roads. The mark in acilamayan_ goes in before sayfaBagla, which takes the error text from it.
void GoruntuleyiciVideo::acilamadi(int i, VideoOturumu *o, const QString &neden) {
  qWarning().noquote() << u"VideoOturumuAc[%1]: açılış başarısız/zaman aşımı: %2"_s.arg(i).arg(neden);
  oturumuAt(i, o);
  uzakBirak(i);
  acilamayan_.insert(i);
  sayfaBagla(i);
  if (i == b_.guncel()) {
    kontroller_->oturumAyarla(nullptr);
    b_.yerlesim();
  }
}

// The position is remembered in memory at once, so reopening the page does not depend on the
// database write having finished.
void GoruntuleyiciVideo::konumKaydet(int i, VideoOturumu &o) {
  if (i < 0 || i >= b_.sayi || !b_.db)
    return;
  const QString uuid = b_.oge(i).uuid;
  const qint64 ms = video_kurallari::devamKonumuMs(o.pozisyon().konumUs(), o.durum().sureUs());
  sonKonumlar_[uuid] = ms;
  OgeSorgulari::OgeAlanlari a;
  a.sonKonumMs = ms;
  // The coroutine takes all it needs as parameters and captures nothing: parameters live in its
  // frame, while captures would go with the lambda object. Without this, the write does not need
  // the viewer to stay alive.
  auto yaz = [](Veritabani *db, QString uuid, OgeSorgulari::OgeAlanlari a) -> QCoro::Task<void> {
    auto g = db->ogeler().ogeGuncelle(uuid, a);
    co_await std::move(g);
  };
  arkaPlandaBaslat(yaz(b_.db, uuid, a), u"MedyaGoruntuleyici"_s);
}

// Order matters: the position is read while the session lives, the page drops its pointer before
// the dispose, and the player goes before the remote source it reads from. Without a session it
// returns early and leaves an entry in uzaklar_ alone; kapanis collects those that remain.
void GoruntuleyiciVideo::birak(int i) {
  auto it = oturumlar_.find(i);
  if (it == oturumlar_.end())
    return;
  std::unique_ptr<VideoOturumu> o = std::move(it->second);
  oturumlar_.erase(it);
  konumKaydet(i, *o);
  if (VideoSayfasi *s = videoSayfasi(i))
    s->oturumAyarla(nullptr);
  o->dispose();
  uzakBirak(i);
}

// Moving from page 5 to 6 pauses 5 and 7, if they have sessions, and gives up 4. The zoom belongs
// to the viewer rather than to a page, so it goes back to 1 on each change.
void GoruntuleyiciVideo::sayfaDegisti(int yeni) {
  // Neighbours keep their sessions, paused; any other page gives its session up.
  for (int k : oturumIndeksleri()) {
    if (k == yeni)
      continue;
    if (std::abs(k - yeni) == 1)
      oturum(k)->duraklat();
    else
      birak(k);
  }
  zoomAyarla(1);
  gizlemeyiDurdur();
  kontroller_->oturumAyarla(oturum(yeni));
  videoYukle(yeni);
  // The next page's video opens ahead, 400 ms later, while this page stays.
  komsu_ = saat().zamanlayiciYap();
  // A new timer replaces the old one, so fast paging opens only the page where it stops. For a
  // remote video the call ahead ends at once, as istenir wants the current page, and leaves no
  // mark that would block the real visit.
  komsu_->baslat(400, false, [this, yeni] {
    if (!kapandi_ && b_.guncel() == yeni && yeni + 1 < b_.sayi)
      videoYukle(yeni + 1);
  });
  uyanikGuncelle();
}

// The flag is set first, so that timers, event handlers and coroutines that still run find the
// viewer closed and open nothing new.
void GoruntuleyiciVideo::kapanis() {
  if (std::exchange(kapandi_, true))
    return;
  devam_.reset();
  gizleme_.reset();
  uzakBekci_.reset();
  komsu_.reset();
  for (int k : oturumIndeksleri())
    birak(k);
  // Sources whose session never came up, such as a cache still preparing, have no entry in
  // oturumlar_ and were not reached by the loop above. uzakBirak erases its entry each time, so
  // the loop ends.
  while (!uzaklar_.empty())
    uzakBirak(uzaklar_.begin()->first);
  // Every stream of the devices this viewer streamed from ends with it.
  if (internetSenkron)
    for (const QString &c : std::as_const(akisCihazlari_))
      internetSenkron->medyaAkisIptalEtTumu(c);
  EkranUyanikTutucu::ayarla(this, false);
  if (pencere_ && pencere_ != ekran_)
    pencere_->removeEventFilter(this);
}

// Moves on when automatic next is set or a slide show runs. The delayed start is armed before the
// page change, because its timer first looks after 300 ms and expects the next page to be current
// by then. When the next item is not a video, only the page changes.
void GoruntuleyiciVideo::videoBitti(int i) {
  if (kapandi_ || i != b_.guncel())
    return;
  uyanikGuncelle();
  if (!YayinServisi::ornek().otomatikSonraki() && !b_.slaytSaniye) {
    // The video stays at its end, with its controls.
    gizlemeyiDurdur();
    b_.kontrollerGorunurAyarla(true);
    durumDegisti(i);
    return;
  }
  if (i + 1 < b_.sayi && b_.oge(i + 1).tur == u"video"_s)
    yerelDevamEt(i + 1, 0);
  b_.sayfayaGit(1);
}

// Waits for the session of page i to become ready and then plays it, asking every 300 ms. It gives
// up after 50 tries (about 15 s) or as soon as another page is current, so a video that opens
// later is not started from here. A konumUs of 0 means no seek.
void GoruntuleyiciVideo::yerelDevamEt(int i, qint64 konumUs) {
  devam_ = saat().zamanlayiciYap();
  devamTik_ = 0;
  devam_->baslat(300, true, [this, i, konumUs] {
    if (kapandi_ || b_.guncel() != i || ++devamTik_ > 50 || b_.oge(i).tur != u"video"_s) {
      devam_->durdur();
      return;
    }
    VideoOturumu *o = oturum(i);
    if (!o || !o->hazir())
      return;
    // Stopped, not reset: this lambda is running from that very timer.
    devam_->durdur();
    if (konumUs > 0)
      o->motor().git(konumUs);
    o->oynat();
    durumDegisti(i);
  });
}

bool GoruntuleyiciVideo::gizlemeBekliyor() const { return gizleme_ && gizleme_->aktifMi(); }

// Each call replaces the timer, so the 2 s count from the last action.
void GoruntuleyiciVideo::gizlemeyiBaslat() {
  b_.yerlesim();
  gizleme_ = saat().zamanlayiciYap();
  gizleme_->baslat(2000, false, [this] {
    if (kapandi_)
      return;
    b_.kontrollerGorunurAyarla(false);
    // The middle buttons follow the visibility of the controls, so the page has to be told as
    // well.
    sayfaBagla(b_.guncel());
  });
}

void GoruntuleyiciVideo::gizlemeyiDurdur() { gizleme_.reset(); }

// The target stays between 0 and the length: 10 s back from 4 s lands on 0, and 10 s ahead from 95
// s of 100 s lands on 100 s. While the length is unknown (0) only the lower bound holds.
void GoruntuleyiciVideo::saniyeAtla(int saniye) {
  VideoOturumu *o = guncelOturum();
  if (!o)
    return;
  qint64 hedef = std::max<qint64>(0, o->pozisyon().konumUs() + qint64(saniye) * 1'000'000);
  if (o->durum().sureUs() > 0)
    hedef = std::min(hedef, o->durum().sureUs());
  o->motor().git(hedef);
  b_.gosterge(AppL10n::t(saniye < 1 ? u"goruntuleyici_geri_sn"_s : u"goruntuleyici_ileri_sn"_s,
                         {{u"n"_s, QString::number(std::abs(saniye))}}));
  if (o->oynatmaNiyeti())
    gizlemeyiBaslat();
}

// The turn is kept by page index in steps of 0 to 3, with 3 going back to 0. It outlives the
// session: oturumAcDene applies it again when the page is reopened.
void GoruntuleyiciVideo::dondur() {
  const int i = b_.guncel();
  const int q = (donusler_.value(i, 0) + 1) % 4;
  donusler_[i] = q;
  if (VideoOturumu *o = oturum(i))
    if (auto *m = qobject_cast<MpvMotor *>(&o->motor()))
      m->donusAyarla(q);
}

// The signal goes out only when the zoom crosses 1.02, not on each change: 1 to 1.25 sends true,
// 1.25 to about 1.56 sends nothing, and a return to 1 sends false.
void GoruntuleyiciVideo::zoomAyarla(double z) {
  z = std::clamp(z, 1.0, 4.0);
  const bool onceYakin = zoom_ > 1.02;
  zoom_ = z;
  if (VideoOturumu *o = guncelOturum())
    if (auto *m = qobject_cast<MpvMotor *>(&o->motor()))
      m->yakinlastirmaAyarla(z);
  if (onceYakin != (zoom_ > 1.02))
    emit yakinlastirmaDegisti(zoom_ > 1.02);
}

void GoruntuleyiciVideo::otomatikGecisDegistir() {
  QPointer<GoruntuleyiciVideo> ben(this);
  // As with the position write, the coroutine gets its pointer as a parameter. The setting is
  // stored even if the viewer closes meanwhile; only the notice on screen needs it alive.
  auto is = [](QPointer<GoruntuleyiciVideo> ben) -> QCoro::Task<void> {
    const bool yeni = !YayinServisi::ornek().otomatikSonraki();
    co_await YayinServisi::ornek().otomatikSonrakiAyarla(yeni);
    if (!ben || ben->kapandi_)
      co_return;
    ben->b_.gosterge(AppL10n::t(u"yayin_otomatik_sonraki"_s) + u": "_s + (yeni ? u"✓"_s : u"✗"_s));
  };
  arkaPlandaBaslat(is(ben), u"MedyaGoruntuleyici"_s);
}

// True means the key was used; false leaves it to the caller. Play/pause and the 10 s jumps need a
// ready session, while stop works on one that is still opening: it pauses and goes to the start.
bool GoruntuleyiciVideo::medyaTusu(const QString &ad) {
  VideoOturumu *o = guncelOturum();
  if (!o)
    return false;
  if (ad == u"oynatDuraklat"_s) {
    if (!o->hazir())
      return false;
    o->oynatDuraklat();
  } else if (ad == u"durdur"_s) {
    o->duraklat();
    o->motor().git(0);
  } else if (ad == u"ileri"_s || ad == u"geri"_s) {
    if (!o->hazir())
      return false;
    qint64 h = o->pozisyon().konumUs() + (ad == u"ileri"_s ? 10'000'000 : -10'000'000);
    h = std::max<qint64>(0, h);
    if (o->durum().sureUs() > 0)
      h = std::min(h, o->durum().sureUs());
    o->motor().git(h);
  } else {
    return false;
  }
  durumDegisti(b_.guncel());
  return true;
}

bool GoruntuleyiciVideo::bosluk() {
  VideoOturumu *o = guncelOturum();
  if (!o || !o->hazir())
    return false;
  o->oynatDuraklat();
  durumDegisti(b_.guncel());
  return true;
}

void GoruntuleyiciVideo::sesUygula() {
  if (VideoOturumu *o = guncelOturum())
    o->motor().sesAyarla(b_.sesSeviyesi() * 100);
  kontroller_->tazele();
}

void GoruntuleyiciVideo::yerlestir(QRect alan, bool yatay, int seritPayi) {
  kontroller_->yerlestir(b_.kontrollerGorunur() && kontrollerVar(), alan, yatay, seritPayi);
  // Full brightness gives 0 and hides the layer; 0.5 gives 0.425, an alpha of 108; the darkest
  // setting stops at 0.85, so the picture does not vanish entirely.
  const double opaklik = (1 - parlaklik_) * 0.85;
  karartma_->setVisible(opaklik > 0.001);
  if (karartma_->isVisible()) {
    QPalette p = karartma_->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, int(std::lround(opaklik * 255))));
    karartma_->setPalette(p);
    karartma_->setGeometry(alan);
    karartma_->raise();
  }
  if (VideoSayfasi *s = videoSayfasi(b_.guncel())) {
    VideoOturumu *o = oturum(b_.guncel());
    s->ortaAyarla(!o || !o->oynuyorGibi() || b_.kontrollerGorunur(), b_.guncel() > 0, b_.guncel() + 1 < b_.sayi);
  }
  // The window is known once the viewer is in it: its minimising pauses the video.
  if (QWidget *p = ekran_->window(); p != pencere_) {
    // ekran_ has had its own filter since the constructor. Leaving it out here and below keeps a
    // change of window from taking that filter away.
    if (pencere_ && pencere_ != ekran_)
      pencere_->removeEventFilter(this);
    pencere_ = p;
    if (p != ekran_)
      p->installEventFilter(this);
  }
}

// Goes by the intent to play rather than by moving pictures, so the screen also stays awake while
// a video waits for data.
void GoruntuleyiciVideo::uyanikGuncelle() {
  VideoOturumu *o = guncelOturum();
  EkranUyanikTutucu::ayarla(this, !kapandi_ && o && o->oynatmaNiyeti());
}

// Minimising can bring both a state change and a hide event; after the first one the intent is
// gone, so the second does nothing.
void GoruntuleyiciVideo::pencereArkadaMi() {
  // Minimised or hidden to the tray (not a focus loss): the video pauses and stays so.
  VideoOturumu *o = guncelOturum();
  if (!o || !o->oynatmaNiyeti())
    return;
  o->duraklat();
  durumDegisti(b_.guncel());
}

// Only watches: the event is passed on to the base class in every case. Both watched objects are
// widgets, which the cast relies on.
bool GoruntuleyiciVideo::eventFilter(QObject *nesne, QEvent *olay) {
  if (!kapandi_ && (nesne == pencere_ || nesne == ekran_)) {
    if (olay->type() == QEvent::WindowStateChange && static_cast<QWidget *>(nesne)->isMinimized())
      pencereArkadaMi();
    else if (olay->type() == QEvent::Hide)
      pencereArkadaMi();
  }
  return QObject::eventFilter(nesne, olay);
}

} // namespace kavilo
