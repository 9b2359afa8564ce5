// The notification sound: the stored choice (an unknown one leaves the default), the
// choices that change nothing, playing through one real libmpv player with the null
// audio output, and the six built-in sounds (16-bit mono PCM under 1.5 s). And the
// diagnostics switch's stored flag.

#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/bildirim_sesi_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// The sound service keeps static state between tests of one process, so it is reset at both ends.
// The destructor body runs before depo is destroyed, so the reset happens while the store still
// exists.
struct SesOrtami {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  SesOrtami() {
    qputenv("KAVILO_MPV_AO", "null");
    BildirimSesiServisi::sifirla();
  }
  ~SesOrtami() { BildirimSesiServisi::sifirla(); }
};

} // namespace

TEST(BildirimSesi, KayitliSecimVeGecersizler) {
  {
    // The inner scope ends with a reset, so the second half starts from the default again and not
    // from what this part loaded.
    SesOrtami o;
    test::tamamla(o.depo.metinYaz(QStringLiteral("bildirim_sesi"), QStringLiteral("yok")));
    BildirimSesiServisi::baslat(o.depo);
    EXPECT_EQ(BildirimSesiServisi::secilen(), QStringLiteral("bag_marimba"));
  }
  SesOrtami o;
  test::tamamla(o.depo.metinYaz(QStringLiteral("bildirim_sesi"), QStringLiteral("halka_ud")));
  BildirimSesiServisi::baslat(o.depo);
  EXPECT_EQ(BildirimSesiServisi::secilen(), QStringLiteral("halka_ud"));
  // A path, an empty name, the beginning of a real name and the name already chosen: none of them
  // may move the choice.
  for (const QString &kotu : {QStringLiteral("../x"), QString(), QStringLiteral("halka"), QStringLiteral("halka_ud")}) {
    test::tamamla(BildirimSesiServisi::sesSec(kotu));
    EXPECT_EQ(BildirimSesiServisi::secilen(), QStringLiteral("halka_ud"));
  }
  test::tamamla(BildirimSesiServisi::sesSec(QStringLiteral("sistem")));
  EXPECT_EQ(o.depo.metin(QStringLiteral("bildirim_sesi")), QStringLiteral("sistem"));
  // A second store opened on the same file shows that the choice reached the disk and not just the
  // first store's memory.
  TercihDeposu yeniden(o.ev.yol() + "/tercihler.json");
  EXPECT_EQ(yeniden.metin(QStringLiteral("bildirim_sesi")), QStringLiteral("sistem"));
}

TEST(BildirimSesi, CalmaTekOynaticiyla) {
  SesOrtami o;
  BildirimSesiServisi::baslat(o.depo);
  // "sistem" stands for the desktop's own sound and has no file to play, and a name outside the
  // list is refused, so the count stays at 0.
  BildirimSesiServisi::sesCal(QStringLiteral("sistem"));
  BildirimSesiServisi::sesCal(QStringLiteral("../../etc/passwd"));
  EXPECT_EQ(BildirimSesiServisi::calinanSayisi(), 0);
  BildirimSesiServisi::sesCal(QStringLiteral("kavusma_ud"));
  // Nothing was stored in this environment, so the chosen sound is the default, bag_marimba.
  BildirimSesiServisi::sesCal(); // the chosen one
  ASSERT_EQ(BildirimSesiServisi::calinanSayisi(), 2);
  EXPECT_TRUE(BildirimSesiServisi::sonCalinan().endsWith(QStringLiteral("/kavilo_ses_bag_marimba.wav")));
  EXPECT_TRUE(QFile::exists(BildirimSesiServisi::sonCalinan()));
  // The played file is a copy below the temporary home, so the test leaves the user's real cache
  // alone.
  EXPECT_TRUE(BildirimSesiServisi::sonCalinan().startsWith(o.ev.yol()));
}

TEST(BildirimSesi, YerlesikSeslerKisaMonoPcm) {
  for (const QString &ad : BildirimSesiServisi::sesler()) {
    // The desktop sound has no built-in file to open.
    if (ad == BildirimSesiServisi::kSistem)
      continue;
    QFile f(BildirimSesiServisi::kaynakYolu(ad));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ad.toStdString();
    const QByteArray w = f.readAll();
    // The fixed offsets read below end at byte 43, so a file of 44 bytes or less must stop here.
    ASSERT_GT(w.size(), 44);
    EXPECT_EQ(w.left(4), "RIFF");
    EXPECT_EQ(w.mid(8, 4), "WAVE");
    // WAV stores its numbers in little-endian order, whatever the byte order of the machine.
    const auto u16 = [&](int i) { return qFromLittleEndian<quint16>(w.constData() + i); };
    const auto u32 = [&](int i) { return qFromLittleEndian<quint32>(w.constData() + i); };
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(22), 1);  // mono
    EXPECT_EQ(u16(34), 16); // bits
    // Data bytes divided by bytes per second: the sample rate times 2, since a 16-bit mono sample
    // takes two bytes. For example, 44100 data bytes at 22050 Hz last 1.0 s. Offset 40 holds the
    // data size as long as the data chunk directly follows a 16-byte format chunk.
    const double saniye = double(u32(40)) / (u32(24) * 2);
    EXPECT_GT(saniye, 0.2) << ad.toStdString();
    EXPECT_LT(saniye, 1.5) << ad.toStdString();
  }
}

TEST(TaniDebug, AnahtarSaklanirVeKatmaniKapatir) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(TaniDebugYardimcisi::ayarYukle(depo));
  EXPECT_FALSE(TaniDebugYardimcisi::debugButonuAktif().deger());
  EXPECT_TRUE(test::tamamla(TaniDebugYardimcisi::debugButonuAktifDegistir(true)));
  // Turned on by hand, so that the later switch-off has something to close.
  TaniDebugYardimcisi::katmanModuAktif().ayarla(true);
  TercihDeposu yeniden(ev.yol() + "/tercihler.json");
  EXPECT_EQ(yeniden.mantiksal(QStringLiteral("tani_debug_butonu_aktif")), true);
  // Loading from the second store shows that the flag survives a restart. The switch-off below is
  // then read back from this store.
  test::tamamla(TaniDebugYardimcisi::ayarYukle(yeniden));
  EXPECT_TRUE(TaniDebugYardimcisi::debugButonuAktif().deger());
  EXPECT_TRUE(test::tamamla(TaniDebugYardimcisi::debugButonuAktifDegistir(false)));
  EXPECT_FALSE(TaniDebugYardimcisi::katmanModuAktif().deger());
  EXPECT_EQ(yeniden.mantiksal(QStringLiteral("tani_debug_butonu_aktif")), false);
}

// A cache folder emptied while the program runs does not silence it: the sound is
// copied again.
TEST(BildirimSesi, SilinenOnbellekYenidenYazilir) {
  SesOrtami o;
  // baslat() has not been called here: a sound named outright needs no stored choice.
  BildirimSesiServisi::sesCal(QStringLiteral("bag_ud"));
  ASSERT_EQ(BildirimSesiServisi::calinanSayisi(), 1);
  const QString yol = BildirimSesiServisi::sonCalinan();
  // Asserted, because a copy left behind would let the second play pass without writing anything.
  ASSERT_TRUE(QFile::remove(yol));
  BildirimSesiServisi::sesCal(QStringLiteral("bag_ud"));
  EXPECT_EQ(BildirimSesiServisi::calinanSayisi(), 2);
  EXPECT_TRUE(QFile::exists(BildirimSesiServisi::sonCalinan()));
}
