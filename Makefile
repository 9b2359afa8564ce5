# Entry points: `make run` starts the program, `make test` runs every test, `make bench`
# the benchmarks. Each installs what is missing and builds first.

BUILD ?= build
JOBS ?= $(shell nproc)
WERROR ?= $(if $(CI),ON,OFF)
BEKLEME ?= 3
CMAKE_FLAGS ?=
# The library size of bench_anasayfa_kucuk_resim (100 000 when empty).
BENCH_OGE ?=

.PHONY: deps configure build run test fuzz bench asan clean

deps:
	@bash scripts/bagimliliklari_kur.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DKAVILO_WERROR=$(WERROR) $(CMAKE_FLAGS) > $(BUILD).cmake.log 2>&1 || (cat $(BUILD).cmake.log; exit 1)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program against kavilo-sunucu on 127.0.0.1:34820 (scripts/yerel_calistir.sh).
run: build
	@bash scripts/yerel_calistir.sh $(BUILD)

# ctest runs JOBS tests that work the processor at once and, beside them, BEKLEME of the
# walks and two-program tests, which mostly wait for the programs they drive
# (tests/CMakeLists.txt: RESOURCE_GROUPS "islemci" and "bekleme"). It runs niced: the
# walks, which must see their programs answer within time-outs, go back to the normal
# priority (tests/destek/ayri_ag_alaninda.sh), the unit tests take what is left.
test: build
	@python3 scripts/katman_denetimi.py
	@python3 scripts/ad_denetimi.py
	@printf '{"version":{"major":1,"minor":0},"local":[{"islemci":[{"id":"0","slots":%d}],"bekleme":[{"id":"0","slots":%d}]}]}\n' \
	  $(JOBS) $(BEKLEME) > $(BUILD)/test_kaynaklari.json
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen nice -n 10 ctest --output-on-failure -j $$(($(JOBS) + $(BEKLEME))) \
	  --resource-spec-file test_kaynaklari.json || { python3 $(CURDIR)/scripts/basarisiz_ozeti.py .; exit 8; }
	@JOBS=$(JOBS) bash scripts/fuzz_calistir.sh

# The parsers' fuzz targets, built with clang and run briefly each.
fuzz: deps
	@JOBS=$(JOBS) bash scripts/fuzz_calistir.sh

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benchler
	$(BUILD)/bench/bench_veritabani
	$(BUILD)/bench/bench_eslesme_ayar_yedegi
	$(BUILD)/bench/bench_erisim_gecmisi
	$(BUILD)/bench/bench_indeks
	$(BUILD)/bench/bench_baglanti_aktarma
	$(BUILD)/bench/bench_baglanti_esitleme
	$(BUILD)/bench/bench_lan_senkron
	$(BUILD)/bench/bench_lan_indirme
	$(BUILD)/bench/bench_lan_medya
	$(BUILD)/bench/bench_yerel_akis
	$(BUILD)/bench/bench_lan_kesif
	$(BUILD)/bench/bench_telvora_cerceve
	$(BUILD)/bench/bench_telvora_baglanti
	bash tests/destek/yayin_ad_alanlari.sh $(BUILD)/bench/bench_telvora_kesif || test $$? = 77
	$(BUILD)/bench/bench_lan_eslesme
	$(BUILD)/bench/bench_silme
	$(BUILD)/bench/bench_galeri_silme
	$(BUILD)/bench/bench_kategorize
	$(BUILD)/bench/bench_yedek_uzlastirma
	$(BUILD)/bench/bench_onbellek_temizlik
	$(BUILD)/bench/bench_ayarlar
	$(BUILD)/bench/bench_islem_log
	$(BUILD)/bench/bench_islem_log_ekrani
	$(BUILD)/bench/bench_medya_tuslari
	$(BUILD)/bench/bench_tanitim_turu
	$(BUILD)/bench/bench_l10n
	$(BUILD)/bench/bench_tekil_devir
	$(BUILD)/bench/bench_imza
	$(BUILD)/bench/bench_tarama
	$(BUILD)/bench/bench_kucuk_resim
	$(BUILD)/bench/bench_foto_duzenleme
	$(BUILD)/bench/bench_klasor_gezgini
	$(BUILD)/bench/bench_klasor_gezgini_islem
	$(BUILD)/bench/bench_galeri
	$(BUILD)/bench/bench_galeri_doldurma
	$(BUILD)/bench/bench_baglantilar
	$(BUILD)/bench/bench_baglanti_oynatma
	$(BUILD)/bench/bench_anasayfa
	$(BUILD)/bench/bench_anasayfa_kucuk_resim $(BENCH_OGE)
	$(BUILD)/bench/bench_kabuk
	$(BUILD)/bench/bench_bellek
	$(BUILD)/bench/bench_goruntuleyici
	$(BUILD)/bench/bench_goruntuleyici_eylemleri
	$(BUILD)/bench/bench_belge
	$(BUILD)/bench/bench_video
	$(BUILD)/bench/bench_kurulum
	$(BUILD)/bench/bench_kurulum_giris
	$(BUILD)/bench/bench_sinyal_aktarma
	$(BUILD)/bench/bench_iletisim
	$(BUILD)/bench/bench_bildirim
	$(BUILD)/bench/bench_album_daveti
	$(BUILD)/bench/bench_webrtc_oturum
	$(BUILD)/bench/bench_internet_indeks
	$(BUILD)/bench/bench_internet_dosya
	$(BUILD)/bench/bench_dosya_teklifi
	$(BUILD)/bench/bench_sunucu_yuku
	$(BUILD)/bench/bench_giris_hizi
	$(BUILD)/bench/bench_kimlik_belirteci
	$(BUILD)/bench/bench_nat_stun
	/usr/bin/python3 bench/sunucu_seli.py $(BUILD)/sunucu/kavilo-sunucu
	$(BUILD)/bench/bench_dosya_araclari
	$(BUILD)/bench/bench_cihaz_ayar_kaydi
	$(BUILD)/bench/bench_cihaz_rehberi
	$(BUILD)/bench/bench_cihazlar_sayfasi
	$(BUILD)/bench/bench_sifre_denetimi
	$(BUILD)/bench/bench_cihazlar_arama
	$(BUILD)/bench/bench_grup
	$(BUILD)/bench/bench_duzenle_tuvali
	$(BUILD)/bench/bench_kolaj
	$(BUILD)/bench/bench_kolaj_kagidi
	$(BUILD)/bench/bench_video_duzenle
	$(BUILD)/bench/bench_iletisim_ekrani
	$(BUILD)/bench/bench_iletisim_indirme
	$(BUILD)/bench/bench_iletisim_dosyasi
	$(BUILD)/bench/bench_gonderim_ekrani
	$(BUILD)/bench/bench_paylasim_alici
	python3 bench/lan_yedek.py $(BUILD)/tests/kavilo_senkron_kosucu
	python3 bench/lan_yedek_oldurme.py $(BUILD)/tests/kavilo_senkron_kosucu
	python3 bench/lan_satir_butcesi.py $(BUILD)/tests/kavilo_senkron_kosucu
	python3 bench/lan_ag_iki_program.py $(BUILD)/tests/kavilo_senkron_kosucu $(BUILD)/host/kavilo
	python3 bench/basiz_bellek.py $(BUILD)/host/kavilo $(BUILD)/tests/kavilo_senkron_kosucu
	python3 bench/uzak_video_ilk_kare.py $(BUILD)/host/kavilo $(BUILD)/sunucu/kavilo-sunucu $(BUILD)/tests/kavilo_senkron_kosucu
	$(BUILD)/bench/bench_grup_dagitim
	$(BUILD)/bench/bench_grup_satirlari
	$(BUILD)/bench/bench_telvora_medya
	$(BUILD)/bench/bench_tarayici
	$(BUILD)/bench/bench_kamera_kaydet
	$(BUILD)/bench/bench_kamera_deklansor
	bash tests/destek/yayin_ad_alanlari.sh $(BUILD)/bench/bench_yayin_video || test $$? = 77
	$(BUILD)/bench/bench_guncelleme_indirme
	$(BUILD)/bench/bench_goruntuleyici_yayin
	$(BUILD)/bench/bench_yayin_foto
	$(BUILD)/bench/bench_tv_menusu
	$(BUILD)/bench/bench_telvora_akis

# The tests under AddressSanitizer and UndefinedBehaviorSanitizer, each source compiled
# alone (a source that leans on a header its batch-mate included shows here).
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DKAVILO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKAVILO_BENCH=OFF -DKAVILO_BIRLESIK=OFF"

clean:
	rm -rf build build-asan build-fuzz build.cmake.log build-asan.cmake.log build-fuzz.cmake.log
