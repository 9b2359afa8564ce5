/*
 * Keeps a fixed table of social apps and finds an entry in it either by its key or from a folder
 * path. Both lookups walk the table in order and return a pointer into it, or nullptr. For a path,
 * the folder is brought to lower case with "/" separators and then compared with each entry's
 * folder endings.
 */
#include "veri/sosyal_uygulama_klasoru.h"

namespace kavilo {

const QList<SosyalUygulamaKlasoru> &sosyalUygulamalar() {
  static const QList<SosyalUygulamaKlasoru> tablo = {
      {QStringLiteral("whatsapp"),
       QStringLiteral("WhatsApp"),
       QStringLiteral("com.whatsapp"),
       qRgb(0x25, 0xD3, 0x66),
       {QStringLiteral("Android/media/com.whatsapp/WhatsApp/Media"), QStringLiteral("WhatsApp/Media")}},
      {QStringLiteral("whatsapp_business"),
       QStringLiteral("WhatsApp Business"),
       QStringLiteral("com.whatsapp.w4b"),
       qRgb(0x25, 0xD3, 0x66),
       {QStringLiteral("Android/media/com.whatsapp.w4b/WhatsApp Business/Media"),
        QStringLiteral("WhatsApp Business/Media")}},
      {QStringLiteral("instagram"),
       QStringLiteral("Instagram"),
       QStringLiteral("com.instagram.android"),
       qRgb(0xE1, 0x30, 0x6C),
       {QStringLiteral("Pictures/Instagram"), QStringLiteral("DCIM/Instagram")}},
      {QStringLiteral("facebook"),
       QStringLiteral("Facebook"),
       QStringLiteral("com.facebook.katana"),
       qRgb(0x18, 0x77, 0xF2),
       {QStringLiteral("Pictures/Facebook"), QStringLiteral("DCIM/Facebook")}},
      {QStringLiteral("tiktok"),
       QStringLiteral("TikTok"),
       QStringLiteral("com.zhiliaoapp.musically"),
       qRgb(0, 0, 0),
       {QStringLiteral("Pictures/TikTok"), QStringLiteral("DCIM/TikTok"), QStringLiteral("Movies/TikTok")}},
  };
  return tablo;
}

const SosyalUygulamaKlasoru *sosyalUygulamaBul(const QString &anahtar) {
  // In Qt a null string equals an empty one, so null is turned away before the comparison.
  if (anahtar.isNull())
    return nullptr;
  for (const auto &u : sosyalUygulamalar())
    if (u.anahtar == anahtar)
      return &u;
  return nullptr;
}

const SosyalUygulamaKlasoru *sosyalUygulamaYoldanTahminEt(const QString &yol) {
  QString p = yol.toLower();
  p.replace(u'\\', u'/');
  // A path that is only "/" keeps its one character.
  while (p.size() > 1 && p.endsWith(u'/'))
    p.chop(1);
  for (const auto &u : sosyalUygulamalar()) {
    for (const auto &son : u.klasorSonlari) {
      const QString s = son.toLower();
      if (!p.endsWith(s))
        continue;
      // `bas` is where the ending starts. For "x/mywhatsapp/media" it is 4 and the character
      // before is "y", so there is no match; for "sdcard/whatsapp/media" it is 7, behind a "/". At
      // 0 the path is the ending itself.
      const qsizetype bas = p.size() - s.size();
      if (bas == 0 || p.at(bas - 1) == u'/')
        return &u;
    }
  }
  return nullptr;
}

} // namespace kavilo
