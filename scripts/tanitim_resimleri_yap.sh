#!/usr/bin/env bash
# Makes the pictures of the setup's introduction pages from this program's own screens.
#
# The screenshot tests draw the screens offscreen on the demo libraries they generate
# (photos, clips, documents, links, paired demo devices), light and dark; this script
# runs them into a folder of its own, takes the screen each introduction page speaks of
# and writes it, at most 960 pixels wide, as a compressed WebP image under
# assets/tanitim/tr/ (the pages of the other languages use these while assets/tanitim/en/
# has none). Run it again when the screens change, and commit its output.
#
# Usage: scripts/tanitim_resimleri_yap.sh [build folder]   (default: build; built first)
set -euo pipefail

kok="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in /*) ;; *) build="$kok/$build" ;; esac
[ -x "$build/tests/ekranlar_testleri" ] && [ -x "$build/tests/kabuk_testleri" ] ||
  { echo "Önce derleyin: make build BUILD=$(basename "$build")" >&2; exit 1; }

cikti="$(mktemp -d)"
trap 'rm -rf "$cikti"' EXIT
export QT_QPA_PLATFORM=offscreen KAVILO_TEST_CIKTILARI="$cikti"
"$build/tests/ekranlar_testleri" --gtest_filter='*EkranGoruntusu*:*Goruntuleri*' > "$cikti/ekranlar.log" 2>&1 ||
  { tail -20 "$cikti/ekranlar.log" >&2; exit 1; }
"$build/tests/kabuk_testleri" --gtest_filter='KabukGoruntuleri*' > "$cikti/kabuk.log" 2>&1 ||
  { tail -20 "$cikti/kabuk.log" >&2; exit 1; }

# The page's key, then the screen it shows.
resimler=(
  "bulut galeri_gun_genis_offscreen"
  "ucretsiz cihaz_ayar_hedefler_acik_offscreen"
  "renkler anasayfa_koyu_yatay_offscreen"
  "ana anasayfa_acik_yatay_offscreen"
  "kilit erisim_gecmisi_400_kayit_koyu_offscreen"
  "yedek cihaz_ayar_zamanlama_acik_offscreen"
  "medya goruntuleyici_belge_pdf_acik_offscreen"
  "aile cihazlar_rehber_acik_offscreen"
  "gonder cihazlar_detay_acik_offscreen"
  "oynatici goruntuleyici_video_duraklamis_genis_offscreen"
  "tv goruntuleyici_foto_genis_offscreen"
  "kamera goruntuleyici_yakin_genis_offscreen"
  "kolaj galeri_klasor_genis_offscreen"
  "pencere kabuk_genis_koyu_offscreen"
)

hedef="$kok/assets/tanitim/tr"
mkdir -p "$hedef"
for satir in "${resimler[@]}"; do
  read -r anahtar ekran <<< "$satir"
  kaynak="$cikti/$ekran.png"
  [ -s "$kaynak" ] || { echo "Ekran görüntüsü yok: $ekran" >&2; exit 1; }
  ffmpeg -y -loglevel error -i "$kaynak" -vf "scale='min(960,iw)':-2:flags=lanczos" \
    -c:v libwebp -quality 78 -compression_level 6 "$hedef/$anahtar.webp"
done
echo "${#resimler[@]} resim: $hedef"
