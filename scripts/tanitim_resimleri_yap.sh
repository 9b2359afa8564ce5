#!/usr/bin/env bash
# Makes the pictures of the setup's introduction pages from this program's own screens.
#
# The screenshot tests draw the screens offscreen on the demo libraries they generate
# (photos, clips, documents, links, paired demo devices), light and dark; this script
# runs them into a folder of its own, takes the screen each introduction page speaks of
# and writes it, at most 960 pixels wide, as a compressed WebP image under
# assets/tanitim/tr/ (<key>.webp, and <key>_koyu.webp from the dark screen where there is
# one; the pages of the other languages use these while assets/tanitim/en/ has none). Run
# it again when the screens change, and commit its output.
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

# The page's key, the screen it shows in a light look and, where the screen has one, in
# a dark look ("-": the light picture serves both; the viewer is dark in both looks). The
# colours page shows the other look than the one it is seen in.
resimler=(
  "bulut galeri_gun_genis_offscreen -"
  "ucretsiz cihaz_ayar_hedefler_acik_offscreen cihaz_ayar_hedefler_koyu_offscreen"
  "renkler anasayfa_koyu_yatay_offscreen anasayfa_acik_yatay_offscreen"
  "ana anasayfa_acik_yatay_offscreen anasayfa_koyu_yatay_offscreen"
  "kilit erisim_gecmisi_400_kayit_acik_offscreen erisim_gecmisi_400_kayit_koyu_offscreen"
  "yedek cihaz_ayar_zamanlama_acik_offscreen cihaz_ayar_zamanlama_koyu_offscreen"
  "medya goruntuleyici_belge_pdf_acik_offscreen goruntuleyici_belge_pdf_koyu_offscreen"
  "aile cihazlar_rehber_acik_offscreen cihazlar_rehber_koyu_offscreen"
  "gonder cihazlar_detay_acik_offscreen cihazlar_detay_koyu_offscreen"
  "oynatici goruntuleyici_video_duraklamis_genis_offscreen -"
  "tv goruntuleyici_foto_genis_offscreen -"
  "kamera goruntuleyici_yakin_genis_offscreen -"
  "kolaj galeri_klasor_genis_offscreen -"
  "pencere kabuk_genis_acik_offscreen kabuk_genis_koyu_offscreen"
)

hedef="$kok/assets/tanitim/tr"
mkdir -p "$hedef"
yaz() { # <screen> <output>
  local kaynak="$cikti/$1.png"
  [ -s "$kaynak" ] || { echo "Ekran görüntüsü yok: $1" >&2; exit 1; }
  ffmpeg -y -loglevel error -i "$kaynak" -vf "scale='min(960,iw)':-2:flags=lanczos" \
    -c:v libwebp -quality 74 -compression_level 6 "$2"
}
for satir in "${resimler[@]}"; do
  read -r anahtar acik koyu <<< "$satir"
  yaz "$acik" "$hedef/$anahtar.webp"
  if [ "$koyu" != "-" ]; then
    yaz "$koyu" "$hedef/${anahtar}_koyu.webp"
  else
    rm -f "$hedef/${anahtar}_koyu.webp"
  fi
done
echo "${#resimler[@]} resim: $hedef"
