// The account page's rules as tables: the field checks with the edge cases of user
// names, e-mails and passwords; the sign-in identity; the phone status line; the
// server's refusals as page errors; the device name leaving this computer; the device
// identity decision; the values the device-choice dialogs derive.

#include "ekranlar/kurulum/kurulum_hesap_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::kurulum_hesap;

namespace {

// Turns a check's answer into plain text, so a table row can state "no error" as "-" next to real
// message keys. The "-" exists only in this test; the checks themselves answer with an empty
// optional.
QString k(const std::optional<QString> &h) { return h.value_or(QStringLiteral("-")); }

// Builds one account device from literals. The defaults describe an offline pc without the
// hardware flag, so a row spells out only what matters to it. The platform comes last here but
// third in HesapCihaz, so the initialiser reorders it. The name is read as UTF-8 because rows use
// names such as "Dizüstü".
HesapCihaz cihaz(const char *id, const char *ad, bool donanim = false, bool cevrimici = false,
                 const char *platform = "pc") {
  return {QString::fromLatin1(id), QString::fromUtf8(ad), QString::fromLatin1(platform), donanim, cevrimici};
}

} // namespace

// Runs each single-field check through one table, which works because they share a signature. The
// repeat check takes two passwords and is therefore tested on its own after the loop.
TEST(KurulumHesapKurallari, AlanKurallari) {
  using Kural = std::optional<QString> (*)(const QString &);
  struct Durum {
    Kural kural;
    const char *metin;
    const char *hata; // "-": none
  };
  // The rows pin differences that are easy to lose. " Ab.C_1 " passes, so user names are trimmed
  // before checking and capitals are accepted. Registration and sign-in differ: "x" fails no
  // sign-in e-mail check, though "a@b" is already refused when registering. A sign-in password of
  // one space passes while a user name of one space counts as missing, so passwords are not
  // trimmed. "Gu1" has a capital, a small letter and a digit, and fails on length alone.
  const Durum durumlar[] = {
      {cihazAdiHata, "  ", "kurulum_cihaz_adi_gerekli"},
      {cihazAdiHata, "Masa", "-"},
      {kullaniciAdiHata, "Ayşe", "kurulum_kullanici_adi_turkce"},
      {kullaniciAdiHata, "  Ayşe ", "kurulum_kullanici_adi_turkce"},
      {kullaniciAdiHata, "a b", "kurulum_kullanici_adi_turkce"},
      {kullaniciAdiHata, "a\u2003b", "kurulum_kullanici_adi_turkce"}, // any Unicode white space
      {kullaniciAdiHata, "ab", "kurulum_kullanici_adi_format"},
      {kullaniciAdiHata, "abcdefghijklmnopqrstu", "kurulum_kullanici_adi_format"}, // 21
      {kullaniciAdiHata, "abcdefghijklmnopqrst", "-"},                            // 20
      {kullaniciAdiHata, "a-b", "kurulum_kullanici_adi_format"},
      {kullaniciAdiHata, " Ab.C_1 ", "-"},
      {girisKullaniciAdiHata, " ", "kurulum_alan_gerekli"},
      {girisKullaniciAdiHata, "Şule", "kurulum_kullanici_adi_turkce"},
      {girisKullaniciAdiHata, "AHMET", "-"},
      {epostaHata, "a@b", "kurulum_eposta_gecersiz"},
      {epostaHata, "a b@c.d", "kurulum_eposta_gecersiz"},
      {epostaHata, " a@b.co ", "-"},
      {girisEpostaHata, "", "kurulum_alan_gerekli"},
      {girisEpostaHata, "x", "-"},
      {sifreHata, "guclu1sifre", "kurulum_sifre_kural"},
      {sifreHata, "Guclu1sifre", "-"},
      {sifreHata, "Gu1", "kurulum_sifre_kural"},
      {girisSifreHata, "", "kurulum_alan_gerekli"},
      {girisSifreHata, " ", "-"},
  };
  // The input is decoded as UTF-8 because rows hold Turkish letters; the expected keys are ASCII,
  // so Latin-1 is enough for them.
  for (const Durum &d : durumlar)
    EXPECT_EQ(k(d.kural(QString::fromUtf8(d.metin))), QString::fromLatin1(d.hata)) << d.metin;
  // The two differ only in the case of the last letter, so a comparison that ignores case would
  // fail here.
  EXPECT_EQ(k(tekrarHata(QStringLiteral("Guclu1sifre"), QStringLiteral("Guclu1sifrE"))),
            QStringLiteral("kurulum_sifre_uyumsuz"));
  EXPECT_EQ(k(tekrarHata(QStringLiteral("Guclu1sifre"), QStringLiteral("Guclu1sifre"))), QStringLiteral("-"));
}

TEST(KurulumHesapKurallari, KimlikTelefonVeHatalar) {
  const UlkeKodu &tr = ulkeKoduBul(QStringLiteral("TR"));
  // The user name is trimmed and lowered to "ab.c_1", whereas the e-mail below is trimmed but
  // keeps its capitals.
  EXPECT_EQ(girisKimligi(KimlikTuru::kullaniciAdi, QStringLiteral(" Ab.C_1 "), {}, tr, {}), QStringLiteral("ab.c_1"));
  EXPECT_EQ(girisKimligi(KimlikTuru::eposta, {}, QStringLiteral(" Ali@Ornek.com "), tr, {}),
            QStringLiteral("Ali@Ornek.com"));
  // The spaces and the leading 0 go, and the country's +90 is put in front: 0532 123 45 67 becomes
  // +905321234567.
  EXPECT_EQ(girisKimligi(KimlikTuru::telefon, {}, {}, tr, QStringLiteral("0532 123 45 67")),
            QStringLiteral("+905321234567"));
  // An empty phone is "", never the bare dialling code.
  EXPECT_EQ(kayitTelefonu(tr, QString()), QString());
  // Text without a digit counts as empty, so a stray dash does not turn into a number.
  EXPECT_EQ(kayitTelefonu(tr, QStringLiteral(" - ")), QString());
  EXPECT_EQ(kayitTelefonu(tr, QStringLiteral("0532 123 45 67")), QStringLiteral("+905321234567"));
  // The status text carries either the full number or an error key, and the flag tells which. An
  // empty field gives neither: no text, yet not valid.
  struct Satir {
    const char *telefon;
    const char *metin;
    bool gecerli;
  };
  const Satir satirlar[] = {{"", "", false},
                            {"0532 123 45 67", "+905321234567", true},
                            {"12", "kurulum_telefon_gecersiz", false}};
  for (const Satir &s : satirlar) {
    const TelefonDurumu d = telefonDurumu(tr, QString::fromLatin1(s.telefon));
    EXPECT_EQ(std::pair(d.metin, d.gecerli), std::pair(QString::fromLatin1(s.metin), s.gecerli)) << s.telefon;
  }
  // Refusals about a field get that field's message. "limit" and a missing code share the
  // connection message, so the page has something to show even when the server gives no reason.
  const std::pair<std::optional<QString>, const char *> kayit[] = {
      {QStringLiteral("eposta"), "kurulum_eposta_gecersiz"},
      {QStringLiteral("eposta_alinmis"), "kurulum_eposta_alinmis"},
      {QStringLiteral("telefon"), "kurulum_telefon_gecersiz"},
      {QStringLiteral("telefon_alinmis"), "kurulum_telefon_alinmis"},
      {QStringLiteral("kullanici_adi"), "kurulum_kullanici_adi_format"},
      {QStringLiteral("kullanici_adi_alinmis"), "ayarlar_kullanici_adi_alinmis"},
      {QStringLiteral("sifre_zayif"), "kurulum_sifre_kural"},
      {QStringLiteral("baglanti"), "kurulum_baglanti_yok"},
      {QStringLiteral("limit"), "kurulum_baglanti_yok"},
      {std::nullopt, "kurulum_baglanti_yok"},
  };
  for (const auto &[hata, anahtar] : kayit)
    EXPECT_EQ(kayitHataAnahtari(hata), QString::fromLatin1(anahtar)) << hata.value_or("yok").toStdString();
  // Sign-in tells a blocked account apart, but "baglanti" gets the general sign-in error here,
  // unlike in registration above.
  EXPECT_EQ(girisHataAnahtari(QStringLiteral("engelli")), QStringLiteral("kurulum_hesap_engelli"));
  EXPECT_EQ(girisHataAnahtari(QStringLiteral("baglanti")), QStringLiteral("kurulum_giris_hatali"));
  EXPECT_EQ(girisHataAnahtari(std::nullopt), QStringLiteral("kurulum_giris_hatali"));
  // An accepted sign-in without the fields an account needs is refused.
  HesapGirisSonuc s;
  // The ok flag alone is not enough: with id and user name set but no e-mail, the result is still
  // incomplete.
  s.ok = true;
  s.kullaniciId = QStringLiteral("u1");
  s.kullaniciAdi = QStringLiteral("ali");
  EXPECT_FALSE(girisHesabiTam(s));
  s.eposta = QStringLiteral("a@b.c");
  EXPECT_TRUE(girisHesabiTam(s));
  // The other fields stay filled from the steps above, so only the blank id can cause this
  // refusal; white space counts as missing.
  s.kullaniciId = QStringLiteral(" ");
  EXPECT_FALSE(girisHesabiTam(s));
}

TEST(KurulumHesapKurallari, CihazAdiVeKimlikBicimi) {
  // Outer white space is trimmed, and the tab inside is removed rather than replaced by a space,
  // which joins the two halves.
  EXPECT_EQ(cihazAdiTemizle(QStringLiteral("  Masa\tüstü\n ")), QStringLiteral("Masaüstü"));
  // The limit is 63 bytes of UTF-8, not 63 characters; with ASCII letters the two are the same.
  EXPECT_EQ(cihazAdiTemizle(QString(70, u'a')), QString(63, u'a'));
  // 31 two-byte letters are 62 bytes; the 32nd would pass 63 and is left out whole.
  EXPECT_EQ(cihazAdiTemizle(QString(40, u'ş')), QString(31, u'ş'));
  // A four-byte emoji at the edge is not split.
  const QString emoji = QString(61, u'a') + QStringLiteral("😀");
  // 61 letters plus 4 bytes would be 65, so the emoji is dropped whole and two bytes stay unused.
  EXPECT_EQ(cihazAdiTemizle(emoji), QString(61, u'a'));
  // The input is 20 + 11 × 4 = 64 bytes, one over the limit.
  EXPECT_LE(cihazAdiTemizle(QString(20, u'a') + QStringLiteral("😀😀😀😀😀😀😀😀😀😀😀")).toUtf8().size(), 63);
  for (const char *id : {"0123456789abcdef0123456789abcdef"})
    EXPECT_TRUE(cihazIdGecerli(QString::fromLatin1(id)));
  // An id is exactly 32 lower-case hex digits. The rows break this by capitals, 31 digits, a path,
  // 33 digits and nothing at all.
  for (const char *id : {"0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde", "../etc",
                         "0123456789abcdef0123456789abcdef0", ""})
    EXPECT_FALSE(cihazIdGecerli(QString::fromLatin1(id))) << id;
}

// Follows the decision through its three steps: what the list says about this device, whether the
// dialog must ask, and what the resulting choice leads to.
TEST(KurulumHesapKurallari, CihazKimligiKarari) {
  const QString ben = QStringLiteral("b");
  // A choice has three meanings that must stay apart: no value means nothing was chosen, an empty
  // string means "new device", and anything else is the id of a listed device.
  struct Durum {
    const char *ad;
    QList<HesapCihaz> liste;
    std::optional<QString> onSecim;    // the Google path's choice
    std::optional<QString> diyalog;    // the dialog's answer when it asks
    bool silmeBasarili, limitAsildi;
    bool diyalogBeklenen;
    KimlikKarari karar;
  };
  // In these lists "b" is this device. With the hardware flag it is recognised; without it, "b" is
  // an entry just made for it. The last list lacks "b" altogether.
  const QList<HesapCihaz> yalnizBen = {cihaz("b", "Masa", true)};
  const QList<HesapCihaz> benVeA = {cihaz("a", "Masa"), cihaz("b", "Masa", true)};
  const QList<HesapCihaz> yeniVeA = {cihaz("a", "Masa"), cihaz("b", "Masa", false)};
  const QList<HesapCihaz> yalnizA = {cihaz("a", "Masa")};
  // The "new device" rows show when the entry just made can be kept. With yeniVeA only a name is
  // asked for; after a deletion, at the limit, or when the id belongs to a recognised device, a
  // new registration is needed instead.
  const Durum durumlar[] = {
      {"yalnız bu cihaz, tanındı", yalnizBen, std::nullopt, std::nullopt, false, false, true,
       {KimlikEylemi::hicbiri, false}},
      {"tanınan + başka, bu cihazla devam", benVeA, std::nullopt, QStringLiteral("b"), false, false, true,
       {KimlikEylemi::hicbiri, false}},
      {"yeni kayıt, başkasını benimse", yeniVeA, std::nullopt, QStringLiteral("a"), false, false, true,
       {KimlikEylemi::benimse, false}},
      {"yeni kayıt, yeni cihaz: yalnız ad", yeniVeA, std::nullopt, QString(), false, false, true,
       {KimlikEylemi::adSor, true}},
      {"yeni cihaz, silme yapıldı", yeniVeA, std::nullopt, QString(), true, false, true,
       {KimlikEylemi::yeniKayit, true}},
      {"yeni cihaz, sınır doldu", yalnizA, std::nullopt, QString(), false, true, true,
       {KimlikEylemi::yeniKayit, true}},
      {"yeni cihaz, kimlik tanınan cihazın", benVeA, std::nullopt, QString(), false, false, true,
       {KimlikEylemi::yeniKayit, true}},
      {"ön seçim: yeni cihaz", yeniVeA, QString(), std::nullopt, false, false, false, {KimlikEylemi::adSor, true}},
      {"ön seçim listede", yeniVeA, QStringLiteral("a"), std::nullopt, false, false, false,
       {KimlikEylemi::benimse, false}},
      {"ön seçim artık yok: diyalog", yeniVeA, QStringLiteral("z"), QStringLiteral("a"), false, false, true,
       {KimlikEylemi::benimse, false}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const KimlikDurumu durum = kimlikDurumu(ben, d.liste);
    // An empty preselection or a listed id settles the matter without the dialog. No preselection,
    // or an id no longer listed such as "z", asks for it.
    const bool diyalog = secimDiyaloguGerekli(d.onSecim, d.liste);
    EXPECT_EQ(diyalog, d.diyalogBeklenen);
    // Without other devices no dialog asks: the choice stays none.
    std::optional<QString> secilen = d.onSecim;
    // The dialog's answer replaces the preselection, so the stale "z" ends as "a".
    if (diyalog)
      secilen = durum.digerCihazVar ? d.diyalog : std::nullopt;
    EXPECT_EQ(kimlikKarari(secilen, ben, durum.ayniCihazBilinen, d.silmeBasarili, d.limitAsildi), d.karar);
  }
}

TEST(KurulumHesapKurallari, SecimDiyaloguDegerleri) {
  const QString ben = QStringLiteral("b");
  // One entry for each case: this device, the same hardware under another id, an online device,
  // and an offline one whose name differs only in case and spaces.
  const QList<HesapCihaz> liste = {cihaz("b", "Masa", true), cihaz("k", "Eski", true), cihaz("a", "Dizüstü", false, true),
                                   cihaz("c", " masa ")};
  // A copy needs the hardware flag and an id other than this one; the first entry fails on the id,
  // the last on the flag.
  EXPECT_FALSE(kopyaMi(liste[0], ben));
  EXPECT_TRUE(kopyaMi(liste[1], ben));
  EXPECT_FALSE(kopyaMi(liste[3], ben));
  EXPECT_TRUE(yeniKayitMi(cihaz("b", "Masa"), ben, false));
  EXPECT_FALSE(yeniKayitMi(liste[0], ben, true));
  // With limit 2: two registered devices and no entry just made → full; the entry made
  // for this installation never counts.
  const QList<HesapCihaz> iki = {cihaz("a", "A"), cihaz("c", "C")};
  EXPECT_TRUE(limitDoldu(iki, ben, false, 2));
  EXPECT_EQ(kayitliSayi(iki, ben, false), 2);
  const QList<HesapCihaz> ikiVeYeni = {cihaz("a", "A"), cihaz("c", "C"), cihaz("b", "Masa")};
  // Two others are still counted against the limit of 2, but "b" already has its entry, so the
  // account is not treated as full.
  EXPECT_FALSE(limitDoldu(ikiVeYeni, ben, false, 2));
  EXPECT_EQ(kayitliSayi(ikiVeYeni, ben, false), 2);
  EXPECT_FALSE(limitDoldu({cihaz("a", "A")}, ben, false, 2));
  // The same name in another case or with spaces; two such, or a known device: none.
  EXPECT_EQ(ayniModelId(liste, ben, false, QStringLiteral("MASA")), QStringLiteral("c"));
  EXPECT_EQ(ayniModelId(liste, ben, true, QStringLiteral("Masa")), std::nullopt);
  // "c" and "d" now both match, and a tie suggests neither.
  EXPECT_EQ(ayniModelId(liste + QList{cihaz("d", "Masa")}, ben, false, QStringLiteral("Masa")), std::nullopt);
  EXPECT_EQ(ayniModelId(liste, ben, false, QStringLiteral("Dizüstü")), std::nullopt); // online
  EXPECT_EQ(ayniModelId(liste, ben, false, QStringLiteral(" ")), std::nullopt);
  // The previous registration: hardware first (online too), then the one offline pc
  // of this name, then the only offline pc.
  struct Aday {
    QList<HesapCihaz> liste;
    const char *ad;
    const char *beklenen; // "" none
  };
  // In the third row two offline pcs share the name, so neither the name nor "the only pc"
  // decides. In the last two rows the android entry is passed over: "x" is found while offline,
  // and nothing is left once it is online.
  const Aday adaylar[] = {
      {{cihaz("x", "X"), cihaz("h", "H", true, true)}, "Masa", "h"},
      {{cihaz("x", "Masa"), cihaz("y", "Oda")}, " masa", "x"},
      {{cihaz("x", "Masa"), cihaz("y", "Masa")}, "Masa", ""},
      {{cihaz("x", "Oda"), cihaz("t", "Tel", false, false, "android")}, "Masa", "x"},
      {{cihaz("x", "Oda", false, true), cihaz("t", "Tel", false, false, "android")}, "Masa", ""},
  };
  for (const Aday &a : adaylar)
    EXPECT_EQ(oncekiKayitAdayi(a.liste, QString::fromUtf8(a.ad)).value_or(QString()), QString::fromLatin1(a.beklenen))
        << a.ad;
  // "telefon" shares the Android label, and a platform without its own label, such as "ios", just
  // gets a capital first letter.
  const std::pair<const char *, const char *> etiketler[] = {{"pc", "PC"},           {"windows", "Windows"},
                                                             {"tablet", "Tablet"},   {"android", "Android"},
                                                             {"telefon", "Android"}, {"", "Bilinmiyor"},
                                                             {"ios", "Ios"}};
  for (const auto &[p, e] : etiketler)
    EXPECT_EQ(platformEtiketi(QString::fromLatin1(p)), QString::fromLatin1(e)) << p;
  // The second argument changes the text for an empty platform from "Bilinmiyor" to "?".
  EXPECT_EQ(platformEtiketi(QString(), true), QStringLiteral("?"));
}
