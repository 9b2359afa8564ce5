/*
 * Checks that the libraries in a global table are absent from the needed list of the object
 * holding the application's code, and that they get opened by a first call or all together. The
 * helpers look up a table entry by soname, a function's slot by name, and an object's needed
 * libraries in its dynamic section. The table is shared by the whole process, so a handle may
 * already be set when a later test runs; no test expects a null one. The tests are built on x86_64
 * only.
 */
#include "platform/gec_kitaplik.h"

#include "cekirdek/kripto.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

using namespace kavilo;

namespace {

GecKitaplik *kitaplik(const char *soname) {
  for (int i = 0; i < gecKitaplikSayisi; ++i)
    if (std::strcmp(gecKitapliklar[i]->soname, soname) == 0)
      return gecKitapliklar[i];
  return nullptr;
}

// The table slot of `ad` in `k` (null when the library has no such function).
void **yuva(GecKitaplik *k, const char *ad) {
  // Names lie in one character block, `konumlar[i]` being the offset of name i; the same index
  // picks its slot in `tablo`.
  for (unsigned i = 0; i < k->sayi; ++i)
    if (std::strcmp(k->adlar + k->konumlar[i], ad) == 0)
      return &k->tablo[i];
  return nullptr;
}

// The needed libraries of the shared object that holds `adres`.
std::vector<std::string> gerekenler(const void *adres) {
  Dl_info bilgi{};
  link_map *harita = nullptr;
  std::vector<std::string> sonuc;
  if (dladdr1(adres, &bilgi, reinterpret_cast<void **>(&harita), RTLD_DL_LINKMAP) == 0 || !harita)
    return sonuc;
  const char *dizgiler = nullptr;
  // Two passes: a DT_NEEDED entry holds only an offset into the string table, and DT_STRTAB may
  // come after it.
  for (const ElfW(Dyn) *d = harita->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_STRTAB)
      dizgiler = reinterpret_cast<const char *>(d->d_un.d_ptr);
  for (const ElfW(Dyn) *d = harita->l_ld; dizgiler && d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_NEEDED)
      sonuc.emplace_back(dizgiler + d->d_un.d_val);
  return sonuc;
}

} // namespace

#if defined(__x86_64__)

TEST(GecKitaplik, AgirKitapliklarUygulamaKitapligininGerekenleriArasindaYok) {
  const std::vector<std::string> liste = {
      "libcrypto.so.3", "libarchive.so.13", "libmicrohttpd.so.12", "libavahi-client.so.3", "libavahi-common.so.3",
      "libexiv2.so.27", "libQt6Pdf.so.6",   "libqpdf.so.29",       "libqrencode.so.4",     "libcurl.so.4",
      "libpsl.so.5"};
  ASSERT_EQ(gecKitaplikSayisi, int(liste.size()));
  const std::vector<std::string> gereken = gerekenler(reinterpret_cast<const void *>(&gecKitapliklariniAc));
  // An empty list also means the lookup failed, and the comparisons below would then pass without
  // comparing anything.
  ASSERT_FALSE(gereken.empty());
  for (const std::string &ad : liste) {
    EXPECT_NE(kitaplik(ad.c_str()), nullptr) << ad;
    for (const std::string &g : gereken)
      EXPECT_NE(g, ad);
  }
}

TEST(GecKitaplik, IlkCagriKitapligiAcarVeGercekIslevinYuvasiniDoldurur) {
  GecKitaplik *k = kitaplik("libcrypto.so.3");
  ASSERT_NE(k, nullptr);
  void **y = yuva(k, "SHA256");
  ASSERT_NE(y, nullptr);
  // Through the application library's entry point: the digest is OpenSSL's.
  EXPECT_EQ(kripto::sha256Hex("abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_NE(k->tutamac, nullptr);
  void *gercek = dlsym(k->tutamac, "SHA256");
  ASSERT_NE(gercek, nullptr);
  EXPECT_EQ(*y, gercek);
  // A name that the library does not export has no slot.
  EXPECT_EQ(yuva(k, "kavilo_olmayan_islev"), nullptr);
}

TEST(GecKitaplik, AyniAndaIlkCagriYapanIsParcaciklariAyniSonucuAlir) {
  // CRYPTO_memcmp, reached only through sabitZamanliEsit, from eight threads at once.
  std::atomic<bool> basla{false};
  std::atomic<int> dogru{0};
  std::vector<std::thread> isler;
  for (int i = 0; i < 8; ++i)
    isler.emplace_back([&, i] {
      while (!basla.load())
        std::this_thread::yield();
      // Thread i compares 64 bytes of its own letter, 'a' to 'h', so the block of 'z' must differ
      // in every thread.
      const QByteArray a(64, char('a' + i));
      if (kripto::sabitZamanliEsit(a, a) && !kripto::sabitZamanliEsit(a, QByteArray(64, 'z')))
        dogru.fetch_add(1);
    });
  basla.store(true);
  for (auto &t : isler)
    t.join();
  EXPECT_EQ(dogru.load(), 8);
}

TEST(GecKitaplik, HepsiniAcmakHerKitapligiAcar) {
  gecKitapliklariniAc();
  for (int i = 0; i < gecKitaplikSayisi; ++i)
    EXPECT_NE(gecKitapliklar[i]->tutamac, nullptr) << gecKitapliklar[i]->soname;
}

#endif
