/*
 * Builds the side rail: a fixed part (profile row, main entries, small buttons, search field) and
 * one painted list of groups and people. The database watches store their snapshots in the rail
 * and call listeyiKur(), which derives the list again from all of them through the functions in
 * detail and hands the result to RailListe. Clicks leave through the Eylemler callbacks or open a
 * conversation screen. The same two parts are moved between a tall and a low arrangement when the
 * height changes, so their state, such as the typed search, survives the move.
 */
#include "kabuk/sol_menu_rail.h"

#include "cekirdek/arama_katla.h"
#include "cekirdek/denetim.h"
#include "ekranlar/iletisim/iletisim_ekrani.h"
#include "l10n/app_l10n.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/avatar_gorseli.h"
#include "widgets/cihazlar/cihaz_baglanti_ikonu.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/krater_boyaci.h"
#include "widgets/tema_renkleri.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace kavilo {

// `sorgu` must already be folded with aramaKatla(), since the names are folded here and the query
// is not. A person matches on either the name or the user name; an entry with neither a group nor
// a person matches nothing.
bool RailGirdi::aranirMi(const QString &sorgu) const {
  if (grup)
    return aramaKatla(grup->ad).contains(sorgu);
  if (kisi)
    return aramaKatla(kisi->ad).contains(sorgu) || aramaKatla(kisi->kullaniciAdi).contains(sorgu);
  return false;
}

// One pass over the records finds the newest time per device, then the devices are copied in their
// given order. Records of a group (kumeId set) or without a device id are left out, so group
// traffic does not move a person up the list. A device without records keeps an empty time, and
// the unread count stays 0 here.
std::vector<RailKisi> detail::kisilerCihazlardan(const std::vector<Cihaz> &cihazlar,
                                                 const std::vector<IletisimKaydi> &kayitlar) {
  QHash<QString, QDateTime> son;
  for (const auto &k : kayitlar) {
    if (!k.kumeId.isEmpty() || k.esCihazId.isEmpty())
      continue;
    auto it = son.find(k.esCihazId);
    if (it == son.end())
      son.insert(k.esCihazId, k.zaman);
    else if (k.zaman > *it)
      *it = k.zaman;
  }
  std::vector<RailKisi> l;
  l.reserve(cihazlar.size());
  for (const auto &c : cihazlar) {
    RailKisi k{c.cihazId, c.ad, c.kullaniciAdi, c.profilFotoYolu, c, std::nullopt, 0};
    if (auto it = son.constFind(c.cihazId); it != son.constEnd())
      k.sonZaman = *it;
    l.push_back(std::move(k));
  }
  return l;
}

// Gathers one summary per group from the records and members, appends the people after the groups,
// then sorts and filters. People bring their own time and unread count in `kisiler`; the records
// are used for the groups alone.
std::vector<RailGirdi> detail::railGirdileri(const std::vector<Grup> &gruplar, const std::vector<GrupUyesi> &uyeler,
                                             const std::vector<IletisimKaydi> &kayitlar,
                                             const std::vector<RailKisi> &kisiler,
                                             const std::function<qint64(const QString &)> &okunduMs,
                                             const QString &sorgu) {
  struct Ozet {
    std::optional<QDateTime> son;
    int okunmamis = 0, ogeler = 0, uyeler = 0;
    // The grupId values of sent items already counted for this group.
    QSet<QString> gidenGruplar;
  };
  QHash<QString, Ozet> ozet;
  QHash<QString, qint64> okundu;
  for (const auto &g : gruplar) {
    ozet.insert(g.kumeId, {});
    // Without a read-mark function the mark is the largest qint64, so no record can be later than
    // it and the unread count stays 0.
    okundu.insert(g.kumeId, okunduMs ? okunduMs(g.kumeId) : std::numeric_limits<qint64>::max());
  }
  for (const auto &k : kayitlar) {
    if (k.kumeId.isEmpty())
      continue;
    auto it = ozet.find(k.kumeId);
    // Records of a group that is not in `gruplar` are dropped. The sources arrive separately, so a
    // record may be known before its group.
    if (it == ozet.end())
      continue;
    Ozet &o = *it;
    // Taken before the "silindi" test below: a deleted record still moves its group up the list,
    // though it counts neither as unread nor as an item.
    if (!o.son || k.zaman > *o.son)
      o.son = k.zaman;
    const bool silindi = k.durum == QLatin1String("silindi");
    if (k.yon == QLatin1String("gelen") && !silindi && k.zaman.toMSecsSinceEpoch() > okundu.value(k.kumeId))
      ++o.okunmamis;
    if (k.tur == QLatin1String("oge") && !silindi) {
      // Sent records that share a grupId count as one item. Three sent records with the same
      // grupId add 1; three received ones, or three sent with an empty grupId, add 3.
      if (k.yon == QLatin1String("giden") && !k.grupId.isEmpty()) {
        if (!o.gidenGruplar.contains(k.grupId)) {
          o.gidenGruplar.insert(k.grupId);
          ++o.ogeler;
        }
      } else {
        ++o.ogeler;
      }
    }
  }
  for (const auto &u : uyeler)
    if (u.durum == QLatin1String("aktif"))
      if (auto it = ozet.find(u.kumeId); it != ozet.end())
        ++it->uyeler;

  std::vector<RailGirdi> l;
  l.reserve(gruplar.size() + kisiler.size());
  for (const auto &g : gruplar) {
    const Ozet &o = ozet[g.kumeId];
    l.push_back(RailGirdi{std::nullopt, g, o.son, o.okunmamis, o.uyeler, o.ogeler});
  }
  for (const auto &k : kisiler)
    l.push_back(RailGirdi{k, std::nullopt, k.sonZaman, k.okunmamis, 0, 0});
  // Entries with a time come first, newest on top, and those without one go last. The sort is
  // stable, so equal entries keep the order in which they were appended: groups before people,
  // each in source order.
  std::stable_sort(l.begin(), l.end(), [](const RailGirdi &a, const RailGirdi &b) {
    if (a.sonZaman.has_value() != b.sonZaman.has_value())
      return a.sonZaman.has_value();
    return a.sonZaman && *a.sonZaman > *b.sonZaman;
  });
  // The query is folded once here, as aranirMi() expects. One that is empty or only spaces filters
  // nothing.
  const QString q = aramaKatla(sorgu.trimmed());
  if (!q.isEmpty())
    std::erase_if(l, [&](const RailGirdi &g) { return !g.aranirMi(q); });
  return l;
}

// ---- The list: one painted widget, cards hit-tested on click ----

class RailListe final : public QWidget {
public:
  static constexpr int kKartYuksekligi = 46;
  static constexpr int kAra = 4;

  explicit RailListe(QWidget *ust) : QWidget(ust) { setMouseTracking(false); }

  // The fixed height gives the scroll area its range. Three cards need 4 + 3 * 50 = 154 px; an
  // empty list takes 28 px for the "no match" line when a search is on, and 0 otherwise.
  void ayarla(std::vector<RailGirdi> g, bool sorguVar) {
    girdiler_ = std::move(g);
    sorguVar_ = sorguVar;
    const int n = static_cast<int>(girdiler_.size());
    setFixedHeight(n == 0 ? (sorguVar_ ? 28 : 0) : kAra + n * (kKartYuksekligi + kAra));
    update();
  }
  const std::vector<RailGirdi> &girdiler() const { return girdiler_; }
  // The card of a device and the state its band showed when it was last painted.
  std::optional<SolMenuRail::KisiKarti> kart(const QString &cihazId) const {
    for (std::size_t i = 0; i < girdiler_.size(); ++i) {
      const RailGirdi &g = girdiler_[i];
      if (!g.kisi || g.kisi->cihazId != cihazId)
        continue;
      // Has to agree with the card rectangle in paintEvent(): the third card, index 2, starts at 4
      // + 2 * 50 = 104.
      const int y = kAra + int(i) * (kKartYuksekligi + kAra);
      SolMenuRail::KisiKarti k{QRect(8, y, width() - 16, kKartYuksekligi), std::nullopt};
      if (auto b = boyanan_.find(cihazId); b != boyanan_.end())
        k.boyananDurum = b->second;
      return k;
    }
    return std::nullopt;
  }

protected:
  void paintEvent(QPaintEvent *olay) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const SadeTema s = SadeTema::al(t);
    if (girdiler_.empty()) {
      if (sorguVar_) {
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(widgets::yuzeyUstuIkincil(t));
        p.drawText(rect(), Qt::AlignCenter, AppL10n::t(QStringLiteral("rail_eslesen_yok")));
      }
      return;
    }
    // Paints just the cards that the exposed area can touch. For rows 100 to 199 the first index
    // is 96 / 50 = 1 and the last 195 / 50 = 3; the clamps keep both inside the list.
    const int ilk = std::max(0, (olay->rect().top() - kAra) / (kKartYuksekligi + kAra));
    const int son = std::min<int>(static_cast<int>(girdiler_.size()) - 1,
                                  (olay->rect().bottom() - kAra) / (kKartYuksekligi + kAra));
    QFont baslik = font();
    baslik.setPixelSize(12);
    QFont alt = font();
    alt.setPixelSize(10);
    const QString uye = AppL10n::t(QStringLiteral("grup_uye")), oge = AppL10n::t(QStringLiteral("grup_oge"));
    for (int i = ilk; i <= son; ++i) {
      const RailGirdi &g = girdiler_[static_cast<std::size_t>(i)];
      const QRectF kart(8, kAra + i * (kKartYuksekligi + kAra), width() - 16, kKartYuksekligi);
      // Such a card gets a red border, name and icon in place of the initials, and no connection
      // band, so no state is recorded for it here.
      const bool kopuk = g.kisi && g.kisi->kayit && g.kisi->kayit->eslesmeKoptu;
      p.setPen(kopuk ? QPen(QColor(0xD3, 0x2F, 0x2F), 1.5) : QPen(s.kenarRengi, 1));
      p.setBrush(s.yuzey);
      p.drawRoundedRect(kart, 16, 16);
      if (g.kisi && g.kisi->kayit && !kopuk) {
        // The connection band: the state's colour from 60 % at the top edge to 5 % at the
        // middle, over the whole card.
        const CihazBaglantiDurumu durum = CihazBaglantiIkonu::durum(*g.kisi->kayit);
        // Recorded for kart(), which reports what was really painted rather than the state at the
        // time of asking.
        boyanan_[g.kisi->cihazId] = durum;
        QColor ust = baglantiDurumuRengi(durum);
        QColor orta = ust;
        ust.setAlphaF(0.6);
        orta.setAlphaF(0.05);
        QLinearGradient bant(kart.topLeft(), QPointF(kart.left(), kart.center().y()));
        bant.setColorAt(0, ust);
        bant.setColorAt(1, orta);
        p.setPen(Qt::NoPen);
        p.setBrush(bant);
        p.drawRoundedRect(kart, 16, 16);
      }
      const QRectF bas(kart.left() + 10, kart.center().y() - 13, 26, 26);
      QString ad, altMetin;
      if (g.grup) {
        QFont e = font();
        e.setPixelSize(18);
        p.setFont(e);
        p.setPen(t.renkler.onSurface);
        p.drawText(bas, Qt::AlignCenter, g.grup->simge);
        ad = g.grup->ad;
        altMetin = QStringLiteral("%1 %2 · %3 %4").arg(g.uyeler).arg(uye).arg(g.ogeler).arg(oge);
      } else if (g.kisi) {
        const RailKisi &k = *g.kisi;
        if (kopuk) {
          simgeCiz(p, Simge::baglantiYok, bas.adjusted(4, 4, -4, -4), QColor(0xD3, 0x2F, 0x2F));
        } else {
          const QRectF daire(bas.center() - QPointF(12, 12), QSizeF(24, 24));
          p.setPen(QPen(s.kenarRengi, 1));
          p.setBrush(widgets::enYuksekYuzey(t));
          p.drawEllipse(daire);
          QFont h = font();
          h.setPixelSize(9);
          h.setBold(true);
          p.setFont(h);
          p.setPen(widgets::yuzeyUstuIkincil(t));
          p.drawText(daire, Qt::AlignCenter, detail::basHarfleri(k.kullaniciAdi.isEmpty() ? k.ad : k.kullaniciAdi));
        }
        // With a user name the card shows "@name" above and the device name below. Without one,
        // altMetin stays empty and the name stands alone.
        if (!k.kullaniciAdi.isEmpty()) {
          ad = u'@' + k.kullaniciAdi;
          altMetin = k.ad;
        } else {
          ad = k.ad;
        }
      }
      const qreal x = bas.right() + 8, genislik = kart.right() - 10 - x;
      p.setFont(baslik);
      p.setPen(kopuk ? QColor(0xD3, 0x2F, 0x2F) : t.renkler.onSurface);
      const QFontMetrics fm(baslik);
      // A single line is centred: its 16 px box starts 8 px above the middle of the card. Two
      // lines use fixed offsets, 7 to 23 px for the title and 24 to 38 px for the text below,
      // which fit the 46 px card.
      const qreal ustY = altMetin.isEmpty() ? kart.center().y() - 8 : kart.top() + 7;
      p.drawText(QRectF(x, ustY, genislik, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 fm.elidedText(ad, Qt::ElideRight, int(genislik)));
      if (!altMetin.isEmpty()) {
        p.setFont(alt);
        p.setPen(widgets::yuzeyUstuIkincil(t));
        p.drawText(QRectF(x, kart.top() + 24, genislik, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(alt).elidedText(altMetin, Qt::ElideRight, int(genislik)));
      }
      if (g.okunmamis > 0) {
        QFont r = font();
        r.setPixelSize(10);
        r.setWeight(QFont::ExtraBold);
        const QString sayi = QString::number(g.okunmamis);
        // The pill is at least 18 px wide and grows with the number: digits 14 px wide give 24. It
        // hangs 4 px over the card's right and bottom edges, which is exactly the gap kAra, so the
        // next card, painted later, does not cover it.
        const qreal w = std::max<qreal>(18, QFontMetrics(r).horizontalAdvance(sayi) + 10);
        const QRectF hap(kart.right() - w + 4, kart.bottom() - 12, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD3, 0x2F, 0x2F));
        p.drawRoundedRect(hap, 8, 8);
        p.setFont(r);
        p.setPen(Qt::white);
        p.drawText(hap, Qt::AlignCenter, sayi);
      }
    }
  }
  void mouseReleaseEvent(QMouseEvent *olay) override {
    // Inverse of the card layout, by height alone. The gap under a card belongs to that card: y =
    // 52 gives 48 / 50 = 0, the first one. A release outside the widget can give an index beyond
    // the list, hence the range check.
    const int i = (int(olay->position().y()) - kAra) / (kKartYuksekligi + kAra);
    if (i < 0 || i >= static_cast<int>(girdiler_.size()))
      return;
    if (acildi)
      acildi(girdiler_[static_cast<std::size_t>(i)]);
  }

public:
  // Called with a reference into girdiler_, which holds until the next ayarla() replaces the list.
  std::function<void(const RailGirdi &)> acildi;

protected:

private:
  std::vector<RailGirdi> girdiler_;
  bool sorguVar_ = false;
  // Last painted state by device id, not by position, so it stays with its device when ayarla()
  // reorders the cards.
  std::map<QString, CihazBaglantiDurumu> boyanan_;
};

namespace {

// A main entry: icon and label in a rounded inset box; the selected one in the primary
// colour with an extra-bold label.
Q_LOGGING_CATEGORY(railKayitlari, "kavilo.kabuk", QtInfoMsg)

class RailOgesi final : public QWidget {
public:
  RailOgesi(Simge ikon, QString etiket, std::function<void()> dokun, QWidget *ust)
      : QWidget(ust), ikon_(ikon), etiket_(std::move(etiket)), dokun_(std::move(dokun)) {
    setFixedHeight(38);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(etiket_);
  }
  void seciliAyarla(bool s) {
    secili_ = s;
    update();
  }
  bool secili() const { return secili_; }
  void ikonAyarla(Simge s) {
    ikon_ = s;
    update();
  }
  const QString &etiket() const { return etiket_; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const SadeTema s = SadeTema::al(t);
    const QRectF kutu = QRectF(rect()).adjusted(8, 2, -8, -2);
    // KraterBoyaci is given a size and no position, so the origin is moved to the box first. The
    // transform is reset before the icon and label, whose rectangles are in widget coordinates.
    p.translate(kutu.topLeft());
    KraterBoyaci{18, s, secili_, secili_ ? std::optional<QColor>(s.seciliYuzey) : std::nullopt}.paint(p, kutu.size());
    p.resetTransform();
    const QColor renk = secili_ ? t.renkler.primary : t.renkler.onSurface;
    simgeCiz(p, ikon_, QRectF(kutu.left() + 12, kutu.center().y() - 10, 20, 20), renk);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(secili_ ? QFont::ExtraBold : QFont::Normal);
    p.setFont(f);
    p.setPen(renk);
    // The label starts 42 px into the box: 12 px inset, 20 px icon, 10 px gap. Taking 50 px off
    // the width leaves 8 px free at the right, and longer labels are elided.
    const QRectF yazi(kutu.left() + 42, kutu.top(), kutu.width() - 50, kutu.height());
    p.drawText(yazi, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(etiket_, Qt::ElideRight, int(yazi.width())));
  }
  void mouseReleaseEvent(QMouseEvent *olay) override {
    // A press that is dragged off the entry and released outside does nothing.
    if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()) && dokun_)
      dokun_();
  }
  // Where the entry stands in the window, for walks that drive the program from outside.
  void showEvent(QShowEvent *olay) override {
    QWidget::showEvent(olay);
    // The category starts at info level, so this runs only when its debug output is switched on.
    // The zero timer measures after the show event has been handled, when the layout has had a
    // chance to place the entry.
    if (railKayitlari().isDebugEnabled())
      QTimer::singleShot(0, this,
                         [this] {
                           const QPoint m = mapTo(window(), rect().center());
                           qCDebug(railKayitlari).noquote()
                               << QStringLiteral("Rail: oge %1=%2,%3").arg(objectName()).arg(m.x()).arg(m.y());
                         });
  }

private:
  Simge ikon_;
  QString etiket_;
  std::function<void()> dokun_;
  bool secili_ = false;
};

// A small icon button whose icon follows the theme (drawn again on a palette change).
class KucukDugme final : public QToolButton {
public:
  KucukDugme(Simge s, QWidget *ust) : QToolButton(ust), simge_(s) { ikonTazele(); }

protected:
  bool event(QEvent *olay) override {
    if (olay->type() == QEvent::PaletteChange || olay->type() == QEvent::StyleChange)
      ikonTazele();
    return QToolButton::event(olay);
  }

private:
  void ikonTazele() { setIcon(simgeIkonu(simge_, 21, widgets::tema().renkler.onSurface)); }
  Simge simge_;
};

// The rule under the main entries, in the theme's border colour.
class AyiriciCizgi final : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), SadeTema::al(widgets::tema()).kenarRengi); }
};

QToolButton *_kucukDugme(Simge s, const QString &ipucu, QWidget *ust) {
  auto *b = new KucukDugme(s, ust);
  b->setAutoRaise(true);
  b->setToolTip(ipucu);
  b->setAccessibleName(ipucu);
  b->setIconSize(QSize(21, 21));
  b->setFixedSize(36, 36);
  return b;
}

// The children of `w`, and theirs, as they are outside a hold of updates on `w`: enabled,
// but under a widget whose updates were turned off on purpose.
void _tutmadanCikar(QWidget *w) {
  // Separate windows are passed over, and a widget held off on purpose is skipped together with
  // everything below it.
  for (QObject *o : w->children())
    if (auto *c = qobject_cast<QWidget *>(o); c && !c->isWindow() && !c->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
      // The attribute is cleared directly because setUpdatesEnabled(true) has no effect on a child
      // while its parent's updates are off, and here the parent is still held.
      c->setAttribute(Qt::WA_UpdatesDisabled, false);
      _tutmadanCikar(c);
    }
}

} // namespace

// About a third of the window, within limits: 400 px gives 136 and is raised to 172, 600 gives
// 204, and 800 gives 272 and is cut to 240.
qreal SolMenuRail::genislikHesapla(qreal pencereGenisligi) { return std::clamp(0.34 * pencereGenisligi, 172.0, 240.0); }

qreal SolMenuRail::genislikHesapla(const QWidget *baglam) {
  // Without a widget the width counts as 0, which yields the lower limit of 172.
  return genislikHesapla(baglam && baglam->window() ? baglam->window()->width() : 0);
}

SolMenuRail::SolMenuRail(int secili, Veritabani *db, Eylemler eylemler, QWidget *ust)
    : QWidget(ust), secili_(secili), db_(db), eylemler_(std::move(eylemler)) {
  setAttribute(Qt::WA_StyledBackground, false);
  // The list and the fixed part must both exist before yerlesimKur(), which reparents them.
  // Without a database the cards open nothing and no watch is started; kaynaklariAyarla() can
  // still fill the list.
  liste_ = new RailListe(this);
  liste_->acildi = [this](const RailGirdi &g) {
    if (!db_)
      return;
    if (g.grup)
      grupIletisiminiAc(this, *db_, g.grup->kumeId);
    else if (g.kisi)
      iletisimEkraniniAc(this, *db_, g.kisi->cihazId);
  };
  sabitKur();
  yerlesimKur(false);
  abonelikler_.push_back(ProfilFotoServisi::degisimSayaci.dinle(this, [this](const auto &) { profilTazele(); }));
  // The bands follow every change of the connection picture.
  canli_ = new CihazBaglantiCanli(this, [this] { liste_->update(); });
  if (db_) {
    // Each of these four watches replaces its own snapshot and rebuilds from all of them. No order
    // of arrival is needed, because railGirdileri() skips records and members whose group it does
    // not know yet.
    abonelikler_.push_back(db_->iletisim().gruplariIzle().dinle(this, [this](const auto &v) {
      gruplar_ = v;
      listeyiKur();
    }));
    abonelikler_.push_back(db_->iletisim().tumGrupUyeleriIzle().dinle(this, [this](const auto &v) {
      uyeler_ = v;
      listeyiKur();
    }));
    abonelikler_.push_back(db_->iletisim().tumIletisimIzle(true).dinle(this, [this](const auto &v) {
      kayitlar_ = v;
      listeyiKur();
    }));
    abonelikler_.push_back(db_->cihazlar().cihazlarIzle().dinle(this, [this](const auto &v) {
      cihazlar_ = v;
      listeyiKur();
    }));
  }
}

SolMenuRail::~SolMenuRail() = default;

// The user name with "@" in front, else the device name. It is empty without settings or when both
// are blank, and profilTazele() then hides the row.
QString SolMenuRail::profilEtiketi() const {
  if (!ayarlar)
    return {};
  const QString k = ayarlar->kullaniciAdi().trimmed();
  return k.isEmpty() ? ayarlar->cihazAdi().trimmed() : u'@' + k;
}

void SolMenuRail::sabitKur() {
  sabit_ = new QWidget(this);
  auto *v = new QVBoxLayout(sabit_);
  v->setContentsMargins(0, 8, 0, 0);
  v->setSpacing(2);
  profil_ = new QWidget(sabit_);
  profilYerlesim_ = new QVBoxLayout(profil_);
  profilYerlesim_->setContentsMargins(12, 0, 8, 6);
  v->addWidget(profil_);
  profilTazele();

  // `sekme` is the tab index, or -1 for an entry that is not a tab. It is kept as a property so
  // that seciliAyarla() can find the entry to mark later.
  auto ekle = [&](Simge s, const char *anahtar, int sekme, std::function<void()> f) {
    auto *o = new RailOgesi(s, AppL10n::t(QString::fromLatin1(anahtar)), std::move(f), sabit_);
    o->setObjectName(QStringLiteral("rail_") + QString::fromLatin1(anahtar));
    o->setProperty("sekme", sekme);
    o->seciliAyarla(sekme >= 0 && sekme == secili_);
    ogeler_.push_back(o);
    v->addWidget(o);
  };
  auto sekmeye = [this](int s) {
    return [this, s] {
      if (eylemler_.sekmeSecildi)
        eylemler_.sekmeSecildi(s);
    };
  };
  // Keeps a reference to the callback, not a copy, so the argument must be a member of eylemler_,
  // which lives as long as the rail. A temporary would dangle by the time of the click.
  auto cagir = [](const std::function<void()> &f) {
    return [&f] {
      if (f)
        f();
    };
  };
  ekle(Simge::galeri, "sekme_galeri", 0, sekmeye(0));
  ekle(Simge::cihazlar, "sekme_cihazlar", 1, sekmeye(1));
  ekle(Simge::klasor, "anasayfa_tooltip_tum_dosyalar", -1, cagir(eylemler_.dosyalariAc));
  ekle(Simge::album, "anasayfa_albumler", -1, cagir(eylemler_.albumleriAc));
  ekle(Simge::kure, "baglantilar", -1, cagir(eylemler_.baglantilariAc));
  ekle(Simge::ayarlar, "sekme_ayarlar", 2, sekmeye(2));
  ekle(Simge::gecmis, "rail_erisim_gecmisi", -1, cagir(eylemler_.erisimGecmisiAc));
  // Casting: the connected icon and the selected look while a TV is chosen.
  ekle(Simge::yayin, "yayin_tv", -1, cagir(eylemler_.yayinTvAc));
  // Relies on the casting entry being the one added just above; an entry inserted between the two
  // lines would take over its icon and look.
  auto *yayinOgesi = static_cast<RailOgesi *>(ogeler_.back());
  auto yayinTazele = [yayinOgesi] {
    const bool secili = YayinServisi::ornek().cihaz() != nullptr;
    yayinOgesi->ikonAyarla(secili ? Simge::yayinBagli : Simge::yayin);
    yayinOgesi->seciliAyarla(secili);
  };
  yayinTazele();
  // With the entry as context object, the connection ends when the entry is destroyed, so the
  // captured pointer is not used after that.
  connect(&YayinServisi::ornek(), &YayinServisi::degisti, yayinOgesi, yayinTazele);
  v->addSpacing(6);
  auto *cizgi = new AyiriciCizgi(sabit_);
  cizgi->setFixedHeight(1);
  v->addWidget(cizgi);

  auto *dugmeler = new QHBoxLayout;
  dugmeler->setContentsMargins(8, 2, 8, 2);
  auto *esle = _kucukDugme(Simge::baglantiEkle, AppL10n::t(QStringLiteral("rail_cihaz_eslestir")), sabit_);
  esle->setObjectName(QStringLiteral("rail_eslestir"));
  connect(esle, &QToolButton::clicked, this, [this] {
    if (eylemler_.eslestirBaslat)
      eylemler_.eslestirBaslat();
  });
  auto *yenile = _kucukDugme(Simge::yenile, AppL10n::t(QStringLiteral("rail_baglanti_yenile")), sabit_);
  yenile->setObjectName(QStringLiteral("rail_yenile"));
  connect(yenile, &QToolButton::clicked, this, [this] {
    if (eylemler_.baglantiYenile)
      eylemler_.baglantiYenile();
  });
  araDugmesi_ = _kucukDugme(Simge::ara, AppL10n::t(QStringLiteral("rail_cihaz_ara")), sabit_);
  araDugmesi_->setObjectName(QStringLiteral("rail_ara"));
  connect(araDugmesi_, &QToolButton::clicked, this, [this] { aramayiAc(!aramaAcik_); });
  // A stretch before each button and one after the last spread the three evenly over the width.
  for (auto *b : {esle, yenile, araDugmesi_}) {
    dugmeler->addStretch(1);
    dugmeler->addWidget(b);
  }
  dugmeler->addStretch(1);
  v->addLayout(dugmeler);

  arama_ = new QLineEdit(sabit_);
  arama_->setPlaceholderText(AppL10n::t(QStringLiteral("rail_cihaz_adi_ipucu")));
  arama_->setClearButtonEnabled(false);
  QFont f = arama_->font();
  f.setPixelSize(12);
  arama_->setFont(f);
  arama_->setStyleSheet(QStringLiteral("QLineEdit{border-radius:10px;padding:3px 8px;}"));
  arama_->hide();
  connect(arama_, &QLineEdit::textChanged, this, [this](const QString &m) { aramaMetniAyarla(m); });
  auto *aramaSatiri = new QHBoxLayout;
  aramaSatiri->setContentsMargins(10, 0, 10, 4);
  aramaSatiri->addWidget(arama_);
  v->addLayout(aramaSatiri);
}

void SolMenuRail::profilTazele() {
  // The row is thrown away and built anew, so nothing outside may keep a pointer to its widgets.
  while (QLayoutItem *i = profilYerlesim_->takeAt(0)) {
    delete i->widget();
    delete i;
  }
  const QString etiket = profilEtiketi();
  profil_->setVisible(!etiket.isEmpty());
  if (etiket.isEmpty())
    return;
  auto *satir = new QWidget(profil_);
  auto *h = new QHBoxLayout(satir);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  // The own photo, read from its file each time the row is built (the service's counter
  // rebuilds it); the initials stand in while there is none.
  auto *avatar = new AvatarGorseli(ProfilFotoServisi::ornek.benimTamYolu(), etiket, 30, satir);
  avatar->setObjectName(QStringLiteral("rail_profil_fotografi"));
  h->addWidget(avatar);
  auto *yazi = new QVBoxLayout;
  yazi->setSpacing(0);
  auto *ad = new QLabel(satir);
  QFont f = ad->font();
  f.setPixelSize(13);
  f.setBold(true);
  ad->setFont(f);
  ad->setText(etiket);
  ad->setObjectName(QStringLiteral("rail_profil_etiketi"));
  yazi->addWidget(ad);
  const QString cihaz = ayarlar ? ayarlar->cihazAdi().trimmed() : QString();
  // The device name gets its own line only under a user name; otherwise it is already the label
  // and would appear twice.
  if (etiket.startsWith(u'@') && !cihaz.isEmpty()) {
    auto *c = new QLabel(cihaz, satir);
    QFont k = c->font();
    k.setPixelSize(10);
    c->setFont(k);
    yazi->addWidget(c);
  }
  h->addLayout(yazi, 1);
  profilYerlesim_->addWidget(satir);
}

void SolMenuRail::yerlesimKur(bool sarili) {
  // yerlesimVar_ lets the first call through whatever sarili_ holds. Later calls with the same
  // arrangement stop here, which keeps ordinary resizes cheap.
  if (yerlesimVar_ && sarili == sarili_)
    return;
  sarili_ = sarili;
  yerlesimVar_ = true;
  // Take the parts out of the former arrangement.
  sabit_->setParent(this);
  liste_->setParent(this);
  // The scroll area owns its column and what lies in it. Deleting it before the two setParent()
  // calls above would destroy the fixed part or the list with it.
  delete kaydirma_;
  kaydirma_ = nullptr;
  sutun_ = nullptr;
  // A widget takes one layout at a time, so the old one has to go before the new one is installed.
  // Deleting a layout does not delete the widgets it arranged.
  delete layout();
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 8);
  v->setSpacing(0);
  kaydirma_ = new QScrollArea(this);
  kaydirma_->setFrameShape(QFrame::NoFrame);
  kaydirma_->setWidgetResizable(true);
  kaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rail paints its own panel: the scroll area and its column stay transparent.
  kaydirma_->viewport()->setObjectName(QStringLiteral("rail_gorunum"));
  kaydirma_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"
                                          "QWidget#rail_gorunum,QWidget#rail_sutun{background:transparent;}"));
  sutun_ = new QWidget;
  sutun_->setObjectName(QStringLiteral("rail_sutun"));
  auto *s = new QVBoxLayout(sutun_);
  s->setContentsMargins(0, 0, 0, 0);
  s->setSpacing(0);
  if (sarili) {
    // The fixed part and the whole list scroll together.
    s->addWidget(sabit_);
    s->addWidget(liste_);
    s->addStretch(1);
    kaydirma_->setWidget(sutun_);
    v->addWidget(kaydirma_);
  } else {
    // Here the fixed part stays in place and only the list scrolls, in the height left over.
    v->addWidget(sabit_);
    s->addWidget(liste_);
    s->addStretch(1);
    kaydirma_->setWidget(sutun_);
    v->addWidget(kaydirma_, 1);
  }
  // setParent() hides a widget, so both parts have to be shown again after the move.
  sabit_->show();
  liste_->show();
  // A render of the window (`QWidget::grab`, an effect's drawing) delivers a pending
  // resize of the rail with updates held off on the rail alone, its parent's left as
  // they are, and lifts the hold when the event returns. What is made or moved under the
  // rail now takes the held state from it, and lifting the hold on the rail does not reach
  // it: the parts would stay unpainted. They get the state they have outside the hold.
  const bool tutuluyor = !updatesEnabled() && !testAttribute(Qt::WA_ForceUpdatesDisabled) &&
                         (isWindow() || !parentWidget() || parentWidget()->updatesEnabled());
  // Comes last because it reaches just the children that exist at this moment, including the new
  // scroll area and column.
  if (tutuluyor)
    _tutmadanCikar(this);
}

void SolMenuRail::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  // The test is strict: at exactly kDusukYukseklik the fixed part still stays outside the scroll
  // area.
  yerlesimKur(height() < kDusukYukseklik);
}

void SolMenuRail::seciliAyarla(int secili) {
  secili_ = secili;
  for (QWidget *w : ogeler_) {
    auto *o = static_cast<RailOgesi *>(w);
    const int s = o->property("sekme").toInt();
    if (o->objectName() == QLatin1String("rail_yayin_tv"))
      continue; // follows casting, not the tab
    // The check for s >= 0 keeps entries that are not tabs unmarked, even if `secili` itself is
    // -1.
    o->seciliAyarla(s >= 0 && s == secili);
  }
}

void SolMenuRail::aramayiAc(bool acik) {
  aramaAcik_ = acik;
  arama_->setVisible(acik);
  araDugmesi_->setIcon(simgeIkonu(acik ? Simge::kapat : Simge::ara, 21, widgets::tema().renkler.onSurface));
  if (acik) {
    arama_->setFocus();
  } else {
    arama_->clear();
    // Clearing a field with text already gets here through textChanged, and this second call then
    // returns at once. It matters when the filter was set without the field, where clear() has
    // nothing to signal.
    aramaMetniAyarla({});
  }
}

void SolMenuRail::aramaMetniAyarla(const QString &metin) {
  // Compared in folded form, so typing a space after a word does not rebuild the list.
  const QString yeni = aramaKatla(metin.trimmed());
  if (yeni == aramaMetni_)
    return;
  aramaMetni_ = yeni;
  listeyiKur();
}

const std::vector<RailGirdi> &SolMenuRail::girdiler() const { return liste_->girdiler(); }

std::optional<SolMenuRail::KisiKarti> SolMenuRail::kisiKarti(const QString &cihazId) const {
  std::optional<KisiKarti> k = liste_->kart(cihazId);
  // The list gives the rectangle in its own coordinates; mapping it to the rail takes in the
  // scroll position and the current arrangement. A card scrolled out of view still gets a
  // rectangle, which may lie outside the visible part.
  if (k)
    k->alan.moveTopLeft(liste_->mapTo(this, k->alan.topLeft()));
  return k;
}

// Replaces all four snapshots with a single rebuild. If database watches are running, their next
// delivery overwrites the matching snapshot.
void SolMenuRail::kaynaklariAyarla(std::vector<Grup> gruplar, std::vector<GrupUyesi> uyeler,
                                   std::vector<IletisimKaydi> kayitlar, std::vector<Cihaz> cihazlar) {
  gruplar_ = std::move(gruplar);
  uyeler_ = std::move(uyeler);
  kayitlar_ = std::move(kayitlar);
  cihazlar_ = std::move(cihazlar);
  listeyiKur();
}

void SolMenuRail::listeyiKur() {
  if (canli_)
    canli_->baglan(); // the services may exist by now
  const auto kisiler = detail::kisilerCihazlardan(cihazlar_, kayitlar_);
  // The groups' read marks; without the conversation service nothing counts as unread.
  std::function<qint64(const QString &)> okunduMs;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    okunduMs = [s](const QString &anahtar) { return s->okunduMs(anahtar); };
    // Tried at every rebuild, since the service may appear after the rail. The check prevents a
    // pile-up: the callback itself calls listeyiKur(), so without it each change would add another
    // subscription.
    if (!iletisimDegisimi_.aktifMi())
      iletisimDegisimi_ = s->degisimSayaci().dinle(this, [this](const qint64 &) { listeyiKur(); });
  }
  // The second argument tells an empty search result, which shows the "no match" line, from a list
  // that is simply empty.
  liste_->ayarla(detail::railGirdileri(gruplar_, uyeler_, kayitlar_, kisiler, okunduMs, aramaMetni_),
                 !aramaMetni_.isEmpty());
}

void SolMenuRail::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &t = widgets::tema();
  const SadeTema s = SadeTema::al(t);
  QPainterPath yol;
  // Square on the left, rounded by 18 px on the right. The right edge is drawn in by 1 px: at a
  // width of 200 it lies at 199, and the upper curve runs from x = 181 on the top edge to y = 18
  // on the side.
  const QRectF r = QRectF(rect()).adjusted(0, 0, -1, 0);
  yol.moveTo(r.topLeft());
  yol.lineTo(r.right() - 18, r.top());
  yol.quadTo(r.topRight(), QPointF(r.right(), r.top() + 18));
  yol.lineTo(r.right(), r.bottom() - 18);
  yol.quadTo(r.bottomRight(), QPointF(r.right() - 18, r.bottom()));
  yol.lineTo(r.bottomLeft());
  yol.closeSubpath();
  kabukPaneliCiz(p, yol, r.size(), s, s.zemin);
}

} // namespace kavilo
