/*
 * Starts the shell's three guided tours. Each function first ties target names to the widgets
 * found under the given root, then passes `TanitimTuru` the tour's name and its steps, where a
 * step is a target name, a title and a text. The names in the steps must match the bound ones
 * exactly, and the object names must match those set where the controls are made.
 */
#include "kabuk/kabuk_turlari.h"

#include "widgets/kurulum/tanitim_turu.h"

#include <QWidget>

namespace kavilo {

namespace {

// Binds the target `ad` to the child of `kok` named `nesne`.
void _bagla(QWidget *kok, const QString &ad, const QString &nesne) {
  // Searches the whole tree below `kok`, not just its direct children. A null root or an unknown
  // object name binds null, which also replaces a binding left by an earlier call.
  TanitimTuru::hedefBagla(ad, kok ? kok->findChild<QWidget *>(nesne) : nullptr);
}

} // namespace

// The only tour that passes its own delay; the other two leave that argument to its default.
void anasayfaTuruBaslat(QWidget *kabuk) {
  _bagla(kabuk, QStringLiteral("ana_menu"), QStringLiteral("ana_menu"));
  _bagla(kabuk, QStringLiteral("ana_kamera"), QStringLiteral("ana_kamera"));
  _bagla(kabuk, QStringLiteral("ana_rail"), QStringLiteral("ana_rail"));
  _bagla(kabuk, QStringLiteral("ana_arama"), QStringLiteral("ana_arama"));
  _bagla(kabuk, QStringLiteral("ana_tema"), QStringLiteral("ana_tema"));
  TanitimTuru::goster(
      kabuk, QStringLiteral("anasayfa"),
      {{QStringLiteral("ana_menu"), QStringLiteral("Hızlı menü"),
        QStringLiteral("Dosya gönder, cihaz eşleştir ve tüm cihazlarla tam eşitleme buradan.")},
       {QStringLiteral("ana_kamera"), QStringLiteral("Kamera"),
        QStringLiteral("Filtreler, 3B maskeler, video arka plan ve belge tarama içeren kamera.")},
       {QStringLiteral("ana_rail"), QStringLiteral("Yan menü"),
        QStringLiteral("Profilin, cihazların, albümlerin, dosyaların ve erişim geçmişi. Ekranı sağa kaydırarak da "
                       "açabilirsin.")},
       {QStringLiteral("ana_arama"), QStringLiteral("Arama"), QStringLiteral("Tüm dosyalarında ada göre ara.")},
       {QStringLiteral("ana_tema"), QStringLiteral("Tema"), QStringLiteral("Açık, koyu ya da sistem teması.")}},
      1800);
}

void cihazlarTuruBaslat(QWidget *kabuk) {
  // Here the target's name and the object name differ (`cihaz_arama` and `cihazArama`), which is
  // why `_bagla` takes both.
  _bagla(kabuk, QStringLiteral("cihaz_arama"), QStringLiteral("cihazArama"));
  _bagla(kabuk, QStringLiteral("cihaz_yenile"), QStringLiteral("cihaz_yenile"));
  // The home page's tour uses this target too; binding it again ties it to the control under the
  // root given here.
  _bagla(kabuk, QStringLiteral("ana_menu"), QStringLiteral("ana_menu"));
  TanitimTuru::goster(
      kabuk, QStringLiteral("cihazlar"),
      {{QStringLiteral("cihaz_arama"), QStringLiteral("Ara ve davet et"),
        QStringLiteral("Cihaz, kişi ya da rehberinden birini ara; KAVILO kullanmıyorsa davet et.")},
       {QStringLiteral("cihaz_yenile"), QStringLiteral("Bağlantıları yenile"),
        QStringLiteral("Kart renkleri: yeşil aynı Wi-Fi, mavi internet, kırmızı ulaşılamıyor.")},
       {QStringLiteral("ana_menu"), QStringLiteral("Eşleştir"),
        QStringLiteral("Yeni cihaz eşleştirmek ve dosya göndermek için bu menüyü kullan.")}});
}

// Looks only inside the rail, so these three controls must be its descendants.
void railTuruBaslat(QWidget *rail) {
  _bagla(rail, QStringLiteral("rail_ara"), QStringLiteral("rail_ara"));
  _bagla(rail, QStringLiteral("rail_eslestir"), QStringLiteral("rail_eslestir"));
  _bagla(rail, QStringLiteral("rail_yenile"), QStringLiteral("rail_yenile"));
  TanitimTuru::goster(
      rail, QStringLiteral("rail"),
      {{QStringLiteral("rail_ara"), QStringLiteral("Cihaz ara"), QStringLiteral("Eşleşmiş cihazların arasında ara.")},
       {QStringLiteral("rail_eslestir"), QStringLiteral("Cihaz eşleştir"),
        QStringLiteral("Yeni bir cihazı, aile üyeni ya da arkadaşını ekle.")},
       {QStringLiteral("rail_yenile"), QStringLiteral("Bağlantıları yenile"),
        QStringLiteral("Cihazlarına şu an nasıl ulaşıldığını (aynı Wi-Fi / internet) yeniden sorgula.")}});
}

} // namespace kavilo
