// The transport stream tools on hand-made packets: tables, counters, interleaving, the
// stripper's chunking, and the keyframe scans on small files.

#include "ts_paketleri.h"
#include "utils/ts_keyframe_scanner.h"
#include "utils/ts_remuxer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvora;
using namespace ts_paketleri;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

int cc(const QByteArray &packets, qsizetype index) { return packets[index * 188 + 3] & 0x0F; }
int pidAt(const QByteArray &packets, qsizetype index) {
  return tsPid(reinterpret_cast<const unsigned char *>(packets.constData()) + index * 188);
}

// A segment with PAT, PMT and the given packets behind them.
QByteArray segment(const QList<std::pair<int, int>> &streams, const QList<QByteArray> &packets) {
  QByteArray out = paket(0, true, 1, 0, patYuku(0x1000)) + paket(0x1000, true, 1, 0, pmtYuku(streams));
  for (const auto &p : packets)
    out += p;
  return out;
}

QString yaz(const QTemporaryDir &dir, const char *name, const QByteArray &bytes) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

} // namespace

TEST(TsAraclari, PatVeCrc) {
  EXPECT_EQ(Crc32Mpeg::compute(QByteArray("123456789")), 0x0376E6E7u);
  const QByteArray pat = PsiBuilder::buildPatPacket();
  EXPECT_EQ(pat, hex("47 40 00 10 00 00 B0 0D 00 01 C1 00 00 00 01 F0 00 2A B1 04 B2") + QByteArray(167, char(0xFF)));
  // The H.264 + AAC table the muxer writes: 0x1B on 256, 0x0F on 257, PCR on 256.
  const QByteArray pmt = PsiBuilder::buildPmtPacket(256, {{0x1B, 256}, {0x0F, 257}});
  ASSERT_EQ(pmt.size(), 188);
  const QByteArray section = pmt.mid(5, 3 + 23);
  EXPECT_EQ(section.left(22), hex("02 B0 17 00 01 C1 00 00 E1 00 F0 00 1B E1 00 F0 00 0F E1 01 F0 00"));
  const std::uint32_t crc = Crc32Mpeg::compute(section.left(22));
  EXPECT_EQ(section.mid(22, 4), QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0')));
  EXPECT_EQ(pmt.mid(31), QByteArray(188 - 31, char(0xFF)));
}

TEST(TsAraclari, AkisTurleriVeTablolar) {
  const struct {
    int tip;
    StreamCategory kategori;
  } tablo[] = {{0x01, StreamCategory::video}, {0x02, StreamCategory::video}, {0x10, StreamCategory::video},
               {0x1B, StreamCategory::video}, {0x24, StreamCategory::video}, {0x03, StreamCategory::audio},
               {0x04, StreamCategory::audio}, {0x0F, StreamCategory::audio}, {0x11, StreamCategory::audio},
               {0x81, StreamCategory::audio}, {0x87, StreamCategory::audio}, {0x06, StreamCategory::other},
               {0x15, StreamCategory::other}};
  for (const auto &s : tablo)
    EXPECT_EQ(categoryOfStreamType(s.tip), s.kategori) << s.tip;
  EXPECT_EQ(streamCategoryName(StreamCategory::video), "_StreamCategory.video");

  // Program 0 only: no PMT; a later PAT names one.
  const QByteArray sadeceSifir = paket(0, true, 1, 0, patYuku(0x20, 0));
  EXPECT_EQ(TsScan::findPmtPid(sadeceSifir), -1);
  EXPECT_EQ(TsScan::findPmtPid(sadeceSifir + paket(0, true, 1, 1, patYuku(0x30))), 0x30);
  // section_length 0xFFF runs past the data: a range error, never a read past it.
  QByteArray uzun = paket(0, true, 1, 0, patYuku(0x20, 0) + QByteArray(170, char(0)));
  uzun[6] = char(0xBF);
  uzun[7] = char(0xFF);
  EXPECT_THROW(TsScan::findPmtPid(uzun), std::out_of_range);
  // ES_info_length past the packet: the streams read so far.
  QByteArray pmt = pmtYuku({{0x1B, 0x100}, {0x0F, 0x101}});
  pmt[1 + 12 + 3] = char(0xFF); // first entry's ES_info_length 0xFFF
  pmt[1 + 12 + 4] = char(0xFF);
  const auto akislar = TsScan::readPmtStreams(paket(0x1000, true, 1, 0, pmt), 0x1000);
  ASSERT_EQ(akislar.size(), 1);
  EXPECT_EQ(akislar[0], (PmtStream{0x1B, 0x100}));
}

TEST(TsAraclari, BirlestirmeSirasiVeSayaclar) {
  // Nv 4, Na 2 → PAT PMT V1 V2 A1 V3 V4 A2; a null packet and an EIT packet are dropped.
  const QByteArray video = segment({{0x1B, 0x100}}, {paket(0x100, true, 1, 7, "v1"), paket(0x100, false, 1, 8, "v2"),
                                                     paket(0x1FFF, false, 1, 0), paket(0x100, false, 1, 9, "v3"),
                                                     paket(0x12, true, 1, 0), paket(0x100, false, 1, 10, "v4")});
  const QByteArray audio = segment({{0x0F, 0x101}}, {paket(0x101, true, 1, 3, "a1"), paket(0x101, false, 1, 4, "a2")});
  ContinuityCounters sayaclar;
  const RemuxedSegment r = TsAltAudioRemuxer::mux(video, audio, sayaclar);
  EXPECT_EQ(r.toString(), "RemuxedSegment(packets=8, video=4, audio=2, dropped=6, bytes=1504)");
  const int beklenen[] = {0, 0x1000, 256, 256, 257, 256, 256, 257};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(pidAt(r.bytes, i), beklenen[i]) << i;
  EXPECT_EQ(r.bytes.mid(4 * 188 + 4, 2), "a1");
  EXPECT_EQ(r.bytes.mid(6 * 188 + 4, 2), "v4");
  EXPECT_EQ(TsScan::readPmtStreams(r.bytes, 0x1000), (QList<PmtStream>{{0x1B, 256}, {0x0F, 257}}));
  EXPECT_EQ(r.bytes.mid(188 + 13, 2), hex("E1 00")); // PCR PID 256
  EXPECT_EQ(cc(r.bytes, 0), 0);
  EXPECT_EQ(cc(r.bytes, 2), 0);

  // A second segment on the same map: PAT/PMT at 1, video from 4; 16 video packets wrap.
  QList<QByteArray> onAlti;
  for (int i = 0; i < 16; ++i)
    onAlti << paket(0x100, i == 0, 1, 0, "x");
  const RemuxedSegment r2 = TsAltAudioRemuxer::mux(segment({{0x1B, 0x100}}, onAlti), audio, sayaclar);
  EXPECT_EQ(cc(r2.bytes, 0), 1);
  EXPECT_EQ(cc(r2.bytes, 1), 1);
  EXPECT_EQ(cc(r2.bytes, 2), 4);
  EXPECT_EQ(sayaclar.value(256), 4); // 4 + 16 packets, mod 16
  for (int i = 2; i + 1 < r2.packets; ++i) {
    if (pidAt(r2.bytes, i) == 256 && pidAt(r2.bytes, i + 1) == 256) {
      EXPECT_EQ(cc(r2.bytes, i + 1), (cc(r2.bytes, i) + 1) % 16);
    }
  }
}

TEST(TsAraclari, YalnizSesUyarlamaVeEksikAkislar) {
  // An adaptation-only packet keeps its own counter and does not advance it.
  const QByteArray video =
      segment({{0x01, 0x100}},
              {paket(0x100, true, 1, 5, "v"), paket(0x100, false, 2, 9, {}, "\x10"), paket(0x100, false, 1, 6, "w")});
  ContinuityCounters sayaclar;
  const RemuxedSegment r = TsAltAudioRemuxer::mux(video, QByteArray(), sayaclar);
  ASSERT_EQ(r.video, 3);
  EXPECT_EQ(cc(r.bytes, 2), 0);
  EXPECT_EQ(cc(r.bytes, 3), 9);
  EXPECT_EQ(cc(r.bytes, 4), 1);

  // Audio only: one entry, PCR on 257, every audio packet after PAT and PMT.
  const QByteArray audio = segment({{0x03, 0x44}}, {paket(0x44, true, 1, 0, "a"), paket(0x44, false, 1, 1, "b")});
  const QByteArray sessizVideo = segment({{0x06, 0x100}}, {paket(0x100, true, 1, 0, "p")});
  const RemuxedSegment yalnizSes = TsAltAudioRemuxer::mux(sessizVideo, audio, sayaclar);
  EXPECT_EQ(TsScan::readPmtStreams(yalnizSes.bytes, 0x1000), (QList<PmtStream>{{0x03, 257}}));
  EXPECT_EQ(yalnizSes.bytes.mid(188 + 13, 2), hex("E1 01"));
  EXPECT_EQ(yalnizSes.packets, 4);
  EXPECT_EQ(pidAt(yalnizSes.bytes, 3), 257);

  // Neither stream (0, 187 bytes, garbage): the video half unchanged, counters untouched.
  const ContinuityCounters once = sayaclar;
  for (const QByteArray &girdi :
       {QByteArray(), QByteArray(187, char(0x47)), QByteArray(3, 'x') + paket(0x100, true, 1, 0)}) {
    const RemuxedSegment bos = TsAltAudioRemuxer::mux(girdi, girdi, sayaclar);
    EXPECT_EQ(bos.bytes, girdi);
    EXPECT_EQ(bos.packets, girdi.size() / 188);
    EXPECT_EQ(bos.video + bos.audio + bos.dropped, 0);
  }
  EXPECT_EQ(sayaclar, once);
}

TEST(TsAraclari, AyiklayiciParcalari) {
  TsDvbStripper s;
  const QByteArray a = paket(0x100, true, 1, 0, "a");
  const QByteArray eit = paket(0x12, true, 1, 0);
  const QByteArray b = paket(0x101, true, 1, 0, "b");
  // 300 bytes beginning with a packet: one handled, 112 pending.
  const QByteArray akis = a + eit + b;
  EXPECT_EQ(s.process(akis.left(300)), a);
  EXPECT_EQ(s.process(QByteArray()), QByteArray());
  // Three garbage bytes between packets are dropped uncounted.
  EXPECT_EQ(s.process(akis.mid(300) + "xyz" + a + a.left(100)), b + a);
  EXPECT_EQ(s.toString(), "TsDvbStripper(kept=3, dropped=1)");
  EXPECT_EQ(s.pidCounts().value(0x12), 1);
  EXPECT_EQ(s.pidCounts().value(0x100), 2);
  EXPECT_EQ(s.firstPids(), (QList<int>{0x100, 0x12, 0x101}));
  EXPECT_FALSE(s.sawPat());
  EXPECT_EQ(s.firstPidsText(), "0x0100×2 0x0012×1 0x0101×1");
  EXPECT_EQ(s.flush(), a.left(100));
  EXPECT_EQ(s.flush(), QByteArray());

  // 5000 distinct PIDs: firstPids stops at 4096, the log text at 16.
  TsDvbStripper cok;
  QByteArray hepsi;
  for (int pid = 0x20; pid < 0x20 + 5000; ++pid)
    hepsi += paket(pid, false, 1, 0);
  EXPECT_EQ(cok.process(hepsi).size(), hepsi.size());
  EXPECT_EQ(cok.firstPids().size(), 4096);
  EXPECT_EQ(cok.firstPidsText().count(u'×'), 16);
}

TEST(TsAraclari, AnahtarKareTaramalari) {
  QTemporaryDir dir;
  const QByteArray pmtPaketi = paket(0x1000, true, 1, 0, pmtYuku({{0x1B, 0x100}, {0x0F, 0x101}}));
  const QByteArray idr = QByteArray::fromHex("0000000165");
  // 100 bytes of garbage; a RAI keyframe at the first slot; an audio PES with RAI (never
  // a keyframe); an IDR-only keyframe at PTS 900000; PTS past 2^32.
  QByteArray ts = QByteArray(100, 'g') + paket(0, true, 1, 0, patYuku(0x1000)) + pmtPaketi +
                  paket(0x100, true, 3, 0, pesBasi(126000), raiAlani()) +
                  paket(0x101, true, 3, 0, pesBasi(5000, 0xC0), raiAlani()) + paket(0x100, false, 1, 1, "x") +
                  paket(0x100, true, 1, 2, pesBasi(900000, 0xE0, idr)) +
                  paket(0x100, true, 3, 3, pesBasi((qint64(1) << 32) + 7), raiAlani()) +
                  paket(0x100, false, 2, 4, {}, raiAlani());
  const QString yol = yaz(dir, "a.ts", ts);
  const qint64 k1 = 100 + 2 * 188, k2 = 100 + 5 * 188, k3 = 100 + 6 * 188, k4 = 100 + 7 * 188;
  EXPECT_EQ(TsKeyframeScanner::findKeyframeOffsets(yol), (std::vector<qint64>{0, k1, k2, k3, k4}));
  EXPECT_EQ(TsKeyframeScanner::findKeyframeOffsetsWithPts(yol),
            (std::vector<KeyframeInfo>{{0, 126000}, {k1, 126000}, {k2, 900000}, {k3, (qint64(1) << 32) + 7}}));
  // Slots count from the file's first byte here: behind garbage no PAT is found.
  EXPECT_FALSE(TsKeyframeScanner::extractPatPmt(yol));
  const auto patPmt = TsKeyframeScanner::extractPatPmt(yaz(dir, "hizali.ts", ts.mid(100)));
  ASSERT_TRUE(patPmt);
  EXPECT_EQ(patPmt->size(), 376);
  EXPECT_EQ(patPmt->mid(188), pmtPaketi);

  // A keyframe at offset 0 counts once; 187 bytes and no sync byte give [0], null, null.
  const QString basta = yaz(dir, "b.ts", paket(0x100, true, 3, 0, pesBasi(0), raiAlani()) + paket(0x100, false, 1, 1));
  EXPECT_EQ(TsKeyframeScanner::findKeyframeOffsets(basta), (std::vector<qint64>{0}));
  for (const QByteArray &kotu : {QByteArray(187, char(0x47)), QByteArray(4000, 'z')}) {
    const QString k = yaz(dir, "c.ts", kotu);
    EXPECT_EQ(TsKeyframeScanner::findKeyframeOffsets(k), (std::vector<qint64>{0}));
    EXPECT_FALSE(TsKeyframeScanner::findKeyframeOffsetsWithPts(k));
    EXPECT_FALSE(TsKeyframeScanner::extractPatPmt(k));
  }
  // A PAT with an adaptation field still names its PMT; a PAT whose section runs past its
  // packet gives the PAT alone.
  QByteArray uyarlamali = paket(0, true, 3, 0, patYuku(0x1000), QByteArray(3, char(0))) + pmtPaketi;
  EXPECT_EQ(TsKeyframeScanner::extractPatPmt(yaz(dir, "d.ts", uyarlamali))->size(), 376);
  QByteArray tasan = paket(0, true, 1, 0, patYuku(0x1000)) + pmtPaketi;
  tasan[6] = char(0xB0 | 0x0F);
  EXPECT_EQ(TsKeyframeScanner::extractPatPmt(yaz(dir, "e.ts", tasan))->size(), 188);
  EXPECT_THROW(TsKeyframeScanner::findKeyframeOffsets(dir.filePath("yok.ts")), std::runtime_error);
}
