/*
 * Builds the edit recipe from the editor's state and writes it as ordered JSON. `olustur` copies
 * the choices and derives the trim seconds, the quality and the optional fields; `toJson` then
 * emits them, leaving out what is unset, empty or default. Strokes, text boxes and stickers each
 * write themselves through their own `toJson`. The order of the `ekle` calls is the order of the
 * keys, so moving one changes the output.
 */
#include "turev/duzenleme/medya_duzenle_metadata.h"

#include <QUuid>

#include <cmath>

namespace kavilo {

QString medyaVideoProfilAdi(MedyaVideoProfil) { return QStringLiteral("sd"); }

QString medyaVideoKaliteAdi(MedyaVideoKalite k) {
  return k == MedyaVideoKalite::dusuk ? QStringLiteral("dusuk") : QStringLiteral("yuksek");
}

QString medyaRenkModuAdi(MedyaRenkModu r) {
  switch (r) {
  case MedyaRenkModu::renkli: return QStringLiteral("renkli");
  case MedyaRenkModu::siyahbeyaz: return QStringLiteral("siyahbeyaz");
  case MedyaRenkModu::dusukRenk: return QStringLiteral("dusukRenk");
  }
  // Reached only by a value outside the enum; it is then written as the full colour mode.
  return QStringLiteral("renkli");
}

QString videoBicimAdi(VideoBicim b) {
  switch (b) {
  case VideoBicim::normal: return QStringLiteral("normal");
  case VideoBicim::sd: return QStringLiteral("sd");
  case VideoBicim::gif: return QStringLiteral("gif");
  }
  return QStringLiteral("sd");
}

namespace {

SiraliJson nokta(QPointF p) {
  SiraliJson d = SiraliJson::dizi();
  d.ekle(SiraliJson::gercek(p.x()));
  d.ekle(SiraliJson::gercek(p.y()));
  return d;
}

} // namespace

SiraliJson NotCizimStroke::toJson() const {
  SiraliJson o = SiraliJson::nesne();
  o.ekle(QStringLiteral("tip"), SiraliJson::metin(notCizimAracAdi(arac)));
  // Going through an unsigned 32-bit value keeps the colour positive although its alpha sets the
  // top bit: the default 0xFFF44336 is written as 4294198070.
  o.ekle(QStringLiteral("renk"), SiraliJson::sayi(qint64(quint32(renk))));
  o.ekle(QStringLiteral("kalinlik"), SiraliJson::gercek(kalinlik));
  if (!noktalar.isEmpty()) {
    SiraliJson d = SiraliJson::dizi();
    for (QPointF p : noktalar)
      d.ekle(nokta(p));
    o.ekle(QStringLiteral("noktalar"), std::move(d));
  }
  // An optional point is tested for presence, not value, so a point at (0, 0) is still written.
  if (baslangic)
    o.ekle(QStringLiteral("baslangic"), nokta(*baslangic));
  if (bitis)
    o.ekle(QStringLiteral("bitis"), nokta(*bitis));
  return o;
}

MedyaStickerOverlay MedyaStickerOverlay::emoji(const QString &emoji, qsizetype oncekiSayisi) {
  MedyaStickerOverlay s;
  s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  s.tur = QStringLiteral("emoji");
  // Shifts each new sticker so that it doesn't cover the one before: after two others, x is 48 +
  // 16 = 64.
  s.x = 48 + 8 * double(oncekiSayisi);
  s.y = 48;
  s.icerik = emoji;
  s.olcek = 1.4;
  return s;
}

SiraliJson MedyaStickerOverlay::toJson() const {
  SiraliJson o = SiraliJson::nesne();
  o.ekle(QStringLiteral("id"), SiraliJson::metin(id));
  o.ekle(QStringLiteral("tur"), SiraliJson::metin(tur));
  o.ekle(QStringLiteral("x"), SiraliJson::gercek(x));
  o.ekle(QStringLiteral("y"), SiraliJson::gercek(y));
  if (!icerik.isEmpty())
    o.ekle(QStringLiteral("icerik"), SiraliJson::metin(icerik));
  o.ekle(QStringLiteral("olcek"), SiraliJson::gercek(olcek));
  return o;
}

// 1499 ms gives 1 and 1500 ms gives 2.
qint64 MedyaDuzenleMetadata::trimSn(qint64 ms) { return qint64(std::llround(double(ms) / 1000.0)); }

MedyaDuzenleMetadata MedyaDuzenleMetadata::olustur(const MedyaDuzenleGirdisi &g, bool trimsiz) {
  MedyaDuzenleMetadata m;
  // The trim counts only when an edge has moved, and then both edges are recorded: 0 to 4600 ms of
  // a 10000 ms video gives ts 0 and te 5. An untouched trim leaves both unset, so neither key
  // appears.
  if (!trimsiz && (g.trimBaslangicMs > 0 || g.trimBitisMs < g.toplamMs)) {
    m.ts = trimSn(g.trimBaslangicMs);
    m.te = trimSn(g.trimBitisMs);
  }
  m.profil = g.profil;
  // The quality follows from the profile and is not a choice of its own in the input.
  m.kalite = g.profil == MedyaVideoProfil::sd ? MedyaVideoKalite::dusuk : MedyaVideoKalite::yuksek;
  m.fps = 30;
  m.renk = g.renk;
  m.strokes = g.strokes;
  m.textBoxes = g.textBoxes;
  m.stickers = g.stickers;
  // A preview side of zero or less stays unset, and the two sides are decided separately.
  if (g.onizlemeBoyutu.width() > 0)
    m.pw = g.onizlemeBoyutu.width();
  if (g.onizlemeBoyutu.height() > 0)
    m.ph = g.onizlemeBoyutu.height();
  // Only the first box is looked at. If its text is empty, `l` is set here but `toJson` leaves the
  // key out, even when later boxes have text.
  if (!g.textBoxes.isEmpty())
    m.l = g.textBoxes.first().content;
  return m;
}

SiraliJson MedyaDuzenleMetadata::toJson() const {
  SiraliJson o = SiraliJson::nesne();
  if (ts)
    o.ekle(QStringLiteral("ts"), SiraliJson::sayi(*ts));
  if (te)
    o.ekle(QStringLiteral("te"), SiraliJson::sayi(*te));
  o.ekle(QStringLiteral("profil"), SiraliJson::metin(medyaVideoProfilAdi(profil)));
  o.ekle(QStringLiteral("kalite"), SiraliJson::metin(medyaVideoKaliteAdi(kalite)));
  o.ekle(QStringLiteral("fps"), SiraliJson::sayi(fps));
  if (renk != MedyaRenkModu::renkli)
    o.ekle(QStringLiteral("renk"), SiraliJson::metin(medyaRenkModuAdi(renk)));
  // Shared by the three lists, whose elements each offer a `toJson`; an empty list gets no key
  // rather than an empty array.
  auto liste = [&o](const char *anahtar, const auto &l) {
    if (l.isEmpty())
      return;
    SiraliJson d = SiraliJson::dizi();
    for (const auto &e : l)
      d.ekle(e.toJson());
    o.ekle(QString::fromLatin1(anahtar), std::move(d));
  };
  liste("strokes", strokes);
  liste("textBoxes", textBoxes);
  liste("stickers", stickers);
  if (pw)
    o.ekle(QStringLiteral("pw"), SiraliJson::gercek(*pw));
  if (ph)
    o.ekle(QStringLiteral("ph"), SiraliJson::gercek(*ph));
  if (l && !l->isEmpty())
    o.ekle(QStringLiteral("l"), SiraliJson::metin(*l));
  return o;
}

} // namespace kavilo
