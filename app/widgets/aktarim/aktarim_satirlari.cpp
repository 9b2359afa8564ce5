/*
 * Turns the current state of transfers, preparation work and recent events into short display
 * rows, and paints one such row. Open queue jobs and the download counters are first summed into
 * an AktarimOzet per direction, and a row's icon, text and ratio are made from that sum.
 * canliGirdisi takes the snapshot from the services, canli builds the rows from that snapshot
 * alone, and dinlenecekler reports when a source has changed so that a new snapshot can be taken.
 * A ratio of -1 means the progress is unknown; satirCiz then draws a sweeping bar instead of a
 * filled one.
 */
#include "widgets/aktarim/aktarim_satirlari.h"

#include "cekirdek/denetim.h"
#include "indeks/indeksleyici_servisi.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kavilo::aktarim_satirlari {

namespace {

bool _acik(const AktarimIsi &is) { return !is.bittiMi(); }

// Rounds to the nearest whole percent, so 0.254 gives "%25" and 0.996 already gives "%100" before
// the work is complete.
QString _yuzde(double oran) { return QStringLiteral("%") + QString::number(std::lround(oran * 100)); }

// The ratio and the total alone are not enough: a preview-only download, or sends without item
// totals, are visible through aktif only.
bool _gorunur(const AktarimOzet &o) { return o.aktif || o.toplam > 0 || o.oran >= 0; }

// The arrows and the hourglass of the rows, drawn with strokes like the line icons.
void _ok(QPainter &p, const QRectF &a, bool yukari, const QColor &renk) {
  // The stroke grows with the icon but never gets thinner than 1.4: a 15 pixel box gives about
  // 1.67.
  QPen kalem(renk, std::max(1.4, a.width() / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(kalem);
  p.setBrush(Qt::NoBrush);
  const qreal x = a.center().x(), ust = a.top() + a.height() * 0.12, alt = a.bottom() - a.height() * 0.12;
  const qreal kanat = a.width() * 0.32;
  p.drawLine(QPointF(x, ust), QPointF(x, alt));
  QPainterPath uc;
  // y grows downwards, so the ends of the head lie below the tip of an up arrow (+kanat) and above
  // the tip of a down arrow (-kanat).
  const qreal uY = yukari ? ust : alt, d = yukari ? kanat : -kanat;
  uc.moveTo(x - kanat, uY + d);
  uc.lineTo(x, uY);
  uc.lineTo(x + kanat, uY + d);
  p.drawPath(uc);
}

void _kumSaati(QPainter &p, const QRectF &a, const QColor &renk) {
  p.setPen(QPen(renk, std::max(1.4, a.width() / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The corner order is what makes the hourglass: from top right the line crosses to bottom left,
  // and closing the path crosses back from bottom right to top left, which leaves two triangles
  // meeting in the middle.
  const QRectF r = a.adjusted(a.width() * 0.2, a.height() * 0.1, -a.width() * 0.2, -a.height() * 0.1);
  QPainterPath yol;
  yol.moveTo(r.topLeft());
  yol.lineTo(r.topRight());
  yol.lineTo(r.bottomLeft());
  yol.lineTo(r.bottomRight());
  yol.closeSubpath();
  p.drawPath(yol);
}

// A fingerprint: nested arcs open at the bottom.
void _parmakIzi(QPainter &p, const QRectF &a, const QColor &renk) {
  p.setPen(QPen(renk, std::max(1.2, a.width() / 11.0), Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  const QPointF m = a.center() + QPointF(0, a.height() * 0.08);
  for (int i = 1; i <= 3; ++i) {
    const qreal r = a.width() * 0.14 * i;
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // start moves by 8 degrees per ring and the span shrinks by 16, which keeps the gap centred at
    // the bottom: the inner ring runs from -22 to 202 degrees, the outer one from -6 to 186.
    p.drawArc(QRectF(m.x() - r, m.y() - r, 2 * r, 2 * r), -30 * 16 + i * 8 * 16, 240 * 16 - i * 16 * 16);
  }
  p.drawLine(m, m + QPointF(0, a.height() * 0.3));
}

void _simge(QPainter &p, AktarimSatirSimgesi s, const QRectF &a, const QColor &renk) {
  switch (s) {
  case AktarimSatirSimgesi::yukari:
    return _ok(p, a, true, renk);
  case AktarimSatirSimgesi::asagi:
    return _ok(p, a, false, renk);
  case AktarimSatirSimgesi::kumSaati:
    return _kumSaati(p, a, renk);
  case AktarimSatirSimgesi::onay:
    return simgeCiz(p, Simge::onay, a, renk);
  case AktarimSatirSimgesi::hata:
    return simgeCiz(p, Simge::hata, a, renk);
  case AktarimSatirSimgesi::islem:
    return simgeCiz(p, Simge::yenile, a, renk);
  case AktarimSatirSimgesi::kategorize:
    return simgeCiz(p, Simge::album, a, renk);
  case AktarimSatirSimgesi::onizleme:
    return simgeCiz(p, Simge::galeri, a, renk);
  case AktarimSatirSimgesi::imza:
    return _parmakIzi(p, a, renk);
  case AktarimSatirSimgesi::tarama:
    return simgeCiz(p, Simge::ara, a, renk);
  }
}

} // namespace

// Sums the sends that are not finished yet; other jobs are passed over.
AktarimOzet gonderOzeti(const QList<AktarimIsiPtr> &isler) {
  AktarimOzet o;
  QStringList adlar;
  bool hepsiBilgi = true;
  int sayi = 0;
  // Points into a job owned by the list, so it must not outlive this call.
  const AktarimIsi *sonIlerleme = nullptr;
  for (const AktarimIsiPtr &is : isler) {
    if (is->yon != AktarimYonu::gonder || !_acik(*is))
      continue;
    ++sayi;
    // Each title counts once: jobs titled A, A and B give "A +1" below.
    if (!is->baslik.isEmpty() && !adlar.contains(is->baslik))
      adlar << is->baslik;
    o.yedek = o.yedek || is->yedek;
    // The summary is informational only while every open send is; a single real send turns it into
    // an ordinary sending row.
    hepsiBilgi = hepsiBilgi && is->bilgi;
    // A job without an item total has no denominator, so its finished items are counted apart in
    // tekil and do not distort the fraction.
    if (is->toplam >= 1) {
      o.toplam += is->toplam;
      o.tamam += is->tamam;
    } else {
      o.tekil += is->tamam;
    }
    // The last job in list order that knows its progress wins; the file name is picked the same
    // way but on its own.
    if (is->ilerleme >= 0)
      sonIlerleme = is.get();
    if (!is->dosyaAdi.isEmpty())
      o.dosyaAdi = is->dosyaAdi;
  }
  // Must come before the flags are stored: hepsiBilgi is still true when no job was counted.
  if (sayi == 0)
    return {};
  if (adlar.size() == 1)
    o.ad = adlar.front();
  else if (adlar.size() > 1)
    o.ad = adlar.front() + QStringLiteral(" +") + QString::number(adlar.size() - 1);
  o.bilgi = hepsiBilgi;
  o.oran = o.toplam >= 1 ? std::clamp(double(o.tamam) / double(o.toplam), 0.0, 1.0) : -1;
  // With at most one item the count can only say nothing or everything, so the job's own progress
  // replaces it: one file at 0.4 would otherwise show as 0.
  if (o.toplam <= 1 && sonIlerleme)
    o.oran = sonIlerleme->ilerleme;
  o.aktif = true;
  return o;
}

// Merges two sources, the counters in d and the open download jobs, into one count, and notes
// whether anything other than previews is among them.
AktarimOzet indirOzeti(const QList<AktarimIsiPtr> &isler, const IndirmeDurumlari &d) {
  qint64 toplam = 0, tamam = 0;
  bool dosya = d.tamBoyut.has_value(), thumb = false;
  if (d.yedekleme && d.yedekleme->toplam >= 1) {
    toplam += d.yedekleme->toplam;
    tamam += d.yedekleme->tamamlanan;
    dosya = true;
  }
  // A completed preview round drops out here, while a backup above counts for as long as its state
  // is present.
  if (d.thumbnail && d.thumbnail->tamamlanan < d.thumbnail->toplam) {
    toplam += d.thumbnail->toplam;
    tamam += d.thumbnail->tamamlanan;
    thumb = true;
  }
  for (const AktarimIsiPtr &is : isler) {
    if (is->yon != AktarimYonu::indir || !_acik(*is))
      continue;
    if (is->tur == AktarimTuru::thumbnail)
      thumb = true;
    else
      dosya = true;
    // A job without a total counts as one item, so every open download adds to the total.
    toplam += is->toplam >= 1 ? is->toplam : 1;
    tamam += is->tamam;
  }
  double oran = -1;
  // For a single item the bytes give a finer ratio than the count: 3 of 12 million bytes give
  // 0.25. The total is set to 1 because it may still be 0 when no job or counter added to it.
  if (d.tamBoyut && d.tamBoyut->toplamBayt >= 1 && toplam <= 1) {
    oran = std::clamp(double(d.tamBoyut->alinanBayt) / double(d.tamBoyut->toplamBayt), 0.0, 1.0);
    toplam = 1;
  } else if (toplam < 1) {
    // A full-size download of unknown length with nothing else counted still needs a row, so it is
    // reported as active with 0 of 1.
    if (d.tamBoyut) {
      AktarimOzet o;
      o.tamam = 0;
      o.toplam = 1;
      o.aktif = true;
      return o;
    }
  } else {
    oran = std::clamp(double(tamam) / double(toplam), 0.0, 1.0);
  }
  AktarimOzet o;
  o.tamam = tamam;
  // Previews alone report only how many are done. Total and ratio are left unset, so aktif has to
  // make the row visible.
  if (thumb && !dosya) {
    o.aktif = true;
    o.sadeceOnizleme = true;
    return o;
  }
  o.oran = oran;
  o.toplam = toplam;
  return o;
}

QString ozetMetni(const QString &etiket, const AktarimOzet &o) {
  QStringList parcalar;
  if (!etiket.isEmpty())
    parcalar << etiket;
  if (o.toplam >= 2)
    parcalar << AppL10n::t(QStringLiteral("aktarim_sayi"), {{QStringLiteral("a"), QString::number(o.tamam)},
                                                            {QStringLiteral("b"), QString::number(o.toplam)}});
  else if (o.tekil >= 1)
    parcalar << AppL10n::t(QStringLiteral("aktarim_oge"), {{QStringLiteral("n"), QString::number(o.tekil)}});
  if (o.oran >= 0)
    parcalar << _yuzde(o.oran);
  return parcalar.join(QStringLiteral(" · "));
}

AktarimSatiri gonderSatiri(const AktarimOzet &o) {
  AktarimSatiri s;
  s.simge = AktarimSatirSimgesi::yukari;
  s.ilerleme = true;
  // A content check has no meaningful amount, so the row ends here without count, file name or
  // ratio.
  if (o.bilgi) {
    s.metin = AppL10n::t(QStringLiteral("aktarim_icerik_kontrol"),
                         {{QStringLiteral("ad"), o.ad.isEmpty() ? QStringLiteral("—") : o.ad}});
    return s;
  }
  const QString etiket = o.ad.isEmpty() ? AppL10n::t(QStringLiteral("aktarim_gonderiliyor"))
                                        : AppL10n::t(o.yedek ? QStringLiteral("aktarim_yedekleniyor_hedef")
                                                             : QStringLiteral("aktarim_gonderiliyor_hedef"),
                                                     {{QStringLiteral("ad"), o.ad}});
  s.metin = ozetMetni(etiket, o);
  if (!o.dosyaAdi.isEmpty())
    s.metin += QStringLiteral(" — ") + o.dosyaAdi;
  s.oran = o.oran;
  return s;
}

AktarimSatiri indirSatiri(const AktarimOzet &o, const IndirmeDurumlari &d) {
  AktarimSatiri s;
  s.simge = AktarimSatirSimgesi::asagi;
  s.ilerleme = true;
  if (o.sadeceOnizleme) {
    s.metin =
        AppL10n::t(QStringLiteral("aktarim_onizleme_aciliyor")) + QStringLiteral(" · ") + QString::number(o.tamam);
  } else {
    s.metin = ozetMetni(AppL10n::t(QStringLiteral("aktarim_indiriliyor")), o);
    // The name belongs to one file, so it is left out as soon as the row stands for several items.
    if (d.tamBoyut && o.toplam <= 1 && !d.tamBoyut->dosyaAdi.isEmpty())
      s.metin += QStringLiteral(" — ") + d.tamBoyut->dosyaAdi;
  }
  s.oran = o.oran;
  return s;
}

// Copies the service's current values into plain structs, so that the summary and the row text
// work from the same figures. A state without a value leaves its field empty.
IndirmeDurumlari indirmeDurumlari() {
  IndirmeDurumlari d;
  if (const auto &t = IndirmeIlerlemeServisi::thumbnailDurum().deger())
    d.thumbnail = IndirmeDurumlari::Thumbnail{t->tamamlanan, t->toplam};
  if (const auto &b = IndirmeIlerlemeServisi::tamBoyutDurum().deger())
    d.tamBoyut = IndirmeDurumlari::TamBoyut{b->alinanBayt, b->dosyaAdi, b->toplamBayt};
  if (const auto &y = IndirmeIlerlemeServisi::yedeklemeDurum().deger())
    d.yedekleme = IndirmeDurumlari::Yedekleme{y->klasorAdi, y->tamamlanan, y->toplam};
  return d;
}

AktarimSatiri hazirlikSatiri(const HazirlikDurumu &h) {
  AktarimSatiri s;
  QString etiket;
  if (h.asama == QLatin1String("kategorize")) {
    etiket = QStringLiteral("hazirlik_kategorize");
    s.simge = AktarimSatirSimgesi::kategorize;
  } else if (h.asama == QLatin1String("onizleme")) {
    etiket = QStringLiteral("hazirlik_onizleme");
    s.simge = AktarimSatirSimgesi::onizleme;
  } else if (h.asama == QLatin1String("imza")) {
    etiket = QStringLiteral("hazirlik_imza");
    s.simge = AktarimSatirSimgesi::imza;
  } else {
    // Any other stage name, an unknown one included, is shown as scanning.
    etiket = QStringLiteral("hazirlik_tarama");
    s.simge = AktarimSatirSimgesi::tarama;
  }
  s.ilerleme = true;
  // Without a total the ratio is -1 and both count and percentage are omitted; 30 of 120 gives
  // "30/120" and "%25".
  s.oran = h.toplam >= 1 ? std::clamp(double(h.tamam) / double(h.toplam), 0.0, 1.0) : -1;
  QStringList parcalar{AppL10n::t(etiket)};
  if (h.toplam > 0)
    parcalar << QString::number(h.tamam) + u'/' + QString::number(h.toplam);
  if (s.oran >= 0)
    parcalar << _yuzde(s.oran);
  s.metin = parcalar.join(QStringLiteral(" · "));
  if (!h.detay.isEmpty())
    s.metin += QStringLiteral(" — ") + h.detay;
  return s;
}

// The band shows preparation only until the first pass is done, and even then not the preview and
// signature stages.
bool bantHazirlikGosterir(const HazirlikDurumu &h, bool ilkGecisYapildi) {
  return !ilkGecisYapildi && h.asama != QLatin1String("onizleme") && h.asama != QLatin1String("imza");
}

// Rows for the queue alone, download before send. Each entry in turler names the row at the same
// index in satirlar.
Satirlar kuyrukSatirlari(const QList<AktarimIsiPtr> &isler, const IndirmeDurumlari &d) {
  Satirlar r;
  const AktarimOzet indir = indirOzeti(isler, d);
  if (_gorunur(indir)) {
    r.turler << QStringLiteral("indir");
    r.satirlar << indirSatiri(indir, d);
  }
  const AktarimOzet gonder = gonderOzeti(isler);
  if (_gorunur(gonder)) {
    r.turler << QStringLiteral("gonder");
    r.satirlar << gonderSatiri(gonder);
  }
  return r;
}

AktarimSatiri topluSatiri(const TopluGonderimGorunumu &t) {
  AktarimSatiri s;
  s.ilerleme = true;
  if (t.onayBekleniyor) {
    s.simge = AktarimSatirSimgesi::kumSaati;
    s.metin = AppL10n::t(QStringLiteral("aktarim_onay_bekleniyor"));
    return s;
  }
  s.simge = AktarimSatirSimgesi::yukari;
  // Clamped before use, so that the bar and the percentage in the text agree.
  s.oran = std::clamp(t.oran, 0.0, 1.0);
  s.metin =
      QStringList{AppL10n::t(QStringLiteral("aktarim_gonderiliyor")),
                  AppL10n::t(QStringLiteral("aktarim_sayi"), {{QStringLiteral("a"), QString::number(t.tamamlanan)},
                                                              {QStringLiteral("b"), QString::number(t.toplam)}}),
                  _yuzde(s.oran)}
          .join(QStringLiteral(" · "));
  return s;
}

AktarimSatiri islemSatiri(const AktarimIslemi &i) {
  AktarimSatiri s;
  s.simge = AktarimSatirSimgesi::islem;
  s.ilerleme = true;
  s.oran = i.toplam >= 1 ? std::clamp(double(i.tamam) / double(i.toplam), 0.0, 1.0) : -1;
  s.metin = i.metin + QStringLiteral(" · ") + QString::number(i.tamam) + u'/' + QString::number(i.toplam);
  return s;
}

AktarimSatiri olaySatiri(const AktarimOlayi &e) {
  AktarimSatiri s;
  s.simge = e.hata ? AktarimSatirSimgesi::hata : AktarimSatirSimgesi::onay;
  s.hata = e.hata;
  s.metin = e.metin;
  return s;
}

// Builds the rows in a fixed order: preparation, operation, download, send, then events. Only the
// preparation row depends on bandMi.
Canli canli(const CanliGirdi &g, bool bandMi) {
  Canli r;
  const bool hazirlik = g.hazirlik && (!bandMi || bantHazirlikGosterir(*g.hazirlik, g.ilkGecisYapildi));
  if (hazirlik) {
    r.turler << QStringLiteral("hazirlik");
    r.satirlar << hazirlikSatiri(*g.hazirlik);
  }
  if (g.islem) {
    r.turler << QStringLiteral("islem");
    r.satirlar << islemSatiri(*g.islem);
  }
  const AktarimOzet indir = indirOzeti(g.isler, g.notlar);
  if (_gorunur(indir)) {
    r.turler << QStringLiteral("indir");
    r.satirlar << indirSatiri(indir, g.notlar);
  }
  const AktarimOzet gonder = gonderOzeti(g.isler);
  // A bulk send takes the place of the queue's send row, so "gonder" is listed once and one row
  // follows, whichever of the two is present.
  if (_gorunur(gonder) || g.toplu)
    r.turler << QStringLiteral("gonder");
  if (g.toplu)
    r.satirlar << topluSatiri(*g.toplu);
  else if (_gorunur(gonder))
    r.satirlar << gonderSatiri(gonder);
  // Events add rows but no entry in turler. They come last, so olaySayisi tells how many rows at
  // the end are events.
  for (const AktarimOlayi &e : g.olaylar)
    r.satirlar << olaySatiri(e);
  r.olaySayisi = int(g.olaylar.size());
  r.toplu = g.toplu;
  return r;
}

CanliGirdi canliGirdisi() {
  CanliGirdi g;
  g.isler = AktarimKuyrugu::ornek.isler().deger().liste;
  g.notlar = indirmeDurumlari();
  g.hazirlik = IndirmeIlerlemeServisi::hazirlikDurum().deger();
  // Without an indexer the first pass counts as not done, so the band may still show preparation.
  g.ilkGecisYapildi = indeksleyici && indeksleyici->ilkGecisYapildi();
  g.islem = aktarim::islem().deger();
  g.olaylar = aktarim::olaylar().deger();
  // Without this service toplu stays empty and canli falls back to the send row of the queue.
  if (internetDosyaTransfer == nullptr)
    birKezYaz(QStringLiteral("AktarimSatirlari: dosya teklif servisi yok → toplu gönderim durumu okunmuyor."));
  else if (const auto &t = internetDosyaTransfer->topluDurum().deger())
    g.toplu = TopluGonderimGorunumu{t->toplam, t->tamamlanan, t->onayBekleniyor, t->oran()};
  return g;
}

std::vector<Abonelik> dinlenecekler(QObject *baglam, std::function<void()> degisti) {
  // Every subscription gets its own copy of the lambda below; the shared pointer makes them all
  // call one and the same callable, with one state.
  auto f = std::make_shared<std::function<void()>>(std::move(degisti));
  // Generic because the streams carry different types. The value is ignored: the callback only
  // learns that something changed and has to read the state again.
  auto her = [f](const auto &) {
    if (*f)
      (*f)();
  };
  using I = IndirmeIlerlemeServisi;
  std::vector<Abonelik> l;
  l.push_back(AktarimKuyrugu::ornek.isler().dinle(baglam, her));
  l.push_back(I::thumbnailDurum().dinle(baglam, her));
  l.push_back(I::tamBoyutDurum().dinle(baglam, her));
  l.push_back(I::yedeklemeDurum().dinle(baglam, her));
  l.push_back(I::hazirlikDurum().dinle(baglam, her));
  l.push_back(aktarim::olaylar().dinle(baglam, her));
  l.push_back(aktarim::islem().dinle(baglam, her));
  // Decided once, at the time of the call: a service created later is not listened to until the
  // subscriptions are made anew.
  if (internetDosyaTransfer)
    l.push_back(internetDosyaTransfer->topluDurum().dinle(baglam, her));
  return l;
}

// faz drives the sweeping bar only. Its fractional part is used, so a steadily growing value
// repeats the sweep; a negative one counts as 0.
void satirCiz(QPainter &p, const QRectF &alan, const AktarimSatiri &s, const Tema &t, double faz) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QColor vurgu = s.hata ? t.renkler.error : t.renkler.primary;
  // A row with a bar sits higher to make room for it: the text takes 1 to 20 pixels from the top
  // and the bar 22 to 25. Without a bar the text takes 3.5 to 22.5.
  const qreal ustBosluk = s.ilerleme ? 3 : 5.5;
  _simge(p, s.simge, QRectF(alan.left(), alan.top() + ustBosluk, 15, 15), vurgu);
  QFont f = p.font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(s.hata ? t.renkler.error : t.renkler.onSurface);
  const QRectF metin(alan.left() + 22, alan.top() + ustBosluk - 2, alan.width() - 22, 19);
  // The text is shortened with the painter's metrics, so the font must be set before this.
  p.drawText(metin, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(s.metin, Qt::ElideRight, int(metin.width())));
  if (s.ilerleme) {
    const QRectF cubuk(metin.left(), metin.bottom() + 2, metin.width(), 3);
    QColor iz = t.renkler.primary;
    iz.setAlphaF(0.15);
    p.setPen(Qt::NoPen);
    p.setBrush(iz);
    p.drawRoundedRect(cubuk, 1.5, 1.5);
    p.setBrush(t.renkler.primary);
    if (s.oran >= 0) {
      p.drawRoundedRect(QRectF(cubuk.topLeft(), QSizeF(cubuk.width() * std::clamp(s.oran, 0.0, 1.0), 3)), 1.5, 1.5);
    } else {
      // A running bar: a third of the track sweeping from left to right.
      const qreal w = cubuk.width() / 3;
      // The piece starts just outside the left end and leaves just past the right one. On a 300
      // pixel track w is 100, and x runs from -100 through 100 at half phase towards 300, relative
      // to the left edge.
      const qreal x = cubuk.left() - w + (cubuk.width() + w) * std::fmod(std::max(faz, 0.0), 1.0);
      // Cuts off the parts of the piece that lie outside the track at both ends of the sweep; the
      // restore below lifts the clip again.
      p.setClipRect(cubuk);
      p.drawRoundedRect(QRectF(x, cubuk.top(), w, 3), 1.5, 1.5);
    }
  }
  p.restore();
}

} // namespace kavilo::aktarim_satirlari
