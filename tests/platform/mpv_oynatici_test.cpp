// The player layer on a real libmpv core: a playlist of local files, the sources it
// refuses, property writes read back from the core, and the commands it will not run.

#include "platform/mpv_oynatici.h"

#include "destek/test_ortami.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// A mono 16-bit PCM WAV of `saniye` seconds of silence: enough for a core to open and play.
void wavYaz(const QString &yol, int saniye) {
  const quint32 hiz = 8000;
  const quint32 veri = hiz * 2 * static_cast<quint32>(saniye);
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QDataStream d(&f);
  d.setByteOrder(QDataStream::LittleEndian);
  d.writeRawData("RIFF", 4);
  d << quint32(36 + veri);
  d.writeRawData("WAVEfmt ", 8);
  d << quint32(16) << quint16(1) << quint16(1) << hiz << quint32(hiz * 2) << quint16(2) << quint16(16);
  d.writeRawData("data", 4);
  d << veri;
  f.write(QByteArray(static_cast<qsizetype>(veri), '\0'));
}

const std::vector<std::pair<QByteArray, QByteArray>> sessizSecenekler{
    {"vo", "null"}, {"ao", "null"}, {"idle", "yes"}, {"config", "no"}, {"load-scripts", "no"},
    {"ytdl", "no"}, {"pause", "yes"}};

} // namespace

// Two files as one playlist: both open, in order; a playlist file among them that names a
// third file is itself allowed, but the file it names is refused before it opens.
TEST(MpvOynatici, ListeDosyalariAcilirBaskasiReddedilir) {
  QTemporaryDir dizin;
  const QString a = dizin.filePath(u"a.wav"_s), b = dizin.filePath(u"b.wav"_s);
  const QString c = dizin.filePath(u"c.wav"_s), liste = dizin.filePath(u"liste.mp3"_s);
  wavYaz(a, 2);
  wavYaz(b, 2);
  wavYaz(c, 2);
  {
    QFile f(liste);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#EXTM3U\n" + QFile::encodeName(c) + "\n");
  }

  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(sessizSecenekler, &hata)) << hata.toStdString();
  QSignalSpy yuklenen(&o, &MpvOynatici::dosyaYuklendi);
  QSignalSpy reddedilen(&o, &MpvOynatici::yuklemeReddedildi);

  ASSERT_TRUE(o.dosyalarYukle({a, u"%1/./b.wav"_s.arg(dizin.path())}, &hata)) << hata.toStdString();
  ASSERT_TRUE(test::bekleKadar([&] { return yuklenen.count() >= 1; }));
  EXPECT_EQ(o.tamsayiOzellik("playlist-count"), 2);
  EXPECT_EQ(o.metinOzellik("path"), a);
  ASSERT_TRUE(o.komut({"playlist-next", "force"}));
  ASSERT_TRUE(test::bekleKadar([&] { return yuklenen.count() >= 2; }));
  EXPECT_EQ(o.metinOzellik("path"), QDir::cleanPath(b));
  EXPECT_EQ(reddedilen.count(), 0);

  ASSERT_TRUE(o.dosyalarYukle({liste}, &hata)) << hata.toStdString();
  ASSERT_TRUE(test::bekleKadar([&] { return reddedilen.count() >= 1; }));
  EXPECT_EQ(reddedilen.front().front().toString(), c);
  test::tamamla(o.kapat());
}

// Entries that are not regular files refuse the whole list, and nothing is loaded.
TEST(MpvOynatici, GecersizListeHicbirSeyYuklemez) {
  QTemporaryDir dizin;
  const QString a = dizin.filePath(u"a.wav"_s);
  wavYaz(a, 1);
  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(sessizSecenekler, &hata)) << hata.toStdString();
  struct Durum {
    QStringList yollar;
    const char *neden;
  };
  for (const Durum &d : {Durum{{}, "dosya listesi boş"}, Durum{{a, dizin.filePath(u"yok.wav"_s)}, "dosya yok"},
                         Durum{{dizin.path(), a}, "sıradan bir dosya değil"},
                         Durum{{u"http://127.0.0.1:1/a.wav"_s}, "dosya yok"}}) {
    hata.clear();
    EXPECT_FALSE(o.dosyalarYukle(d.yollar, &hata)) << d.yollar.join(u' ').toStdString();
    EXPECT_EQ(hata, QString::fromUtf8(d.neden));
  }
  test::olaylariIsle(100);
  EXPECT_EQ(o.tamsayiOzellik("playlist-count"), 0);
  test::tamamla(o.kapat());
}

// Each kind of value is written in its own format and read back from the core; values of
// other kinds and commands that would bring in a source are refused.
TEST(MpvOynatici, OzellikYazilirKomutSuzulur) {
  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(sessizSecenekler, &hata)) << hata.toStdString();

  EXPECT_TRUE(o.ozellikAyarla("volume", 37.5));
  EXPECT_EQ(o.ondalikOzellik("volume"), 37.5);
  EXPECT_TRUE(o.ozellikAyarla("pause", false));
  EXPECT_EQ(o.bayrakOzellik("pause"), false);
  EXPECT_TRUE(o.ozellikAyarla("pause", true));
  EXPECT_EQ(o.bayrakOzellik("pause"), true);
  EXPECT_TRUE(o.ozellikAyarla("osd-level", 3));
  EXPECT_EQ(o.tamsayiOzellik("osd-level"), 3);
  EXPECT_TRUE(o.ozellikAyarla("loop-file", u"inf"_s));
  EXPECT_EQ(o.metinOzellik("loop-file"), u"inf"_s);
  EXPECT_FALSE(o.ozellikAyarla("volume", QVariant::fromValue(QStringList{u"1"_s})));
  EXPECT_FALSE(o.ozellikAyarla("boyle-bir-ozellik-yok", 1));

  QTemporaryDir dizin;
  const QString a = dizin.filePath(u"a.wav"_s);
  wavYaz(a, 1);
  for (const char *ad : {"loadfile", "loadlist", "run", "subprocess", "load-script", "sub-add", "audio-add"})
    EXPECT_FALSE(o.komut({ad, QFile::encodeName(a)})) << ad;
  EXPECT_FALSE(o.komut({}));
  test::olaylariIsle(100);
  EXPECT_EQ(o.tamsayiOzellik("playlist-count"), 0);
  EXPECT_TRUE(o.komut({"set", "volume", "12"}));
  EXPECT_EQ(o.ondalikOzellik("volume"), 12.0);
  test::tamamla(o.kapat());
}

// The options every player starts with are all known to this libmpv (one unknown one
// would make every player fail to start) and are in force once it runs.
TEST(MpvOynatici, YalitimSecenekleriGecerliVeEtkin) {
  auto secenekler = MpvOynatici::yalitimSecenekleri();
  secenekler.insert(secenekler.end(), {{"vo", "null"}, {"ao", "null"}, {"idle", "yes"}});
  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(secenekler, &hata)) << hata.toStdString();
  for (const char *ad : {"options/config", "options/load-scripts", "options/ytdl", "options/access-references",
                         "options/load-unsafe-playlists", "options/sub-auto", "options/resume-playback"})
    EXPECT_EQ(o.metinOzellik(ad), u"no"_s) << ad;
  test::tamamla(o.kapat());
}

// The gate of network streams: the loopback server's exact prefix with one of its routes
// and a key, or a paired device's media port by its row's address; nothing else.
TEST(MpvOynatici, AkisAdresiKapisi) {
  const QString k = u"0123456789abcdef0123456789abcdef"_s;
  const QString onek = u"http://127.0.0.1:40000/"_s + QString(64, u'a') + u'/';
  MpvOynatici::yerelAkisOnekiAyarla(onek);
  struct Durum {
    QString url;
    QString lan;
    bool izinli;
  };
  const Durum tablo[] = {
      {onek + u"video_parca/"_s + k, {}, true},
      {onek + u"video_akis/"_s + k, {}, true},
      {onek + u"ses_akis/"_s + k, {}, true},
      {onek + u"medya/"_s + k, {}, false},
      {onek + u"video_parca/"_s + k + u"?x=1"_s, {}, false},
      {onek + u"video_parca/"_s + k.toUpper(), {}, false},
      {onek + u"video_parca/"_s + k + u"/.."_s, {}, false},
      {u"http://127.0.0.1:40000/"_s + QString(64, u'b') + u"/video_parca/"_s + k, {}, false},
      {u"http://127.0.0.1:40001/"_s + QString(64, u'a') + u"/video_parca/"_s + k, {}, false},
      {u"http://10.77.1.2:34804/medya/"_s + k + u"?token="_s + QString(64, u'7'), u"10.77.1.2"_s, true},
      {u"http://10.77.1.2:34804/medya_proxy/"_s + k, u"10.77.1.2"_s, true},
      {u"http://10.77.1.2:34804/medya/"_s + k, u"10.77.1.3"_s, false},
      {u"http://10.77.1.2:34804/medya/"_s + k, {}, false},
      {u"http://10.77.1.2:34805/medya/"_s + k, u"10.77.1.2"_s, false},
      {u"http://10.77.1.2:34804/avatar"_s, u"10.77.1.2"_s, false},
      {u"http://10.77.1.2:34804/medya/"_s + k + u"?a=b#c"_s, u"10.77.1.2"_s, false},
      {u"https://10.77.1.2:34804/medya/"_s + k, u"10.77.1.2"_s, false},
      {u"http://evil.example:34804/medya/"_s + k, u"evil.example"_s, false},
      {u"file:///etc/passwd"_s, {}, false},
      {u"/tmp/x.mp4"_s, {}, false},
  };
  for (const Durum &d : tablo)
    EXPECT_EQ(MpvOynatici::akisAdresiIzinliMi(d.url, d.lan), d.izinli) << d.url.toStdString();

  MpvOynatici o;
  QString hata;
  ASSERT_TRUE(o.olustur(sessizSecenekler, &hata)) << hata.toStdString();
  EXPECT_FALSE(o.akisAc(u"http://10.77.1.2:34804/medya/"_s + k, &hata));
  EXPECT_FALSE(hata.contains(u"10.77"_s));
  MpvOynatici::yerelAkisOnekiAyarla({});
  EXPECT_FALSE(MpvOynatici::akisAdresiIzinliMi(onek + u"video_parca/"_s + k));
  test::tamamla(o.kapat());
}
