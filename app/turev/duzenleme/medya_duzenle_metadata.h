#pragma once

// The video editor's edit recipe: what the user chose (trim, profile, colour mode,
// drawings, text boxes, emoji stickers) as one JSON object whose key order and number
// forms are fixed. Nothing reads a recipe back; the editor builds it on save. Plain
// values; any thread.

#include "cekirdek/sirali_json.h"
#include "servisler/video_bicim.h"
#include "turev/duzenleme/metin_kutusu.h"
#include "turev/duzenleme/resim_cizim_painter.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

#include <optional>

namespace kavilo {

enum class MedyaCiktiModu { video, gif }; // gif: the save sheet starts on GIF
enum class MedyaVideoProfil { sd };
enum class MedyaVideoKalite { dusuk, yuksek };
enum class MedyaRenkModu { renkli, siyahbeyaz, dusukRenk };

QString medyaVideoProfilAdi(MedyaVideoProfil p);
QString medyaVideoKaliteAdi(MedyaVideoKalite k);
QString medyaRenkModuAdi(MedyaRenkModu r);
QString videoBicimAdi(VideoBicim b);

struct NotCizimStroke {
  NotCizimArac arac = NotCizimArac::kalem;
  QRgb renk = 0xFFF44336;
  double kalinlik = 3;
  QList<QPointF> noktalar;
  std::optional<QPointF> baslangic, bitis;

  // "tip", "renk", "kalinlik", then "noktalar", "baslangic", "bitis" when present.
  SiraliJson toJson() const;
};

struct MedyaStickerOverlay {
  QString id;
  QString tur = QStringLiteral("emoji");
  double x = 0, y = 0;
  QString icerik;
  double olcek = 1.4;

  // An emoji sticker placed after `oncekiSayisi` others: x 48 + 8 per earlier one, y 48.
  static MedyaStickerOverlay emoji(const QString &emoji, qsizetype oncekiSayisi);
  // "id", "tur", "x", "y", "icerik" (when not empty), "olcek".
  SiraliJson toJson() const;
};

// What the video editor holds when it saves.
struct MedyaDuzenleGirdisi {
  qint64 trimBaslangicMs = 0, trimBitisMs = 0, toplamMs = 0;
  MedyaVideoProfil profil = MedyaVideoProfil::sd;
  MedyaRenkModu renk = MedyaRenkModu::renkli;
  QList<NotCizimStroke> strokes;
  QList<DraggedTextBox> textBoxes;
  QList<MedyaStickerOverlay> stickers;
  QSizeF onizlemeBoyutu;
};

struct MedyaDuzenleMetadata {
  std::optional<qint64> ts, te;
  MedyaVideoProfil profil = MedyaVideoProfil::sd;
  MedyaVideoKalite kalite = MedyaVideoKalite::dusuk;
  int fps = 30;
  MedyaRenkModu renk = MedyaRenkModu::renkli;
  QList<NotCizimStroke> strokes;
  QList<DraggedTextBox> textBoxes;
  QList<MedyaStickerOverlay> stickers;
  std::optional<double> pw, ph;
  std::optional<QString> l;

  // The recipe of the editor's state; `trimsiz` leaves the trim out.
  static MedyaDuzenleMetadata olustur(const MedyaDuzenleGirdisi &g, bool trimsiz);
  // Whole seconds of a duration in milliseconds, halves away from zero.
  static qint64 trimSn(qint64 ms);
  // "ts", "te", "profil", "kalite", "fps", "renk", "strokes", "textBoxes", "stickers",
  // "pw", "ph", "l", each present only when its condition holds.
  SiraliJson toJson() const;
};

} // namespace kavilo
